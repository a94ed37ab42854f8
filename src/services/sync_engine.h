#pragma once

#include "platform/connectivity.h"
#include "services/suivi_remplacement.h"
#include "services/sync_resultats.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

// Periods of the engine's two timers (shorter in tests).
struct SyncEngineIntervalles
{
    std::chrono::milliseconds cycle{120000};
    std::chrono::milliseconds sonde{30000};
};

// The single background driver of synchronisation: a cycle (health, push, pull, document
// reminders) at start, every 120 s, when the network comes back and after local writes, and
// a server probe every 30 s that keeps isOnline() up to date. Everything runs on the UI
// thread; failures go to the log and show through isOnline() and echecCycle(), and the rows
// of the server a pull refused through lignesRefusees().
class SyncEngine : public QObject
{
    Q_OBJECT
public:
    // The three server calls a cycle makes. None is expected to throw; one that does ends
    // the cycle, its reason logged.
    class Serveur
    {
    public:
        virtual ~Serveur() = default;
        virtual QCoro::Task<bool> estConnecte() = 0;
        virtual QCoro::Task<> synchroniser() = 0; // the push
        // Fetch and merge; the result tells the rows refused (a failure is not thrown).
        virtual QCoro::Task<SyncPullResult> pull() = 0;

        // Why the push or pull of the cycle under way failed, in French (empty: neither did).
        const QString &echec() const { return m_echec; }
        void oublierEchec() { m_echec.clear(); }

    protected:
        // Logs the failure of a step and keeps its reason for echec() (the first of a cycle).
        void noterEchec(const QString &etape, const EchecSync &echec);

    private:
        QString m_echec;
    };

    // Adapts a server client with estConnecte(), synchroniser() and pull() (SyncService)
    // without this header knowing it: SyncEngine::ServeurDe<SyncService>.
    template<typename S>
    class ServeurDe : public Serveur
    {
    public:
        QCoro::Task<bool> estConnecte() override { co_return co_await m_client.estConnecte(); }
        // A failed push or pull is reported in its result, not thrown: its reason goes to the log
        // and to echec().
        QCoro::Task<> synchroniser() override
        {
            const auto resultat = co_await m_client.synchroniser();
            if (!resultat.ok())
                noterEchec(QStringLiteral("envoi"), resultat.echec);
        }
        QCoro::Task<SyncPullResult> pull() override
        {
            SyncPullResult resultat = co_await m_client.pull();
            if (!resultat.ok())
                noterEchec(QStringLiteral("réception"), resultat.echec);
            co_return resultat;
        }

    private:
        S m_client;
    };

    // The background services a cycle and a return of the network start. An empty one is
    // skipped. Results are ignored.
    using Operation = std::function<QCoro::Task<>()>;
    struct Hooks
    {
        Operation genererEtEnvoyerRappels;      // VisaReminderService, step 7 of a cycle
        Operation envoyerNotificationsPendantes; // EmailService, on a return of the network
        Operation envoyerRappelsVisaPendantes;   // EmailService, on a return of the network
    };

    using Intervalles = SyncEngineIntervalles;

    // Listeners are told apart by the handle addListener gives back: std::function has no
    // equality, so the handle stands for "the same callback". 0 is never a valid handle.
    using Listener = std::function<void()>;
    using ListenerId = quint64;

    // `connectivity` must outlive the engine. A null server counts as never reachable.
    SyncEngine(std::unique_ptr<Serveur> serveur, ConnectivityService *connectivity, Hooks hooks,
               Intervalles intervalles = {}, QObject *parent = nullptr);
    ~SyncEngine() override;

    // Start-up sets these before the first instance(): the server client (a new one per
    // engine) and the hooks. Without a factory the instance has no server and stays offline.
    static inline std::function<std::unique_ptr<Serveur>()> fabriqueServeur;
    static inline Hooks hooksParDefaut;
    // Created on first use with the shared connectivity service; never destroyed.
    static SyncEngine &instance();

    void init();
    // One cycle; dropped when a cycle or an exclusive run is under way. It never throws;
    // callers that do not await it start it through lancer().
    QCoro::Task<> syncNow();
    // The 30-second probe; never throws.
    QCoro::Task<> checkConnectivity();
    void notifyLocalWrite();

    ListenerId addListener(Listener callback);
    // Same, and the callback is skipped and dropped once `context` is destroyed.
    ListenerId addListener(QObject *context, Listener callback);
    // Removes the listener with that handle; nothing for an unknown handle.
    void removeListener(ListenerId id);

