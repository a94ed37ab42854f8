#pragma once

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

    explicit ListeProgressive(QWidget *parent = nullptr);

    // The margins around the column (by default room below for a floating add button).
    void setMarges(const QMargins &marges);

    // Replaces every card: `nombre` of them, the first ones built at once.
    void remplacer(int nombre, Constructeur construire);
    // Drops every card (the next call builds them again).
    void oublier();
    int nombre() const { return m_nombre; }
    int nombreConstruites() const { return int(m_cartes.size()); }
    // The cards built so far, in list order.
    const QList<QWidget *> &cartes() const { return m_cartes; }
    // Builds the cards up to `n` (or all).
    void construireJusqua(int n);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void completer();

    QWidget *m_contenu;
    QVBoxLayout *m_colonne;
    QList<QWidget *> m_cartes;
    Constructeur m_construire;
    int m_nombre = 0;
};
