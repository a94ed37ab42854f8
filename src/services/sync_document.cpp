#include "services/sync_document.h"

#include "models/horodatage.h"
#include "models/pointage.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>

#include <rapidjson/filereadstream.h>
#include <rapidjson/reader.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>
#include <stdexcept>

namespace synchro {

namespace {

const QString idSuperAdmin = QStringLiteral("superadmin-builtin");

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
    // Kept by this installation until now: a request made here reaches the approvers elsewhere.
    o.insert(QStringLiteral("statut"), texte(l.value(QStringLiteral("statut"))));
    o.insert(QStringLiteral("typeLibelle"), texteOuNull(l.value(QStringLiteral("type_libelle"))));
    o.insert(QStringLiteral("demandePar"), texteOuNull(l.value(QStringLiteral("demande_par"))));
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

// One element refused by the checks: left out, the rest goes on.
struct LigneRefusee
{
};

// Keys whose text may hold a line break.
bool multiligne(const QString &cle)
{
    return cle == QLatin1String("commentaire");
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

// Reads the elements of one member; each must be an object.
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

    // A member whose elements come one at a time (read as a stream), through un().
    Membre(QString nom, Snapshot &s, InstantUtc maintenant)
        : m_nom(std::move(nom))
        , m_snapshot(&s)
        , m_maintenant(maintenant)
    {
    }

    // One element, as pourChaque reads each.
    template<typename F>
    void un(const QJsonValue &v, F f) const
    {
        if (!v.isObject())
            echec(QStringLiteral("Élément invalide dans « %1 »").arg(m_nom));
        const QJsonObject o = v.toObject();
        try {
            f(o);
        } catch (const LigneRefusee &) {
            m_snapshot->refuses[m_nom].append(o.value(QStringLiteral("id")).toString());
        }
    }

    // f reads one element; an element it refuses is noted by its id and left out.
    template<typename F>
    void pourChaque(F f) const
    {
        for (const QJsonValue &v : m_elements) {
            if (!v.isObject())
                echec(QStringLiteral("Élément invalide dans « %1 »").arg(m_nom));
            const QJsonObject o = v.toObject();
            try {
                f(o);
            } catch (const LigneRefusee &) {
                m_snapshot->refuses[m_nom].append(o.value(QStringLiteral("id")).toString());
            }
        }
    }

    [[noreturn]] static void refuser() { throw LigneRefusee{}; }

    qsizetype taille() const { return m_elements.size(); }

    [[noreturn]] void invalide(const QString &cle) const
    {
        echec(QStringLiteral("Champ « %1 » invalide dans « %2 »").arg(cle, m_nom));
    }

    QString id(const QJsonObject &o) const
    {
        const QJsonValue v = o.value(QStringLiteral("id"));
        if (!v.isString())
            echec(QStringLiteral("Élément sans identifiant dans « %1 »").arg(m_nom));
        return admis(v.toString(), QStringLiteral("id"));
    }

    QString texte(const QJsonObject &o, const QString &cle) const
    {
        const QJsonValue v = o.value(cle);
        if (!v.isString())
            invalide(cle);
        return admis(v.toString(), cle);
    }

    // Text, or nothing for a missing or null value; any other type is refused.
    std::optional<QString> texteOptionnel(const QJsonObject &o, const QString &cle) const
    {
        const QJsonValue v = o.value(cle);
        if (v.isUndefined() || v.isNull())
            return std::nullopt;
        if (!v.isString())
            invalide(cle);
        return admis(v.toString(), cle);
    }

    // A text with a control character is refused whole rather than cleaned: an id, a login or a
    // hash changed behind the user's back would be worse than the local copy kept.
    static QString admis(QString texte, const QString &cle)
    {
        if (!texteAdmis(texte, multiligne(cle)))
            refuser();
        return texte;
    }

    QVariant texteOuNull(const QJsonObject &o, const QString &cle) const
    {
        const std::optional<QString> t = texteOptionnel(o, cle);
        return t ? QVariant(*t) : QVariant();
    }

    // An integer column: the number as received, or `parDefaut` when missing or null.
    QVariant nombre(const QJsonObject &o, const QString &cle, qlonglong parDefaut) const
    {
        const QJsonValue v = o.value(cle);
        if (v.isUndefined() || v.isNull())
            return QVariant(parDefaut);
        if (!v.isDouble())
            invalide(cle);
        const double d = v.toDouble();
        const qint64 i = v.toInteger();
        return double(i) == d ? QVariant(qlonglong(i)) : QVariant(d);
    }

    // "updatedAt": missing or null is the empty text.
    QString stamp(const QJsonObject &o) const
    {
        QString stamp = texteOptionnel(o, QStringLiteral("updatedAt")).value_or(QStringLiteral(""));
        if (!stampAdmis(stamp, m_maintenant))
            refuser();
        return stamp;
    }

    // Flags are set only by JSON true.
    static bool vrai(const QJsonObject &o, const QString &cle)
    {
        const QJsonValue v = o.value(cle);
        return v.isBool() && v.toBool();
    }

private:
    QString m_nom;
    QJsonArray m_elements;
    Snapshot *m_snapshot;
    InstantUtc m_maintenant;
};

const QVariant kZero = QVariant(qlonglong(0));
const QVariant kUn = QVariant(qlonglong(1));

// One clocking of "pointages", checked and converted into s.
void lirePointage(const Membre &m, Snapshot &s, const QJsonObject &e)
{
    PointageLigne p;
    p.id = m.id(e);
    p.travailleurId = m.texte(e, QStringLiteral("travailleur_id"));
    p.type = TypePointage::depuisBd(m.texte(e, QStringLiteral("type"))).versBd();
    p.horodatage = DateHeure::parseOuEchec(m.texte(e, QStringLiteral("horodatage"))).toIso();
    p.supprime = Membre::vrai(e, QStringLiteral("supprime"));
    p.stamp = m.stamp(e);
    s.pointages.append(std::move(p));
}

Snapshot convertir(const QJsonObject &o, InstantUtc maintenant)
{
    Snapshot s;
    for (const char *membre : {"groupes", "travailleurs", "pointages", "bovins", "joursFeries", "notifications",
                               "notificationsVisa", "absences", "parametres", "utilisateurs"}) {
        if (o.value(QLatin1String(membre)).isArray())
            s.membres.insert(QString::fromLatin1(membre));
    }

    const Membre groupes(o, QStringLiteral("groupes"), s, maintenant);
    s.groupes.reserve(groupes.taille());
    groupes.pourChaque([&](const QJsonObject &e) {
        const QString couleur = groupes.texteOptionnel(e, QStringLiteral("couleur")).value_or(GroupeFonction::couleurParDefaut());
        s.groupes.append(GroupeFonction(groupes.id(e), groupes.texte(e, QStringLiteral("nom")), couleur,
                                        {.description = groupes.texteOptionnel(e, QStringLiteral("description")),
                                         .supprime = Membre::vrai(e, QStringLiteral("supprime")),
                                         .updatedAt = groupes.stamp(e)}));
    });

    const Membre travailleurs(o, QStringLiteral("travailleurs"), s, maintenant);
    s.travailleurs.reserve(travailleurs.taille());
    travailleurs.pourChaque([&](const QJsonObject &e) {
        const Membre &m = travailleurs;
        const QJsonValue contrat = e.value(QStringLiteral("contratSigne"));
        std::optional<bool> contratSigne;
        if (contrat.isBool())
            contratSigne = contrat.toBool();
        else if (!contrat.isNull() && !contrat.isUndefined())
            m.invalide(QStringLiteral("contratSigne"));
        const QJsonValue heures = e.value(QStringLiteral("heuresHebdo"));
        if (!heures.isDouble() && !heures.isNull() && !heures.isUndefined())
            m.invalide(QStringLiteral("heuresHebdo"));
        if (heures.isDouble() && !heuresHebdoAdmises(heures.toDouble()))
            Membre::refuser();
        const auto t = [&](const char *cle) { return m.texteOptionnel(e, QLatin1String(cle)); };
        Travailleur::DocumentsAdministratifs documents{
            .dateValiditeCarteIdentite = t("dateValiditeCarteIdentite"),
            .dateDebutDemandeA1 = t("dateDebutDemandeA1"),
            .dateFinDemandeA1 = t("dateFinDemandeA1"),
            .dateDebutDocumentA1 = t("dateDebutDocumentA1"),
            .dateFinDocumentA1 = t("dateFinDocumentA1"),
            .numeroLimosa = t("numeroLimosa"),
            .dateDebutLimosa = t("dateDebutLimosa"),
            .dateFinLimosa = t("dateFinLimosa"),
            .contratSigne = contratSigne,
            .dateDebutContrat = t("dateDebutContrat"),
            .dateFinContrat = t("dateFinContrat"),
        };
        s.travailleurs.append(Travailleur(m.id(e), m.texte(e, QStringLiteral("nom")), m.texte(e, QStringLiteral("prenom")),
                                          m.texte(e, QStringLiteral("groupeFonctionId")), t("societe"),
                                          t("statutParticulier"),
                                          {.photoUrl = t("photoUrl"),
                                           .heuresHebdo = heures.isDouble() ? heures.toDouble() : 38.0,
                                           .documents = documents,
                                           .supprime = Membre::vrai(e, QStringLiteral("supprime")),
                                           .archive = Membre::vrai(e, QStringLiteral("archive")),
                                           .updatedAt = m.stamp(e)}));
    });

    const Membre pointages(o, QStringLiteral("pointages"), s, maintenant);
    s.pointages.reserve(pointages.taille());
    pointages.pourChaque([&](const QJsonObject &e) { lirePointage(pointages, s, e); });

    const Membre bovins(o, QStringLiteral("bovins"), s, maintenant);
    bovins.pourChaque([&](const QJsonObject &e) {
        s.bovins.append({bovins.id(e), bovins.stamp(e),
                         {bovins.texte(e, QStringLiteral("date")), bovins.nombre(e, QStringLiteral("nombre"), 0)}});
    });

    const Membre joursFeries(o, QStringLiteral("joursFeries"), s, maintenant);
    joursFeries.pourChaque([&](const QJsonObject &e) {
        const Membre &m = joursFeries;
        s.joursFeries.append({m.id(e), m.stamp(e),
                              {m.texte(e, QStringLiteral("date")), m.texte(e, QStringLiteral("nom")),
                               m.nombre(e, QStringLiteral("recurrent"), 0)}});
    });

    const Membre notifications(o, QStringLiteral("notifications"), s, maintenant);
    notifications.pourChaque([&](const QJsonObject &e) {
        const Membre &m = notifications;
        s.notifications.append({m.id(e), m.stamp(e),
                                {m.texte(e, QStringLiteral("travailleurNom")), m.texte(e, QStringLiteral("dateAbsence")),
                                 m.texte(e, QStringLiteral("destinataires")), m.nombre(e, QStringLiteral("envoye"), 0),
                                 m.texte(e, QStringLiteral("dateCreation"))}});
    });

    const Membre notificationsVisa(o, QStringLiteral("notificationsVisa"), s, maintenant);
    notificationsVisa.pourChaque([&](const QJsonObject &e) {
        const Membre &m = notificationsVisa;
        s.notificationsVisa.append(
            {m.id(e), m.stamp(e),
             {m.texte(e, QStringLiteral("travailleurId")), m.texte(e, QStringLiteral("travailleurNom")),
              m.texteOuNull(e, QStringLiteral("societe")), m.texte(e, QStringLiteral("documentType")),
              m.texte(e, QStringLiteral("dateEcheance")), m.texte(e, QStringLiteral("periodeRappel")),
              m.texte(e, QStringLiteral("dateRappel")),
              m.texteOptionnel(e, QStringLiteral("destinataires")).value_or(QStringLiteral("")),
              m.nombre(e, QStringLiteral("envoye"), 0), m.nombre(e, QStringLiteral("lu"), 0),
              m.texte(e, QStringLiteral("dateCreation"))}});
    });

    const Membre absences(o, QStringLiteral("absences"), s, maintenant);
    absences.pourChaque([&](const QJsonObject &e) {
        const Membre &m = absences;
        std::optional<QString> travailleur = m.texteOptionnel(e, QStringLiteral("travailleur_id"));
        if (!travailleur)
            travailleur = m.texteOptionnel(e, QStringLiteral("travailleurId"));
        if (!travailleur)
            m.invalide(QStringLiteral("travailleur_id"));
        AbsenceRecue a;
        a.ligne = {m.id(e), m.stamp(e),
                   {*travailleur, m.texteOptionnel(e, QStringLiteral("type")).value_or(QStringLiteral("conge")),
                    m.texte(e, QStringLiteral("dateDebut")), m.texte(e, QStringLiteral("dateFin")),
                    m.texteOuNull(e, QStringLiteral("commentaire")),
                    Membre::vrai(e, QStringLiteral("supprime")) ? kUn : kZero}};
        // Only a server that knows them sends these; otherwise the local values stay.
        a.statut = m.texteOptionnel(e, QStringLiteral("statut"));
        if (e.contains(QStringLiteral("typeLibelle")))
            a.typeLibelle = m.texteOuNull(e, QStringLiteral("typeLibelle"));
        if (e.contains(QStringLiteral("demandePar")))
            a.demandePar = m.texteOuNull(e, QStringLiteral("demandePar"));
        s.absences.append(std::move(a));
    });

    const Membre parametres(o, QStringLiteral("parametres"), s, maintenant);
    parametres.pourChaque([&](const QJsonObject &e) {
        s.parametres.append({parametres.id(e), parametres.stamp(e),
                             {parametres.texte(e, QStringLiteral("cle")), parametres.texte(e, QStringLiteral("valeur"))}});
    });

    const Membre utilisateurs(o, QStringLiteral("utilisateurs"), s, maintenant);
    utilisateurs.pourChaque([&](const QJsonObject &e) {
        const Membre &m = utilisateurs;
        // An account without a text id, and the built-in superadmin, are passed over.
        const QJsonValue id = e.value(QStringLiteral("id"));
        if (!id.isString() || id.toString().isEmpty() || id.toString() == idSuperAdmin)
            return;
        Membre::admis(id.toString(), QStringLiteral("id"));
        const auto drapeau = [&](const char *cle) { return Membre::vrai(e, QLatin1String(cle)) ? kUn : kZero; };
        CompteRecu c;
        c.id = id.toString();
        c.login = m.texte(e, QStringLiteral("login"));
        c.stamp = m.stamp(e);
        c.valeurs = {c.login,
                     m.texte(e, QStringLiteral("motDePasseHash")),
                     drapeau("estAdmin"),
                     drapeau("estApprobateurConges"),
                     drapeau("estComptePersonnel"),
                     m.texteOuNull(e, QStringLiteral("travailleurId")),
                     m.texteOuNull(e, QStringLiteral("groupesVisibles")),
                     m.texteOuNull(e, QStringLiteral("ongletsVisibles"))};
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
    p.insert(QStringLiteral("groupes"), tableau(d.groupes, [](const GroupeFonction &g) { return versJson(g); }));
    p.insert(QStringLiteral("travailleurs"), tableau(d.travailleurs, [](const Travailleur &t) { return versJson(t); }));
    p.insert(QStringLiteral("travailleurGroupes"), tableau(d.membres, [](const QPair<QString, QString> &m) {
                 return QJsonObject{{QStringLiteral("travailleurId"), m.first}, {QStringLiteral("groupeId"), m.second}};
             }));
    p.insert(QStringLiteral("pointages"), tableau(d.pointages, pointageVersJson));
    p.insert(QStringLiteral("bovins"), tableau(d.bovins, bovinVersJson));
    p.insert(QStringLiteral("joursFeries"), tableau(d.joursFeries, jourFerieVersJson));
    p.insert(QStringLiteral("notifications"), tableau(d.notifications, notificationVersJson));
    p.insert(QStringLiteral("notificationsVisa"), tableau(d.notificationsVisa, notificationVisaVersJson));
    p.insert(QStringLiteral("absences"), tableau(d.absences, absenceVersJson));
    p.insert(QStringLiteral("parametres"), tableau(d.parametres, parametreVersJson));
    p.insert(QStringLiteral("utilisateurs"), tableau(d.utilisateurs, [](const UtilisateurApp &u) { return versJson(u); }));
    p.insert(QStringLiteral("suppressions"), tableau(d.suppressions, [](const SuppressionNotee &s) {
                 return QJsonObject{{QStringLiteral("table"), s.table}, {QStringLiteral("id"), s.id}};
             }));
    return p;
}

DocumentPush preparerPush(const DonneesPush &donnees)
{
    const QJsonObject document = documentPush(donnees);
    DocumentPush r;
    r.corps = QJsonDocument(document).toJson(QJsonDocument::Compact);
    for (const PointageLigne &p : donnees.pointages)
        r.envoyes.append({p.id, p.stamp});
    for (auto it = document.begin(); it != document.end(); ++it)
        r.comptes.insert(it.key(), int(it.value().toArray().size()));
    for (const GroupeFonction &g : donnees.groupes)
        r.image[QStringLiteral("groupes_fonction")].insert(g.id(), g.updatedAt());
    for (const Travailleur &t : donnees.travailleurs)
        r.image[QStringLiteral("travailleurs")].insert(t.id(), t.updatedAt());
    for (const UtilisateurApp &u : donnees.utilisateurs)
        r.image[QStringLiteral("utilisateurs_app")].insert(u.id(), u.updatedAt());
    for (const auto &[table, lignes] : {std::pair{QStringLiteral("bovins_journalier"), &donnees.bovins},
                                        std::pair{QStringLiteral("jours_feries"), &donnees.joursFeries},
                                        std::pair{QStringLiteral("notifications_email"), &donnees.notifications},
                                        std::pair{QStringLiteral("notifications_visa"), &donnees.notificationsVisa},
                                        std::pair{QStringLiteral("absences"), &donnees.absences},
                                        std::pair{QStringLiteral("parametres"), &donnees.parametres}}) {
        QHash<QString, QString> &envoyes = r.image[table];
        for (const QVariantMap &l : *lignes)
            envoyes.insert(l.value(QStringLiteral("id")).toString(), stamp(l.value(QStringLiteral("updated_at"))).toString());
    }
    return r;
}

bool stampAdmis(QStringView stamp, InstantUtc maintenant)
{
    if (stamp.isEmpty())
        return true;
    // yyyy-MM-ddTHH:mm:ss.zzz[uuu]Z, digits where digits stand.
    const qsizetype n = stamp.size();
    if ((n != 24 && n != 27) || stamp.back() != QLatin1Char('Z'))
        return false;
    for (qsizetype i = 0; i < n - 1; ++i) {
        const QChar c = stamp.at(i);
        const char attendu = i == 4 || i == 7 ? '-' : i == 10 ? 'T' : i == 13 || i == 16 ? ':' : i == 19 ? '.' : '0';
        if (attendu == '0' ? !(c >= QLatin1Char('0') && c <= QLatin1Char('9')) : c != QLatin1Char(attendu))
            return false;
    }
    const std::optional<DateHeure> instant = DateHeure::parse(stamp);
    if (!instant || !instant->estValide() || !instant->estUtc())
        return false;
    return instant->instant() <= maintenant + std::chrono::hours(24);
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
        r.snapshot = convertir(document, DateHeure::maintenantUtc().instant());
    } catch (const std::exception &e) {
        r.erreur = QString::fromUtf8(e.what());
    }
    return r;
}

LectureSnapshot lireSnapshot(const QByteArray &corps)
{
    QJsonParseError erreur;
    QJsonDocument doc = QJsonDocument::fromJson(corps, &erreur);
    if (erreur.error != QJsonParseError::NoError || !doc.isObject())
        return {std::nullopt, QStringLiteral("Réponse du serveur invalide")};
    const QJsonObject objet = doc.object();
    doc = QJsonDocument(); // the rows below are all that is kept
    return lireSnapshot(objet);
}

} // namespace synchro

// ---- the snapshot read as a stream ----

namespace synchro {

namespace {

// Builds the snapshot's members from RapidJSON's events: each clocking is checked and
// converted as it ends (the one large member), the other members (a plant's few thousand rows)
// are kept as JSON values and converted at the end by the same rules as a whole document.
class LecteurFlux : public rapidjson::BaseReaderHandler<rapidjson::UTF8<>, LecteurFlux>
{
public:
    // With `sortie`, each clocking accepted goes to it instead of the list; with `seulementPointages`
    // the other members are passed over (the second reading of the full replace).
    LecteurFlux(InstantUtc maintenant, const std::function<void(const PointageLigne &)> *sortie = nullptr,
                bool seulementPointages = false)
        : m_maintenant(maintenant)
        , m_pointages(QStringLiteral("pointages"), m_flux, maintenant)
        , m_sortie(sortie)
        , m_seulementPointages(seulementPointages)
    {
    }

