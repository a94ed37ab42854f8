#include "services/sync_document.h"

#include "models/horodatage.h"
#include "models/pointage.h"

#include <QDebug>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>
#include <QSet>

#include <rapidjson/reader.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#if defined(__SSE2__) || defined(_M_X64) || defined(_M_AMD64)
#include <emmintrin.h>
#define TAVELIN_SSE2 1
#endif

namespace synchro {

namespace {

const QString idSuperAdmin = QStringLiteral("superadmin-builtin");

// How a column travels: its JSON form in the push, and what the snapshot's reading checks and
// gives (the store's form: text, qlonglong, NULL as an empty QVariant).
enum class Genre {
    Id,            // text; an element without one fails the snapshot
    Texte,         // text, NULL sent as ""; missing or null fails unless `parDefaut` or `siEnvoye`
    TexteOuNull,   // text or null
    Multiligne,    // text or null, line breaks allowed
    Entier,        // integer or null; read as a whole number from `min` to `max`, 0 when missing or null
    DrapeauEntier, // stored 0 or 1, sent as an integer; read from 0, 1, true or false, 0 when missing or null
    Drapeau,       // stored 0 or 1, sent as a boolean; set only by JSON true (false, 0, 1 or null leave it unset)
    DrapeauOuNull, // the same, or null for "not stated"; any other JSON type fails
    Heures,        // weekly hours, a real (heuresHebdoAdmises); missing or null reads as NULL
    Stamp,         // "updatedAt", "" when none; read through stampRecu
};

// The longest texts a plant's data holds, generously: past them a row is refused rather than
// stored and shown by every screen. Ids and the ids a row names; names, labels, logins, dates
// and codes (Colonne's default); comments, recipient lists, settings' values and the lists of
// visible groups and tabs.
constexpr qsizetype kLongueurId = 256;
constexpr qsizetype kLongueurCourte = 1000;
constexpr qsizetype kLongueurLongue = 100000;

struct Colonne
{
    QString cle;     // in the JSON element
    QString colonne; // in the store's row
    Genre genre;
    std::optional<QString> parDefaut = std::nullopt; // a text missing or null reads as this
    // Taken only when the element carries it (a text: and not null); the local value stays
    // otherwise.
    bool siEnvoye = false;
    QString autreCle = QString(); // read when `cle` is missing or null
    qlonglong min = std::numeric_limits<qint64>::min();
    qlonglong max = std::numeric_limits<qint64>::max();
    qsizetype longueur = kLongueurCourte; // the longest text taken, in UTF-16 units
};

// A synchronised table: its member in both documents, its name in the store, and its columns
// in the order the reading checks them (the first fault decides whether the element is refused
// or the snapshot fails). A pulled `Ligne` holds its values in that order, the id and stamp
// apart.
struct Table
{
    QString membre;
    QString table;
    QList<Colonne> colonnes;
};

const Colonne kId{.cle = "id", .colonne = "id", .genre = Genre::Id, .longueur = kLongueurId};
const Colonne kStamp{"updatedAt", "updated_at", Genre::Stamp};

// The most a day's cattle count can be: what the cattle screen takes (an int).
constexpr qlonglong kBovinsMax = std::numeric_limits<int>::max();

const Table kGroupes{
    QStringLiteral("groupes"), QStringLiteral("groupes_fonction"),
    {{.cle = "couleur", .colonne = "couleur", .genre = Genre::Texte, .parDefaut = GroupeFonction::couleurParDefaut()},
     kId,
     {"nom", "nom", Genre::Texte},
     {"description", "description", Genre::TexteOuNull},
     {"supprime", "supprime", Genre::Drapeau},
     kStamp}};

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

const Table kBovins{
    QStringLiteral("bovins"), QStringLiteral("bovins_journalier"),
    {kId, kStamp,
     {"date", "date", Genre::Texte},
     {.cle = "nombre", .colonne = "nombre", .genre = Genre::Entier, .min = 0, .max = kBovinsMax}}};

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
constexpr qsizetype kValeursAbsence = 6;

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

// A stored value as the push sends it.
QJsonValue envoye(Genre genre, const QVariant &valeur)
{
    const bool nul = valeur.isNull() || !valeur.isValid();
    switch (genre) {
    case Genre::Id:
    case Genre::Texte:
    case Genre::Stamp:
        return QJsonValue(valeur.isNull() ? QString() : valeur.toString());
    case Genre::TexteOuNull:
    case Genre::Multiligne:
        return nul ? QJsonValue(QJsonValue::Null) : QJsonValue(valeur.toString());
    case Genre::Entier:
    case Genre::DrapeauEntier:
        return nul ? QJsonValue(QJsonValue::Null) : QJsonValue(valeur.toLongLong());
    case Genre::Drapeau:
        return QJsonValue(!valeur.isNull() && valeur.toLongLong() == 1);
    case Genre::DrapeauOuNull:
        return nul ? QJsonValue(QJsonValue::Null) : QJsonValue(valeur.toLongLong() == 1);
    case Genre::Heures:
        return nul ? QJsonValue(QJsonValue::Null) : QJsonValue(valeur.toDouble());
    }
    Q_UNREACHABLE();
}

// A row of the store (a record through its toMap) as the push sends it.
QJsonObject versJson(const Table &table, const QVariantMap &ligne)
{
    QJsonObject o;
    for (const Colonne &c : table.colonnes)
        o.insert(c.cle, envoye(c.genre, ligne.value(c.colonne)));
    return o;
}

template<typename T, typename F>
QJsonArray tableau(const QList<T> &lignes, F versObjet)
{
    QJsonArray a;
    for (const T &l : lignes)
        a.append(versObjet(l));
    return a;
}


// Local time without zone, always with milliseconds: a time stored to the second only
// gets ".000".
QString horodatageEnvoye(const QString &stocke)
{
    const std::optional<DateHeure> h = DateHeure::parse(stocke);
    if (!h)
        return stocke;
    return h->estUtc() ? h->toLocal().toIso() : h->toIso();
}

QJsonObject pointageVersJson(const PointageLigne &p)
{
    QJsonObject o;
    o.insert(QStringLiteral("id"), p.id);
    o.insert(QStringLiteral("travailleur_id"), p.travailleurId);
    o.insert(QStringLiteral("type"), p.type);
    o.insert(QStringLiteral("horodatage"), horodatageEnvoye(p.horodatage));
    o.insert(QStringLiteral("supprime"), p.supprime);
    o.insert(QStringLiteral("updatedAt"), p.stamp);
    return o;
}

// ---- snapshot ----

[[noreturn]] void echec(const QString &texte)
{
    throw std::runtime_error(texte.toStdString());
}

// One element refused by the checks: left out, the rest goes on. `raison` goes to the log.
struct LigneRefusee
{
    QString raison;
};

// A text of the server in one line of the log: control characters shown as '?', cut short.
QString pourJournal(QStringView texte)
{
    constexpr qsizetype kMax = 80;
    QString r = texte.left(kMax).toString();
    for (QChar &c : r)
        if (!texteAdmis(QStringView(&c, 1)))
            c = QLatin1Char('?');
    return texte.size() > kMax ? r + QStringLiteral("…") : r;
}

// A refused element: noted by its id ("" when it has none), and logged with its member and
// why (the first few of a member: a body of a million bad rows does not flood the log).
void noterRefus(Snapshot &s, const QString &membre, const QString &id, const QString &raison, bool journal)
{
    QStringList &refuses = s.refuses[membre];
    refuses.append(id);
    constexpr qsizetype kJournalises = 20;
    if (!journal || refuses.size() > kJournalises + 1)
        return;
    if (refuses.size() > kJournalises)
        qWarning().noquote()
            << QStringLiteral("Lignes du serveur refusées dans « %1 » : les suivantes ne sont pas détaillées").arg(membre);
    else
        qWarning().noquote()
            << QStringLiteral("Ligne du serveur refusée dans « %1 » (id « %2 ») : %3").arg(membre, pourJournal(id), raison);
}

QJsonArray liste(const QJsonObject &snapshot, const QString &membre)
{
    const QJsonValue v = snapshot.value(membre);
    if (v.isUndefined() || v.isNull())
        return {};
    if (!v.isArray())
        echec(QStringLiteral("« %1 » n'est pas une liste").arg(membre));
    return v.toArray();
}

// Reads the elements of one member. An element that is not an object, or whose values are of
// the wrong kind, cannot be read or are refused by the checks, is refused alone.
class Membre
{
public:
    Membre(const QJsonObject &snapshot, QString nom, Snapshot &s, InstantUtc maintenant)
        : m_nom(std::move(nom))
        , m_elements(liste(snapshot, m_nom))
        , m_snapshot(&s)
        , m_maintenant(maintenant)
    {
    }

    // A member whose elements come one at a time (read as a stream), through un(); `journal`
    // says whether its refusals are logged (not again by a second reading).
    Membre(QString nom, Snapshot &s, InstantUtc maintenant, bool journal)
        : m_nom(std::move(nom))
        , m_snapshot(&s)
        , m_maintenant(maintenant)
        , m_journal(journal)
    {
    }

    // One element, as pourChaque reads each.
    template<typename F>
    void un(const QJsonValue &v, F f) const
    {
        if (!v.isObject()) {
            noterRefus(*m_snapshot, m_nom, QString(), QStringLiteral("l'élément n'est pas un objet"), m_journal);
            return;
        }
        const QJsonObject o = v.toObject();
        try {
            f(o);
        } catch (const LigneRefusee &r) {
            refus(o.value(QStringLiteral("id")).toString(), r.raison);
        }
    }

    // f reads one element; an element it refuses is noted by its id and left out.
    template<typename F>
    void pourChaque(F f) const
    {
        for (const QJsonValue &v : m_elements)
            un(v, f);
    }

    void refus(const QString &id, const QString &raison) const { noterRefus(*m_snapshot, m_nom, id, raison, m_journal); }

    [[noreturn]] static void refuser(QString raison) { throw LigneRefusee{std::move(raison)}; }

