/*
 * Drives background synchronisation on the UI thread: two timers started by init() launch cycles
 * and probes, and local writes and returning links launch extra cycles. syncNow() runs
 * etapesCycle() (link check, server health, push, pull, reminders) under the m_isSyncing flag,
 * while exclusivementAvant() holds m_exclusif for a forced full replace; each refuses to start
 * while either flag is set, and both emit libere() when they end so waiters retry. The flags,
 * m_isOnline and m_alerteDite are shared by cycle, probe and replace, and listeners are told at
 * the start and end of a cycle and whenever the online state or the clock message changes.
 */
#include "services/sync_engine.h"


#include "models/horodatage.h"
#include "services/resultat.h"
#include "services/sync_service.h"
#include "services/tache_lancee.h"

#include <QCoroSignal>
#include <QStringList>

#include <cmath>
#include <exception>
#include <memory>
#include <stdexcept>

SyncEngine::SyncEngine(std::unique_ptr<Serveur> serveur, ConnectivityService *connectivity,
                       Hooks hooks, Intervalles intervalles, QObject *parent)
    : QObject(parent)
    , m_serveur(std::move(serveur))
    , m_connectivity(connectivity)
    , m_hooks(std::move(hooks))
    , m_intervalles(intervalles)
{
    // The timers only get their periods here; nothing runs until init() starts them.
    m_timerCycle.setInterval(m_intervalles.cycle);
    m_timerSonde.setInterval(m_intervalles.sonde);
    connect(&m_timerCycle, &QTimer::timeout, this, [this] { lancer(syncNow()); });
    connect(&m_timerSonde, &QTimer::timeout, this, [this] { lancer(checkConnectivity()); });
}

SyncEngine::~SyncEngine() = default;

// Every failed step is logged, but only the first reason of a cycle is kept: a push refused by
// status with no text keeps "refusé par le serveur", even if the pull fails afterwards.
void SyncEngine::Serveur::noterEchec(const QString &etape, const EchecSync &echec)
{
    // A refusal by status carries no text of its own.
    const QString raison = !echec.raison.isEmpty()                 ? echec.raison
                           : echec.panne == PanneSync::RefusServeur ? QStringLiteral("refusé par le serveur")
                                                                    : QStringLiteral("échec");
    tache_lancee::journaliser(QStringLiteral("cycle de synchronisation, ") + etape + QStringLiteral(" : ") + raison);
    if (m_echec.isEmpty())
        m_echec = raison;
}

SyncEngine &SyncEngine::instance()
{
    // A heap object held by a function-local static, built once and never deleted; without
    // fabriqueServeur it has no server, so every cycle marks it offline.
    static SyncEngine *engine = new SyncEngine(fabriqueServeur ? fabriqueServeur() : nullptr,
                                               &ConnectivityService::shared(), hooksParDefaut);
    return *engine;
}

void SyncEngine::init()
{
    // A second init() must not connect the signal twice or restart the timers.
    if (m_initialized)
        return;
    m_initialized = true;
    if (m_connectivity)
        connect(m_connectivity, &ConnectivityService::connectivityChanged, this,
                &SyncEngine::onConnectivityChanged);
    m_timerCycle.start();
    m_timerSonde.start();
    // The first cycle runs at once rather than after the first 120-second period.
    lancer(syncNow());
}

void SyncEngine::onConnectivityChanged(const QList<LinkKind> &kinds)
{
    // A list of none alone waits for the next probe or cycle to change the flag.
    if (!ConnectivityService::hasLink(kinds))
        return;
    lancer(syncNow());
    // Their failures go to the log; the next reconnection tries again.
    if (m_hooks.envoyerNotificationsPendantes)
        lancer(m_hooks.envoyerNotificationsPendantes());
    if (m_hooks.envoyerRappelsVisaPendantes)
        lancer(m_hooks.envoyerRappelsVisaPendantes());
}

