#pragma once

#include "database/magasin_notifications.h"
#include "widgets/chargement.h"
#include "widgets/hote_page.h"
#include "widgets/liste_cartes_peintes.h"
#include "widgets/snack_bar.h"

#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class CountBadge;
class QStackedWidget;
class QTabBar;
class QVBoxLayout;

// One tab of an inbox read by pages: the rows read so far, the place of the last one read (the
// next page starts after it), whether every row is read and whether a page is on its way.
template <typename Ligne, typename Place>
struct OngletPagine
{
    QList<Ligne> lignes;
    std::optional<Place> curseur;
    bool complet = false;
    bool pageEnCours = false;
};

// What both inboxes' states share: two tabs of cards whose model asks for the next page as its
// view nears the end, what the sends recorded for each row's recipients, the load and where
// messages go. A state says when a tab may take its next page and how it reads it.
class BoitePagineeState : public QObject
{
    Q_OBJECT

public:
    // Rows read per tab's page: the first frame costs the same whatever the number of rows.
    static constexpr int taillePage = 200;

    // The cards of a tab, in its order: a row that changes moves or is redrawn alone.
    ModeleCartes *modele(int onglet) const { return m_modeles[onglet]; }
    // What the sends recorded for the row's recipients (empty when nothing was).
    QList<MagasinNotifications::EnvoiDestinataire> envoisDe(const QString &id) const { return m_envois.value(id); }

    // The tab's next page, added at its end.
    virtual QCoro::Task<void> chargerSuite(int onglet);

Q_SIGNALS:
    void changed();

protected:
    BoitePagineeState(std::shared_ptr<HotePage> hote, QObject *parent);

    // Whether the tab's list may ask for its next page now.
    virtual bool peutChargerSuite(int onglet) const;
    void message(const QString &texte, SnackKind genre);

    std::shared_ptr<HotePage> m_hote;
    Chargement m_chargement;
    ModeleCartes *m_modeles[2];
    QHash<QString, QList<MagasinNotifications::EnvoiDestinataire>> m_envois;
};

// What both inboxes' screens share: the two tabs with the first one's count, the ring until
// the first load ends, and each tab's list over its model with its empty view.
class BoitePage : public QWidget
{
    Q_OBJECT

public:
    QTabBar *onglets() const { return m_onglets; }
    CountBadge *badge() const { return m_badge; }
    // The cards of a tab.
    VueCartes *vue(int onglet) const { return m_listes[onglet]; }

protected:
    explicit BoitePage(QWidget *parent) : QWidget(parent) {}

    struct Onglet
    {
        QString icone;
        QString texte;
        // The list's object name, and the text shown once it is empty.
        QString nomListe;
        QString texteVide;
    };
    // Under `racine`, the tab bar (the badge named `nomBadge`), then the body filling the rest.
    void construireOnglets(QVBoxLayout *racine, const BoitePagineeState &etat, const Onglet (&onglets)[2],
                           const QString &nomBadge, const QString &iconeVide);
    // The ring while `chargement`; else each tab's list, or its empty view where `vide` says so.
    void montrerListes(bool chargement, const std::function<bool(int onglet)> &vide);

    QTabBar *m_onglets;
    CountBadge *m_badge;
    QStackedWidget *m_corps;
    QStackedWidget *m_pages;
    VueCartes *m_listes[2];
    QStackedWidget *m_vues[2];
};