    qsizetype taille() const { return m_elements.size(); }

    // A value missing where one is needed, or of the wrong JSON kind.
    [[noreturn]] static void invalide(const QString &cle) { refuser(QStringLiteral("champ « %1 » invalide").arg(cle)); }

    QString id(const QJsonObject &o) const
    {
        const QJsonValue v = o.value(QStringLiteral("id"));
        if (!v.isString())
            refuser(QStringLiteral("sans identifiant"));
        return admis(v.toString(), QStringLiteral("id"), kLongueurId);
    }

    QString texte(const QJsonObject &o, const QString &cle, qsizetype longueur = kLongueurCourte) const
    {
        const QJsonValue v = o.value(cle);
        if (!v.isString())
            invalide(cle);
        return admis(v.toString(), cle, longueur);
    }

    // Text, or nothing for a missing or null value; any other type is refused.
    std::optional<QString> texteOptionnel(const QJsonObject &o, const QString &cle, bool sautsDeLigne = false,
                                          qsizetype longueur = kLongueurCourte) const
    {
        const QJsonValue v = o.value(cle);
        if (v.isUndefined() || v.isNull())
            return std::nullopt;
        if (!v.isString())
            invalide(cle);
        return admis(v.toString(), cle, longueur, sautsDeLigne);
    }

    // A text with a control character is refused whole rather than cleaned: an id, a login or a
    // hash changed behind the user's back would be worse than the local copy kept. So is one
    // longer than a plant's data can be.
    static QString admis(QString texte, const QString &cle, qsizetype longueur, bool sautsDeLigne = false)
    {
        if (texte.size() > longueur)
            refuser(QStringLiteral("« %1 » de plus de %2 caractères").arg(cle).arg(longueur));
        if (!texteAdmis(texte, sautsDeLigne))
            refuser(QStringLiteral("caractère de contrôle ou texte invalide dans « %1 »").arg(cle));
        return texte;
    }

    // "updatedAt": missing or null is the empty text; any spelling of a UTC time is taken in
    // the store's form.
    QString stamp(const QJsonObject &o) const
    {
        const std::optional<QString> stamp =
            stampRecu(texteOptionnel(o, QStringLiteral("updatedAt")).value_or(QStringLiteral("")), m_maintenant);
        if (!stamp)
            refuser(QStringLiteral("« updatedAt » n'est pas un instant UTC admis"));
        return *stamp;
    }

private:
    QString m_nom;
    QJsonArray m_elements;
    Snapshot *m_snapshot;
    InstantUtc m_maintenant;
    bool m_journal = true;
};

// A flag as JSON gives it: nothing (missing or null), false or true, 0 or 1; any other value
// refuses its row.
enum class DrapeauLu { absent, non, oui, zero, un };

DrapeauLu drapeauLu(const QJsonValue &v, const QString &cle)
{
    if (v.isUndefined() || v.isNull())
        return DrapeauLu::absent;
    if (v.isBool())
        return v.toBool() ? DrapeauLu::oui : DrapeauLu::non;
    if (v.isDouble() && (v.toDouble() == 0.0 || v.toDouble() == 1.0))
        return v.toDouble() == 0.0 ? DrapeauLu::zero : DrapeauLu::un;
    Membre::invalide(cle);
}

// Boolean flags are set only by JSON true.
bool vrai(const QJsonObject &o, const QString &cle)
{
    return drapeauLu(o.value(cle), cle) == DrapeauLu::oui;
}

const QVariant kZero = QVariant(qlonglong(0));

// A clocking's time is local wall-clock time: one given with a zone would be stored as another
// kind of text, which every screen would read differently.
QString horodatageRecu(const QString &texte)
{
    const std::optional<DateHeure> h = DateHeure::parse(texte);
    if (!h || !h->estValide())
        Membre::refuser(QStringLiteral("« horodatage » n'est pas une date et une heure"));
    if (h->estUtc())
        Membre::refuser(QStringLiteral("« horodatage » avec un fuseau"));
    return h->toIso();
}

// A clocking kind this version knows (a newer one's is refused with its row), as stored.
QString typeRecu(const QString &code)
{
    for (const TypePointage type : TypePointage::valeurs())
        if (type.versBd() == code)
            return code;
    Membre::refuser(QStringLiteral("type de pointage inconnu : %1").arg(pourJournal(code)));
}

const QVariant kUn = QVariant(qlonglong(1));

// One clocking of "pointages", checked and converted into s.
void lirePointage(const Membre &m, Snapshot &s, const QJsonObject &e)
{
    PointageLigne p;
    p.id = m.id(e);
    p.travailleurId = m.texte(e, QStringLiteral("travailleur_id"), kLongueurId);
    p.type = typeRecu(m.texte(e, QStringLiteral("type")));
    p.horodatage = horodatageRecu(m.texte(e, QStringLiteral("horodatage")));
    p.supprime = vrai(e, QStringLiteral("supprime"));
    p.stamp = m.stamp(e);
    s.pointages.append(std::move(p));
}

// One column of an element in the store's form; nothing for a column `siEnvoye` that the
// element leaves out.
std::optional<QVariant> valeurLue(const Membre &m, const Colonne &c, const QJsonObject &e)
{
    switch (c.genre) {
    case Genre::Texte: {
        std::optional<QString> t = m.texteOptionnel(e, c.cle, false, c.longueur);
        if (!t && !c.autreCle.isEmpty())
            t = m.texteOptionnel(e, c.autreCle, false, c.longueur);
        if (t)
            return QVariant(*t);
        if (c.parDefaut)
            return QVariant(*c.parDefaut);
        if (c.siEnvoye)
            return std::nullopt;
        Membre::invalide(c.cle);
    }
    case Genre::TexteOuNull:
    case Genre::Multiligne: {
        if (c.siEnvoye && !e.contains(c.cle))
            return std::nullopt;
        const std::optional<QString> t = m.texteOptionnel(e, c.cle, c.genre == Genre::Multiligne, c.longueur);
        return t ? QVariant(*t) : QVariant();
    }
    case Genre::Entier: {
        // A number that is not a whole one from min to max (what the screen that writes it
        // would take) is refused.
        const QJsonValue v = e.value(c.cle);
        if (v.isUndefined() || v.isNull())
            return kZero;
        if (!v.isDouble())
            Membre::invalide(c.cle);
        const double d = v.toDouble();
        // 2^63 is the first double past qint64; a qint64 given as such is exact in toInteger.
        if (!std::isfinite(d) || std::trunc(d) != d || d < -9223372036854775808.0 || d >= 9223372036854775808.0)
            Membre::refuser(QStringLiteral("« %1 » n'est pas un nombre entier").arg(c.cle));
        const qint64 i = v.toInteger();
        if (i < c.min || i > c.max)
            Membre::refuser(QStringLiteral("« %1 » hors limites").arg(c.cle));
        return QVariant(qlonglong(i));
    }
    case Genre::DrapeauEntier: {
        const DrapeauLu d = drapeauLu(e.value(c.cle), c.cle);
        return d == DrapeauLu::oui || d == DrapeauLu::un ? kUn : kZero;
    }
    case Genre::Drapeau:
        return vrai(e, c.cle) ? kUn : kZero;
    case Genre::DrapeauOuNull: {
        const QJsonValue v = e.value(c.cle);
        if (v.isBool())
            return v.toBool() ? kUn : kZero;
        if (!v.isNull() && !v.isUndefined())
            Membre::invalide(c.cle);
        return QVariant();
    }
    case Genre::Heures: {
        const QJsonValue v = e.value(c.cle);
        if (v.isDouble()) {
            if (!heuresHebdoAdmises(v.toDouble()))
                Membre::refuser(QStringLiteral("« %1 » hors limites").arg(c.cle));
            return QVariant(v.toDouble());
        }
        if (!v.isNull() && !v.isUndefined())
            Membre::invalide(c.cle);
        return QVariant();
    }
    case Genre::Id:
    case Genre::Stamp:
        break;
    }
    Q_UNREACHABLE();
}

// An element read by its table's columns, in their order: the id and the stamp in their
// places, the other values in `ligne.valeurs`.
struct Lu
{
    Ligne ligne;
    quint64 nonEnvoyes = 0; // bit i: valeurs[i] is of a column `siEnvoye` the element left out