    bool isOnline() const { return m_isOnline; }
    // Why the last cycle did not go through, in French ("Échec de la synchronisation : Délai
    // de réponse dépassé");
    // empty once one has, or when none has run or the server was out of reach (isOnline()).
    QString echecCycle() const { return m_echecCycle; }
    // A clock more than this far from the server's is told to the user.
    static constexpr std::chrono::minutes ecartHorlogeSignale{5};
    // "L'horloge de ce poste avance de 2 jours : corrigez sa date et son heure" for an offset
    // to the server (its time minus this desk's) past ecartHorlogeSignale; nothing otherwise.
    static std::optional<QString> messageHorloge(std::optional<std::chrono::microseconds> decalage);
    // The same for this desk's offset as last learned (decalageServeur); a change of it is
    // told to the listeners at the end of a cycle or probe.
    std::optional<QString> alerteHorloge() const;
    bool isSyncing() const { return m_isSyncing; }
    bool isInitialized() const { return m_initialized; }
    int localWrites() const { return m_localWrites; }
    // Rows of the server that the last merged pull or full replace refused (a newer version's
    // data, left aside here): what the drawer's synchronisation line tells, once per cycle,
    // not added up over cycles. A pull that failed leaves the last figure.
    int lignesRefusees() const { return m_lignesRefusees; }
    // Its French text; empty for none.
    static QString avisLignesRefusees(int nombre);

    // The single guard against overlapping a cycle, for the forced full synchronisation
    // (sign-in, drawer): waits until no cycle and no other exclusive run is going on, then
    // runs `fn` while new cycles are dropped (as during a cycle). fn's exception passes to
    // the caller after the guard is released.
    QCoro::Task<> exclusivement(Operation fn);
    // The same, unless the guard is still held at `echeance`: then fn never runs and the
    // answer is false (the sign-in does not wait for a cycle past its own deadline).
    QCoro::Task<bool> exclusivementAvant(Operation fn, std::chrono::steady_clock::time_point echeance);

    // The forced full replace from the server, for the sign-in and the drawer alike:
    // SyncService::synchroniserEtRemplacerLocalDepuisServeur on a new client, under the guard
    // above (after a cycle or another replace under way). When the guard is still held at
    // suivi.echeance, nothing runs and the answer is empty; otherwise the replace's result.
    // Never throws.
    QCoro::Task<std::optional<SyncFullReplaceResult>> remplacerDepuisServeur(SuiviRemplacement suivi = {});
    // True from the request of a replace to its end, its wait for the guard included.
    bool remplacementEnCours() const { return m_remplacements > 0; }

    // What a full replace's result tells the user: success (green, with what the server sent
    // and this installation did not take) or the red "Impossible de synchroniser: ...".
    struct MessageRemplacement
    {
        bool succes = false;
        QString texte;
        // Rows refused or accounts set aside: the user must be told even after a sign-in.
        bool avecReserves = false;
    };
    static MessageRemplacement messageRemplacement(const SyncFullReplaceResult &resultat);

Q_SIGNALS:
    // A cycle or an exclusive run has ended.
    void libere();
    // remplacementEnCours() has changed.
    void remplacementEnCoursChanged(bool enCours);

private:
    // The steps of a cycle past its guard, and the probe's; both may throw.
    QCoro::Task<> etapesCycle();
    QCoro::Task<bool> sonder();
    void notifyListeners();
    void onConnectivityChanged(const QList<LinkKind> &kinds);
    void setOnline(bool online, bool notify);
    void noterLignesRefusees(const SyncPullResult &pull);

    struct Entry
    {
        ListenerId id;
        bool withContext;
        QPointer<QObject> context;
        Listener callback;
    };

    std::unique_ptr<Serveur> m_serveur;
    QPointer<ConnectivityService> m_connectivity;
    Hooks m_hooks;
    Intervalles m_intervalles;
    bool m_isSyncing = false;
    bool m_initialized = false;
    bool m_isOnline = false;
    std::vector<Entry> m_listeners;
    ListenerId m_nextId = 1;
    bool m_exclusif = false;
    int m_remplacements = 0;
    int m_localWrites = 0;
    int m_lignesRefusees = 0;
    QString m_echecCycle;
    // The clock's message as last told, so that the probe tells a change (a clock set right).
    std::optional<QString> m_alerteDite;
    QTimer m_timerCycle;
    QTimer m_timerSonde;
};