QCoro::Task<> SyncEngine::syncNow()
{
    // Tested and set before the first wait: two cycles never overlap.
    if (m_isSyncing || m_exclusif)
        co_return;
    m_isSyncing = true;
    notifyListeners();
    QString echec;
    // Without a link service or a server there is nothing to try, so echecCycle stays empty and
    // only isOnline() shows the state.
    if (!m_connectivity || !m_serveur) {
        m_isOnline = false;
    } else {
        // Clears the reason from the previous cycle so echec() only reports this one's push or
        // pull.
        m_serveur->oublierEchec();
        // A step that throws becomes a failed Resultat; its reason takes precedence over any
        // reason the server recorded.
        if (const Resultat<> cycle = co_await resultatDe(etapesCycle()); !cycle) {
            tache_lancee::journaliser(QStringLiteral("cycle de synchronisation : ") + cycle.erreur());
            echec = cycle.erreur();
        } else if (m_isOnline) {
            echec = m_serveur->echec();
        }
    }
    // Told to the listeners (the strip), not only logged; an unreachable server shows as offline.
    m_echecCycle = echec.isEmpty() ? QString() : QStringLiteral("Échec de la synchronisation : ") + echec;
    m_isSyncing = false;
    // Records the clock message listeners are about to hear, so the next probe only notifies when
    // it differs.
    m_alerteDite = alerteHorloge();
    notifyListeners();
    // Wakes any exclusivementAvant() waiting for the guard.
    Q_EMIT libere();
}

std::optional<QString> SyncEngine::messageHorloge(std::optional<std::chrono::microseconds> decalage)
{
    using namespace std::chrono;
    // An offset of exactly ecartHorlogeSignale (5 minutes) is still silent; only a larger one is
    // reported.
    if (!decalage || abs(*decalage) <= ecartHorlogeSignale)
        return std::nullopt;
    // The server's time minus this desk's: negative when the desk is ahead.
    const bool avance = decalage->count() < 0;
    const microseconds ecart = abs(*decalage);
    // Rounded to the nearest unit, at least one.
    const auto nombre = [&](microseconds unite) {
        // Example: an offset of -90 minutes gives ecart 90 min, at least one hour and under 24, so
        // llround(1.5) = 2 and "avance de 2 heures"; 23 h 40 min gives "24 heures", since the day
        // unit starts only at 24 h.
        return std::max<qint64>(1, std::llround(double(ecart.count()) / double(unite.count())));
    };
    const auto texte = [](qint64 n, const char *singulier, const char *pluriel) {
        return QStringLiteral("%1 %2").arg(n).arg(QString::fromUtf8(n == 1 ? singulier : pluriel));
    };
    QString duree;
    if (ecart >= hours(24))
        duree = texte(nombre(hours(24)), "jour", "jours");
    else if (ecart >= hours(1))
        duree = texte(nombre(hours(1)), "heure", "heures");
    else
        duree = texte(nombre(minutes(1)), "minute", "minutes");
    return QStringLiteral("L'horloge de ce poste %1 de %2 : corrigez sa date et son heure")
        .arg(avance ? QStringLiteral("avance") : QStringLiteral("retarde"), duree);
}

std::optional<QString> SyncEngine::alerteHorloge() const
{
    return messageHorloge(decalageServeur());
}

QCoro::Task<> SyncEngine::etapesCycle()
{
    const QList<LinkKind> kinds = co_await m_connectivity->checkConnectivity();
    if (!ConnectivityService::hasLink(kinds)) {
        m_isOnline = false;
        co_return;
    }
    m_isOnline = co_await m_serveur->estConnecte();
    if (!m_isOnline)
        co_return;
    // ServeurDe reports a failed push in echec() without throwing, so the pull below still runs.
    co_await m_serveur->synchroniser();
    // Pulled even when the push failed.
    noterLignesRefusees(co_await m_serveur->pull());
    if (m_hooks.genererEtEnvoyerRappels)
        co_await m_hooks.genererEtEnvoyerRappels();
}

QCoro::Task<bool> SyncEngine::sonder()
{
    const QList<LinkKind> kinds = co_await m_connectivity->checkConnectivity();
    // The short-circuit keeps the server from being asked when there is no link.
    co_return ConnectivityService::hasLink(kinds) && co_await m_serveur->estConnecte();
}

QCoro::Task<> SyncEngine::checkConnectivity()
{
    // A running cycle sets the flag itself.
    if (m_isSyncing)
        co_return;
    bool online = false;
    if (m_connectivity && m_serveur) {
        // A failure counts as offline; its reason goes to the log.
        const Resultat<bool> sonde = co_await resultatDe(sonder());
        if (sonde)
            online = sonde.valeur();
        else
            tache_lancee::journaliser(QStringLiteral("sonde du serveur : ") + sonde.erreur());
    }
    // Computed before setOnline() updates m_isOnline; notify is false so a single notification
    // covers both the state and the clock.
    const bool change = online != m_isOnline;
    setOnline(online, false);
    // A desk whose clock was set right (or went wrong) while nothing else changed.
    const std::optional<QString> alerte = alerteHorloge();
    if (change || alerte != m_alerteDite) {
        m_alerteDite = alerte;
        notifyListeners();
    }
}

