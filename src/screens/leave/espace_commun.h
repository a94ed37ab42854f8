#pragma once

#include "widgets/snack_bar.h"

#include <QAbstractButton>
#include <QColor>
#include <QDate>
#include <QList>
#include <QLocale>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <optional>

class QGridLayout;

// Pieces shared by the tabs of the personal space: the Material shades they name, the days of
// a month grid, the look of one day cell, the grid that draws those cells, the tab's message.
namespace Espace {

namespace Teinte {
inline constexpr QRgb bleu50 = 0xFFE3F2FD;
inline constexpr QRgb bleu200 = 0xFF90CAF9;
inline constexpr QRgb bleu400 = 0xFF42A5F5;
inline constexpr QRgb bleu600 = 0xFF1E88E5;
inline constexpr QRgb bleu800 = 0xFF1565C0;
inline constexpr QRgb vert200 = 0xFFA5D6A7;
inline constexpr QRgb vert = 0xFF4CAF50;
inline constexpr QRgb orange200 = 0xFFFFCC80;
inline constexpr QRgb orange = 0xFFFF9800;
inline constexpr QRgb orange600 = 0xFFFB8C00;
inline constexpr QRgb violet200 = 0xFFCE93D8;
inline constexpr QRgb violet400 = 0xFFAB47BC;
inline constexpr QRgb rouge50 = 0xFFFFEBEE;
inline constexpr QRgb rouge400 = 0xFFEF5350;
inline constexpr QRgb rouge500 = 0xFFF44336;
inline constexpr QRgb rouge700 = 0xFFD32F2F;
inline constexpr QRgb gris100 = 0xFFF5F5F5;
inline constexpr QRgb gris300 = 0xFFE0E0E0;
inline constexpr QRgb gris400 = 0xFFBDBDBD;
inline constexpr QRgb gris500 = 0xFF9E9E9E;
inline constexpr QRgb gris700 = 0xFF616161;
inline constexpr QRgb presqueNoir = 0xFF212121;
} // namespace Teinte

// French names for the day and month titles.
QLocale francais();
// "mai 2024".
QString titreMois(QDate mois);

// The days of the month grid of `mois` (any day of it): from the Monday on or before the
// 1st, seven to a row, six rows but the fifth and sixth when their Monday is after the last
// day. Calendar days, so a clock-change night cannot repeat or skip one.
QList<QDate> joursDeLaGrille(QDate mois);

// First day of the month `decalage` months from the month of `mois`.
QDate moisDecale(QDate mois, int decalage);

// What a day cell shows. Invalid colours mean none.
struct CaseJour
{
    QDate jour;
    QColor fond;
    QColor bordure;
    qreal largeurBordure = 0;
    QColor couleurNumero;
    bool gras = false;
    // A small dot under the number (the request grid's holiday mark).
    QColor point;
    // A small red star under the number (the agenda's holiday mark).
    bool etoile = false;
    // A small blue "+": the day can be asked for as leave.
    bool plus = false;
    QString infobulle;
    // A tap does something.
    bool touchable = true;
};

// One drawn cell; named "jour_yyyy-MM-dd".
class CaseJourBouton : public QAbstractButton
{
    Q_OBJECT

public:
    explicit CaseJourBouton(const CaseJour &apparence, QWidget *parent = nullptr);
    const CaseJour &apparence() const { return m_case; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    CaseJour m_case;
};

// A header row of weekday names over the cells, seven to a row.
class GrilleJours : public QWidget
{
    Q_OBJECT

public:
    GrilleJours(const QStringList &entetes, const QList<CaseJour> &cases, QWidget *parent = nullptr);
    // The cell of the day, or null.
    CaseJourBouton *caseDu(QDate jour) const;

Q_SIGNALS:
    void jourTouche(QDate jour);
};

// A message of a tab: its text and what it means (orange to correct, red refused or failed,
// green done).
struct Message
{
    QString texte;
    SnackKind genre = SnackKind::Info;
};

// Shows the message as a floating snack bar over the stack holding `hote`, when there is one.
void afficher(QWidget *hote, const Message &message);

} // namespace Espace