    std::optional<QVariant> envoye(qsizetype i) const
    {
        return nonEnvoyes & (quint64(1) << i) ? std::nullopt : std::optional<QVariant>(ligne.valeurs.at(i));
    }
};

Lu lireLigne(const Membre &m, const Table &table, const QJsonObject &e)
{
    Lu lu;
    lu.ligne.valeurs.reserve(table.colonnes.size());
    for (const Colonne &c : table.colonnes) {
        if (c.genre == Genre::Id) {
            lu.ligne.id = m.id(e);
        } else if (c.genre == Genre::Stamp) {
            lu.ligne.stamp = m.stamp(e);
        } else {
            std::optional<QVariant> v = valeurLue(m, c, e);
            if (!v)
                lu.nonEnvoyes |= quint64(1) << lu.ligne.valeurs.size();
            lu.ligne.valeurs.append(v ? std::move(*v) : QVariant());
        }
    }
    return lu;
}

// A read element as its store row, for the records built from one (fromMap).
QVariantMap ligneDuMagasin(const Table &table, const Lu &lu)
{
    QVariantMap ligne;
    qsizetype i = 0;
    for (const Colonne &c : table.colonnes)
        ligne.insert(c.colonne, c.genre == Genre::Id      ? QVariant(lu.ligne.id)
                                : c.genre == Genre::Stamp ? QVariant(lu.ligne.stamp)
                                                          : lu.ligne.valeurs.at(i++));
    return ligne;
}

Snapshot convertir(const QJsonObject &o, InstantUtc maintenant)
{
    Snapshot s;
    for (const char *membre : {"groupes", "travailleurs", "pointages", "bovins", "joursFeries", "notifications",
                               "notificationsVisa", "absences", "parametres", "utilisateurs"}) {
        if (o.value(QLatin1String(membre)).isArray())
            s.membres.insert(QString::fromLatin1(membre));
    }

    // Each element of the table's member, read by its columns, then made a row by `enLigne`.
    const auto lire = [&](const Table &table, auto &lignes, auto enLigne) {
        const Membre m(o, table.membre, s, maintenant);
        lignes.reserve(m.taille());
        m.pourChaque([&](const QJsonObject &e) { lignes.append(enLigne(lireLigne(m, table, e))); });
    };
    const auto telle = [](Lu lu) { return std::move(lu.ligne); };

    lire(kGroupes, s.groupes, [](const Lu &lu) { return GroupeFonction::fromMap(ligneDuMagasin(kGroupes, lu)); });
    lire(kTravailleurs, s.travailleurs, [](const Lu &lu) { return Travailleur::fromMap(ligneDuMagasin(kTravailleurs, lu)); });

    const Membre pointages(o, QStringLiteral("pointages"), s, maintenant);
    s.pointages.reserve(pointages.taille());
    pointages.pourChaque([&](const QJsonObject &e) { lirePointage(pointages, s, e); });

    lire(kBovins, s.bovins, telle);
    lire(kJoursFeries, s.joursFeries, telle);
    lire(kNotifications, s.notifications, telle);
    lire(kNotificationsVisa, s.notificationsVisa, telle);
    lire(kAbsences, s.absences, [](Lu lu) {
        AbsenceRecue a;
        if (const std::optional<QVariant> statut = lu.envoye(kValeursAbsence))
            a.statut = statut->toString();
        a.typeLibelle = lu.envoye(kValeursAbsence + 1);
        a.demandePar = lu.envoye(kValeursAbsence + 2);
        a.ligne = std::move(lu.ligne);
        a.ligne.valeurs.resize(kValeursAbsence);
        return a;
    });
    lire(kParametres, s.parametres, telle);

    const Membre utilisateurs(o, kUtilisateurs.membre, s, maintenant);
    utilisateurs.pourChaque([&](const QJsonObject &e) {
        // An account without a text id, and the built-in superadmin, are passed over.
        const QJsonValue id = e.value(QStringLiteral("id"));
        if (!id.isString() || id.toString().isEmpty() || id.toString() == idSuperAdmin)
            return;
        Lu lu = lireLigne(utilisateurs, kUtilisateurs, e);
        CompteRecu c;
        c.id = std::move(lu.ligne.id);
        c.login = lu.ligne.valeurs.at(0).toString();
        c.stamp = std::move(lu.ligne.stamp);
        c.valeurs = std::move(lu.ligne.valeurs);
        s.utilisateurs.append(std::move(c));
    });

    const Membre suppressions(o, QStringLiteral("suppressions"), s, maintenant);
    suppressions.pourChaque([&](const QJsonObject &e) {
        s.suppressions.append({suppressions.texte(e, QStringLiteral("table")), suppressions.id(e)});
    });
    return s;
}

} // namespace

QJsonObject documentPush(const DonneesPush &d)
{
    QJsonObject p;
    // A record goes through its store row, so that its table alone says how each column travels.
    const auto membre = [&p](const Table &table, const auto &lignes) {
        p.insert(table.membre, tableau(lignes, [&table](const auto &l) {
                     if constexpr (std::is_same_v<std::decay_t<decltype(l)>, QVariantMap>)
                         return versJson(table, l);
                     else
                         return versJson(table, l.toMap());
                 }));
    };
    membre(kGroupes, d.groupes);
    membre(kTravailleurs, d.travailleurs);
    p.insert(QStringLiteral("travailleurGroupes"), tableau(d.membres, [](const QPair<QString, QString> &m) {
                 return QJsonObject{{QStringLiteral("travailleurId"), m.first}, {QStringLiteral("groupeId"), m.second}};
             }));
    p.insert(QStringLiteral("pointages"), tableau(d.pointages, pointageVersJson));
    membre(kBovins, d.bovins);
    membre(kJoursFeries, d.joursFeries);
    membre(kNotifications, d.notifications);
    membre(kNotificationsVisa, d.notificationsVisa);
    membre(kAbsences, d.absences);
    membre(kParametres, d.parametres);
    membre(kUtilisateurs, d.utilisateurs);
    p.insert(QStringLiteral("suppressions"), tableau(d.suppressions, [](const SuppressionNotee &s) {
                 return QJsonObject{{QStringLiteral("table"), s.table}, {QStringLiteral("id"), s.id}};
             }));
    return p;
}

namespace {

// The push's members and each one's keys in the protocol's order (QJsonObject sorts its keys);
// a key not listed (the absences' own) follows the listed ones.
struct OrdrePush
{
    QList<QPair<QString, QList<QString>>> membres;
};

const OrdrePush &ordrePush()
{
    static const OrdrePush ordre{{
        {"groupes", {"id", "nom", "description", "couleur", "supprime", "updatedAt"}},
        {"travailleurs",
         {"id", "nom", "prenom", "groupeFonctionId", "photoUrl", "heuresHebdo", "societe", "statutParticulier",
          "dateValiditeCarteIdentite", "dateDebutDemandeA1", "dateFinDemandeA1", "dateDebutDocumentA1",
          "dateFinDocumentA1", "numeroLimosa", "dateDebutLimosa", "dateFinLimosa", "contratSigne", "dateDebutContrat",
          "dateFinContrat", "supprime", "archive", "updatedAt"}},
        {"travailleurGroupes", {"travailleurId", "groupeId"}},
        {"pointages", {"id", "travailleur_id", "type", "horodatage", "supprime", "updatedAt"}},
        {"bovins", {"id", "date", "nombre", "updatedAt"}},
        {"joursFeries", {"id", "date", "nom", "recurrent", "updatedAt"}},
        {"notifications", {"id", "travailleurNom", "dateAbsence", "destinataires", "envoye", "dateCreation", "updatedAt"}},
        {"notificationsVisa",
         {"id", "travailleurId", "travailleurNom", "societe", "documentType", "dateEcheance", "periodeRappel",
          "dateRappel", "destinataires", "envoye", "lu", "dateCreation", "updatedAt"}},
        {"absences", {"id", "travailleur_id", "type", "dateDebut", "dateFin", "commentaire", "supprime", "updatedAt"}},
        {"parametres", {"id", "cle", "valeur", "updatedAt"}},
        {"utilisateurs",
         {"id", "login", "motDePasseHash", "estAdmin", "estApprobateurConges", "estComptePersonnel", "travailleurId",
          "groupesVisibles", "ongletsVisibles", "updatedAt"}},
        {"suppressions", {"table", "id"}},
    }};
    return ordre;
}

using Redacteur = rapidjson::Writer<rapidjson::StringBuffer>;

void ecrireTexte(Redacteur &w, const QString &texte)
{
    const QByteArray utf8 = texte.toUtf8();
    w.String(utf8.constData(), rapidjson::SizeType(utf8.size()));
}

void ecrireValeur(Redacteur &w, const QJsonValue &v, const QList<QString> *cles, bool reel = false);

// The one real of the push (Genre::Heures): written with its point, 38.0, as the protocol says.
bool cleReelle(const QString &cle)
{
    return cle == QLatin1String("heuresHebdo");
}

void ecrireObjet(Redacteur &w, const QJsonObject &o, const QList<QString> *cles)
{
    w.StartObject();
    if (cles)
        for (const QString &cle : *cles)
            if (const auto it = o.constFind(cle); it != o.constEnd()) {
                ecrireTexte(w, cle);
                ecrireValeur(w, *it, nullptr, cleReelle(cle));
            }
    for (auto it = o.constBegin(); it != o.constEnd(); ++it) {
        if (cles && cles->contains(it.key()))
            continue;
        ecrireTexte(w, it.key());
        ecrireValeur(w, *it, nullptr, cleReelle(it.key()));
    }
    w.EndObject();
}

// An integer as digits, a real with its point (38.0).
void ecrireValeur(Redacteur &w, const QJsonValue &v, const QList<QString> *cles, bool reel)
{
    switch (v.type()) {
    case QJsonValue::Null:
    case QJsonValue::Undefined:
        w.Null();
        break;
    case QJsonValue::Bool:
        w.Bool(v.toBool());
        break;
    case QJsonValue::Double:
        if (!reel && v.toVariant().typeId() == QMetaType::LongLong)
            w.Int64(v.toInteger());
        else if (!std::isfinite(v.toDouble()))
            w.Null(); // JSON has no such number: the writer would stop past the key
        else
            w.Double(v.toDouble());
        break;
    case QJsonValue::String:
        ecrireTexte(w, v.toString());
        break;
    case QJsonValue::Array:
        w.StartArray();
        for (const QJsonValue &e : v.toArray())
            ecrireValeur(w, e, cles);
        w.EndArray();
        break;
    case QJsonValue::Object:
        ecrireObjet(w, v.toObject(), cles);
        break;
    }
}

QByteArray ecrirePush(const QJsonObject &document)
{
    rapidjson::StringBuffer tampon;
    Redacteur w(tampon);
    w.StartObject();
    QList<QString> membres;
    for (const auto &[membre, cles] : ordrePush().membres) {
        membres.append(membre);
        if (const auto it = document.constFind(membre); it != document.constEnd()) {
            ecrireTexte(w, membre);
            ecrireValeur(w, *it, &cles);
        }
    }
    for (auto it = document.constBegin(); it != document.constEnd(); ++it)
        if (!membres.contains(it.key())) {
            ecrireTexte(w, it.key());
            ecrireValeur(w, *it, nullptr);
        }
    w.EndObject();
    return QByteArray(tampon.GetString(), qsizetype(tampon.GetSize()));
}

} // namespace

DocumentPush preparerPush(const DonneesPush &donnees)
{
    const QJsonObject document = documentPush(donnees);
    DocumentPush r;
    r.corps = ecrirePush(document);
    for (const PointageLigne &p : donnees.pointages)
        r.envoyes.append({p.id, p.stamp});
    for (auto it = document.begin(); it != document.end(); ++it)
        r.comptes.insert(it.key(), int(it.value().toArray().size()));
    for (const GroupeFonction &g : donnees.groupes)
        r.image[kGroupes.table].insert(g.id(), g.updatedAt());
    for (const Travailleur &t : donnees.travailleurs)
        r.image[kTravailleurs.table].insert(t.id(), t.updatedAt());
    for (const UtilisateurApp &u : donnees.utilisateurs)
        r.image[kUtilisateurs.table].insert(u.id(), u.updatedAt());
    for (const auto &[table, lignes] : {std::pair{&kBovins, &donnees.bovins}, std::pair{&kJoursFeries, &donnees.joursFeries},
                                        std::pair{&kNotifications, &donnees.notifications},
                                        std::pair{&kNotificationsVisa, &donnees.notificationsVisa},
                                        std::pair{&kAbsences, &donnees.absences},
                                        std::pair{&kParametres, &donnees.parametres}}) {
        QHash<QString, QString> &envoyes = r.image[table->table];
        for (const QVariantMap &l : *lignes)
            envoyes.insert(l.value(QStringLiteral("id")).toString(),
                           envoye(Genre::Stamp, l.value(QStringLiteral("updated_at"))).toString());
    }
    for (const auto &[id, stamp] : donnees.bovinsHorsPeriode)
        r.image[kBovins.table].insert(id, stamp);
    return r;
}

namespace {

// yyyy-MM-ddTHH:mm:ss.zzz[uuu]Z with digits where digits stand, the microseconds not all zero:
// what formaterUtcIso writes, which the common case need not write again.
bool formeDuMagasin(QStringView stamp)
{
    const qsizetype n = stamp.size();
    if ((n != 24 && n != 27) || stamp.back() != QLatin1Char('Z'))
        return false;
    for (qsizetype i = 0; i < n - 1; ++i) {
        const QChar c = stamp.at(i);
        const char attendu = i == 4 || i == 7 ? '-' : i == 10 ? 'T' : i == 13 || i == 16 ? ':' : i == 19 ? '.' : '0';
        if (attendu == '0' ? !(c >= QLatin1Char('0') && c <= QLatin1Char('9')) : c != QLatin1Char(attendu))
            return false;
    }
    return n == 24 || stamp.sliced(23, 3) != QLatin1String("000");
}

} // namespace

std::optional<QString> stampRecu(QStringView stamp, InstantUtc maintenant)
{
    if (stamp.isEmpty())
        return QStringLiteral("");
    // Without a zone, a time is no instant; with one, it is rewritten in UTC.
    const std::optional<DateHeure> instant = DateHeure::parse(stamp);
    if (!instant || !instant->estValide() || !instant->estUtc())
        return std::nullopt;
    if (instant->instant() > maintenant + std::chrono::hours(24))
        return std::nullopt;
    return formeDuMagasin(stamp) ? stamp.toString() : formaterUtcIso(instant->instant());
}

bool stampAdmis(QStringView stamp, InstantUtc maintenant)
{
    return stampRecu(stamp, maintenant).has_value();
}

bool texteAdmis(QStringView texte, bool sautsDeLigne)
{
    for (const QChar c : texte) {
        const char16_t u = c.unicode();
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
    return std::isfinite(heures) && heures >= 0.0 && heures <= 168.0;
}

LectureSnapshot lireSnapshot(const QJsonObject &document)
{
    LectureSnapshot r;
    try {
        r.snapshot = convertir(document, maintenantServeur());
    } catch (const std::exception &e) {
        r.erreur = QString::fromUtf8(e.what());
    }
    return r;
}

} // namespace synchro

// ---- the snapshot read as a stream ----

namespace synchro {

namespace {

// The snapshot, a member's list, an element, and a field's value: deeper than that a peer has
// no reason to go, and a few levels are left for a field this program does not read.
constexpr int kProfondeurMax = 8;

// What a text that is not valid Unicode becomes: a control character, which every text the
// program reads refuses (texteAdmis), so that its element is refused and the rest goes on.
const QString kTexteInvalide = QString(QChar(u'\0'));

// Strict UTF-8: no overlong form, no surrogate, nothing past U+10FFFF.
bool utf8Valide(const unsigned char *t, std::size_t n)
{
    std::size_t i = 0;
    while (i < n) {
        const unsigned char c = t[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        std::size_t suite = 0;
        unsigned char bas = 0x80, haut = 0xBF;
        if (c >= 0xC2 && c <= 0xDF) {
            suite = 1;
        } else if (c >= 0xE0 && c <= 0xEF) {
            suite = 2;
            if (c == 0xE0)
                bas = 0xA0;
            else if (c == 0xED)
                haut = 0x9F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            suite = 3;
            if (c == 0xF0)
                bas = 0x90;
            else if (c == 0xF4)
                haut = 0x8F;
        } else {
            return false;
        }
        if (n - i <= suite)
            return false;
        if (t[i + 1] < bas || t[i + 1] > haut)
            return false;
        for (std::size_t k = 2; k <= suite; ++k)
            if ((t[i + k] & 0xC0) != 0x80)
                return false;
        i += suite + 1;
    }
    return true;
}

QString texteLu(const char *texte, rapidjson::SizeType longueur)
{
    if (!utf8Valide(reinterpret_cast<const unsigned char *>(texte), longueur))
        return kTexteInvalide;
    return QString::fromUtf8(texte, qsizetype(longueur));
}

// A number past what a double holds: infinite when its magnitude is, zero when it is too small.
double horsLimites(std::string_view t)
{
    const bool negatif = !t.empty() && t.front() == '-';
    std::size_t i = negatif ? 1 : 0;
    qint64 ordre = 0; // where the first significant digit stands, as a power of ten
    bool significatif = false;
    bool apresVirgule = false;
    for (; i < t.size() && t[i] != 'e' && t[i] != 'E'; ++i) {
        if (t[i] == '.') {
            apresVirgule = true;
        } else if (!significatif && t[i] == '0') {
            if (apresVirgule)
                --ordre;
        } else {
            significatif = true;
            if (!apresVirgule)
                ++ordre;
        }
    }
    qint64 exposant = 0;
    if (i < t.size()) {
        ++i;
        const bool exposantNegatif = i < t.size() && t[i] == '-';
        if (i < t.size() && (t[i] == '-' || t[i] == '+'))
            ++i;
        for (; i < t.size(); ++i)
            exposant = std::min<qint64>(exposant * 10 + (t[i] - '0'), qint64(1) << 40);
        if (exposantNegatif)
            exposant = -exposant;
    }
    const double valeur = significatif && ordre + exposant > 0 ? std::numeric_limits<double>::infinity() : 0.0;
    return negatif ? -valeur : valeur;
}

// A JSON number as the nearest double (or exactly, as an integer, when it is one that fits):
// std::from_chars rounds correctly and does not follow the locale.
QJsonValue nombreLu(std::string_view t)
{
    if (t.find_first_of(".eE") == std::string_view::npos) {
        qint64 entier = 0;
        const auto [fin, erreur] = std::from_chars(t.data(), t.data() + t.size(), entier);
        if (erreur == std::errc() && fin == t.data() + t.size())
            return QJsonValue(entier);
    }
    double d = 0;
    const auto [fin, erreur] = std::from_chars(t.data(), t.data() + t.size(), d);
    if (erreur == std::errc::result_out_of_range)
        d = horsLimites(t);
    return QJsonValue(d);
}

class LecteurFlux;

std::atomic<bool> &lectureDirecte()
{
    static std::atomic<bool> active{true};
    return active;
}

// The bytes of the file as RapidJSON takes them, read a large block at a time, with one change
// inside texts: an escaped UTF-16 surrogate that is not half of a pair becomes "\u0000", the
// same length, so that its text is refused with its element instead of the whole snapshot.
// The change is made on each block as it is read (a backslash outside a text already makes
// the body invalid at that point, so the bytes past it do not matter), never byte by byte.
// Inside the clockings' list, the elements written plainly (see LecteurFlux::prendre) are taken
// straight from the block, a run of them at a time, and RapidJSON never sees them: a list with
// some whole elements and their commas cut out is still a valid list. A number is given to
// RapidJSON as "0" and spaces (see nombre), its own text kept for the reader. Both need to know
// where a value may begin, which the reader's events tell (RapidJSON's iterative parser calls
// them before it takes a bracket or brace itself, after it took a key or a scalar).
class FluxFichier
{
public:
    using Ch = char;
    explicit FluxFichier(std::FILE *fichier, LecteurFlux *preneur = nullptr)
        : m_fichier(fichier)
        , m_preneur(preneur)
        , m_tampon(kBloc + 1)
        , m_courant(m_tampon.data())
        , m_fin(m_tampon.data())
    {
        lire();
    }

    // A list begins: its '[' is the next byte taken. `pointages`: the clockings' list.
    void listeOuverte(bool pointages)
    {
        m_etat = Etat::crochet;
        m_pointages = pointages;
    }
    // A key was taken: its value follows the ':'.
    void cleLue()
    {
        m_etat = Etat::deuxPoints;
        m_pointages = false;
    }
    // An element of a list ends: with `fermeture`, its '}' or ']' is the next byte taken,
    // otherwise it was the last one taken.
    void elementFini(bool fermeture, bool pointages)
    {
        m_etat = fermeture ? Etat::fermeture : Etat::apresElement;
        m_pointages = pointages;
    }
    // The text of the number just given to RapidJSON as "0" (once), or `rapidjson`'s own.
    std::string_view texteDuNombre(std::string_view rapidjson)
    {
        if (!m_nombreRemplace)
            return rapidjson;
        m_nombreRemplace = false;
        return m_nombre;
    }

    Ch Peek()
    {
        if (m_etat == Etat::valeur)
            valeur();
        return *m_courant;
    }
    Ch Take()
    {
        const Ch c = *m_courant;
        if (m_etat != Etat::dehors)
            suivre(c);
        if (m_courant + 1 < m_fin)
            ++m_courant;
        else if (!m_finFichier)
            lire();
        return c;
    }
    std::size_t Tell() const { return m_avant + std::size_t(m_courant - m_tampon.data()); }

    // Never written to.
    Ch *PutBegin() { return nullptr; }
    void Put(Ch) {}
    void Flush() {}
    std::size_t PutEnd(Ch *) { return 0; }

private:
    static constexpr std::size_t kBloc = std::size_t(1) << 20;
    // Where RapidJSON stands; the last one expects a value.
    enum class Etat : unsigned char { dehors, crochet, deuxPoints, fermeture, apresElement, valeur };

    void suivre(Ch c)
    {
        switch (m_etat) {
        case Etat::crochet:
            m_etat = Etat::valeur;
            return;
        case Etat::fermeture:
            m_etat = Etat::apresElement;
            return;
        default:
            if (c == ' ' || c == '\n' || c == '\r' || c == '\t')
                return;
            const bool ouvre = (m_etat == Etat::apresElement && c == ',') || (m_etat == Etat::deuxPoints && c == ':');
            m_etat = ouvre ? Etat::valeur : Etat::dehors;
        }
    }
    // At a value's first byte.
    void valeur()
    {
        const char c = *m_courant;
        if (c == '{') {
            if (m_pointages && m_preneur)
                prendre();
        } else if (c == '-' || (c >= '0' && c <= '9')) {
            nombre();
        }
    }
    // At an element's '{': the plain elements from here are taken; RapidJSON reads the next one.
    void prendre();

    static bool caractereDeNombre(char c)
    {
        return (c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.' || c == 'e' || c == 'E';
    }
    // JSON's number: -?(0|[1-9][0-9]*)(\.[0-9]+)?([eE][+-]?[0-9]+)?, the whole of t.
    static bool nombreJson(std::string_view t)
    {
        std::size_t i = 0;
        const auto chiffres = [&] {
            const std::size_t debut = i;
            while (i < t.size() && t[i] >= '0' && t[i] <= '9')
                ++i;
            return i > debut;
        };
        if (i < t.size() && t[i] == '-')
            ++i;
        if (i < t.size() && t[i] == '0')
            ++i;
        else if (!(i < t.size() && t[i] >= '1' && t[i] <= '9') || !chiffres())
            return false;
        if (i < t.size() && t[i] == '.' && (++i, !chiffres()))
            return false;
        if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
            ++i;
            if (i < t.size() && (t[i] == '+' || t[i] == '-'))
                ++i;
            if (!chiffres())
                return false;
        }
        return i == t.size();
    }
    // At a number where a value begins. RapidJSON fails the whole body on one past what a
    // double holds (1e999, or 400 digits), wherever it stands; this program passes it over
    // where it reads nothing and refuses its row where it reads it. So a number in JSON's
    // grammar is given to RapidJSON as "0" and spaces, of the same length, and its own text is
    // kept for the reader (texteDuNombre); anything else (not a number, or one longer than a block)
    // is left as it is, for RapidJSON to judge.
    void nombre()
    {
        m_etat = Etat::dehors;
        const auto longueur = [this] {
            const char *p = m_courant;
            while (p != m_fin && caractereDeNombre(*p))
                ++p;
            return std::size_t(p - m_courant);
        };
        std::size_t n = longueur();
        if (m_courant + n == m_fin && !m_finFichier && m_courant != m_tampon.data()) {
            // Cut by the block's end: the block starts again from the number.
            m_fin = m_courant;
            lire();
            n = longueur();
        }
        if ((m_courant + n == m_fin && !m_finFichier) || !nombreJson(std::string_view(m_courant, n)))
            return;
        m_nombre.assign(m_courant, n);
        m_nombreRemplace = true;
        m_courant[0] = '0';
        std::memset(m_courant + 1, ' ', n - 1);
    }

    // The most an escape is looked at: a pair, "\uD83D\uDE00".
    static constexpr std::size_t kPaire = 12;

    // The next block, after the bytes held back from the last one (an escape cut by its end).
    void lire()
    {
        char *t = m_tampon.data();
        const std::size_t retenus = m_lus - std::size_t(m_fin - t);
        m_avant += std::size_t(m_fin - t);
        std::memmove(t, m_fin, retenus);
        std::size_t n = retenus;
        if (!m_finFichier) {
            const std::size_t lus = std::fread(t + n, 1, kBloc - n, m_fichier);
            n += lus;
            m_finFichier = lus < kBloc - retenus;
        }
        m_lus = n;
        m_fin = t + corriger(t, n, m_finFichier);
        if (m_finFichier) {
            // RapidJSON reads '\0' as the end, as from its own file stream.
            t[n] = '\0';
            m_fin = t + n + 1;
        }
        m_courant = t;
    }

    // Mends the lone surrogates of t[0, n) and says where the bytes given to the reader end:
    // n, or the backslash of an escape whose end is in the next block.
    static std::size_t corriger(char *t, std::size_t n, bool dernier)
    {
        std::size_t i = 0;
        while (i < n) {
            const void *b = std::memchr(t + i, '\\', n - i);
            if (!b)
                return n;
            i = std::size_t(static_cast<const char *>(b) - t);
            if (!dernier && n - i < kPaire)
                return i;
            i += echappement(t + i, n - i);
        }
        return n;
    }
    // At a backslash with n bytes from it: how many bytes the escape takes.
    static std::size_t echappement(char *t, std::size_t n)
    {
        if (n < 2 || t[1] != 'u')
            return n < 2 ? 1 : 2;
        const int code = n >= 6 ? hexa(t + 2) : -1;
        if (code < 0xD800 || code > 0xDFFF)
            return 2; // the four digits are plain characters
        if (code <= 0xDBFF && n >= kPaire && t[6] == '\\' && t[7] == 'u') {
            const int second = hexa(t + 8);
            if (second >= 0xDC00 && second <= 0xDFFF)
                return kPaire; // a pair, passed as it is
        }
        std::memset(t + 2, '0', 4);
        return 6;
    }
    static int hexa(const char *t)
    {
        int v = 0;
        for (int k = 0; k < 4; ++k) {
            const char c = t[k];
            const int chiffre = c >= '0' && c <= '9'   ? c - '0'
                                : c >= 'a' && c <= 'f' ? c - 'a' + 10
                                : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                       : -1;
            if (chiffre < 0)
                return -1;
            v = v * 16 + chiffre;
        }
        return v;
    }

    std::FILE *m_fichier;
    LecteurFlux *m_preneur;
    Etat m_etat = Etat::dehors;
    bool m_pointages = false; // the list RapidJSON stands in is the clockings'
    std::string m_nombre;
    bool m_nombreRemplace = false;
    std::vector<char> m_tampon;
    char *m_courant;
    char *m_fin; // the end of what the reader may take
    std::size_t m_lus = 0;   // bytes in the block, those held back included
    std::size_t m_avant = 0; // bytes of the file before the block
    bool m_finFichier = false;
};

bool membreLu(const QString &membre)
{
    static const QSet<QString> lus = {QStringLiteral("groupes"),       QStringLiteral("travailleurs"),
                                      QStringLiteral("pointages"),     QStringLiteral("bovins"),
                                      QStringLiteral("joursFeries"),   QStringLiteral("notifications"),
                                      QStringLiteral("notificationsVisa"), QStringLiteral("absences"),
                                      QStringLiteral("parametres"),    QStringLiteral("utilisateurs"),
                                      QStringLiteral("suppressions")};
    return lus.contains(membre);
}

// An accepted clocking as the file spells it: its id and worker.
using NoterBrut = std::function<void(std::string_view id, std::string_view travailleur)>;

bool asciiImprimable(std::string_view t)
{
    for (const char c : t)
        if (c < 0x20 || c > 0x7e)
            return false;
    return true;
}

// "yyyy-MM-ddTHH:mm:ss.zzz[uuu]", then "Z" when `utc`, digits where digits stand and the
// microseconds not all zero: the form toIso writes, the same text once parsed and written.
bool formeIso(std::string_view t, bool utc)
{
    if (utc && (t.empty() || t.back() != 'Z'))
        return false;
    const std::size_t n = t.size() - (utc ? 1 : 0);
    if (n != 23 && n != 26)
        return false;
    const char *s = t.data();
    if (s[4] != '-' || s[7] != '-' || s[10] != 'T' || s[13] != ':' || s[16] != ':' || s[19] != '.')
        return false;
    static constexpr unsigned char chiffres[] = {0, 1, 2, 3, 5, 6, 8, 9, 11, 12, 14, 15, 17, 18, 20, 21, 22, 23, 24, 25};
    unsigned horsChiffres = 0;
    for (std::size_t k = 0; k < (n == 23 ? 17 : 20); ++k)
        horsChiffres |= unsigned(static_cast<unsigned char>(s[chiffres[k]] - '0') > 9);
    return horsChiffres == 0 && (n == 23 || t.substr(23, 3) != "000");
}

// The fields of a time in formeIso: a real day of the calendar, from 00:00:00 to 23:59:59.
bool champsValides(std::string_view t)
{
    const auto nombre = [t](std::size_t debut, std::size_t n) {
        int v = 0;
        for (std::size_t i = debut; i < debut + n; ++i)
            v = v * 10 + (t[i] - '0');
        return v;
    };
    const std::chrono::year_month_day jour{std::chrono::year{nombre(0, 4)}, std::chrono::month{unsigned(nombre(5, 2))},
                                           std::chrono::day{unsigned(nombre(8, 2))}};
    return jour.ok() && nombre(11, 2) <= 23 && nombre(14, 2) <= 59 && nombre(17, 2) <= 59;
}

// An instant as "yyyy-MM-ddTHH:mm:ss.zzzuuu", to which a stamp in formeIso compares as text
// over its digits; empty past the years of four digits.
std::string limiteTexte(InstantUtc instant)
{
    std::string t = formaterUtcIso(instant).toStdString();
    if (t.size() == 24)
        t.insert(23, "000");
    if (t.size() != 27 || t[0] < '0' || t[0] > '9' || t[4] != '-')
        return {};
    t.pop_back();
    return t;
}

// A clocking type in its stored code, which converting leaves as it is.
bool typeConnu(std::string_view code)
{
    static const std::vector<std::string> codes = [] {
        std::vector<std::string> r;
        for (const TypePointage type : TypePointage::valeurs())
            r.push_back(type.versBd().toStdString());
        return r;
    }();
    return std::find(codes.begin(), codes.end(), code) != codes.end();
}

// Builds the snapshot's members from RapidJSON's events: each clocking is checked and
// converted as it ends (the one large member), the other members (a plant's few thousand rows)
// are kept as JSON values and converted at the end by the same rules as a whole document; a
// member no one reads is only counted through.
class LecteurFlux : public rapidjson::BaseReaderHandler<rapidjson::UTF8<>, LecteurFlux>
{
public:
    // With `sortie`, each clocking accepted goes to it instead of the list, and `recommencer`
    // is called when a later copy of "pointages" replaces what went before. With
    // `seulementPointages` the other members are passed over (the second reading of the full
    // replace), and only the copy of "pointages" numbered `copie` is read.
    // With `noter`, a clocking accepted as its bytes stand goes to it, unbuilt, instead of
    // `sortie` (the first reading of the full replace needs only its id and worker). With
    // `refusesAvant` (a second reading: the ids the first one refused), a clocking refused
    // under another id says the file changed since, and fails the reading.
    LecteurFlux(InstantUtc maintenant, const std::function<void(const PointageLigne &)> *sortie = nullptr,
                const std::function<void()> *recommencer = nullptr, bool seulementPointages = false, int copie = -1,
                const FluxPointages::Passer *passer = nullptr, const NoterBrut *noter = nullptr,
                const QSet<QString> *refusesAvant = nullptr)
        : m_maintenant(maintenant)
        , m_refusesAvant(refusesAvant)
        , m_limiteTexte(limiteTexte(maintenant + std::chrono::hours(24)))
        , m_noter(noter)
        , m_pointages(QStringLiteral("pointages"), m_flux, maintenant, !seulementPointages)
        , m_passerPointage(passer)
        , m_sortie(sortie)
        , m_recommencer(recommencer)
        , m_seulementPointages(seulementPointages)
        , m_copie(copie)
    {
    }

    bool StartObject()
    {
        if (!entrer())
            return false;
        m_liste[m_profondeur] = false;
        if (m_profondeur == 1) {
            m_racine = true;
            return true;
        }
        if (m_rapide)
            return imbrique();
        if (m_passer)
            return true;
        if (m_fluxPointages && m_profondeur == 3 && m_pile.empty()) {
            // A clocking: its few fields are taken as they come, no JSON object is built.
            m_rapide = true;
            for (Champ &c : m_champs)
                c.genre = Champ::absent;
            m_champ = -1;
            return true;
        }
        m_pile.push_back({true, {}, {}, {}});
        return true;
    }
    bool EndObject(rapidjson::SizeType)
    {
        --m_profondeur;
        elementFini(true);
        if (m_rapide) {
            if (m_profondeur == 2) {
                m_rapide = false;
                pointageLu();
            }
            return true;
        }
        if (m_profondeur == 0 || m_passer)
            return true;
        Cadre cadre = std::move(m_pile.back());
        m_pile.pop_back();
        return valeur(QJsonValue(std::move(cadre.objet)));
    }
    bool StartArray()
    {
        if (!entrer())
            return false;
        if (m_profondeur == 1)
            return false; // the snapshot is an object
        m_liste[m_profondeur] = true;
        const bool pointages = !m_rapide && !m_passer && m_profondeur == 2 && m_membre == QLatin1String("pointages");
        if (m_fichier)
            m_fichier->listeOuverte(pointages);
        if (m_rapide)
            return imbrique();
        if (m_passer)
            return true;
        if (pointages) {
            m_fluxPointages = true;
            m_vuPointages = true;
            return true;
        }
        m_pile.push_back({false, {}, {}, {}});
        return true;
    }
    bool EndArray(rapidjson::SizeType)
    {
        --m_profondeur;
        elementFini(true);
        if (m_rapide || m_passer)
            return true;
        if (m_fluxPointages && m_profondeur == 1) {
            m_fluxPointages = false;
            return true;
        }
        Cadre cadre = std::move(m_pile.back());
        m_pile.pop_back();
        return valeur(QJsonValue(std::move(cadre.tableau)));
    }
    bool Key(const char *texte, rapidjson::SizeType longueur, bool)
    {
        if (m_fichier)
            m_fichier->cleLue();
        if (m_rapide) {
            if (m_profondeur == 3)
                m_champ = champDe(QByteArrayView(texte, qsizetype(longueur)));
            return true;
        }
        if (m_profondeur == 1) {
            nouveauMembre(texteLu(texte, longueur));
            return true;
        }
        if (!m_passer)
            m_pile.back().cle = texteLu(texte, longueur);
        return true;
    }
    bool Null()
    {
        elementFini(false);
        return m_rapide ? scalaire(Champ::nul) : valeur(QJsonValue(QJsonValue::Null));
    }
    bool Bool(bool b)
    {
        elementFini(false);
        return m_rapide ? scalaire(b ? Champ::vrai : Champ::faux) : valeur(QJsonValue(b));
    }
    // Numbers come as their text (kParseNumbersAsStringsFlag; FluxFichier keeps the text of
    // one it gave RapidJSON as "0"), read here.
    bool RawNumber(const char *texte, rapidjson::SizeType longueur, bool)
    {
        elementFini(false);
        if (m_passer && !m_rapide) {
            if (m_fichier)
                m_fichier->texteDuNombre({});
            return true;
        }
        const std::string_view t = m_fichier ? m_fichier->texteDuNombre(std::string_view(texte, longueur))
                                             : std::string_view(texte, longueur);
        if (m_rapide) {
            if (m_profondeur != 3 || m_champ != cSupprime)
                return scalaire(Champ::autre);
            const double d = nombreLu(t).toDouble();
            return scalaire(d == 0.0 ? Champ::zero : d == 1.0 ? Champ::un : Champ::autre);
        }
        return valeur(nombreLu(t));
    }
    bool String(const char *texte, rapidjson::SizeType longueur, bool)
    {
        elementFini(false);
        if (m_rapide) {
            if (m_profondeur == 3 && m_champ >= 0) {
                Champ &c = m_champs[m_champ];
                c.genre = Champ::texte;
                c.brut.assign(texte, longueur);
                c.vue = c.brut;
                c.ascii = asciiImprimable(c.vue);
            }
            return true;
        }
        if (m_passer)
            return true;
        return valeur(QJsonValue(texteLu(texte, longueur)));
    }

    // The stream, which hands over the plain clockings (prendre) and the numbers' texts.
    void lier(FluxFichier *fichier) { m_fichier = fichier; }

    // At the '{' of an element of the clockings' list, with the block's bytes up to `fin`: the
    // elements that follow one another in the plainest JSON (texts without escapes or control
    // characters, true, false or null, no nesting, no number), each followed by its comma and
    // the next element's '{' inside the block, are read here as RapidJSON would have given
    // them; says where the first element left to RapidJSON begins. What RapidJSON still reads
    // is what it would read of the whole list, less those elements: the same events, the same
    // errors.
    const char *prendre(const char *p, const char *fin)
    {
        for (;;) {
            const char *q = pointageBrut(p, fin);
            if (!q)
                return p;
            q = blancs(q, fin);
            if (q == fin || *q != ',')
                return p;
            q = blancs(q + 1, fin);
            if (q == fin || *q != '{')
                return p;
            pointageLu();
            p = q;
        }
    }

    bool racineObjet() const { return m_racine; }
    int copiesPointages() const { return m_copiesPointages; }

    Snapshot resultat()
    {
        Snapshot s = m_seulementPointages ? Snapshot() : convertir(m_reste, m_maintenant);
        if (m_vuPointages) {
            // A "pointages" that is no list went to convertir, which judged it.
            s.membres.insert(QStringLiteral("pointages"));
            s.pointages = std::move(m_flux.pointages);
            if (m_flux.refuses.contains(QStringLiteral("pointages")))
                s.refuses.insert(QStringLiteral("pointages"), m_flux.refuses.value(QStringLiteral("pointages")));
        }
        return s;
    }

private:
    // A field of the clocking being read: what a JSON object would have held under its key
    // (the last copy of a key wins, as in an object).
    struct Champ
    {
        enum Genre { absent, texte, nul, vrai, faux, zero, un, autre } genre = absent; // zero, un: numbers
        // A text's bytes as read, made a QString only when the element is built: in the block
        // for an element taken from it (which is read before the block moves on), else in
        // `brut`.
        std::string_view vue;
        bool ascii = false; // every byte printable ASCII
        std::string brut;
        QString chaine;
    };
    enum { cId, cTravailleur, cType, cHorodatage, cSupprime, cStamp, nChamps };

    static const char *blancs(const char *p, const char *fin)
    {
        while (p != fin && (*p == ' ' || *p == '\n' || *p == '\r' || *p == '\t'))
            ++p;
        return p;
    }
    // After a text's opening quote: its closing quote, or nothing when the text holds an escape
    // or a control character (RapidJSON's to read or to refuse) or does not end in the block.
    // `ascii` says whether every byte is printable ASCII.
    static const char *finTexte(const char *p, const char *fin, bool &ascii)
    {
#ifdef TAVELIN_SSE2
        // Sixteen bytes at a time while they are all printable ASCII other than '"' and '\\'.
        const __m128i guillemet = _mm_set1_epi8('"');
        const __m128i barre = _mm_set1_epi8('\\');
        const __m128i controle = _mm_set1_epi8(0x1f);
        const __m128i del = _mm_set1_epi8(0x7f);
        while (fin - p >= 16) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
            const __m128i special =
                _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, guillemet), _mm_cmpeq_epi8(v, barre)),
                             _mm_or_si128(_mm_cmpeq_epi8(_mm_min_epu8(v, controle), v), _mm_cmpeq_epi8(_mm_max_epu8(v, del), v)));
            const unsigned masque = unsigned(_mm_movemask_epi8(special));
            if (masque != 0) {
                p += std::countr_zero(masque);
                break;
            }
            p += 16;
        }
#endif
        ascii = true;
        for (; p != fin; ++p) {
            const unsigned char c = static_cast<unsigned char>(*p);
            if (c == '"')
                return p;
            if (c == '\\' || c < 0x20)
                return nullptr;
            if (c >= 0x7f)
                ascii = false;
        }
        return nullptr;
    }
    // One element at its '{' in the plainest JSON, its fields set as the events would set them:
    // past its '}', or nothing.
    const char *pointageBrut(const char *p, const char *fin)
    {
        for (Champ &c : m_champs)
            c.genre = Champ::absent;
        p = blancs(p + 1, fin);
        if (p == fin || *p == '}')
            return nullptr;
        for (;;) {
            if (p == fin || *p != '"')
                return nullptr;
            const char *cle = p + 1;
            bool ascii = false;
            p = finTexte(cle, fin, ascii);
            if (!p)
                return nullptr;
            const int champ = champDe(QByteArrayView(cle, p - cle));
            p = blancs(p + 1, fin);
            if (p == fin || *p != ':')
                return nullptr;
            p = blancs(p + 1, fin);
            if (p == fin)
                return nullptr;
            Champ::Genre genre;
            if (*p == '"') {
                const char *texte = p + 1;
                p = finTexte(texte, fin, ascii);
                if (!p)
                    return nullptr;
                if (champ >= 0) {
                    m_champs[champ].vue = std::string_view(texte, std::size_t(p - texte));
                    m_champs[champ].ascii = ascii;
                }
                ++p;
                genre = Champ::texte;
            } else {
                const auto mot = [&](std::string_view m) {
                    if (std::size_t(fin - p) < m.size() || std::memcmp(p, m.data(), m.size()) != 0)
                        return false;
                    p += m.size();
                    return true;
                };
                if (mot("true"))
                    genre = Champ::vrai;
                else if (mot("false"))
                    genre = Champ::faux;
                else if (mot("null"))
                    genre = Champ::nul;
                else
                    return nullptr;
            }
            if (champ >= 0)
                m_champs[champ].genre = genre;
            p = blancs(p, fin);
            if (p == fin)
                return nullptr;
            if (*p == '}')
                return p + 1;
            if (*p != ',')
                return nullptr;
            p = blancs(p + 1, fin);
        }
    }

