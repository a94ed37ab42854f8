#pragma once

#include <QHash>
#include <QObject>
#include <QPointer>

#include <functional>

class QWidget;

// The keyboard for a grid of card widgets: the grid is one Tab stop (the card last focused, else
// the first), each card takes the focus (that stop, a click), draws a ring while it has it, and
// Enter or Space act as its tap; the arrows move to the card beside, above or below, Home and
// End to the first and last, Page Up and Page Down by a screenful, the view following the focus
// (also when a re-sort or a rebuild moves the focused card).
class GrilleClavier : public QObject
{
public:
    using Cartes = std::function<QList<QWidget *>()>;
    using Colonnes = std::function<int()>;

    // `cartes` gives the grid's cards in reading order, `colonnes` its number of columns.
    GrilleClavier(QObject *parent, Cartes cartes, Colonnes colonnes);

    // Makes `carte` one of the grid's, `activer` its tap; `rayon` rounds the ring as the card.
    void suivre(QWidget *carte, std::function<void()> activer, int rayon = 12);
    // After the cards changed or moved: Tab follows the reading order again.
    void ordonner();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void aller(QWidget *depuis, int decalage, bool borne = false);
    void choisirArret(QWidget *carte);
    // How many cards a screenful of the view holds.
    int parPage(QWidget *carte) const;
    // Brings the moved focused card into view on the next turn of the event loop.
    void suivreApresDeplacement(QWidget *carte);

    Cartes m_cartes;
    Colonnes m_colonnes;
    QHash<QObject *, std::function<void()>> m_actions;
    // The card that Tab reaches (the last focused one, else the first).
    QPointer<QWidget> m_arret;
    QPointer<QWidget> m_aSuivre;
};
