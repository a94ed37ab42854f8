#pragma once

#include <QJsonObject>
#include <QString>
#include <QVariantMap>

#include <array>
#include <exception>
#include <optional>
#include <stdexcept>

// What the sync calls give back, typed: callers decide on the kind of a failure, never on
// its French text, which is only for the user. The maps and the JSON object of the protocol
// are built from them by toMap() / toJson().

// Why a sync call did not succeed, as far as this program tells causes apart.
enum class PanneSync {
    Aucune,
    // No usable answer: connection, network, time-out, a health test not answered with 200.
    Inaccessible,
    // Refused on this side: an address that would carry the token in clear, the server's
    // certificate, a redirect.
    AppelRefuse,
    // The server answered and did not take it: a status other than 200, a push it refused.
    RefusServeur,
    // An answer outside the protocol: not JSON, a snapshot of the wrong shape, too large.
    ReponseInvalide,
    // The caller's deadline passed: nothing was replaced.
    Delai,
    // This installation failed: the store, the disk, or an error of the program itself.
    Locale,
};

// A failure's kind and what the user is told of it (empty text when there is nothing to add).
struct EchecSync
{
    PanneSync panne = PanneSync::Aucune;
    QString raison;

    bool ok() const { return panne == PanneSync::Aucune; }
};

// What the sync's own steps throw (a std::runtime_error with the French text): its kind
// travels with it up to the result.
class ErreurSync : public std::runtime_error
{
public:
    ErreurSync(PanneSync panne, const QString &raison);
    PanneSync panne() const { return m_panne; }
    QString raison() const { return m_raison; }

private:
    PanneSync m_panne;
    QString m_raison;
};

// The kind and text of what a sync step threw: ErreurSync keeps its own, the store's errors
// and anything else are this installation's.
EchecSync echecDe(const std::exception_ptr &e);

// The ten members the push sends and the pull reads back, in the document's order.
enum class MembreSync {
    Groupes,
    Travailleurs,
    Pointages,
    Bovins,
    JoursFeries,
    Notifications,
    NotificationsVisa,
    Absences,
    Parametres,
    Utilisateurs,
};
inline constexpr int nombreMembresSync = 10;
inline constexpr std::array<MembreSync, nombreMembresSync> membresSync = {
    MembreSync::Groupes,   MembreSync::Travailleurs,  MembreSync::Pointages,         MembreSync::Bovins,
    MembreSync::JoursFeries, MembreSync::Notifications, MembreSync::NotificationsVisa, MembreSync::Absences,
    MembreSync::Parametres, MembreSync::Utilisateurs,
};
// The member's name in the documents ("joursFeries").
QString nomMembre(MembreSync membre);

// The push: the server's answer and how many objects each member carried.
struct SyncPushResult
{
    EchecSync echec;
    // The server's answer as it came (its own members), when it took the push.
    QJsonObject reponse;
    std::array<int, nombreMembresSync> envoyes{};

    bool ok() const { return echec.ok(); }
    explicit operator bool() const { return ok(); }
    int envoyesDe(MembreSync m) const { return envoyes[std::size_t(m)]; }
    // The answer with the ten "local<Membre>" counts put in (none for the memberships).
    QJsonObject toJson() const;
};

struct CompteursSync
{
    int inserted = 0;
    int updated = 0;
    int skipped = 0;
    int refused = 0; // elements refused by the checks; their local copy stays
};

// The pull, or the full replace's merge: what each member did.
struct SyncPullResult
{
    EchecSync echec;
    std::array<CompteursSync, nombreMembresSync> membres{};
    // Pulled accounts set aside: their login equals another's without case.
    int comptesEnConflit = 0;

    bool ok() const { return echec.ok(); }
    explicit operator bool() const { return ok(); }
    const CompteursSync &de(MembreSync m) const { return membres[std::size_t(m)]; }
    CompteursSync &de(MembreSync m) { return membres[std::size_t(m)]; }
    // Elements refused, every member together.
    int lignesRefusees() const
    {
        int n = 0;
        for (const CompteursSync &c : membres)
            n += c.refused;
        return n;
    }

    // The store's merge counters ("<membre>Inserted/Updated/Skipped/Refused",
    // "utilisateursEnConflit").
    static SyncPullResult depuisCompteurs(const QVariantMap &compteurs);
    // The thirty counters, "<membre>Refused" where elements were refused and
    // "utilisateursEnConflit" where accounts were set aside; {"error": text} on failure.
    QVariantMap toMap() const;
};

// The forced full replace: the push it made and the merge of the snapshot, both present
// exactly when it succeeded.
struct SyncFullReplaceResult
{
    EchecSync echec;
    std::optional<SyncPushResult> push;
    std::optional<SyncPullResult> pull;

    bool ok() const { return echec.ok() && push && pull; }
    explicit operator bool() const { return ok(); }
    // {"push": map, "pull": map} on success, {"error": text} otherwise.
    QVariantMap toMap() const;
};