    static int champDe(QByteArrayView cle)
    {
        // The six names differ in length.
        const auto est = [&](std::string_view nom, int champ) {
            return std::memcmp(cle.data(), nom.data(), nom.size()) == 0 ? champ : -1;
        };
        switch (cle.size()) {
        case 2:
            return est("id", cId);
        case 14:
            return est("travailleur_id", cTravailleur);
        case 4:
            return est("type", cType);
        case 10:
            return est("horodatage", cHorodatage);
        case 8:
            return est("supprime", cSupprime);
        case 9:
            return est("updatedAt", cStamp);
        default:
            return -1;
        }
    }

    // One more level; past the most a snapshot needs, the reading stops there.
    bool entrer() { return ++m_profondeur <= kProfondeurMax; }

    // A value ended (a closing one: before RapidJSON takes its '}' or ']'): when it is an
    // element of a list, the stream looks for the next one.
    void elementFini(bool fermeture)
    {
        if (m_fichier && m_profondeur >= 1 && m_liste[m_profondeur])
            m_fichier->elementFini(fermeture, m_fluxPointages && m_profondeur == 2);
    }

    // A member begins. One no one reads is passed over; a later copy of a member stands for
    // the earlier ones, as the last copy of a key does inside an element.
    void nouveauMembre(QString nom)
    {
        m_membre = std::move(nom);
        m_reste.remove(m_membre);
        m_passer = !membreLu(m_membre) || (m_seulementPointages && m_membre != QLatin1String("pointages"));
        if (m_membre != QLatin1String("pointages"))
            return;
        const int copie = m_copiesPointages++;
        m_vuPointages = false;
        m_flux.pointages.clear();
        m_flux.refuses.remove(m_membre);
        if (m_seulementPointages)
            m_passer = m_copie >= 0 && copie != m_copie;
        else if (m_recommencer && copie > 0)
            (*m_recommencer)();
    }