    bool StartObject()
    {
        if (m_rapide)
            return imbrique();
        if (m_profondeur++ == 0) {
            m_racine = true;
            return true;
        }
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
        if (m_rapide) {
            if (--m_profondeur == 2) {
                m_rapide = false;
                pointageLu();
            }
            return true;
        }
        if (--m_profondeur == 0)
            return true;
        Cadre cadre = std::move(m_pile.back());
        m_pile.pop_back();
        return valeur(QJsonValue(std::move(cadre.objet)));
    }
    bool StartArray()
    {
        if (m_rapide)
            return imbrique();
        if (m_profondeur++ == 0)
            return false; // the snapshot is an object
        if (m_profondeur == 2 && m_membre == QLatin1String("pointages")) {
            m_fluxPointages = true;
            m_vuPointages = true;
            return true;
        }
        m_pile.push_back({false, {}, {}, {}});
        return true;
    }
    bool EndArray(rapidjson::SizeType)
    {
        if (m_rapide) {
            --m_profondeur;
            return true;
        }
        --m_profondeur;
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
        if (m_rapide) {
            if (m_profondeur == 3)
                m_champ = champDe(QByteArrayView(texte, qsizetype(longueur)));
            return true;
        }
        const QString cle = QString::fromUtf8(texte, qsizetype(longueur));
        if (m_profondeur == 1)
            m_membre = cle;
        else
            m_pile.back().cle = cle;
        return true;
    }
    bool Null() { return m_rapide ? scalaire(Champ::nul) : valeur(QJsonValue(QJsonValue::Null)); }
    bool Bool(bool b) { return m_rapide ? scalaire(b ? Champ::vrai : Champ::faux) : valeur(QJsonValue(b)); }
    bool Int(int i) { return m_rapide ? scalaire(Champ::autre) : valeur(QJsonValue(i)); }
    bool Uint(unsigned u) { return m_rapide ? scalaire(Champ::autre) : valeur(QJsonValue(qint64(u))); }
    bool Int64(int64_t i) { return m_rapide ? scalaire(Champ::autre) : valeur(QJsonValue(qint64(i))); }
    bool Uint64(uint64_t u)
    {
        if (m_rapide)
            return scalaire(Champ::autre);
        return valeur(u <= uint64_t(std::numeric_limits<qint64>::max()) ? QJsonValue(qint64(u)) : QJsonValue(double(u)));
    }
    bool Double(double d) { return m_rapide ? scalaire(Champ::autre) : valeur(QJsonValue(d)); }
    bool String(const char *texte, rapidjson::SizeType longueur, bool)
    {
        if (m_rapide) {
            if (m_profondeur == 3 && m_champ >= 0) {
                m_champs[m_champ].genre = Champ::texte;
                m_champs[m_champ].chaine = QString::fromUtf8(texte, qsizetype(longueur));
            }
            return true;
        }
        return valeur(QJsonValue(QString::fromUtf8(texte, qsizetype(longueur))));
    }