void SyncEngine::setOnline(bool online, bool notify)
{
    if (online == m_isOnline)
        return;
    m_isOnline = online;
    if (notify)
        notifyListeners();
}

void SyncEngine::noterLignesRefusees(const SyncPullResult &pull)
{
    // Listeners hear of it with the end of the cycle or of the replace.
    if (pull.ok())
        m_lignesRefusees = pull.lignesRefusees();
}

QString SyncEngine::avisLignesRefusees(int nombre)
{
    // Zero or a negative count gives the empty text, meaning "nothing to show".
    if (nombre <= 0)
        return {};
    const QString raison = QStringLiteral(" : une version plus récente de Tavelin est peut-être nécessaire");
    return nombre == 1 ? QStringLiteral("1 ligne du serveur n'a pas pu être lue") + raison
                       : QStringLiteral("%1 lignes du serveur n'ont pas pu être lues").arg(nombre) + raison;
}

void SyncEngine::notifyLocalWrite()
{
    // When a cycle is already running this syncNow() is dropped, so the write goes out with the
    // next cycle.
    ++m_localWrites;
    notifyListeners();
    lancer(syncNow());
}

SyncEngine::ListenerId SyncEngine::addListener(Listener callback)
{
    // Handles start at 1 and only grow, so 0 is never given and no handle is reused.
    const ListenerId id = m_nextId++;
    m_listeners.push_back(Entry{id, false, nullptr, std::move(callback)});
    return id;
}

SyncEngine::ListenerId SyncEngine::addListener(QObject *context, Listener callback)
{
    const ListenerId id = m_nextId++;
    m_listeners.push_back(Entry{id, true, context, std::move(callback)});
    return id;
}

void SyncEngine::removeListener(ListenerId id)
{
    // Handles are unique, so the first match is the only one.
    for (auto it = m_listeners.begin(); it != m_listeners.end(); ++it) {
        if (it->id == id) {
            m_listeners.erase(it);
            return;
        }
    }
}

void SyncEngine::notifyListeners()
{
    // Removes listeners whose context has been destroyed; the check is repeated in the loop
    // because an earlier callback may destroy a later one's context.
    std::erase_if(m_listeners, [](const Entry &e) { return e.withContext && !e.context; });
    // A copy, so that a callback that does change the list cannot break the iteration.
    const std::vector<Entry> listeners = m_listeners;
    for (const Entry &e : listeners) {
        if (e.withContext && !e.context)
            continue;
        if (e.callback)
            e.callback();
    }
}

QCoro::Task<> SyncEngine::exclusivement(Operation fn)
{
    co_await exclusivementAvant(std::move(fn), std::chrono::steady_clock::time_point::max());
}

QCoro::Task<bool> SyncEngine::exclusivementAvant(Operation fn, std::chrono::steady_clock::time_point echeance)
{
    using namespace std::chrono;
    // A loop rather than a single wait: after libere() another waiter or a new cycle may take the
    // guard first. With a deadline each wait lasts at most the remaining time, and the next pass
    // gives up when none remains.
    while (m_isSyncing || m_exclusif) {
        if (echeance == steady_clock::time_point::max()) {
            co_await qCoro(this, &SyncEngine::libere);
            continue;
        }
        const auto reste = duration_cast<milliseconds>(echeance - steady_clock::now());
        if (reste.count() <= 0)
            co_return false;
        co_await qCoro(this, &SyncEngine::libere, reste);
    }
    // No suspension happens between the loop's last check and this line, so two waiters cannot
    // both enter.
    m_exclusif = true;
    std::exception_ptr error;
    try {
        if (fn)
            co_await fn();
    } catch (...) {
        error = std::current_exception();
    }
    // The guard is released and waiters are woken even when fn threw, before the exception is
    // passed on.
    m_exclusif = false;
    Q_EMIT libere();
    if (error)
        std::rethrow_exception(error);
    co_return true;
}

