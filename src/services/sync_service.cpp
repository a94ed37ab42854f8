#include "services/sync_service.h"

#include "database/database.h"
#include "database/database_helper.h"
#include "models/groupe_fonction.h"
#include "models/horodatage.h"
#include "models/pointage.h"
#include "models/travailleur.h"
#include "models/utilisateur_app.h"
#include "services/configuration.h"

#include <QCoroNetworkReply>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTimer>
#include <QUrl>

#include <chrono>
#include <memory>
#include <stdexcept>

namespace {

const QString idSuperAdmin = QStringLiteral("superadmin-builtin");

[[noreturn]] void echec(const QString &texte)
{
    throw std::runtime_error(texte.toStdString());
}

QString texteDe(const std::exception &e)
{
    return QString::fromUtf8(e.what());
}

// ---- push ----

QJsonValue texteOuNull(const std::optional<QString> &valeur)
{
    return valeur ? QJsonValue(*valeur) : QJsonValue(QJsonValue::Null);
}

QJsonValue texteOuNull(const QVariant &valeur)
{
    return valeur.isNull() || !valeur.isValid() ? QJsonValue(QJsonValue::Null) : QJsonValue(valeur.toString());
}

QJsonValue texte(const QVariant &valeur)
{
    return QJsonValue(valeur.isNull() ? QString() : valeur.toString());
}

QJsonValue entier(const QVariant &valeur)
{
    return valeur.isNull() || !valeur.isValid() ? QJsonValue(QJsonValue::Null) : QJsonValue(valeur.toLongLong());
}

QJsonValue booleen(const QVariant &valeur)
{
    return QJsonValue(!valeur.isNull() && valeur.toLongLong() == 1);
}

QJsonValue stamp(const QVariant &valeur)
{
    return QJsonValue(valeur.isNull() ? QString() : valeur.toString());
}

QJsonObject versJson(const GroupeFonction &g)
{
    QJsonObject o;
    o.insert(QStringLiteral("id"), g.id());
    o.insert(QStringLiteral("nom"), g.nom());
    o.insert(QStringLiteral("description"), texteOuNull(g.description()));
    o.insert(QStringLiteral("couleur"), g.couleur());
    o.insert(QStringLiteral("supprime"), g.supprime());
    o.insert(QStringLiteral("updatedAt"), g.updatedAt());
    return o;
}

QJsonObject versJson(const Travailleur &t)
{
    QJsonObject o;
    o.insert(QStringLiteral("id"), t.id());
    o.insert(QStringLiteral("nom"), t.nom());
    o.insert(QStringLiteral("prenom"), t.prenom());
    o.insert(QStringLiteral("groupeFonctionId"), t.groupeFonctionId());
    o.insert(QStringLiteral("photoUrl"), texteOuNull(t.photoUrl()));
    o.insert(QStringLiteral("heuresHebdo"), t.heuresHebdo());
    o.insert(QStringLiteral("societe"), texteOuNull(t.societe()));
    o.insert(QStringLiteral("statutParticulier"), texteOuNull(t.statutParticulier()));
    o.insert(QStringLiteral("dateValiditeCarteIdentite"), texteOuNull(t.dateValiditeCarteIdentite()));
    o.insert(QStringLiteral("dateDebutDemandeA1"), texteOuNull(t.dateDebutDemandeA1()));
    o.insert(QStringLiteral("dateFinDemandeA1"), texteOuNull(t.dateFinDemandeA1()));
    o.insert(QStringLiteral("dateDebutDocumentA1"), texteOuNull(t.dateDebutDocumentA1()));
    o.insert(QStringLiteral("dateFinDocumentA1"), texteOuNull(t.dateFinDocumentA1()));
    o.insert(QStringLiteral("numeroLimosa"), texteOuNull(t.numeroLimosa()));
    o.insert(QStringLiteral("dateDebutLimosa"), texteOuNull(t.dateDebutLimosa()));
    o.insert(QStringLiteral("dateFinLimosa"), texteOuNull(t.dateFinLimosa()));
    o.insert(QStringLiteral("contratSigne"),
             t.contratSigne() ? QJsonValue(*t.contratSigne()) : QJsonValue(QJsonValue::Null));
    o.insert(QStringLiteral("dateDebutContrat"), texteOuNull(t.dateDebutContrat()));
    o.insert(QStringLiteral("dateFinContrat"), texteOuNull(t.dateFinContrat()));
    o.insert(QStringLiteral("supprime"), t.supprime());
    o.insert(QStringLiteral("archive"), t.archive());
    o.insert(QStringLiteral("updatedAt"), t.updatedAt());
    return o;
}

// Local time without zone, always with milliseconds.
QString horodatageLocal(const DateHeure &h)
{
    return h.estUtc() ? h.toLocal().toIso() : h.toIso();
}

QJsonObject versJson(const Pointage &p)
{
    QJsonObject o;
    o.insert(QStringLiteral("id"), p.id());
    o.insert(QStringLiteral("travailleur_id"), p.travailleurId());
    o.insert(QStringLiteral("type"), p.type().versBd());
    o.insert(QStringLiteral("horodatage"), horodatageLocal(p.horodatage()));
    o.insert(QStringLiteral("supprime"), p.supprime());
    o.insert(QStringLiteral("updatedAt"), p.updatedAt());
    return o;
}

QJsonObject versJson(const UtilisateurApp &u)
{
    QJsonObject o;
    o.insert(QStringLiteral("id"), u.id());
    o.insert(QStringLiteral("login"), u.login());
    o.insert(QStringLiteral("motDePasseHash"), u.motDePasseHash());
    o.insert(QStringLiteral("estAdmin"), u.estAdmin());
    o.insert(QStringLiteral("estApprobateurConges"), u.estApprobateurConges());
    o.insert(QStringLiteral("estComptePersonnel"), u.estComptePersonnel());
    o.insert(QStringLiteral("travailleurId"), texteOuNull(u.travailleurId()));
    o.insert(QStringLiteral("groupesVisibles"), texteOuNull(u.groupesVisibles()));
    o.insert(QStringLiteral("ongletsVisibles"), texteOuNull(u.ongletsVisibles()));
    o.insert(QStringLiteral("updatedAt"), u.updatedAt());
    return o;
}

QJsonObject bovinVersJson(const QVariantMap &l)
{
    QJsonObject o;
    o.insert(QStringLiteral("id"), texte(l.value(QStringLiteral("id"))));
    o.insert(QStringLiteral("date"), texte(l.value(QStringLiteral("date"))));
    o.insert(QStringLiteral("nombre"), entier(l.value(QStringLiteral("nombre"))));
    o.insert(QStringLiteral("updatedAt"), stamp(l.value(QStringLiteral("updated_at"))));
    return o;
}

QJsonObject jourFerieVersJson(const QVariantMap &l)
{
    QJsonObject o;
    o.insert(QStringLiteral("id"), texte(l.value(QStringLiteral("id"))));
    o.insert(QStringLiteral("date"), texte(l.value(QStringLiteral("date"))));
    o.insert(QStringLiteral("nom"), texte(l.value(QStringLiteral("nom"))));
    o.insert(QStringLiteral("recurrent"), entier(l.value(QStringLiteral("recurrent"))));
    o.insert(QStringLiteral("updatedAt"), stamp(l.value(QStringLiteral("updated_at"))));
    return o;
}

QJsonObject notificationVersJson(const QVariantMap &l)
{
    QJsonObject o;
    o.insert(QStringLiteral("id"), texte(l.value(QStringLiteral("id"))));
    o.insert(QStringLiteral("travailleurNom"), texte(l.value(QStringLiteral("travailleur_nom"))));
    o.insert(QStringLiteral("dateAbsence"), texte(l.value(QStringLiteral("date_absence"))));
    o.insert(QStringLiteral("destinataires"), texte(l.value(QStringLiteral("destinataires"))));
    o.insert(QStringLiteral("envoye"), entier(l.value(QStringLiteral("envoye"))));
    o.insert(QStringLiteral("dateCreation"), texte(l.value(QStringLiteral("date_creation"))));
    o.insert(QStringLiteral("updatedAt"), stamp(l.value(QStringLiteral("updated_at"))));
    return o;
}

QJsonObject notificationVisaVersJson(const QVariantMap &l)
{
    QJsonObject o;
    o.insert(QStringLiteral("id"), texte(l.value(QStringLiteral("id"))));
    o.insert(QStringLiteral("travailleurId"), texte(l.value(QStringLiteral("travailleur_id"))));
    o.insert(QStringLiteral("travailleurNom"), texte(l.value(QStringLiteral("travailleur_nom"))));
    o.insert(QStringLiteral("societe"), texteOuNull(l.value(QStringLiteral("societe"))));
    o.insert(QStringLiteral("documentType"), texte(l.value(QStringLiteral("document_type"))));
    o.insert(QStringLiteral("dateEcheance"), texte(l.value(QStringLiteral("date_echeance"))));
    o.insert(QStringLiteral("periodeRappel"), texte(l.value(QStringLiteral("periode_rappel"))));
    o.insert(QStringLiteral("dateRappel"), texte(l.value(QStringLiteral("date_rappel"))));
    o.insert(QStringLiteral("destinataires"), texte(l.value(QStringLiteral("destinataires"))));
    o.insert(QStringLiteral("envoye"), entier(l.value(QStringLiteral("envoye"))));
    o.insert(QStringLiteral("lu"), entier(l.value(QStringLiteral("lu"))));
    o.insert(QStringLiteral("dateCreation"), texte(l.value(QStringLiteral("date_creation"))));
    o.insert(QStringLiteral("updatedAt"), stamp(l.value(QStringLiteral("updated_at"))));
    return o;
}

QJsonObject absenceVersJson(const QVariantMap &l)
{
    QJsonObject o;
    o.insert(QStringLiteral("id"), texte(l.value(QStringLiteral("id"))));
    o.insert(QStringLiteral("travailleur_id"), texte(l.value(QStringLiteral("travailleur_id"))));
    o.insert(QStringLiteral("type"), texte(l.value(QStringLiteral("type"))));
    o.insert(QStringLiteral("dateDebut"), texte(l.value(QStringLiteral("date_debut"))));
    o.insert(QStringLiteral("dateFin"), texte(l.value(QStringLiteral("date_fin"))));
    o.insert(QStringLiteral("commentaire"), texteOuNull(l.value(QStringLiteral("commentaire"))));
    o.insert(QStringLiteral("supprime"), booleen(l.value(QStringLiteral("supprime"))));
    o.insert(QStringLiteral("updatedAt"), stamp(l.value(QStringLiteral("updated_at"))));
    return o;
}

QJsonObject parametreVersJson(const QVariantMap &l)
{
    QJsonObject o;
    o.insert(QStringLiteral("id"), texte(l.value(QStringLiteral("id"))));
    o.insert(QStringLiteral("cle"), texte(l.value(QStringLiteral("cle"))));
    o.insert(QStringLiteral("valeur"), texte(l.value(QStringLiteral("valeur"))));
    o.insert(QStringLiteral("updatedAt"), stamp(l.value(QStringLiteral("updated_at"))));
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

// ---- pull ----

QJsonArray liste(const QJsonObject &snapshot, const QString &membre)
{
    const QJsonValue v = snapshot.value(membre);
    if (v.isUndefined() || v.isNull())
        return {};
    if (!v.isArray())
        echec(QStringLiteral("« %1 » n'est pas une liste").arg(membre));
    return v.toArray();
}

QJsonObject element(const QJsonValue &v, const QString &membre)
{
    if (!v.isObject())
        echec(QStringLiteral("Élément invalide dans « %1 »").arg(membre));
    return v.toObject();
}

QString idRequis(const QJsonObject &o, const QString &membre)
{
    const QJsonValue v = o.value(QStringLiteral("id"));
    if (!v.isString())
        echec(QStringLiteral("Élément sans identifiant dans « %1 »").arg(membre));
    return v.toString();
}

QString texteRequis(const QJsonObject &o, const QString &cle, const QString &membre)
{
    const QJsonValue v = o.value(cle);
    if (!v.isString())
        echec(QStringLiteral("Champ « %1 » invalide dans « %2 »").arg(cle, membre));
    return v.toString();
}

std::optional<QString> texteOptionnel(const QJsonObject &o, const QString &cle)
{
    const QJsonValue v = o.value(cle);
    if (v.isString())
        return v.toString();
    return std::nullopt;
}

QString stampDe(const QJsonObject &o)
{
    const QJsonValue v = o.value(QStringLiteral("updatedAt"));
    return v.isString() ? v.toString() : QString();
}

bool vrai(const QJsonObject &o, const QString &cle)
{
    const QJsonValue v = o.value(cle);
    return v.isBool() && v.toBool();
}

// The received value as a column value: null or missing becomes SQL NULL.
QVariant colonne(const QJsonObject &o, const QString &cle)
{
    const QJsonValue v = o.value(cle);
    if (v.isUndefined() || v.isNull())
        return QVariant();
    if (v.isDouble()) {
        const double d = v.toDouble();
        const qint64 i = v.toInteger();
        return double(i) == d ? QVariant(qlonglong(i)) : QVariant(d);
    }
    return v.toVariant();
}

struct Compteurs
{
    int inserted = 0;
    int updated = 0;
    int skipped = 0;
};

enum class Decision { inserer, mettreAJour, ignorer };

QString stampLocal(const QString &stamp)
{
    return stamp;
}

template<typename T>
QString stampLocal(const T &local)
{
    return local.updatedAt();
}

template<typename L>
Decision decider(const std::optional<L> &local, const QString &stampServeur)
{
    if (!local)
        return Decision::inserer;
    // Plain text comparison, code unit by code unit; equal stamps never rewrite a row.
    return stampServeur > stampLocal(*local) ? Decision::mettreAJour : Decision::ignorer;
}

void compter(Compteurs &c, Decision d)
{
    switch (d) {
    case Decision::inserer: ++c.inserted; break;
    case Decision::mettreAJour: ++c.updated; break;
    case Decision::ignorer: ++c.skipped; break;
    }
}

void ajouterCompteurs(SyncPullResult &resultat, const QString &prefixe, const Compteurs &c)
{
    resultat.insert(prefixe + QStringLiteral("Inserted"), c.inserted);
    resultat.insert(prefixe + QStringLiteral("Updated"), c.updated);
    resultat.insert(prefixe + QStringLiteral("Skipped"), c.skipped);
}

QVariantMap ligneBovin(const QJsonObject &o, const QString &id)
{
    QVariantMap l;
    l.insert(QStringLiteral("id"), id);
    l.insert(QStringLiteral("date"), colonne(o, QStringLiteral("date")));
    l.insert(QStringLiteral("nombre"), colonne(o, QStringLiteral("nombre")));
    l.insert(QStringLiteral("updated_at"), stampDe(o));
    return l;
}

QVariantMap ligneJourFerie(const QJsonObject &o, const QString &id)
{
    QVariantMap l;
    l.insert(QStringLiteral("id"), id);
    l.insert(QStringLiteral("date"), colonne(o, QStringLiteral("date")));
    l.insert(QStringLiteral("nom"), colonne(o, QStringLiteral("nom")));
    l.insert(QStringLiteral("recurrent"), colonne(o, QStringLiteral("recurrent")));
    l.insert(QStringLiteral("updated_at"), stampDe(o));
    return l;
}

QVariantMap ligneNotification(const QJsonObject &o, const QString &id)
{
    QVariantMap l;
    l.insert(QStringLiteral("id"), id);
    l.insert(QStringLiteral("travailleur_nom"), colonne(o, QStringLiteral("travailleurNom")));
    l.insert(QStringLiteral("date_absence"), colonne(o, QStringLiteral("dateAbsence")));
    l.insert(QStringLiteral("destinataires"), colonne(o, QStringLiteral("destinataires")));
    l.insert(QStringLiteral("envoye"), colonne(o, QStringLiteral("envoye")));
    l.insert(QStringLiteral("date_creation"), colonne(o, QStringLiteral("dateCreation")));
    l.insert(QStringLiteral("updated_at"), stampDe(o));
    return l;
}

QVariantMap ligneNotificationVisa(const QJsonObject &o, const QString &id)
{
    QVariantMap l;
    l.insert(QStringLiteral("id"), id);
    l.insert(QStringLiteral("travailleur_id"), colonne(o, QStringLiteral("travailleurId")));
    l.insert(QStringLiteral("travailleur_nom"), colonne(o, QStringLiteral("travailleurNom")));
    l.insert(QStringLiteral("societe"), colonne(o, QStringLiteral("societe")));
    l.insert(QStringLiteral("document_type"), colonne(o, QStringLiteral("documentType")));
    l.insert(QStringLiteral("date_echeance"), colonne(o, QStringLiteral("dateEcheance")));
    l.insert(QStringLiteral("periode_rappel"), colonne(o, QStringLiteral("periodeRappel")));
    l.insert(QStringLiteral("date_rappel"), colonne(o, QStringLiteral("dateRappel")));
    l.insert(QStringLiteral("destinataires"), colonne(o, QStringLiteral("destinataires")));
    l.insert(QStringLiteral("envoye"), colonne(o, QStringLiteral("envoye")));
    l.insert(QStringLiteral("lu"), colonne(o, QStringLiteral("lu")));
    l.insert(QStringLiteral("date_creation"), colonne(o, QStringLiteral("dateCreation")));
    l.insert(QStringLiteral("updated_at"), stampDe(o));
    return l;
}

QVariantMap ligneAbsence(const QJsonObject &o, const QString &id)
{
    QVariant travailleur = colonne(o, QStringLiteral("travailleur_id"));
    if (travailleur.isNull())
        travailleur = colonne(o, QStringLiteral("travailleurId"));
    QVariantMap l;
    l.insert(QStringLiteral("id"), id);
    l.insert(QStringLiteral("travailleur_id"), travailleur);
    l.insert(QStringLiteral("type"), colonne(o, QStringLiteral("type")));
    l.insert(QStringLiteral("date_debut"), colonne(o, QStringLiteral("dateDebut")));
    l.insert(QStringLiteral("date_fin"), colonne(o, QStringLiteral("dateFin")));
    l.insert(QStringLiteral("commentaire"), colonne(o, QStringLiteral("commentaire")));
    l.insert(QStringLiteral("supprime"), qlonglong(vrai(o, QStringLiteral("supprime")) ? 1 : 0));
    l.insert(QStringLiteral("updated_at"), stampDe(o));
    return l;
}

QVariantMap ligneParametre(const QJsonObject &o, const QString &id)
{
    QVariantMap l;
    l.insert(QStringLiteral("id"), id);
    l.insert(QStringLiteral("cle"), colonne(o, QStringLiteral("cle")));
    l.insert(QStringLiteral("valeur"), colonne(o, QStringLiteral("valeur")));
    l.insert(QStringLiteral("updated_at"), stampDe(o));
    return l;
}

GroupeFonction groupeDepuis(const QJsonObject &o, const QString &id, const std::optional<GroupeFonction> &local)
{
    const QString couleur = texteOptionnel(o, QStringLiteral("couleur")).value_or(GroupeFonction::couleurParDefaut());
    // The server carries neither the order nor the hidden flag: an update keeps ours.
    return GroupeFonction(id, texteRequis(o, QStringLiteral("nom"), QStringLiteral("groupes")), couleur,
                          {.description = texteOptionnel(o, QStringLiteral("description")),
                           .ordre = local ? local->ordre() : 0,
                           .supprime = vrai(o, QStringLiteral("supprime")),
                           .masque = local ? local->masque() : false,
                           .updatedAt = stampDe(o)});
}

Travailleur travailleurDepuis(const QJsonObject &o, const QString &id, const std::optional<Travailleur> &local)
{
    const QString membre = QStringLiteral("travailleurs");
    const QJsonValue contrat = o.value(QStringLiteral("contratSigne"));
    std::optional<bool> contratSigne;
    if (contrat.isBool())
        contratSigne = contrat.toBool();
    else if (!contrat.isNull() && !contrat.isUndefined())
        echec(QStringLiteral("Champ « contratSigne » invalide dans « travailleurs »"));
    const QJsonValue heures = o.value(QStringLiteral("heuresHebdo"));
    Travailleur::DocumentsAdministratifs documents{
        .dateValiditeCarteIdentite = texteOptionnel(o, QStringLiteral("dateValiditeCarteIdentite")),
        .dateDebutDemandeA1 = texteOptionnel(o, QStringLiteral("dateDebutDemandeA1")),
        .dateFinDemandeA1 = texteOptionnel(o, QStringLiteral("dateFinDemandeA1")),
        .dateDebutDocumentA1 = texteOptionnel(o, QStringLiteral("dateDebutDocumentA1")),
        .dateFinDocumentA1 = texteOptionnel(o, QStringLiteral("dateFinDocumentA1")),
        .numeroLimosa = texteOptionnel(o, QStringLiteral("numeroLimosa")),
        .dateDebutLimosa = texteOptionnel(o, QStringLiteral("dateDebutLimosa")),
        .dateFinLimosa = texteOptionnel(o, QStringLiteral("dateFinLimosa")),
        .contratSigne = contratSigne,
        .dateDebutContrat = texteOptionnel(o, QStringLiteral("dateDebutContrat")),
        .dateFinContrat = texteOptionnel(o, QStringLiteral("dateFinContrat")),
    };
    // The in-order flag stays on this installation: an update keeps ours.
    return Travailleur(id, texteRequis(o, QStringLiteral("nom"), membre),
                       texteRequis(o, QStringLiteral("prenom"), membre),
                       texteRequis(o, QStringLiteral("groupeFonctionId"), membre),
                       texteOptionnel(o, QStringLiteral("societe")),
                       texteOptionnel(o, QStringLiteral("statutParticulier")),
                       {.photoUrl = texteOptionnel(o, QStringLiteral("photoUrl")),
                        .heuresHebdo = heures.isDouble() ? heures.toDouble() : 38.0,
                        .documents = documents,
                        .supprime = vrai(o, QStringLiteral("supprime")),
                        .archive = vrai(o, QStringLiteral("archive")),
                        .enOrdre = local ? local->enOrdre() : true,
                        .updatedAt = stampDe(o)});
}

Pointage pointageDepuis(const QJsonObject &o, const QString &id)
{
    const QString membre = QStringLiteral("pointages");
    const TypePointage type = TypePointage::depuisBd(texteRequis(o, QStringLiteral("type"), membre));
    const DateHeure horodatage = DateHeure::parseOuEchec(texteRequis(o, QStringLiteral("horodatage"), membre));
    return Pointage(id, texteRequis(o, QStringLiteral("travailleur_id"), membre), type, horodatage,
                    {.synced = true, .supprime = vrai(o, QStringLiteral("supprime")), .updatedAt = stampDe(o)});
}

using Upsert = QCoro::Task<bool> (DatabaseHelper::*)(QVariantMap);
using Ligne = QVariantMap (*)(const QJsonObject &, const QString &);

// One snapshot member: each element is inserted when unknown here, rewritten when newer,
// skipped otherwise. lire() gives the local rows by id (a record or its stamp);
// ecrire(decision, element, id, local) writes one element and answers what to keep of it
// for a later element with the same id, or nothing when the store left its row as it was.
// Without retenir, the rows read at the start decide for every element. identifiant(element)
// gives the id, or nothing for an element to pass over uncounted.
template<typename L, typename Lire, typename Ecrire, typename Identifiant>
QCoro::Task<Compteurs> fusionnerMembre(SyncPullSnapshot snapshot, QString membre, Lire lire, Ecrire ecrire,
                                       bool retenir, Identifiant identifiant)
{
    const QJsonArray elements = liste(snapshot, membre);
    QHash<QString, L> locaux = co_await lire();
    Compteurs c;
    for (const QJsonValue &v : elements) {
        const QJsonObject o = element(v, membre);
        const std::optional<QString> id = identifiant(o);
        if (!id)
            continue;
        const auto it = locaux.constFind(*id);
        const std::optional<L> local = it == locaux.cend() ? std::nullopt : std::optional<L>(*it);
        Decision d = decider(local, stampDe(o));
        if (d != Decision::ignorer) {
            const std::optional<L> ecrit = co_await ecrire(d, o, *id, local);
            if (!ecrit)
                d = Decision::ignorer;
            else if (retenir)
                locaux.insert(*id, *ecrit);
        }
        compter(c, d);
    }
    co_return c;
}

// The usual case: the id is required and every write is remembered.
template<typename L, typename Lire, typename Ecrire>
QCoro::Task<Compteurs> fusionnerMembre(SyncPullSnapshot snapshot, QString membre, Lire lire, Ecrire ecrire)
{
    auto identifiant = [membre](const QJsonObject &o) { return std::optional<QString>(idRequis(o, membre)); };
    return fusionnerMembre<L>(std::move(snapshot), std::move(membre), std::move(lire), std::move(ecrire), true,
                              std::move(identifiant));
}

// Local records by id; lecture() gives the list.
template<typename T, typename Lecture>
auto lectureParId(Lecture lecture)
{
    return [lecture]() -> QCoro::Task<QHash<QString, T>> {
        const QList<T> lignes = co_await lecture();
        QHash<QString, T> h;
        for (const T &l : lignes)
            h.insert(l.id(), l);
        co_return h;
    };
}

// A member kept as records: depuis(element, id, local) builds the record, keeping the local
// columns the server does not carry; the written record is what a later element compares to.
template<typename T, typename Depuis, typename Inserer, typename MettreAJour>
auto ecritureEnregistrement(Depuis depuis, Inserer inserer, MettreAJour mettreAJour)
{
    return [depuis, inserer, mettreAJour](Decision d, QJsonObject o, QString id,
                                          std::optional<T> local) -> QCoro::Task<std::optional<T>> {
        std::optional<T> r = depuis(o, id, local);
        if (d == Decision::inserer)
            co_await inserer(*r);
        else
            co_await mettreAJour(*r);
        co_return r;
    };
}

auto stampsLocaux(DatabaseHelper::TableSync table)
{
    return [table] { return DatabaseHelper::instance().getLocalUpdatedAtMap(table); };
}

} // namespace

QCoro::Task<> SyncService::chargerConfig()
{
    const Configuration::Serveur serveur = Configuration::instance().serveur;
    apiBaseUrl = serveur.urlBase;
    apiToken = serveur.jetonApi.value_or(QString());
    certificatsCa = Configuration::chargerCertificats(serveur.certificatsCa);
    delaiSanteMs = serveur.delaiSante ? *serveur.delaiSante * 1000 : delaiSanteParDefautMs;
    delaiSynchronisationMs =
        serveur.delaiSynchronisation ? *serveur.delaiSynchronisation * 1000 : delaiSynchronisationParDefautMs;
    co_return;
}

QString SyncService::baseUrl() const
{
    if (apiBaseUrl && !apiBaseUrl->isEmpty())
        return *apiBaseUrl;
    return QStringLiteral("http://%1:%2/api").arg(serverHost).arg(serverPort);
}

QString SyncService::urlAffichee() const
{
    if (!apiBaseUrl || apiBaseUrl->isEmpty())
        return QStringLiteral("http://%1:%2").arg(serverHost).arg(serverPort);
    const QString url = *apiBaseUrl;
    return url.endsWith(QStringLiteral("/api")) ? url.chopped(4) : url;
}

QList<QPair<QString, QString>> SyncService::defaultHeaders() const
{
    QList<QPair<QString, QString>> entetes;
    entetes.append({QStringLiteral("Content-Type"), QStringLiteral("application/json")});
    if (!apiToken.isEmpty()) {
        entetes.append({QStringLiteral("Authorization"), QStringLiteral("Bearer ") + apiToken});
        entetes.append({QStringLiteral("X-API-Token"), apiToken});
    }
    return entetes;
}

QSslConfiguration SyncService::configurationTls()
{
    QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
    if (!certificatsCa.isEmpty())
        ssl.addCaCertificates(certificatsCa);
    ssl.setPeerVerifyMode(QSslSocket::VerifyPeer);
    return ssl;
}

bool SyncService::estBoucleLocale(const QString &hote)
{
    if (hote.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    QHostAddress adresse;
    return adresse.setAddress(hote) && adresse.isLoopback();
}

std::optional<QString> SyncService::refusAdresse(const QUrl &url)
{
    const QString schema = url.scheme().toLower();
    if (url.isValid() && !url.host().isEmpty()
        && (schema == QLatin1String("https") || (schema == QLatin1String("http") && estBoucleLocale(url.host()))))
        return std::nullopt;
    return QStringLiteral("Adresse du serveur de synchronisation refusée : elle doit commencer par https:// "
                          "(le jeton d'accès ne circule jamais en clair vers une autre machine).");
}

QCoro::Task<SyncService::Reponse> SyncService::envoyer(QByteArray methode, QString chemin, QByteArray corps,
                                                       std::optional<int> delaiTotalMs)
{
    const QUrl url(baseUrl() + chemin);
    // Checked before any request exists: nothing, not even the connection, leaves.
    if (const std::optional<QString> refus = refusAdresse(url))
        echec(*refus);

    // Deleted from the event loop, with its reply: a call ended by abort() resumes this
    // coroutine inside abort(), which must not see the reply destroyed under it.
    struct SuppressionDifferee
    {
        void operator()(QObject *objet) const { objet->deleteLater(); }
    };
    std::unique_ptr<QNetworkAccessManager, SuppressionDifferee> client(new QNetworkAccessManager);
    QNetworkRequest requete(url);
    for (const auto &[nom, valeur] : defaultHeaders())
        requete.setRawHeader(nom.toUtf8(), valeur.toUtf8());
    requete.setTransferTimeout(receiveTimeoutMs);
    requete.setSslConfiguration(configurationTls());
    // A redirect would carry the token to an address that was never checked.
    requete.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);

    QNetworkReply *reponse = methode == "GET" ? client->get(requete)
                                              : client->sendCustomRequest(requete, methode, corps);
    // Connect time-out: nothing sent or received within the delay aborts the call.
    bool connecte = false;
    bool delaiConnexion = false;
    QTimer minuteur;
    minuteur.setSingleShot(true);
    QObject::connect(reponse, &QNetworkReply::requestSent, &minuteur, [&connecte, &minuteur] {
        connecte = true;
        minuteur.stop();
    });
    QObject::connect(reponse, &QNetworkReply::metaDataChanged, &minuteur, [&connecte, &minuteur] {
        connecte = true;
        minuteur.stop();
    });
    // A large body may still be uploading when the delay ends: the link is up then.
    QObject::connect(reponse, &QNetworkReply::uploadProgress, &minuteur, [&connecte, &minuteur](qint64 envoye, qint64) {
        if (envoye > 0) {
            connecte = true;
            minuteur.stop();
        }
    });
    QObject::connect(&minuteur, &QTimer::timeout, reponse, [reponse, &connecte, &delaiConnexion] {
        if (!connecte) {
            delaiConnexion = true;
            reponse->abort();
        }
    });
    minuteur.start(connectTimeoutMs);
    // Overall deadline: the inactivity time-out alone lets a server that trickles its
    // answer hold the call for ever.
    bool delaiTotal = false;
    QTimer echeance;
    echeance.setSingleShot(true);
    QObject::connect(&echeance, &QTimer::timeout, reponse, [reponse, &delaiTotal] {
        delaiTotal = true;
        reponse->abort();
    });
    echeance.start(qMax(1, delaiTotalMs.value_or(delaiSynchronisationMs)));

    co_await reponse;
    minuteur.stop();
    echeance.stop();

    Reponse resultat;
    const QVariant status = reponse->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (delaiConnexion)
        echec(QStringLiteral("Délai de connexion dépassé"));
    if (delaiTotal)
        echec(QStringLiteral("Délai dépassé : le serveur n'a pas terminé sa réponse à temps"));
    if (!status.isValid()) {
        const QNetworkReply::NetworkError erreur = reponse->error();
        if (erreur == QNetworkReply::OperationCanceledError || erreur == QNetworkReply::TimeoutError)
            echec(QStringLiteral("Délai de réponse dépassé"));
        echec(reponse->errorString());
    }
    if (reponse->error() == QNetworkReply::OperationCanceledError || reponse->error() == QNetworkReply::TimeoutError)
        echec(QStringLiteral("Délai de réponse dépassé"));
    resultat.status = status.toInt();
    resultat.body = reponse->readAll();
    co_return resultat;
}

QCoro::Task<bool> SyncService::estConnecte()
{
    try {
        const Reponse r =
            co_await envoyer(QByteArrayLiteral("GET"), QStringLiteral("/health"), QByteArray(), delaiSanteMs);
        co_return r.status == 200;
    } catch (...) {
        co_return false;
    }
}

QCoro::Task<SyncPushPayload> SyncService::construirePayload()
{
    DatabaseHelper &db = DatabaseHelper::instance();
    const QList<GroupeFonction> groupes = co_await db.getGroupesPourSync();
    const QList<Travailleur> travailleurs = co_await db.getAllTravailleursPourSync();
    const QList<QVariantMap> membres = co_await db.getAllTravailleurGroupesPourSync();
    const QList<Pointage> pointages = co_await db.getPointagesNonSynces();
    const DateHeure debut = DateHeure::local(2020, 1, 1);
    const DateHeure fin = DateHeure::maintenant().ajouter(std::chrono::seconds(86400));
    const QList<QVariantMap> bovins = co_await db.getBovinsParPeriode(debut, fin);
    const QList<QVariantMap> joursFeries = co_await db.getJoursFeries();
    const QList<QVariantMap> notifications = co_await db.getAllNotifications();
    const QList<QVariantMap> notificationsVisa = co_await db.getAllNotificationsVisa();
    const QList<QVariantMap> absences = co_await db.getAllAbsencesRaw();
    const QList<QVariantMap> parametres = co_await db.getAllParametresForSync();
    QList<UtilisateurApp> utilisateurs = co_await db.getAllUtilisateurs();
    utilisateurs.removeIf([](const UtilisateurApp &u) { return u.id() == idSuperAdmin; });

    SyncPushPayload p;
    p.insert(QStringLiteral("groupes"), tableau(groupes, [](const GroupeFonction &g) { return versJson(g); }));
    p.insert(QStringLiteral("travailleurs"), tableau(travailleurs, [](const Travailleur &t) { return versJson(t); }));
    p.insert(QStringLiteral("travailleurGroupes"), tableau(membres, [](const QVariantMap &m) {
                 QJsonObject o;
                 o.insert(QStringLiteral("travailleurId"), texte(m.value(QStringLiteral("travailleurId"))));
                 o.insert(QStringLiteral("groupeId"), texte(m.value(QStringLiteral("groupeId"))));
                 return o;
             }));
    p.insert(QStringLiteral("pointages"), tableau(pointages, [](const Pointage &x) { return versJson(x); }));
    p.insert(QStringLiteral("bovins"), tableau(bovins, bovinVersJson));
    p.insert(QStringLiteral("joursFeries"), tableau(joursFeries, jourFerieVersJson));
    p.insert(QStringLiteral("notifications"), tableau(notifications, notificationVersJson));
    p.insert(QStringLiteral("notificationsVisa"), tableau(notificationsVisa, notificationVisaVersJson));
    p.insert(QStringLiteral("absences"), tableau(absences, absenceVersJson));
    p.insert(QStringLiteral("parametres"), tableau(parametres, parametreVersJson));
    p.insert(QStringLiteral("utilisateurs"), tableau(utilisateurs, [](const UtilisateurApp &u) { return versJson(u); }));
    co_return p;
}

QCoro::Task<std::optional<SyncPushResult>> SyncService::synchroniser()
{
    try {
        const SyncPushPayload payload = co_await construirePayload();
        const QByteArray corps = QJsonDocument(payload).toJson(QJsonDocument::Compact);
        const Reponse r = co_await envoyer(QByteArrayLiteral("POST"), QStringLiteral("/sync/push"), corps);
        if (r.status != 200)
            co_return std::nullopt;

        QList<DatabaseHelper::PointageEnvoye> envoyes;
        for (const QJsonValue &v : payload.value(QStringLiteral("pointages")).toArray()) {
            const QJsonObject o = v.toObject();
            envoyes.append({o.value(QStringLiteral("id")).toString(), o.value(QStringLiteral("updatedAt")).toString()});
        }
        if (!envoyes.isEmpty())
            co_await DatabaseHelper::instance().marquerCommeSynce(envoyes);

        QJsonParseError erreur;
        const QJsonDocument doc = QJsonDocument::fromJson(r.body, &erreur);
        if (erreur.error != QJsonParseError::NoError || !doc.isObject())
            co_return std::nullopt;
        SyncPushResult resultat = doc.object();
        const QList<QPair<QString, QString>> comptes = {
            {QStringLiteral("localGroupes"), QStringLiteral("groupes")},
            {QStringLiteral("localTravailleurs"), QStringLiteral("travailleurs")},
            {QStringLiteral("localPointages"), QStringLiteral("pointages")},
            {QStringLiteral("localBovins"), QStringLiteral("bovins")},
            {QStringLiteral("localJoursFeries"), QStringLiteral("joursFeries")},
            {QStringLiteral("localNotifications"), QStringLiteral("notifications")},
            {QStringLiteral("localNotificationsVisa"), QStringLiteral("notificationsVisa")},
            {QStringLiteral("localAbsences"), QStringLiteral("absences")},
            {QStringLiteral("localParametres"), QStringLiteral("parametres")},
            {QStringLiteral("localUtilisateurs"), QStringLiteral("utilisateurs")},
        };
        for (const auto &[cle, membre] : comptes)
            resultat.insert(cle, payload.value(membre).toArray().size());
        co_return resultat;
    } catch (...) {
        co_return std::nullopt;
    }
}

QCoro::Task<SyncPullResult> SyncService::pull(std::optional<SyncPullSnapshot> snapshot)
{
    try {
        if (!snapshot) {
            const Reponse r = co_await envoyer(QByteArrayLiteral("GET"), QStringLiteral("/sync/pull"), QByteArray());
            if (r.status != 200)
                co_return SyncPullResult{{QStringLiteral("error"), QStringLiteral("HTTP %1").arg(r.status)}};
            QJsonParseError erreur;
            const QJsonDocument doc = QJsonDocument::fromJson(r.body, &erreur);
            if (erreur.error != QJsonParseError::NoError || !doc.isObject())
                echec(QStringLiteral("Réponse du serveur invalide"));
            snapshot = doc.object();
        }
        co_return co_await fusionner(*snapshot);
    } catch (const std::exception &e) {
        co_return SyncPullResult{{QStringLiteral("error"), texteDe(e)}};
    } catch (...) {
        co_return SyncPullResult{{QStringLiteral("error"), QStringLiteral("Erreur inconnue")}};
    }
}

QCoro::Task<SyncPullResult> SyncService::fusionner(SyncPullSnapshot snapshot)
{
    SyncPullResult resultat;

    const Compteurs groupes = co_await fusionnerMembre<GroupeFonction>(
        snapshot, QStringLiteral("groupes"),
        lectureParId<GroupeFonction>([] { return DatabaseHelper::instance().getGroupesPourSync(); }),
        ecritureEnregistrement<GroupeFonction>(
            groupeDepuis, [](GroupeFonction g) { return DatabaseHelper::instance().insertGroupe(g); },
            [](GroupeFonction g) { return DatabaseHelper::instance().updateGroupe(g, false); }));
    ajouterCompteurs(resultat, QStringLiteral("groupes"), groupes);

    const Compteurs travailleurs = co_await fusionnerMembre<Travailleur>(
        snapshot, QStringLiteral("travailleurs"),
        lectureParId<Travailleur>([] { return DatabaseHelper::instance().getAllTravailleursPourSync(); }),
        ecritureEnregistrement<Travailleur>(
            travailleurDepuis, [](Travailleur t) { return DatabaseHelper::instance().insertTravailleur(t); },
            [](Travailleur t) { return DatabaseHelper::instance().updateTravailleur(t, false); }));
    ajouterCompteurs(resultat, QStringLiteral("travailleurs"), travailleurs);

    const auto ecrirePointage = [](Decision d, QJsonObject o, QString id,
                                   std::optional<QString>) -> QCoro::Task<std::optional<QString>> {
        DatabaseHelper &db = DatabaseHelper::instance();
        const Pointage p = pointageDepuis(o, id);
        if (d == Decision::inserer) {
            co_await db.insertPointage(p);
        } else {
            const QVariantMap l = p.toMap();
            const QString sql = QStringLiteral(
                "UPDATE pointages SET travailleur_id = ?, type = ?, horodatage = ?, synced = 1, "
                "supprime = ?, updated_at = ? WHERE id = ?");
            const QVariantList args = QVariantList()
                << l.value(QStringLiteral("travailleur_id")) << l.value(QStringLiteral("type"))
                << l.value(QStringLiteral("horodatage")) << l.value(QStringLiteral("supprime"))
                << l.value(QStringLiteral("updated_at")) << id;
            Database *base = co_await db.database();
            co_await base->rawUpdate(sql, args);
        }
        std::optional<QString> stamp = stampDe(o);
        co_return stamp;
    };
    const Compteurs pointages = co_await fusionnerMembre<QString>(
        snapshot, QStringLiteral("pointages"), stampsLocaux(DatabaseHelper::TableSync::pointages), ecrirePointage);
    ajouterCompteurs(resultat, QStringLiteral("pointages"), pointages);

    struct TableSimple
    {
        QString membre;
        DatabaseHelper::TableSync table;
        Ligne ligne;
        Upsert upsert;
    };
    const QList<TableSimple> tables = {
        {QStringLiteral("bovins"), DatabaseHelper::TableSync::bovinsJournalier, ligneBovin, &DatabaseHelper::upsertBovinFromSync},
        {QStringLiteral("joursFeries"), DatabaseHelper::TableSync::joursFeries, ligneJourFerie, &DatabaseHelper::upsertJourFerieFromSync},
        {QStringLiteral("notifications"), DatabaseHelper::TableSync::notificationsEmail, ligneNotification, &DatabaseHelper::upsertNotificationFromSync},
        {QStringLiteral("notificationsVisa"), DatabaseHelper::TableSync::notificationsVisa, ligneNotificationVisa, &DatabaseHelper::upsertNotificationVisaFromSync},
        {QStringLiteral("absences"), DatabaseHelper::TableSync::absences, ligneAbsence, &DatabaseHelper::upsertAbsenceFromSync},
        {QStringLiteral("parametres"), DatabaseHelper::TableSync::parametres, ligneParametre, &DatabaseHelper::upsertParametreFromSync},
    };
    for (const TableSimple &t : tables) {
        const Ligne ligne = t.ligne;
        const Upsert upsert = t.upsert;
        const auto ecrire = [ligne, upsert](Decision, QJsonObject o, QString id,
                                            std::optional<QString>) -> QCoro::Task<std::optional<QString>> {
            const QVariantMap l = ligne(o, id);
            const bool ecrit = co_await (DatabaseHelper::instance().*upsert)(l);
            std::optional<QString> stamp;
            if (ecrit)
                stamp = stampDe(o);
            co_return stamp;
        };
        const Compteurs c = co_await fusionnerMembre<QString>(snapshot, t.membre, stampsLocaux(t.table), ecrire);
        ajouterCompteurs(resultat, t.membre, c);
    }

    co_await DatabaseHelper::instance().deduplicateGroupes();

    // Accounts: the built-in one and ids that are not text are passed over, and the stamps
    // read at the start decide for every element.
    const auto ecrireUtilisateur = [](Decision, QJsonObject o, QString,
                                      std::optional<QString> local) -> QCoro::Task<std::optional<QString>> {
        const QVariantMap compte = o.toVariantMap();
        const bool ecrit = co_await DatabaseHelper::instance().upsertUtilisateurFromSync(compte);
        std::optional<QString> retour;
        if (ecrit)
            retour = local.value_or(QString());
        co_return retour;
    };
    const auto idUtilisateur = [](const QJsonObject &o) -> std::optional<QString> {
        const QJsonValue idValeur = o.value(QStringLiteral("id"));
        if (!idValeur.isString() || idValeur.toString().isEmpty() || idValeur.toString() == idSuperAdmin)
            return std::nullopt;
        return idValeur.toString();
    };
    const Compteurs utilisateurs = co_await fusionnerMembre<QString>(
        snapshot, QStringLiteral("utilisateurs"), stampsLocaux(DatabaseHelper::TableSync::utilisateursApp),
        ecrireUtilisateur, false, idUtilisateur);
    ajouterCompteurs(resultat, QStringLiteral("utilisateurs"), utilisateurs);
    co_return resultat;
}

QCoro::Task<SyncFullReplaceResult> SyncService::synchroniserEtRemplacerLocalDepuisServeur()
{
    try {
        if (!co_await estConnecte())
            co_return SyncFullReplaceResult{{QStringLiteral("error"), QStringLiteral("Serveur inaccessible")}};
        const std::optional<SyncPushResult> push = co_await synchroniser();
        if (!push)
            co_return SyncFullReplaceResult{
                {QStringLiteral("error"), QStringLiteral("Échec du push local avant remplacement")}};
        const Reponse r = co_await envoyer(QByteArrayLiteral("GET"), QStringLiteral("/sync/pull"), QByteArray());
        if (r.status != 200)
            co_return SyncFullReplaceResult{{QStringLiteral("error"), QStringLiteral("HTTP %1").arg(r.status)}};
        QJsonParseError erreur;
        const QJsonDocument doc = QJsonDocument::fromJson(r.body, &erreur);
        if (erreur.error != QJsonParseError::NoError || !doc.isObject())
            echec(QStringLiteral("Réponse du serveur invalide"));
        const SyncPullSnapshot snapshot = doc.object();

        co_await DatabaseHelper::instance().purgeAllSyncedDataForFullRefresh();
        const SyncPullResult resultatPull = co_await pull(snapshot);
        SyncFullReplaceResult resultat;
        resultat.insert(QStringLiteral("push"), push->toVariantMap());
        if (resultatPull.contains(QStringLiteral("error")))
            resultat.insert(QStringLiteral("error"), resultatPull.value(QStringLiteral("error")));
        else
            resultat.insert(QStringLiteral("pull"), resultatPull);
        co_return resultat;
    } catch (const std::exception &e) {
        co_return SyncFullReplaceResult{{QStringLiteral("error"), texteDe(e)}};
    } catch (...) {
        co_return SyncFullReplaceResult{{QStringLiteral("error"), QStringLiteral("Erreur inconnue")}};
    }
}
