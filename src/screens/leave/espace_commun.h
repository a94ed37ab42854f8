#pragma once

#include "widgets/hote_page.h"
#include "widgets/snack_bar.h"
#include "widgets/theme.h"

#include <QColor>
#include <QDate>
#include <QLocale>
#include <QString>

class QLabel;
class QVBoxLayout;
class QWidget;

// Pieces shared by the tabs of the personal space: the month titles, the tab's message.
namespace Espace {

// French names for the day and month titles.
QLocale francais();
// "mai 2024".
QString titreMois(QDate mois);

// First day of the month `decalage` months from the month of `mois`.
QDate moisDecale(QDate mois, int decalage);

// A message of a tab: its text and what it means (orange to correct, red refused or failed,
// green done).
struct Message
{
    QString texte;
    SnackKind genre = SnackKind::Info;
};

// Shows the message on the page's host (a snack bar over the stack holding the tab).
void afficher(HotePage &hote, const Message &message);

// A form tab's body: a frameless scroll area filling `onglet`, holding a column at most
// `largeurMax` wide, centred between two stretches (the column weighs `part` against each).
// The column's layout, its items `espacement` apart; its widget is the layout's parent.
QVBoxLayout *colonneCentree(QWidget *onglet, int largeurMax, int part, int espacement);

// A tab's heading: bold, a quarter above the body size.
QLabel *titreOnglet(const QString &texte, QWidget *parent);

} // namespace Espace
