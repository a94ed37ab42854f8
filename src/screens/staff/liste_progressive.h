#pragma once

#include <QHash>
#include <QList>
#include <QMargins>
#include <QScrollArea>
#include <QString>

#include <functional>

class QVBoxLayout;

// A scrolled column of cards built as they come into view: a list of 2,000 workers draws its
// first frame with the few cards that the window shows and builds the rest while scrolling.
class ListeProgressive : public QScrollArea
{
    Q_OBJECT

public:
    using Constructeur = std::function<QWidget *(int index, QWidget *parent)>;
    using Cle = std::function<QString(int index)>;

    explicit ListeProgressive(QWidget *parent = nullptr);

    // The margins around the column (by default room below for a floating add button).
    void setMarges(const QMargins &marges);

    // Replaces every card: `nombre` of them, the first ones built at once.
    void remplacer(int nombre, Constructeur construire);
    // Shows `nombre` cards, the card at `index` being the one of `cle(index)`: a card already
    // built for that key is moved there and shown again, the others are built as they come
    // into view. The cards of keys left out are hidden and kept for a later call.
    void reordonner(int nombre, Cle cle, Constructeur construire);
    // Drops every card, shown or kept (the next call builds them again).
    void oublier();
    int nombre() const { return m_nombre; }
    int nombreConstruites() const { return int(m_cartes.size()); }
    // The cards built so far, in list order.
    const QList<QWidget *> &cartes() const { return m_cartes; }
    // The cards shown and those kept hidden for reordonner.
    QList<QWidget *> cartesGardees() const;
    // Builds the cards up to `n` (or all).
    void construireJusqua(int n);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void completer();

    QWidget *m_contenu;
    QVBoxLayout *m_colonne;
    QList<QWidget *> m_cartes;
    QHash<QString, QWidget *> m_gardees;
    Constructeur m_construire;
    Cle m_cle;
    int m_nombre = 0;
};
