#include "services/sync_document_interne.h"

#include "models/horodatage.h"
#include "models/pointage.h"

#include <QDebug>
#include <QJsonArray>
#include <QJsonValue>

#include <cmath>
#include <stdexcept>

namespace synchro {

using namespace detail;

namespace {

const QString idSuperAdmin = QStringLiteral("superadmin-builtin");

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

// Boolean flags are set only by JSON true.
bool vrai(const QJsonObject &o, const QString &cle)
{
    return drapeauLu(o.value(cle), cle) == DrapeauLu::oui;
}

const QVariant kZero = QVariant(qlonglong(0));

const QVariant kUn = QVariant(qlonglong(1));

} // namespace

namespace detail {

[[noreturn]] void echec(const QString &texte)
{
    throw std::runtime_error(texte.toStdString());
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

} // namespace detail

namespace {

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

} // namespace

namespace detail {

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

} // namespace detail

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
