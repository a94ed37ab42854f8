/*
 * Describes, table by table, how each synchronised record's keys map to the store's columns, and
 * checks incoming values against the store's rules. Each Table pairs a key name with a table name
 * and lists its Colonne entries, giving each one's genre and, where named, its length limit,
 * default, bounds, second key or kept-until-sent flag. kId and kStamp are shared by every table
 * here. stampRecu accepts a timestamp only when it is UTC and at most a day ahead of the given
 * now, and keeps the received text when it already has the store's form. stampAdmis, texteAdmis
 * and heuresHebdoAdmises give plain yes-or-no answers.
 */
#include "services/sync_document_interne.h"

#include "models/horodatage.h"

#include <chrono>
#include <cmath>
#include <limits>

namespace synchro {

namespace detail {

// The id is bounded by kLongueurId. The stamp is built positionally, so it keeps Colonne's other
// defaults.
const Colonne kId{.cle = "id", .colonne = "id", .genre = Genre::Id, .longueur = kLongueurId};
const Colonne kStamp{"updatedAt", "updated_at", Genre::Stamp};

// The most a day's cattle count can be: what the cattle screen takes (an int).
constexpr qlonglong kBovinsMax = std::numeric_limits<int>::max();

// The colour column falls back to GroupeFonction's default colour when no value is given.
const Table kGroupes{
    QStringLiteral("groupes"), QStringLiteral("groupes_fonction"),
    {{.cle = "couleur", .colonne = "couleur", .genre = Genre::Texte, .parDefaut = GroupeFonction::couleurParDefaut()},
     kId,
     {"nom", "nom", Genre::Texte},
     {"description", "description", Genre::TexteOuNull},
     {"supprime", "supprime", Genre::Drapeau},
     kStamp}};

// The group reference shares the id's kLongueurId limit, since it holds a group id. The photo
// address takes the longer kLongueurLongue limit.
const Table kTravailleurs{
    QStringLiteral("travailleurs"), QStringLiteral("travailleurs"),
    {{"contratSigne", "contrat_signe", Genre::DrapeauOuNull},
     {"heuresHebdo", "heures_hebdo", Genre::Heures},
     {"dateValiditeCarteIdentite", "date_validite_carte_identite", Genre::TexteOuNull},
     {"dateDebutDemandeA1", "date_debut_demande_a1", Genre::TexteOuNull},
     {"dateFinDemandeA1", "date_fin_demande_a1", Genre::TexteOuNull},
     {"dateDebutDocumentA1", "date_debut_document_a1", Genre::TexteOuNull},
     {"dateFinDocumentA1", "date_fin_document_a1", Genre::TexteOuNull},
     {"numeroLimosa", "numero_limosa", Genre::TexteOuNull},
     {"dateDebutLimosa", "date_debut_limosa", Genre::TexteOuNull},
     {"dateFinLimosa", "date_fin_limosa", Genre::TexteOuNull},
     {"dateDebutContrat", "date_debut_contrat", Genre::TexteOuNull},
     {"dateFinContrat", "date_fin_contrat", Genre::TexteOuNull},
     kId,
     {"nom", "nom", Genre::Texte},
     {"prenom", "prenom", Genre::Texte},
     {.cle = "groupeFonctionId", .colonne = "groupe_fonction_id", .genre = Genre::Texte, .longueur = kLongueurId},
     {"societe", "societe", Genre::TexteOuNull},
     {"statutParticulier", "statut_particulier", Genre::TexteOuNull},
     {.cle = "photoUrl", .colonne = "photo_url", .genre = Genre::TexteOuNull, .longueur = kLongueurLongue},
     {"supprime", "supprime", Genre::Drapeau},
     {"archive", "archive", Genre::Drapeau},
     kStamp}};

// The day's count is held between 0 and kBovinsMax, so it always fits the int the cattle screen
// uses.
const Table kBovins{
    QStringLiteral("bovins"), QStringLiteral("bovins_journalier"),
    {kId, kStamp,
     {"date", "date", Genre::Texte},
     {.cle = "nombre", .colonne = "nombre", .genre = Genre::Entier, .min = 0, .max = kBovinsMax}}};

// recurrent uses DrapeauEntier, like envoye in the notice tables, rather than the Drapeau genre of
// supprime.
const Table kJoursFeries{
    QStringLiteral("joursFeries"), QStringLiteral("jours_feries"),
    {kId, kStamp,
     {"date", "date", Genre::Texte},
     {"nom", "nom", Genre::Texte},
     {"recurrent", "recurrent", Genre::DrapeauEntier}}};

const Table kNotifications{
    QStringLiteral("notifications"), QStringLiteral("notifications_email"),
    {kId, kStamp,
     {"travailleurNom", "travailleur_nom", Genre::Texte},
     {"dateAbsence", "date_absence", Genre::Texte},
     {.cle = "destinataires", .colonne = "destinataires", .genre = Genre::Texte, .longueur = kLongueurLongue},
     {"envoye", "envoye", Genre::DrapeauEntier},
     {"dateCreation", "date_creation", Genre::Texte}}};

// Unlike kNotifications, destinataires here has an explicit empty default, and travailleurId is
// bounded like an id.
const Table kNotificationsVisa{
    QStringLiteral("notificationsVisa"), QStringLiteral("notifications_visa"),
    {kId, kStamp,
     {.cle = "travailleurId", .colonne = "travailleur_id", .genre = Genre::Texte, .longueur = kLongueurId},
     {"travailleurNom", "travailleur_nom", Genre::Texte},
     {"societe", "societe", Genre::TexteOuNull},
     {"documentType", "document_type", Genre::Texte},
     {"dateEcheance", "date_echeance", Genre::Texte},
     {"periodeRappel", "periode_rappel", Genre::Texte},
     {"dateRappel", "date_rappel", Genre::Texte},
     {.cle = "destinataires",
      .colonne = "destinataires",
      .genre = Genre::Texte,
      .parDefaut = QStringLiteral(""),
      .longueur = kLongueurLongue},
     {"envoye", "envoye", Genre::DrapeauEntier},
     {"lu", "lu", Genre::DrapeauEntier},
     {"dateCreation", "date_creation", Genre::Texte}}};

// The first six values are the merge's; the last three are kept by this installation until a
// server sends them, so that a request made here reaches the approvers elsewhere.
const Table kAbsences{
    QStringLiteral("absences"), QStringLiteral("absences"),
    {{.cle = "travailleur_id",
      .colonne = "travailleur_id",
      .genre = Genre::Texte,
      .autreCle = "travailleurId",
      .longueur = kLongueurId},
     kId, kStamp,
     {.cle = "type", .colonne = "type", .genre = Genre::Texte, .parDefaut = QStringLiteral("conge")},
     {"dateDebut", "date_debut", Genre::Texte},
     {"dateFin", "date_fin", Genre::Texte},
     {.cle = "commentaire", .colonne = "commentaire", .genre = Genre::Multiligne, .longueur = kLongueurLongue},
     {"supprime", "supprime", Genre::Drapeau},
     {.cle = "statut", .colonne = "statut", .genre = Genre::Texte, .siEnvoye = true},
     {.cle = "typeLibelle", .colonne = "type_libelle", .genre = Genre::TexteOuNull, .siEnvoye = true},
     {.cle = "demandePar", .colonne = "demande_par", .genre = Genre::TexteOuNull, .siEnvoye = true}}};

// A setting's valeur takes the longer kLongueurLongue limit; its cle keeps the default length.
const Table kParametres{
    QStringLiteral("parametres"), QStringLiteral("parametres"),
    {kId, kStamp,
     {"cle", "cle", Genre::Texte},
     {.cle = "valeur", .colonne = "valeur", .genre = Genre::Texte, .longueur = kLongueurLongue}}};

// The login comes first among the values: CompteRecu repeats it.
const Table kUtilisateurs{
    QStringLiteral("utilisateurs"), QStringLiteral("utilisateurs_app"),
    {kId,
     {"login", "login", Genre::Texte},
     kStamp,
     {"motDePasseHash", "mot_de_passe_hash", Genre::Texte},
     {"estAdmin", "est_admin", Genre::Drapeau},
     {"estApprobateurConges", "est_approbateur_conges", Genre::Drapeau},
     {"estComptePersonnel", "est_compte_personnel", Genre::Drapeau},
     {.cle = "travailleurId", .colonne = "travailleur_id", .genre = Genre::TexteOuNull, .longueur = kLongueurId},
     {.cle = "groupesVisibles", .colonne = "groupes_visibles", .genre = Genre::TexteOuNull, .longueur = kLongueurLongue},
     {.cle = "ongletsVisibles", .colonne = "onglets_visibles", .genre = Genre::TexteOuNull, .longueur = kLongueurLongue}}};

} // namespace detail

namespace {

// yyyy-MM-ddTHH:mm:ss.zzz[uuu]Z with digits where digits stand, the microseconds not all zero:
// what formaterUtcIso writes, which the common case need not write again.
bool formeDuMagasin(QStringView stamp)
{
    // A 24-character stamp ends in milliseconds and 'Z'; a 27-character one adds three microsecond
    // digits before the 'Z'.
    const qsizetype n = stamp.size();
    if ((n != 24 && n != 27) || stamp.back() != QLatin1Char('Z'))
        return false;
    for (qsizetype i = 0; i < n - 1; ++i) {
        const QChar c = stamp.at(i);
        // Positions 4 and 7 must be '-', 10 'T', 13 and 16 ':', and 19 '.'. Every other position
        // before the final 'Z' must be an ASCII digit.
        const char attendu = i == 4 || i == 7 ? '-' : i == 10 ? 'T' : i == 13 || i == 16 ? ':' : i == 19 ? '.' : '0';
        if (attendu == '0' ? !(c >= QLatin1Char('0') && c <= QLatin1Char('9')) : c != QLatin1Char(attendu))
            return false;
    }
    // A 27-character stamp whose last three digits are 000 is not taken as it stands. It goes
    // through formaterUtcIso instead, which then writes it in the shorter form.
    return n == 24 || stamp.sliced(23, 3) != QLatin1String("000");
}

} // namespace

std::optional<QString> stampRecu(QStringView stamp, InstantUtc maintenant)
{
    // An empty stamp is accepted and given back empty, without parsing.
    if (stamp.isEmpty())
        return QStringLiteral("");
    // Without a zone, a time is no instant; with one, it is rewritten in UTC.
    const std::optional<DateHeure> instant = DateHeure::parse(stamp);
    // A stamp that DateHeure cannot parse, or that parses to an invalid or non-UTC time, yields no
    // value.
    if (!instant || !instant->estValide() || !instant->estUtc())
        return std::nullopt;
    // Only times more than 24 hours past maintenant are refused. One exactly 24 hours ahead still
    // passes, because the test is strict.
    if (instant->instant() > maintenant + std::chrono::hours(24))
        return std::nullopt;
    // The received text is kept as is when formeDuMagasin recognises it. Otherwise the instant is
    // written again by formaterUtcIso, so every stored stamp has one form.
    return formeDuMagasin(stamp) ? stamp.toString() : formaterUtcIso(instant->instant());
}

bool stampAdmis(QStringView stamp, InstantUtc maintenant)
{
    // This is also true for an empty stamp, which stampRecu maps to an empty string.
    return stampRecu(stamp, maintenant).has_value();
}

// An empty text passes.
bool texteAdmis(QStringView texte, bool sautsDeLigne)
{
    for (const QChar c : texte) {
        const char16_t u = c.unicode();
        // A line feed or carriage return passes only when sautsDeLigne is set.
        if (u == u'\n' || u == u'\r') {
            if (!sautsDeLigne)
                return false;
        } else if (u < 0x20 || (u >= 0x7f && u <= 0x9f)) {
            return false;
        }
    }
    return true;
}

bool heuresHebdoAdmises(double heures)
{
    // This accepts 0 up to 168, the hours in a week, with both ends included. NaN and infinities
    // fail.
    return std::isfinite(heures) && heures >= 0.0 && heures <= 168.0;
}

} // namespace synchro