    bool scalaire(Champ::Genre genre)
    {
        if (m_profondeur == 3 && m_champ >= 0)
            m_champs[m_champ].genre = genre;
        return true;
    }

    // An object or a list inside a clocking (already counted): a value that is no text,
    // whatever it holds.
    bool imbrique()
    {
        if (m_profondeur == 4 && m_champ >= 0)
            m_champs[m_champ].genre = Champ::autre;
        return true;
    }

    // A clocking whose fields already have the form the checks below would give them: texts of
    // printable ASCII (valid UTF-8 without control characters, the same in Latin-1) within
    // their lengths, a known type, the time and the stamp in their stored forms, the stamp not
    // ahead of the limit, a flag. It is accepted as its bytes stand; anything else takes the
    // whole path.
    bool pointageSimple() const
    {
        for (const int champ : {cId, cTravailleur, cType, cHorodatage, cStamp})
            if (m_champs[champ].genre != Champ::texte)
                return false;
        if (!m_champs[cId].ascii || !m_champs[cTravailleur].ascii || !typeConnu(m_champs[cType].vue)
            || m_champs[cId].vue.size() > std::size_t(kLongueurId) || m_champs[cTravailleur].vue.size() > std::size_t(kLongueurId)
            || !drapeauAdmis(m_champs[cSupprime].genre))
            return false;
        const std::string_view horodatage = m_champs[cHorodatage].vue;
        const std::string_view stamp = m_champs[cStamp].vue;
        if (m_limiteTexte.empty() || !formeIso(horodatage, false) || !formeIso(stamp, true) || !champsValides(horodatage)
            || !champsValides(stamp))
            return false;
        // Both in the stored form: as texts they compare as their instants do.
        const std::size_t chiffres = stamp.size() - 1;
        return stamp.substr(0, chiffres).compare(std::string_view(m_limiteTexte).substr(0, chiffres)) <= 0;
    }

