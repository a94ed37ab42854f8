/*
 * Turns sync outcomes into a typed failure for callers and into the protocol's maps and JSON.
 * echecDe sorts a captured exception into a kind and a text. nomMembre gives each member's
 * document name, which toJson capitalises for its "local<Membre>" keys and the counter table
 * suffixes for "<membre>Inserted" and the like. depuisCompteurs reads those keys back from the
 * store's map and toMap writes them out again, while the full replace nests both results.
 */
#include "services/sync_resultats.h"

#include "database/raison_sqlite.h"

#include <QJsonValue>

ErreurSync::ErreurSync(PanneSync panne, const QString &raison)
    : std::runtime_error(raison.toStdString())
    , m_panne(panne)
    , m_raison(raison)
{
}

EchecSync echecDe(const std::exception_ptr &e)
{
    // Rethrowing is the only way to test the type held in an exception_ptr: ErreurSync keeps its
    // own kind, and anything else becomes Locale.
    try {
        std::rethrow_exception(e);
    } catch (const ErreurSync &erreur) {
        return {erreur.panne(), erreur.raison()};
    } catch (...) {
        // The store's errors, and whatever else a step of this side throws, carry their text
        // as every other job's failure does.
        return {PanneSync::Locale, texteErreur(e)};
    }
}

QString nomMembre(MembreSync membre)
{
    switch (membre) {
    case MembreSync::Groupes:
        return QStringLiteral("groupes");
    case MembreSync::Travailleurs:
        return QStringLiteral("travailleurs");
    case MembreSync::Pointages:
        return QStringLiteral("pointages");
    case MembreSync::Bovins:
        return QStringLiteral("bovins");
    case MembreSync::JoursFeries:
        return QStringLiteral("joursFeries");
    case MembreSync::Notifications:
        return QStringLiteral("notifications");
    case MembreSync::NotificationsVisa:
        return QStringLiteral("notificationsVisa");
    case MembreSync::Absences:
        return QStringLiteral("absences");
    case MembreSync::Parametres:
        return QStringLiteral("parametres");
    case MembreSync::Utilisateurs:
        return QStringLiteral("utilisateurs");
    }
    // Reached only for a value outside the enum; the name is then empty.
    return {};
}

QJsonObject SyncPushResult::toJson() const
{
    // A key already in the server's answer with the same name is overwritten by the local count.
    QJsonObject objet = reponse;
    for (MembreSync m : membresSync) {
        QString cle = nomMembre(m);
        // "joursFeries" becomes "JoursFeries", so its key is "localJoursFeries".
        cle[0] = cle[0].toUpper();
        objet.insert(QStringLiteral("local") + cle, envoyesDe(m));
    }
    return objet;
}

namespace {

// Each member's counters under their keys, "<membre>Inserted" and so on.
struct Compteur
{
    const char *suffixe;
    // A pointer to member lets one loop read or write each of the four counters.
    int CompteursSync::*champ;
};
constexpr std::array<Compteur, 4> compteurs = {{
    {"Inserted", &CompteursSync::inserted},
    {"Updated", &CompteursSync::updated},
    {"Skipped", &CompteursSync::skipped},
    {"Refused", &CompteursSync::refused},
}};

} // namespace

SyncPullResult SyncPullResult::depuisCompteurs(const QVariantMap &carte)
{
    SyncPullResult r;
    for (MembreSync m : membresSync)
        for (const Compteur &c : compteurs)
            r.de(m).*c.champ = carte.value(nomMembre(m) + QLatin1String(c.suffixe)).toInt();
    r.comptesEnConflit = carte.value(QStringLiteral("utilisateursEnConflit")).toInt();
    return r;
}

QVariantMap SyncPullResult::toMap() const
{
    if (!ok())
        return {{QStringLiteral("error"), echec.raison}};
    QVariantMap carte;
    for (MembreSync m : membresSync)
        for (const Compteur &c : compteurs) {
            const int n = de(m).*c.champ;
            // Only the members whose elements were refused say so.
            if (c.champ != &CompteursSync::refused || n > 0)
                carte.insert(nomMembre(m) + QLatin1String(c.suffixe), n);
        }
    if (comptesEnConflit > 0)
        carte.insert(QStringLiteral("utilisateursEnConflit"), comptesEnConflit);
    return carte;
}

QVariantMap SyncFullReplaceResult::toMap() const
{
    if (!ok())
        return {{QStringLiteral("error"), echec.raison}};
    // ok() has checked that both push and pull are present before they are dereferenced.
    return {{QStringLiteral("push"), push->toJson().toVariantMap()}, {QStringLiteral("pull"), pull->toMap()}};
}
