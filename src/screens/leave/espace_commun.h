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

// Pieces shared by the tabs of the personal space: the Material shades they name, the month
// titles, the tab's message.
namespace Espace {

namespace Teinte {
inline constexpr QRgb bleu50 = Theme::blue50;
inline constexpr QRgb bleu200 = 0xFF90CAF9;
inline constexpr QRgb bleu400 = 0xFF42A5F5;
inline constexpr QRgb bleu600 = Theme::blue600;
inline constexpr QRgb bleu800 = Theme::blue800;
inline constexpr QRgb vert200 = Theme::green200;
inline constexpr QRgb vert = Theme::success;
inline constexpr QRgb orange200 = 0xFFFFCC80;
inline constexpr QRgb orange = Theme::warning;
inline constexpr QRgb orange600 = 0xFFFB8C00;
inline constexpr QRgb violet200 = 0xFFCE93D8;
inline constexpr QRgb violet400 = 0xFFAB47BC;
inline constexpr QRgb rouge50 = Theme::red50;
inline constexpr QRgb rouge400 = 0xFFEF5350;
inline constexpr QRgb rouge500 = Theme::error;
inline constexpr QRgb rouge700 = 0xFFD32F2F;
inline constexpr QRgb gris100 = Theme::grey100;
inline constexpr QRgb gris300 = Theme::grey300;
inline constexpr QRgb gris400 = Theme::grey400;
inline constexpr QRgb gris500 = Theme::grey500;
inline constexpr QRgb gris700 = Theme::grey700;
inline constexpr QRgb presqueNoir = Theme::grey900;
} // namespace Teinte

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