    // The checks of lirePointage, in its order, on the fields taken.
    void pointageLu()
    {
        const auto vue = [&](int champ) {
            return m_champs[champ].genre == Champ::texte ? m_champs[champ].vue : std::string_view();
        };
        if (m_passerPointage && m_champs[cId].genre == Champ::texte && m_champs[cTravailleur].genre == Champ::texte
            && m_champs[cStamp].genre == Champ::texte
            && (*m_passerPointage)({m_champs[cId].vue, m_champs[cTravailleur].vue, m_champs[cStamp].vue, vue(cType),
                                    vue(cHorodatage), m_champs[cSupprime].genre == Champ::vrai}))
            return;
        if (pointageSimple()) {
            if (m_noter) {
                (*m_noter)(m_champs[cId].vue, m_champs[cTravailleur].vue);
                return;
            }
            const auto texte = [&](int champ) {
                return QString::fromLatin1(m_champs[champ].vue.data(), qsizetype(m_champs[champ].vue.size()));
            };
            PointageLigne p{texte(cId), texte(cTravailleur), texte(cType), texte(cHorodatage),
                            m_champs[cSupprime].genre == Champ::vrai, texte(cStamp)};
            if (m_sortie)
                (*m_sortie)(p);
            else
                m_flux.pointages.append(std::move(p));
            return;
        }
        for (Champ &c : m_champs)
            c.chaine = c.genre == Champ::texte ? texteLu(c.vue.data(), rapidjson::SizeType(c.vue.size())) : QString();
        try {
            const auto texte = [&](int champ, const char *cle, qsizetype longueur = kLongueurCourte) {
                const Champ &c = m_champs[champ];
                if (c.genre != Champ::texte)
                    Membre::invalide(QLatin1String(cle));
                return Membre::admis(c.chaine, QLatin1String(cle), longueur);
            };
            if (m_champs[cId].genre != Champ::texte)
                Membre::refuser(QStringLiteral("sans identifiant"));
            PointageLigne p;
            p.id = texte(cId, "id", kLongueurId);
            p.travailleurId = texte(cTravailleur, "travailleur_id", kLongueurId);
            p.type = typeRecu(texte(cType, "type"));
            p.horodatage = horodatageRecu(texte(cHorodatage, "horodatage"));
            if (!drapeauAdmis(m_champs[cSupprime].genre))
                Membre::invalide(QStringLiteral("supprime"));
            p.supprime = m_champs[cSupprime].genre == Champ::vrai;
            const Champ &stamp = m_champs[cStamp];
            QString lu;
            if (stamp.genre == Champ::texte)
                lu = texte(cStamp, "updatedAt");
            else if (stamp.genre != Champ::absent && stamp.genre != Champ::nul)
                Membre::invalide(QStringLiteral("updatedAt"));
            std::optional<QString> recu = stampRecu(lu, m_maintenant);
            if (!recu)
                Membre::refuser(QStringLiteral("« updatedAt » n'est pas un instant UTC admis"));
            p.stamp = std::move(*recu);
            if (m_sortie)
                (*m_sortie)(p);
            else
                m_flux.pointages.append(std::move(p));
        } catch (const LigneRefusee &r) {
            refusPointage(m_champs[cId].chaine, r.raison);
        }
    }

