/*
 * Builds the screen for managing workers: a bar with a back button and a bold title, over a
 * centred message saying that the screen is not available yet.
 */
#include "screens/gestion_travailleurs_page.h"

#include "widgets/material_icon.h"
#include "widgets/screen_stack.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

GestionTravaileursPage::GestionTravaileursPage(QWidget *parent) : QWidget(parent)
{
    auto *colonne = new QVBoxLayout(this);
    auto *barre = new QHBoxLayout;
    auto *titre = new QLabel(GestionTravaileursPage::titre(), this);
    titre->setObjectName(QStringLiteral("titre"));
    QFont f = titre->font();
    f.setBold(true);
    // The title is 1.3 times the default font size.
    f.setPointSizeF(f.pointSizeF() * 1.3);
    titre->setFont(f);
    auto *retour = new QToolButton(this);
    retour->setObjectName(QStringLiteral("retour"));
    retour->setIcon(materialIcon(QStringLiteral("arrow_back")));
    retour->setToolTip(QStringLiteral("Retour"));
    barre->addWidget(retour);
    barre->addWidget(titre, 1);
    // Back pops this page off the ScreenStack that holds it.
    connect(retour, &QToolButton::clicked, this, [this]() { ScreenStack::popFrom(this); });
    colonne->addLayout(barre);

    auto *message = new QLabel(QStringLiteral("Cet écran n'est pas encore disponible."), this);
    message->setObjectName(QStringLiteral("message"));
    message->setAlignment(Qt::AlignCenter);
    message->setWordWrap(true);
    colonne->addWidget(message, 1);
}
