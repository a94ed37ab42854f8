#pragma once

#include "database/magasin_notifications.h"

#include "screens/leave/boite_paginee.h"
#include "services/visa_reminder_service.h"
#include "widgets/hote_page.h"
#include "widgets/liste_cartes_peintes.h"
#include "widgets/snack_bar.h"

#include <QColor>
#include <QCoroTask>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantMap>
#include <QWidget>

#include <optional>

class QMenu;
class ProgressIndicator;
class QToolButton;

// State of "VISA": the document reminders the account may see (by due day, then worker
// name), to handle or handled. Testable without a window: `hote` is where messages and
// dialogs go (none: nowhere). No operation throws.
class VisaNotificationsPageState : public BoitePagineeState
{
    Q_OBJECT

public:
    explicit VisaNotificationsPageState(std::shared_ptr<HotePage> hote = {}, QObject *parent = nullptr);

    using RappelVisa = MagasinNotifications::RappelVisa;
    using PlaceRappelVisa = MagasinNotifications::PlaceRappelVisa;
    // The reminders read so far (both tabs, in the order), as column maps.
    QList<QVariantMap> rappels() const;
    // Each tab's rows read so far, in order.
    QList<QVariantMap> aTraiter() const { return enMaps(0); }
    QList<QVariantMap> traitees() const { return enMaps(1); }
    // The tabs' counts, from the store: rows not read yet included.
    int nombreATraiter() const { return m_nombreATraiter; }
    // A tab's cards (`modele`: 0 to handle, 1 handled): a row marked moves from one to the
    // other without the others being read again.
    QVariantMap rappelA(int onglet, int ligne) const { return versMap(ligneA(onglet, ligne)); }
    const RappelVisa &ligneA(int onglet, int ligne) const { return m_onglets[onglet].lignes.at(ligne); }
    // Rows of the tab not read yet.
    bool resteAPrendre(int onglet) const { return !m_onglets[onglet].complet; }
    bool pageEnCours(int onglet) const { return m_onglets[onglet].pageEnCours; }
    // The tab's next page, added at its end; a page that a reload overtook is dropped.
    QCoro::Task<void> chargerSuite(int onglet) override;
    CartePeinte carteDe(const RappelVisa &rappel) const;
    static QVariantMap versMap(const RappelVisa &rappel);
    // The inbox's order: due day, worker name, rowid (texts as SQLite compares them).
    static int ordre(const RappelVisa &a, const PlaceRappelVisa &b);
    static bool avant(const RappelVisa &a, const PlaceRappelVisa &b) { return ordre(a, b) < 0; }
    bool chargement() const { return m_chargement.enCours(); }
    bool envoiEnCours() const { return m_envoi; }
    // From the opening's start until its generation, sending and reread have ended (the list is
    // shown long before): what a caller waits for before it counts what the opening wrote.
    bool ouvertureEnCours() const { return m_ouvertures > 0; }

    // Starts ouvrir without waiting.
    void initState();
    // The opening: the stored reminders shown first, then the due ones generated and the
    // pending ones sent, and the rows that this adds or changes updated in place.
    QCoro::Task<void> ouvrir();
    // Generates the due reminders, sends the pending ones, reloads. Only the refresh started
    // last sets what is shown; a failure is shown in red and clears the loading state.
    QCoro::Task<void> actualiser();
    QCoro::Task<void> chargerSansGeneration();
    QCoro::Task<void> marquerLue(QString id, bool lu);
    QCoro::Task<void> toutMarquerCommeLu();
    QCoro::Task<void> envoyerEnAttente();
    // The detail dialog; its "Traité" / "À traiter" runs after it has closed.
    QCoro::Task<void> ouvrirDetail(QVariantMap rappel);
    // The lead-time dialog.
    QCoro::Task<void> ouvrirGestion();
    // What "Enregistrer" of that dialog does.
    QCoro::Task<void> enregistrerPeriodes(QMap<TypeDocumentVisa, PeriodeRappelVisa> periodes);

    static QString libelleDocument(const QString &code);
    static QColor couleurDocument(const QString &code);
    static QString iconeDocument(const QString &code);
    static QString libellePeriode(const QString &code);
    // "dd/MM/yyyy" of an ISO day; a text that does not parse as it is.
    static QString afficherDate(const QString &texte);

private:
    using Onglet = OngletPagine<RappelVisa, PlaceRappelVisa>;
    struct Lu
    {
        std::optional<QStringList> visibles;
        MagasinNotifications::DebutBoiteVisa debut;
    };

    bool peutChargerSuite(int onglet) const override;
    QList<QVariantMap> enMaps(int onglet) const;
    // The workers the account may see: nullopt for every worker, else their ids (worked out
    // once per load from their groups).
    static QCoro::Task<std::optional<QStringList>> visiblesDuCompte();
    // What actualiser and chargerSansGeneration do: the first generates and sends, and shows
    // the ring, first. Each tab's first page and both counts replace what is held.
    QCoro::Task<void> charger(bool generer);
    void remplacer(Lu lu);
    // The rows held read again (a generation or a send may have added or changed some), and
    // merged in place; `ticket` is the load this belongs to.
    QCoro::Task<void> relireEnPlace(quint64 ticket);
    // A newer read of the held part of a tab: the new rows inserted at their place and the
    // others redrawn, when it only adds rows; otherwise that part replaced.
    void fusionner(int onglet, MagasinNotifications::PageRappelsVisa lus, const std::optional<PlaceRappelVisa> &jusqua);
    // The row moved to the tab its flag now names: inserted there when it sorts inside the
    // part read, else only counted.
    void deplacer(int onglet, int ligne, bool lu);
    void fabriques(int onglet);

    Onglet m_onglets[2];
    int m_nombreATraiter = 0;
    std::optional<QStringList> m_visibles;
    // Counts the replacements of the rows held: a page started before one is dropped.
    quint64 m_base = 0;
    int m_ouvertures = 0;
    bool m_envoi = false;
    bool m_gestionOuverte = false;
    // The marks written from here: counted at their start and end, and those running.
    quint64 m_ecritures = 0;
    int m_ecrituresEnCours = 0;
    struct Ecriture
    {
        explicit Ecriture(VisaNotificationsPageState *etat) : etat(etat)
        {
            ++etat->m_ecritures;
            ++etat->m_ecrituresEnCours;
        }
        ~Ecriture()
        {
            if (etat) {
                ++etat->m_ecritures;
                --etat->m_ecrituresEnCours;
            }
        }
        QPointer<VisaNotificationsPageState> etat;
    };
};

// "VISA": the document-expiry reminder inbox.
class VisaNotificationsPage : public BoitePage
{
    Q_OBJECT

public:
    explicit VisaNotificationsPage(QWidget *parent = nullptr);

    static QString titre() { return QStringLiteral("VISA"); }
    VisaNotificationsPageState *state() const { return m_state; }

    QToolButton *boutonEnvoyer() const { return m_envoyer; }
    QMenu *menu() const { return m_menu; }
    // A tab's cards (`vue`): 0 to handle, 1 handled.

private:
    void actualiserVue();

    VisaNotificationsPageState *m_state;
    QToolButton *m_envoyer;
    ProgressIndicator *m_anneauEnvoi;
    QMenu *m_menu;
};