    void refusPointage(const QString &id, const QString &raison)
    {
        if (m_refusesAvant && !m_refusesAvant->contains(id))
            echec(QStringLiteral("Réponse du serveur modifiée pendant sa lecture"));
        m_pointages.refus(id, raison);
    }

    // What drapeauLu takes: nothing, false, true, 0 or 1.
    static bool drapeauAdmis(Champ::Genre genre) { return genre != Champ::texte && genre != Champ::autre; }

    struct Cadre
    {
        bool estObjet;
        QJsonObject objet;
        QJsonArray tableau;
        QString cle;
    };

    bool valeur(QJsonValue v)
    {
        if (m_passer)
            return true;
        if (!m_pile.empty()) {
            Cadre &haut = m_pile.back();
            if (haut.estObjet)
                haut.objet.insert(haut.cle, std::move(v));
            else
                haut.tableau.append(std::move(v));
            return true;
        }
        if (m_fluxPointages) {
            // Objects are read by pointageLu: this is an element of another kind.
            refusPointage(QString(), QStringLiteral("l'élément n'est pas un objet"));
            return true;
        }
        if (m_profondeur == 1 && !m_seulementPointages)
            m_reste.insert(m_membre, std::move(v));
        return true;
    }

    FluxFichier *m_fichier = nullptr;
    InstantUtc m_maintenant;
    const QSet<QString> *m_refusesAvant;
    std::string m_limiteTexte; // the latest stamp taken, a day ahead of the clock (see limiteTexte)
    const NoterBrut *m_noter;
    Snapshot m_flux; // the clockings read so far and their refusals
    const Membre m_pointages;
    const FluxPointages::Passer *m_passerPointage;
    const std::function<void(const PointageLigne &)> *m_sortie;
    const std::function<void()> *m_recommencer;
    bool m_seulementPointages;
    int m_copie;
    bool m_rapide = false; // inside a clocking's object
    bool m_passer = false; // inside a member passed over
    Champ m_champs[nChamps];
    int m_champ = -1;
    int m_profondeur = 0;
    bool m_liste[kProfondeurMax + 1] = {}; // by level: a list (or an object)
    int m_copiesPointages = 0;
    bool m_racine = false;
    bool m_fluxPointages = false;
    bool m_vuPointages = false;
    QString m_membre;
    std::vector<Cadre> m_pile;
    QJsonObject m_reste;
};