    bool racineObjet() const { return m_racine; }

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
        enum Genre { absent, texte, nul, vrai, faux, autre } genre = absent;
        QString chaine;
    };
    enum { cId, cTravailleur, cType, cHorodatage, cSupprime, cStamp, nChamps };

    static int champDe(QByteArrayView cle)
    {
        if (cle == "id")
            return cId;
        if (cle == "travailleur_id")
            return cTravailleur;
        if (cle == "type")
            return cType;
        if (cle == "horodatage")
            return cHorodatage;
        if (cle == "supprime")
            return cSupprime;
        if (cle == "updatedAt")
            return cStamp;
        return -1;
    }

    bool scalaire(Champ::Genre genre)
    {
        if (m_profondeur == 3 && m_champ >= 0)
            m_champs[m_champ].genre = genre;
        return true;
    }

    // An object or a list inside a clocking: a value that is no text, whatever it holds.
    bool imbrique()
    {
        if (m_profondeur == 3 && m_champ >= 0)
            m_champs[m_champ].genre = Champ::autre;
        ++m_profondeur;
        return true;
    }

    // The checks of lirePointage, in its order, on the fields taken.
    void pointageLu()
    {
        const Membre &m = m_pointages;
        try {
            const auto texte = [&](int champ, const char *cle) -> const QString & {
                const Champ &c = m_champs[champ];
                if (c.genre != Champ::texte)
                    m.invalide(QLatin1String(cle));
                if (!texteAdmis(c.chaine))
                    Membre::refuser();
                return c.chaine;
            };
            if (m_champs[cId].genre != Champ::texte)
                echec(QStringLiteral("Élément sans identifiant dans « pointages »"));
            PointageLigne p;
            p.id = texte(cId, "id");
            p.travailleurId = texte(cTravailleur, "travailleur_id");
            p.type = TypePointage::depuisBd(texte(cType, "type")).versBd();
            p.horodatage = DateHeure::parseOuEchec(texte(cHorodatage, "horodatage")).toIso();
            p.supprime = m_champs[cSupprime].genre == Champ::vrai;
            const Champ &stamp = m_champs[cStamp];
            if (stamp.genre == Champ::texte)
                p.stamp = texte(cStamp, "updatedAt");
            else if (stamp.genre == Champ::absent || stamp.genre == Champ::nul)
                p.stamp = QStringLiteral("");
            else
                m.invalide(QStringLiteral("updatedAt"));
            if (!stampAdmis(p.stamp, m_maintenant))
                Membre::refuser();
            if (m_sortie)
                (*m_sortie)(p);
            else
                m_flux.pointages.append(std::move(p));
        } catch (const LigneRefusee &) {
            m_flux.refuses[QStringLiteral("pointages")].append(m_champs[cId].chaine);
        }
    }

