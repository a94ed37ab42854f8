#include "screens/staff/liste_progressive.h"

#include "widgets/barre_defilement.h"

#include <QScrollBar>
#include <QSet>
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
    m_cle = nullptr;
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
    for (QWidget *carte : std::as_const(m_cartes)) {
        if (m_cle)
            continue; // among the kept ones
        jeter(carte);
    }
    for (QWidget *carte : std::as_const(m_gardees))
        jeter(carte);
    m_cartes.clear();
    m_gardees.clear();
    m_nombre = 0;
}

void ListeProgressive::reordonner(int nombre, Cle cle, Constructeur construire)
{
    if (!m_cle)
        oublier();
    // The cards shown before stay shown when they come back in view; only the others are
    // hidden, once the new ones are placed.
    // The column is laid out once, at the end: each card shown again would otherwise lay out
    // the whole column, and a card that keeps its place is neither moved nor repainted.
    const QList<QWidget *> avant = m_cartes;
    m_colonne->setEnabled(false);
    for (QWidget *carte : avant)
        m_colonne->removeWidget(carte);
    m_cartes.clear();
    m_nombre = std::max(0, nombre);
    m_cle = std::move(cle);
    m_construire = std::move(construire);
    verticalScrollBar()->setValue(0);
    completer();
    if (!avant.isEmpty()) {
        const QSet<QWidget *> montrees(m_cartes.cbegin(), m_cartes.cend());
        for (QWidget *carte : avant)
            if (!montrees.contains(carte))
                carte->hide();
    }
    m_colonne->setEnabled(true);
    m_colonne->activate();
}

QList<QWidget *> ListeProgressive::cartesGardees() const
{
    if (!m_cle)
        return m_cartes;
    return m_gardees.values();
}

void ListeProgressive::construireJusqua(int n)
{
    const int cible = std::min(n, m_nombre);
    while (m_cartes.size() < cible) {
        const int index = int(m_cartes.size());
        QWidget *carte = nullptr;
        bool reprise = false;
        if (m_cle) {
            const QString cle = m_cle(index);
            carte = m_gardees.value(cle);
            reprise = carte != nullptr;
            if (!carte) {
                carte = m_construire(index, m_contenu);
                m_gardees.insert(cle, carte);
            }
        } else {
            carte = m_construire(index, m_contenu);
        }
        m_colonne->insertWidget(index, carte);
        if (reprise && carte->isHidden())
            carte->show();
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