void FluxFichier::prendre()
{
    m_courant = const_cast<char *>(m_preneur->prendre(m_courant, m_fin));
    m_etat = Etat::dehors;
}

// Iterative: RapidJSON keeps the nesting on a heap stack of its own, never on the thread's
// (and FluxFichier follows the events in the order this parser calls them).
// Numbers are read by nombreLu, texts checked by texteLu (so encoding is not validated here).
constexpr unsigned kDrapeaux = rapidjson::kParseIterativeFlag | rapidjson::kParseNumbersAsStringsFlag;

struct Lecture
{
    LectureSnapshot resultat;
    int copiesPointages = 0;
};

Lecture lireFichier(const QString &chemin, InstantUtc maintenant, const std::function<void(const PointageLigne &)> *sortie,
                    const std::function<void()> *recommencer, bool seulementPointages, int copie,
                    const FluxPointages::Passer *passer = nullptr, const NoterBrut *noter = nullptr,
                    const QSet<QString> *refusesAvant = nullptr)
{
    std::unique_ptr<FILE, int (*)(FILE *)> fichier(std::fopen(QFile::encodeName(chemin).constData(), "rb"), &std::fclose);
    if (!fichier)
        return {{std::nullopt, QStringLiteral("Réponse du serveur illisible")}};
    unsigned char bom[3] = {};
    if (std::fread(bom, 1, 3, fichier.get()) != 3 || bom[0] != 0xEF || bom[1] != 0xBB || bom[2] != 0xBF)
        std::rewind(fichier.get());
    Lecture r;
    try {
        LecteurFlux lecteur(maintenant, sortie, recommencer, seulementPointages, copie, passer, noter, refusesAvant);
        const bool directe = lectureDirecte().load();
        FluxFichier flux(fichier.get(), directe ? &lecteur : nullptr);
        lecteur.lier(&flux);
        rapidjson::Reader reader;
        const rapidjson::ParseResult ok = reader.Parse<kDrapeaux>(flux, lecteur);
        if (!ok || !lecteur.racineObjet())
            return {{std::nullopt, QStringLiteral("Réponse du serveur invalide")}};
        r.resultat.snapshot = lecteur.resultat();
        r.copiesPointages = lecteur.copiesPointages();
    } catch (const std::exception &e) {
        r.resultat.snapshot.reset();
        r.resultat.erreur = QString::fromUtf8(e.what());
    }
    return r;
}

// The hashes seen more than once. They are spread evenly: one pass puts them in buckets by
// their top bits, each then sorted while it stays in the cache, where one sort of millions
// would not.
QSet<quint64> enDouble(std::vector<quint64> empreintes)
{
    constexpr int kBits = 16;
    std::vector<std::size_t> debuts((std::size_t(1) << kBits) + 1, 0);
    for (const quint64 e : empreintes)
        ++debuts[std::size_t(e >> (64 - kBits)) + 1];
    for (std::size_t b = 1; b < debuts.size(); ++b)
        debuts[b] += debuts[b - 1];
    std::vector<quint64> ranges(empreintes.size());
    {
        std::vector<std::size_t> places(debuts.begin(), debuts.end() - 1);
        for (const quint64 e : empreintes)
            ranges[places[std::size_t(e >> (64 - kBits))]++] = e;
    }
    empreintes = {};
    QSet<quint64> r;
    for (std::size_t b = 0; b + 1 < debuts.size(); ++b) {
        if (debuts[b + 1] - debuts[b] < 2)
            continue;
        const auto debut = ranges.begin() + std::ptrdiff_t(debuts[b]);
        const auto fin = ranges.begin() + std::ptrdiff_t(debuts[b + 1]);
        std::sort(debut, fin);
        for (auto it = debut + 1; it != fin; ++it)
            if (*it == *(it - 1))
                r.insert(*it);
    }
    return r;
}

} // namespace

void reglerLectureDirecte(bool active)
{
    lectureDirecte().store(active);
}

LectureSnapshot lireSnapshotFichier(const QString &chemin)
{
    return lireFichier(chemin, maintenantServeur(), nullptr, nullptr, false, -1).resultat;
}

LectureSnapshot lireSnapshotPourRemplacement(const QString &chemin)
{
    // The second reading judges the stamps against the same clock as the first, so that both
    // accept the same elements.
    const InstantUtc maintenant = maintenantServeur();
    auto flux = std::make_shared<FluxPointages>();
    std::vector<quint64> empreintes;
    // Workers as the file spells them (printable ASCII there), made texts once at the end.
    QSet<QByteArray> travailleurs;
    std::string dernier;
    const std::function<void(const PointageLigne &)> noter = [&](const PointageLigne &p) {
        empreintes.push_back(empreinteId(p.id));
        flux->travailleurs.insert(p.travailleurId);
    };
    const NoterBrut noterBrut = [&](std::string_view id, std::string_view travailleur) {
        empreintes.push_back(empreinteId(id));
        if (travailleur != dernier) {
            dernier.assign(travailleur);
            travailleurs.insert(QByteArray(travailleur.data(), qsizetype(travailleur.size())));
        }
    };
    const std::function<void()> recommencer = [&] {
        empreintes.clear();
        flux->travailleurs.clear();
        travailleurs.clear();
        dernier.clear();
    };
    Lecture lue = lireFichier(chemin, maintenant, &noter, &recommencer, false, -1, nullptr, &noterBrut);
    LectureSnapshot &r = lue.resultat;
    if (!r.snapshot)
        return r;
    for (const QByteArray &t : std::as_const(travailleurs))
        flux->travailleurs.insert(QString::fromLatin1(t));
    flux->nombre = qint64(empreintes.size());
    flux->hashesEnDouble = enDouble(std::move(empreintes));
    // Only the last copy of "pointages" stands, as in the first reading, which refused these.
    const int copie = lue.copiesPointages - 1;
    const QStringList refusLus = r.snapshot->refuses.value(QStringLiteral("pointages"));
    const auto refuses = std::make_shared<const QSet<QString>>(refusLus.cbegin(), refusLus.cend());
    flux->relireEnPassant = [chemin, maintenant, copie, refuses](const std::function<void(const PointageLigne &)> &ligne,
                                                                 const FluxPointages::Passer *passer) {
        const LectureSnapshot relu =
            lireFichier(chemin, maintenant, &ligne, nullptr, true, copie, passer, nullptr, refuses.get()).resultat;
        if (!relu.snapshot)
            throw std::runtime_error(relu.erreur.toStdString());
    };
    flux->relire = [relire = flux->relireEnPassant](const std::function<void(const PointageLigne &)> &ligne) {
        relire(ligne, nullptr);
    };
    r.snapshot->fluxPointages = std::move(flux);
    return std::move(r);
}

ReponsePush lireReponsePush(QByteArray corps)
{
    QJsonParseError erreur;
    QJsonDocument doc = QJsonDocument::fromJson(corps, &erreur);
    corps = QByteArray(); // freed here, on the caller's thread
    // A portal's HTML page (or anything else) took nothing.
    if (erreur.error != QJsonParseError::NoError || !doc.isObject())
        return {std::nullopt, QStringLiteral("réponse du serveur invalide")};
    QJsonObject objet = doc.object();
    doc = QJsonDocument();
    const QJsonValue ok = objet.value(QStringLiteral("ok"));
    const QJsonValue motif = objet.value(QStringLiteral("error"));
    const bool sansErreur = motif.isUndefined() || motif.isNull() || (motif.isBool() && !motif.toBool());
    // Only true, or no word at all, says the push was taken: "false" or 0 say it was not.
    if ((ok.isUndefined() || ok.isNull() || ok == QJsonValue(true)) && sansErreur)
        return {std::move(objet), QString()};
    // The server's reason, shown as plain text: one line, no control character, not a page long.
    QString raison = motif.isString() ? motif.toString() : motif.isObject() ? motif.toObject().value(QStringLiteral("message")).toString() : QString();
    for (QChar &c : raison)
        if (!texteAdmis(QStringView(&c, 1)))
            c = QLatin1Char(' ');
    raison = raison.simplified().left(200);
    if (raison.isEmpty())
        return {std::nullopt, QStringLiteral("le serveur a refusé l'envoi")};
    return {std::nullopt, QStringLiteral("le serveur a refusé l'envoi (%1)").arg(raison)};
}

} // namespace synchro
