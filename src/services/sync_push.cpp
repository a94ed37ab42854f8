/*
 * Builds the body pushed to the server from local data and writes it as bytes in a fixed key
 * order. documentPush turns each table's records into JSON through their store rows and the
 * table's columns, with clockings, worker–group pairs and deletions built by hand. ecrirePush then
 * writes that QJsonObject with rapidjson, following ordrePush for member and key order, because
 * QJsonObject sorts its keys. preparerPush runs both and also keeps each sent clocking's id and
 * stamp, each member's element count, and a per-table map from id to stamp.
 */
#include "services/sync_document_interne.h"

#include "models/horodatage.h"
#include "models/pointage.h"

#include <QJsonArray>
#include <QJsonValue>

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <cmath>
#include <type_traits>

namespace synchro {

using namespace detail;

namespace {

// A stored value as the push sends it.
QJsonValue envoye(Genre genre, const QVariant &valeur)
{
    // nul is true for a null QVariant and for an invalid one, such as the value of a column
    // missing from the row's map.
    const bool nul = valeur.isNull() || !valeur.isValid();
    switch (genre) {
    case Genre::Id:
    case Genre::Texte:
    case Genre::Stamp:
        // These kinds always send a string, never null: a null value goes as empty text.
        return QJsonValue(valeur.isNull() ? QString() : valeur.toString());
    case Genre::TexteOuNull:
    case Genre::Multiligne:
        return nul ? QJsonValue(QJsonValue::Null) : QJsonValue(valeur.toString());
    case Genre::Entier:
    case Genre::DrapeauEntier:
        // An unset integer is sent as null, not as 0.
        return nul ? QJsonValue(QJsonValue::Null) : QJsonValue(valeur.toLongLong());
    case Genre::Drapeau:
        // A plain flag always sends a boolean: true only for the integer 1, so null, 0 or any
        // other number gives false.
        return QJsonValue(!valeur.isNull() && valeur.toLongLong() == 1);
    case Genre::DrapeauOuNull:
        return nul ? QJsonValue(QJsonValue::Null) : QJsonValue(valeur.toLongLong() == 1);
    case Genre::Heures:
        return nul ? QJsonValue(QJsonValue::Null) : QJsonValue(valeur.toDouble());
    }
    // The switch returns for every Genre; a kind added without a case would land here.
    Q_UNREACHABLE();
}

// A row of the store (a record through its toMap) as the push sends it.
QJsonObject versJson(const Table &table, const QVariantMap &ligne)
{
    // Each column gives one key, c.cle, read from the store column c.colonne; every column of the
    // table is sent, whether or not the row has it.
    QJsonObject o;
    for (const Colonne &c : table.colonnes)
        o.insert(c.cle, envoye(c.genre, ligne.value(c.colonne)));
    return o;
}

// Elements are converted in list order; an empty list gives an empty array, not a missing member.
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
    // A text that does not parse is sent as stored; a UTC time is converted to local time before
    // sending.
    const std::optional<DateHeure> h = DateHeure::parse(stocke);
    if (!h)
        return stocke;
    return h->estUtc() ? h->toLocal().toIso() : h->toIso();
}

QJsonObject pointageVersJson(const PointageLigne &p)
{
    QJsonObject o;
    // These keys must match the "pointages" entry of ordrePush for the body to follow the
    // protocol's order.
    o.insert(QStringLiteral("id"), p.id);
    o.insert(QStringLiteral("travailleur_id"), p.travailleurId);
    o.insert(QStringLiteral("type"), p.type);
    o.insert(QStringLiteral("horodatage"), horodatageEnvoye(p.horodatage));
    o.insert(QStringLiteral("supprime"), p.supprime);
    o.insert(QStringLiteral("updatedAt"), p.stamp);
    return o;
}

} // namespace

QJsonObject documentPush(const DonneesPush &d)
{
    QJsonObject p;
    // A record goes through its store row, so that its table alone says how each column travels.
    const auto membre = [&p](const Table &table, const auto &lignes) {
        // Rows already held as QVariantMap go straight to versJson; records are first turned into
        // their row by toMap.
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
                 // Each pair is a worker id (first) and a group id (second).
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
    // Members in the order they are written, each with its keys in the order written inside each
    // of its elements.
    QList<QPair<QString, QList<QString>>> membres;
};

const OrdrePush &ordrePush()
{
    // Built once, on the first call; a member or key missing from this list is still written,
    // after the listed ones.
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
    // The length is given in bytes of the UTF-8 form, so rapidjson does not look for a terminating
    // NUL.
    w.String(utf8.constData(), rapidjson::SizeType(utf8.size()));
}

// Declared ahead because objects and values are written by calling each other.
void ecrireValeur(Redacteur &w, const QJsonValue &v, const QList<QString> *cles, bool reel = false);

// The one real of the push (Genre::Heures): written with its point, 38.0, as the protocol says.
bool cleReelle(const QString &cle)
{
    // Only this key is forced to a real; every other number keeps the form it has in the
    // QJsonValue.
    return cle == QLatin1String("heuresHebdo");
}

void ecrireObjet(Redacteur &w, const QJsonObject &o, const QList<QString> *cles)
{
    w.StartObject();
    // First the listed keys, each only if the object has it.
    if (cles)
        for (const QString &cle : *cles)
            if (const auto it = o.constFind(cle); it != o.constEnd()) {
                ecrireTexte(w, cle);
                // Values inside get no key list: the order applies only to an element's own keys,
                // not to objects nested in them.
                ecrireValeur(w, *it, nullptr, cleReelle(cle));
            }
    // Then the unlisted keys, in QJsonObject's sorted order, skipping those already written.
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
        // A value held as a 64-bit integer is written as digits; a real key, or a number held as a
        // double, goes through Double, so 38 becomes 38.0.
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
    // Members known to the protocol come first, in its order, and only if the document has them.
    for (const auto &[membre, cles] : ordrePush().membres) {
        membres.append(membre);
        if (const auto it = document.constFind(membre); it != document.constEnd()) {
            ecrireTexte(w, membre);
            ecrireValeur(w, *it, &cles);
        }
    }
    // Any other member follows, in sorted order, with no key order for its elements.
    for (auto it = document.constBegin(); it != document.constEnd(); ++it)
        if (!membres.contains(it.key())) {
            ecrireTexte(w, it.key());
            ecrireValeur(w, *it, nullptr);
        }
    w.EndObject();
    // GetSize counts bytes, matching the UTF-8 body.
    return QByteArray(tampon.GetString(), qsizetype(tampon.GetSize()));
}

} // namespace

DocumentPush preparerPush(const DonneesPush &donnees)
{
    const QJsonObject document = documentPush(donnees);
    DocumentPush r;
    r.corps = ecrirePush(document);
    // Only the clockings are noted with their stamp here; the other tables go into image below.
    for (const PointageLigne &p : donnees.pointages)
        r.envoyes.append({p.id, p.stamp});
    // Every member of the document is counted, travailleurGroupes and suppressions included.
    for (auto it = document.begin(); it != document.end(); ++it)
        r.comptes.insert(it.key(), int(it.value().toArray().size()));
    // image maps each store table to its sent ids and their stamps; a duplicate id keeps the last
    // stamp, as QHash::insert replaces.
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
    // These rows are not in the body but join the bovins map; one whose id is also in bovins
    // replaces that stamp.
    for (const auto &[id, stamp] : donnees.bovinsHorsPeriode)
        r.image[kBovins.table].insert(id, stamp);
    return r;
}

} // namespace synchro
