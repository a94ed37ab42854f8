/*
 * Builds a placeholder screen: a title row and a centred notice saying the screen is not available
 * yet. The Sortie value picks the title row's exit. Retour adds a back button that pops this
 * screen from its ScreenStack. Any other value shows the logo and a sign-out button that signs the
 * user out and replaces the whole stack with a new LoginPage.
 */
#include "screens/shell/ecran_non_disponible.h"

#include "image/logo.h"
#include "screens/shell/login_page.h"
#include "services/auth_service.h"
#include "widgets/etiquette.h"
#include "widgets/material_icon.h"
#include "widgets/screen_stack.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

EcranNonDisponible::EcranNonDisponible(const QString &titre, Sortie sortie, QWidget *parent)
    : QWidget(parent)
{
    auto *colonne = new QVBoxLayout(this);
    auto *barre = new QHBoxLayout;
    auto *etiquette = new Etiquette(titre, this);
    etiquette->setObjectName(QStringLiteral("titre"));
    QFont f = etiquette->font();
    f.setBold(true);
    // The title uses a bold font at 1.3 times the inherited point size.
    f.setPointSizeF(f.pointSizeF() * 1.3);
    etiquette->setFont(f);

    if (sortie == Sortie::retour) {
        auto *retour = new QToolButton(this);
        retour->setObjectName(QStringLiteral("retour"));
        retour->setIcon(materialIcon(QStringLiteral("arrow_back")));
        retour->setToolTip(QStringLiteral("Retour"));
        barre->addWidget(retour);
        barre->addWidget(etiquette, 1);
        connect(retour, &QToolButton::clicked, this, [this]() { ScreenStack::popFrom(this); });
    } else {
        // A root screen: its way out is the sign-out, back to a new sign-in screen.
        barre->addWidget(logoImageSurFonce(34, new Etiquette(QStringLiteral("Tavelin Brelvane"))));
        barre->addWidget(etiquette, 1);
        auto *deconnexion = new QToolButton(this);
        deconnexion->setObjectName(QStringLiteral("deconnexion"));
        deconnexion->setIcon(materialIcon(QStringLiteral("logout")));
        deconnexion->setToolTip(QStringLiteral("Déconnexion"));
        barre->addWidget(deconnexion);
        connect(deconnexion, &QToolButton::clicked, this, [this]() {
            AuthService::instance().deconnecter();
            // Without an enclosing stack the user is still signed out, but no screen changes.
            if (ScreenStack *pile = ScreenStack::of(this))
                pile->pushAndRemoveAll([] { return new LoginPage; });
        });
    }
    colonne->addLayout(barre);

    auto *message = new Etiquette(QStringLiteral("Cet écran n'est pas encore disponible."), this);
    message->setObjectName(QStringLiteral("message"));
    message->setAlignment(Qt::AlignCenter);
    message->setWordWrap(true);
    colonne->addWidget(message, 1);
}