QCoro::Task<std::optional<SyncFullReplaceResult>> SyncEngine::remplacerDepuisServeur(SuiviRemplacement suivi)
{
    // A counter, so overlapping replaces emit the signal only when the first one starts and when
    // the last one ends.
    if (++m_remplacements == 1)
        Q_EMIT remplacementEnCoursChanged(true);
    // Shared so the operation and this coroutine read the same result; the QPointer stops the
    // operation from touching an engine that has been destroyed.
    auto resultat = std::make_shared<SyncFullReplaceResult>();
    QPointer<SyncEngine> self(this);
    Operation remplacement = [self, resultat, suivi]() -> QCoro::Task<> {
        SyncService service;
        *resultat = co_await service.synchroniserEtRemplacerLocalDepuisServeur(suivi);
        // Before the guard is released, so that what listens for its end reads the new figure.
        if (self && resultat->ok()) {
            self->noterLignesRefusees(*resultat->pull);
            self->notifyListeners();
        }
    };
    const Resultat<bool> fait = co_await resultatDe(
        exclusivementAvant(remplacement, suivi.echeance.value_or(std::chrono::steady_clock::time_point::max())));
    // A throw from the operation becomes a local failure, keeping the promise never to throw.
    if (!fait)
        *resultat = SyncFullReplaceResult{.echec = {PanneSync::Locale, fait.erreur()}};
    if (--m_remplacements == 0)
        Q_EMIT remplacementEnCoursChanged(false);
    // The guard was still held at the deadline: fn never ran, so there is no result to return.
    if (fait && !fait.valeur())
        co_return std::nullopt;
    std::optional<SyncFullReplaceResult> copie = *resultat;
    co_return copie;
}

namespace {

// The members as the user reads them.
QString libelleMembre(MembreSync membre)
{
    // Members with no wording here fall back to nomMembre().
    switch (membre) {
    case MembreSync::Bovins:
        return QStringLiteral("comptages de bétail");
    case MembreSync::JoursFeries:
        return QStringLiteral("jours fériés");
    case MembreSync::Notifications:
        return QStringLiteral("avis d'absence");
    case MembreSync::NotificationsVisa:
        return QStringLiteral("rappels de documents");
    case MembreSync::Parametres:
        return QStringLiteral("paramètres");
    case MembreSync::Utilisateurs:
        return QStringLiteral("comptes");
    case MembreSync::Groupes:
    case MembreSync::Travailleurs:
    case MembreSync::Pointages:
    case MembreSync::Absences:
        break;
    }
    return nomMembre(membre);
}

} // namespace

SyncEngine::MessageRemplacement SyncEngine::messageRemplacement(const SyncFullReplaceResult &resultat)
{
    if (!resultat.ok()) {
        QString erreur = resultat.echec.raison;
        // An empty reason would leave the message ending on a colon.
        if (erreur.isEmpty())
            erreur = QStringLiteral("inconnue");
        return {false, QStringLiteral("Impossible de synchroniser: ") + erreur};
    }
    QString texte = QStringLiteral("Synchronisation exécutée (remplacement local complet)");
    // What the server sent and this installation did not take: the administrator must know.
    const SyncPullResult &pull = *resultat.pull;
    const int refusees = pull.lignesRefusees();
    QStringList details;
    // Example: two cattle rows and one setting refused give "3 lignes du serveur refusées
    // (comptages de bétail : 2, paramètres : 1), la copie locale est gardée".
    for (MembreSync membre : membresSync)
        if (const int n = pull.de(membre).refused; n > 0)
            details << QStringLiteral("%1 : %2").arg(libelleMembre(membre)).arg(n);
    if (refusees > 0)
        texte += QStringLiteral(". %1 (%2), la copie locale est gardée")
                     .arg(refusees == 1 ? QStringLiteral("1 ligne du serveur refusée")
                                        : QStringLiteral("%1 lignes du serveur refusées").arg(refusees),
                          details.join(QStringLiteral(", ")));
    const int conflits = pull.comptesEnConflit;
    if (conflits > 0)
        texte += QStringLiteral(". %1 : identifiant égal à un autre aux majuscules près, à renommer")
                     .arg(conflits == 1 ? QStringLiteral("1 compte du serveur non repris")
                                        : QStringLiteral("%1 comptes du serveur non repris").arg(conflits));
    // Set whenever rows or accounts were left aside, so the caller shows the message even after a
    // sign-in.
    return {true, texte, refusees > 0 || conflits > 0};
}