    struct Cadre
    {
        bool estObjet;
        QJsonObject objet;
        QJsonArray tableau;
        QString cle;
    };

    bool valeur(QJsonValue v)
    {
        if (!m_pile.empty()) {
            Cadre &haut = m_pile.back();
            if (haut.estObjet)
                haut.objet.insert(haut.cle, std::move(v));
            else
                haut.tableau.append(std::move(v));
            return true;
        }
        if (m_fluxPointages) {
            // Objects are read by pointageLu; anything else fails here.
            m_pointages.un(v, [this](const QJsonObject &e) { lirePointage(m_pointages, m_flux, e); });
            return true;
        }
        if (m_profondeur == 1 && !m_seulementPointages)
            m_reste.insert(m_membre, std::move(v));
        return true;
    }

    InstantUtc m_maintenant;
    Snapshot m_flux; // the clockings read so far and their refusals
    const Membre m_pointages;
    const std::function<void(const PointageLigne &)> *m_sortie;
    bool m_seulementPointages;
    bool m_rapide = false; // inside a clocking's object
    Champ m_champs[nChamps];
    int m_champ = -1;
    int m_profondeur = 0;
    bool m_racine = false;
    bool m_fluxPointages = false;
    bool m_vuPointages = false;
    QString m_membre;
    std::vector<Cadre> m_pile;
    QJsonObject m_reste;
};


LectureSnapshot lireFichier(const QString &chemin, InstantUtc maintenant,
                            const std::function<void(const PointageLigne &)> *sortie, bool seulementPointages)
{
    std::unique_ptr<FILE, int (*)(FILE *)> fichier(std::fopen(QFile::encodeName(chemin).constData(), "rb"), &std::fclose);
    if (!fichier)
        return {std::nullopt, QStringLiteral("Réponse du serveur illisible")};
    LectureSnapshot r;
    try {
        std::vector<char> tampon(64 * 1024);
        rapidjson::FileReadStream flux(fichier.get(), tampon.data(), tampon.size());
        LecteurFlux lecteur(maintenant, sortie, seulementPointages);
        rapidjson::Reader reader;
        const rapidjson::ParseResult ok =
            reader.Parse<rapidjson::kParseFullPrecisionFlag | rapidjson::kParseValidateEncodingFlag>(flux, lecteur);
        if (!ok || !lecteur.racineObjet())
            return {std::nullopt, QStringLiteral("Réponse du serveur invalide")};
        r.snapshot = lecteur.resultat();
    } catch (const std::exception &e) {
        r.snapshot.reset();
        r.erreur = QString::fromUtf8(e.what());
    }
    return r;
}

} // namespace

LectureSnapshot lireSnapshotFichier(const QString &chemin)
{
    return lireFichier(chemin, DateHeure::maintenantUtc().instant(), nullptr, false);
}

LectureSnapshot lireSnapshotFichier(const QString &chemin, const std::function<void(const PointageLigne &)> &pointage)
{
    return lireFichier(chemin, DateHeure::maintenantUtc().instant(), &pointage, false);
}

LectureSnapshot lireSnapshotPourRemplacement(const QString &chemin)
{
    // The second reading judges the stamps against the same clock as the first, so that both
    // accept the same elements.
    const InstantUtc maintenant = DateHeure::maintenantUtc().instant();
    auto flux = std::make_shared<FluxPointages>();
    std::vector<quint64> empreintes;
    const std::function<void(const PointageLigne &)> noter = [&](const PointageLigne &p) {
        empreintes.push_back(empreinteId(p.id));
        flux->travailleurs.insert(p.travailleurId);
    };
    LectureSnapshot r = lireFichier(chemin, maintenant, &noter, false);
    if (!r.snapshot)
        return r;
    flux->nombre = qint64(empreintes.size());
    std::sort(empreintes.begin(), empreintes.end());
    for (std::size_t i = 1; i < empreintes.size(); ++i)
        if (empreintes[i] == empreintes[i - 1])
            flux->hashesEnDouble.insert(empreintes[i]);
    empreintes = {};
    flux->relire = [chemin, maintenant](const std::function<void(const PointageLigne &)> &ligne) {
        const LectureSnapshot relu = lireFichier(chemin, maintenant, &ligne, true);
        if (!relu.snapshot)
            throw std::runtime_error(relu.erreur.toStdString());
    };
    r.snapshot->fluxPointages = std::move(flux);
    return r;
}

} // namespace synchro
