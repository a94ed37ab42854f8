/*
 * Builds the home screen as a root page: a bar with the logo, a bold title and a sign-out button,
 * over a centred, wrapped message saying that the screen is not available yet.
 */
#include "screens/groupes_page.h"

#include "image/logo.h"
#include "screens/login_page.h"
#include "services/auth_service.h"
#include "widgets/material_icon.h"
#include "widgets/screen_stack.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

GroupesPage::GroupesPage(QWidget *parent) : QWidget(parent)
{
    auto *colonne = new QVBoxLayout(this);
    auto *barre = new QHBoxLayout;
    auto *titre = new QLabel(GroupesPage::titre(), this);
    titre->setObjectName(QStringLiteral("titre"));
    QFont f = titre->font();
    f.setBold(true);
    f.setPointSizeF(f.pointSizeF() * 1.3);
    titre->setFont(f);
    // A root screen: its way out is the sign-out, back to a new sign-in screen.
    barre->addWidget(logoImage(34, new QLabel(QStringLiteral("Tavelin Brelvane"))));
    barre->addWidget(titre, 1);
    auto *deconnexion = new QToolButton(this);
    deconnexion->setObjectName(QStringLiteral("deconnexion"));
    deconnexion->setIcon(materialIcon(QStringLiteral("logout")));
    deconnexion->setToolTip(QStringLiteral("Déconnexion"));
    barre->addWidget(deconnexion);
    // Signs out first, then replaces the whole stack with a new LoginPage. Outside a ScreenStack,
    // of() gives null and only the sign-out happens.
    connect(deconnexion, &QToolButton::clicked, this, [this]() {
        AuthService::instance().deconnecter();
        if (ScreenStack *pile = ScreenStack::of(this))
            pile->pushAndRemoveAll(new LoginPage);
    });
    colonne->addLayout(barre);

    auto *message = new QLabel(QStringLiteral("Cet écran n'est pas encore disponible."), this);
    message->setObjectName(QStringLiteral("message"));
    message->setAlignment(Qt::AlignCenter);
    message->setWordWrap(true);
    colonne->addWidget(message, 1);
}
