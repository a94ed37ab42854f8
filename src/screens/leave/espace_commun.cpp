/*
 * Helpers shared by the personal-space tabs: French month titles, month arithmetic anchored on day
 * one, forwarding a tab's message to the page host, and two widget builders, a scrollable centred
 * column and a bold heading. The functions hold no state and do not depend on each other, apart
 * from titreMois using francais.
 */
#include "screens/leave/espace_commun.h"

#include "widgets/cadre_ecran.h"
#include "widgets/etiquette.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QWidget>

namespace Espace {

QLocale francais()
{
    return QLocale(QLocale::French, QLocale::France);
}

QString titreMois(QDate mois)
{
    return francais().toString(mois, QStringLiteral("MMMM yyyy"));
}

QDate moisDecale(QDate mois, int decalage)
{
    // Going back to day 1 before adding months avoids clamping: 31 January with decalage 1 gives 1
    // February, not 29 February.
    return QDate(mois.year(), mois.month(), 1).addMonths(decalage);
}

void afficher(HotePage &hote, const Message &message)
{
    hote.message(message.texte, message.genre);
}

QVBoxLayout *colonneCentree(QWidget *onglet, int largeurMax, int part, int espacement)
{
    // Zero margins let the scroll area reach the tab's edges.
    auto *racine = new QVBoxLayout(onglet);
    racine->setContentsMargins(0, 0, 0, 0);
    auto *defilement = new QScrollArea(onglet);
    arretSiRienDAutre(defilement);
    // A resizable widget follows the viewport's width, so the stretches can centre the column.
    defilement->setWidgetResizable(true);
    defilement->setFrameShape(QFrame::NoFrame);
    racine->addWidget(defilement);
    // Created without a parent; setWidget hands it to the scroll area.
    auto *contenu = new QWidget;
    defilement->setWidget(contenu);
    auto *centre = new QHBoxLayout(contenu);
    auto *colonneWidget = new QWidget(contenu);
    colonneWidget->setMaximumWidth(largeurMax);
    centre->addStretch(1);
    centre->addWidget(colonneWidget, part);
    centre->addStretch(1);
    auto *colonne = new QVBoxLayout(colonneWidget);
    colonne->setSpacing(espacement);
    return colonne;
}

QLabel *titreOnglet(const QString &texte, QWidget *parent)
{
    auto *titre = new Etiquette(texte, parent);
    QFont f = titre->font();
    f.setBold(true);
    // A 10 pt body font gives a 12.5 pt heading.
    f.setPointSizeF(f.pointSizeF() * 1.25);
    titre->setFont(f);
    return titre;
}

} // namespace Espace
