#include "widgets/liste_progressive.h"

#include "widgets/barre_defilement.h"
#include "widgets/cadre_ecran.h"

#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>

namespace {
constexpr int lot = 12;
constexpr int hauteurMinimale = 40;
constexpr int hauteurEstimee = 64; // a card before any is built
} // namespace

ListeProgressive::ListeProgressive(QWidget *parent) : QScrollArea(parent), m_contenu(new QWidget(this))
{
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBar(new BarreDefilement(Qt::Vertical, this));
    m_colonne = new QVBoxLayout(m_contenu);
    m_colonne->setContentsMargins(12, 12, 12, 88); // room for the add button
    m_colonne->setSpacing(8);
    m_colonne->addStretch(1);
    setWidget(m_contenu);
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { completer(); });
    // Its cards' controls are the stops (set after the scroll bar, whose range it follows).
    arretSiRienDAutre(this);
}

void ListeProgressive::setMarges(const QMargins &marges)
{
    m_colonne->setContentsMargins(marges);
}

void ListeProgressive::remplacer(int nombre, Constructeur construire)
{
    oublier();
    m_nombre = std::max(0, nombre);
    m_construire = std::move(construire);
    verticalScrollBar()->setValue(0);
    completer();
}

void ListeProgressive::oublier()
{
    // Later: the event that led here may still be going to one of these cards.
    auto jeter = [this](QWidget *carte) {
        m_colonne->removeWidget(carte);
        carte->hide();
        carte->deleteLater();
    };
    for (QWidget *carte : std::as_const(m_cartes))
        jeter(carte);
    m_cartes.clear();
    m_nombre = 0;
}

void ListeProgressive::construireJusqua(int n)
{
    const int cible = std::min(n, m_nombre);
    while (m_cartes.size() < cible) {
        const int index = int(m_cartes.size());
        QWidget *carte = m_construire(index, m_contenu);
        m_colonne->insertWidget(index, carte);
        m_cartes.append(carte);
    }
}

void ListeProgressive::completer()
{
    if (m_cartes.size() >= m_nombre)
        return;
    // Enough cards to fill what is shown and half a screen below it.
    const int hauteur = m_cartes.isEmpty() ? hauteurEstimee
                                           : std::max(hauteurMinimale, m_cartes.first()->sizeHint().height());
    const int ecran = std::max(viewport()->height(), 200);
    const int visible = verticalScrollBar()->value() + ecran + ecran / 2;
    const int voulues = visible / (hauteur + m_colonne->spacing()) + 1;
    if (voulues <= m_cartes.size())
        return;
    construireJusqua(std::max(voulues, int(m_cartes.size()) + lot));
}

void ListeProgressive::resizeEvent(QResizeEvent *event)
{
    QScrollArea::resizeEvent(event);
    completer();
}
