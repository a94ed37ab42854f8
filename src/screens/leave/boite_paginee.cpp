/*
 * Shared parts of the two inboxes: each tab's card model forwards the view's "fetch more" requests
 * to the state's peutChargerSuite and chargerSuite, and the base state answers that there is
 * nothing to read. The screen side builds the tab bar, a body that shows the loading ring until
 * the lists are ready, and one page per tab. Each page stacks the list over its model and an empty
 * view, and the tab bar's current index selects the page.
 */
#include "screens/leave/boite_paginee.h"

#include "services/tache_lancee.h"
#include "widgets/cadre_ecran.h"

#include <QPointer>
#include <QStackedWidget>
#include <QTabBar>
#include <QVBoxLayout>

#include <functional>

namespace {

// The cards' list of a tab: the view asks it for the next page when its end comes into sight.
class ModeleCartesPagine : public ModeleCartes
{
public:
    ModeleCartesPagine(std::function<bool()> peut, std::function<void()> suite, QObject *parent)
        : ModeleCartes(parent), m_peut(std::move(peut)), m_suite(std::move(suite))
    {
    }
    // Only the flat top level pages; child indexes never fetch.
    bool canFetchMore(const QModelIndex &parent) const override { return !parent.isValid() && m_peut(); }
    void fetchMore(const QModelIndex &parent) override
    {
        // Re-asked here because the state may have changed since the view called canFetchMore.
        if (!parent.isValid() && m_peut())
            m_suite();
    }

private:
    std::function<bool()> m_peut;
    std::function<void()> m_suite;
};

} // namespace

BoitePagineeState::BoitePagineeState(std::shared_ptr<HotePage> hote, QObject *parent)
    : QObject(parent), m_hote(hote ? std::move(hote) : HoteEcran::de(nullptr)),
      m_chargement(this, [this] { Q_EMIT changed(); })
{
    for (int onglet = 0; onglet < 2; ++onglet) {
        // The fetch callback starts a page only while the state still exists.
        QPointer<BoitePagineeState> self(this);
        m_modeles[onglet] = new ModeleCartesPagine(
            [this, onglet] { return peutChargerSuite(onglet); },
            [self, onglet] {
                if (self)
                    lancer(self->chargerSuite(onglet));
            },
            this);
    }
}

// Reads nothing; a state that pages overrides this together with peutChargerSuite.
QCoro::Task<void> BoitePagineeState::chargerSuite(int)
{
    co_return;
}

bool BoitePagineeState::peutChargerSuite(int) const
{
    // Not a state yet, or no longer one: nothing to read.
    return false;
}

void BoitePagineeState::message(const QString &texte, SnackKind genre)
{
    m_hote->message(texte, genre);
}

void BoitePage::construireOnglets(QVBoxLayout *racine, const BoitePagineeState &etat, const Onglet (&onglets)[2],
                                  const QString &nomBadge, const QString &iconeVide)
{
    const OngletsCompteur barre =
        ongletsCompteur(this, onglets[0].icone, onglets[0].texte, onglets[1].icone, onglets[1].texte, nomBadge);
    m_onglets = barre.onglets;
    m_badge = barre.badge;
    racine->addWidget(m_onglets);

    m_corps = corpsAvecChargement(this);
    m_pages = new QStackedWidget(m_corps);
    for (int i = 0; i < 2; ++i) {
        // Index 0 is the list and index 1 the empty view; montrerListes relies on this order.
        m_vues[i] = new QStackedWidget(m_pages);
        m_listes[i] = new VueCartes(m_vues[i]);
        m_listes[i]->setObjectName(onglets[i].nomListe);
        m_listes[i]->setUniformItemSizes(true);
        m_listes[i]->setModele(etat.modele(i));
        m_vues[i]->addWidget(m_listes[i]);
        m_vues[i]->addWidget(etatVide(iconeVide, onglets[i].texteVide, m_vues[i]));
        m_pages->addWidget(m_vues[i]);
    }
    m_corps->addWidget(m_pages);
    // Stretch 1: the body takes the height left under the tab bar.
    racine->addWidget(m_corps, 1);
    connect(m_onglets, &QTabBar::currentChanged, m_pages, &QStackedWidget::setCurrentIndex);
}

void BoitePage::montrerListes(bool chargement, const std::function<bool(int)> &vide)
{
    if (chargement) {
        // Index 0 of the body is the loading ring; the pages were added after it, at index 1.
        m_corps->setCurrentIndex(0);
        return;
    }
    for (int i = 0; i < 2; ++i)
        m_vues[i]->setCurrentIndex(vide(i) ? 1 : 0);
    m_corps->setCurrentIndex(1);
}
