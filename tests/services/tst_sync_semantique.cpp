// What the sync makes of a peer that answers oddly: a snapshot with members missing leaves
// their tables alone, a push is received only when answered with a JSON object, rows written
// during a full replace survive it, bad rows are refused one by one, causal stamps, and logins
// equal without case. Real store files, the reference server and a misbehaving one on 127.0.0.1.
#include "database/database_helper.h"
#include "models/absence.h"
#include "models/groupe_fonction.h"
#include "models/horodatage.h"
#include "models/pointage.h"
#include "models/travailleur.h"
#include "models/utilisateur_app.h"
#include "services/auth_service.h"
#include "services/configuration.h"
#include "screens/home/accueil_drawer.h"
#include "services/sync_document.h"
#include "services/sync_engine.h"
#include "services/sync_service.h"
#include "support/await.h"
#include "support/environnement_test.h"
#include "support/serveur_capricieux.h"
#include "support/sync_server.h"
#include "support/tables_lues.h"
#include "support/usine_complete.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <memory>
#include <optional>
#include <tuple>

using test::Reply;
using test::SyncTestServer;

namespace {

// Every helper and test reaches the store through this call, which asks DatabaseHelper::instance()
// each time rather than keeping a reference, so after resetForTesting() or installation() the next
// call gets whatever instance is current then.
DatabaseHelper &db()
{
    return DatabaseHelper::instance();
}

// Compact serialisation of a snapshot, used to hand the misbehaving server a raw body for its pull
// answer.
QByteArray json(const QJsonObject &o)
{
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

// Linear scan of the member's array for the element whose "id" is the given string. A member that
// is missing or not an array reads as an empty array, so the result is an empty object both then
// and when no element has that id.
QJsonObject ligneServeur(const QJsonObject &snapshot, const QString &membre, const QString &id)
{
    for (const QJsonValue &v : snapshot.value(membre).toArray())
        if (v.toObject().value("id").toString() == id)
            return v.toObject();
    return {};
}

// The snapshot with the element of that id changed (or added when `id` is not there).
void remplacerLigne(QJsonObject &snapshot, const QString &membre, const QJsonObject &ligne)
{
    // value() hands back a copy, so the edited array has to be inserted back into the snapshot
    // before returning; editing liste alone would leave the snapshot unchanged.
    QJsonArray liste = snapshot.value(membre).toArray();
    for (qsizetype i = 0; i < liste.size(); ++i) {
        // The ids are compared as JSON values, so a numeric id 5 and a string id "5" do not match,
        // and a ligne without "id" matches an element that has none.
        if (liste.at(i).toObject().value("id") == ligne.value("id")) {
            liste.replace(i, ligne);
            snapshot.insert(membre, liste);
            return;
        }
    }
    // No element with that id: the new one is appended, so it comes last in the member's array.
    liste.append(ligne);
    snapshot.insert(membre, liste);
}

// A UTC ISO stamp `heures` hours from now (negative goes back), used to make a server element
// newer than anything written locally, or to place a stamp just inside or just outside an
// acceptance window (23 h against 25 h).
QString dansHeures(int heures)
{
    return formaterUtcIso(DateHeure::maintenantUtc().instant() + std::chrono::hours(heures));
}

// A server-side account element in which only id, login and stamp vary: the hash is a fixed
// 64-character string, every flag is false and the links are null. Two such accounts therefore
// differ only by login, which lets loginsEnCollision set logins that differ only in case.
QJsonObject compteServeur(const QString &id, const QString &login, const QString &stamp)
{
    return QJsonObject{{"id", id}, {"login", login}, {"motDePasseHash", QString(64, QLatin1Char('c'))},
                       {"estAdmin", false}, {"estApprobateurConges", false}, {"estComptePersonnel", false},
                       {"travailleurId", QJsonValue::Null}, {"groupesVisibles", QJsonValue::Null},
                       {"ongletsVisibles", QJsonValue::Null}, {"updatedAt", stamp}};
}

// Logins of the accounts but the built-in superadmin, by id.
QStringList comptes()
{
    // Each entry reads "id=login", for example "id-1=chef", ordered by id so that lists from two
    // installations can be compared as they stand.
    QStringList l;
    for (const QVariantMap &r : test::lignes("SELECT id, login FROM utilisateurs_app WHERE id <> 'superadmin-builtin' ORDER BY id"))
        l << r.value("id").toString() + "=" + r.value("login").toString();
    return l;
}

// Switches the store (and this process's clock) to another installation's.
void installation(const QString &dossier, std::chrono::minutes avance = std::chrono::minutes(0))
{
    // The helper is reset before the working directory changes, so nothing opened for the previous
    // installation is still held when the next db() call runs in the new directory.
    DatabaseHelper::resetForTesting();
    QDir::setCurrent(dossier);
    // The offset defaults to zero, so every call without `avance` also puts the process clock back
    // to the real time.
    reglerDecalageHorloge(avance);
}

// The password written for `login` in this installation's initial accounts file.
QString motDePasseInitial(const QString &login)
{
    // Returns an empty string when the file cannot be opened, and also when no match is found,
    // because captured(1) of a failed match is empty.
    QFile f(AuthService::comptesInitiauxChemin());
    if (!f.open(QIODevice::ReadOnly))
        return {};
    // MultilineOption makes ^ and $ match at each line, so the pattern needs a "login=<login>"
    // line followed directly by a "mot_de_passe=" line; escape() keeps a login with dots or
    // brackets literal. Example: "login=admin\nmot_de_passe=Abc-12" yields "Abc-12".
    const QRegularExpression re(QStringLiteral("^login=%1\\nmot_de_passe=(.*)$").arg(QRegularExpression::escape(login)),
                                QRegularExpression::MultilineOption);
    return re.match(QString::fromUtf8(f.readAll())).captured(1);
}

// The two ways of synchronising, as the rows of a table ("remplacement").
void lignesPullEtRemplacement()
{
    // Shared by the _data functions of horlogesDeDeuxJours, administrateurIntegre and
    // suppressionContreModification, which fetch the "remplacement" column.
    QTest::addColumn<bool>("remplacement");
    QTest::newRow("pull") << false;
    QTest::newRow("remplacement complet") << true;
}

// Full replace or push and pull, as a row of a table chooses.
QVariantMap synchroniserSelon(bool remplacement)
{
    if (remplacement) {
        // On the full-replace path an error is only written as a warning; the "pull" part is
        // returned anyway and may be empty, which is why callers check isEmpty() or
        // contains("error") themselves.
        const QVariantMap r = test::await(SyncService().synchroniserEtRemplacerLocalDepuisServeur()).toMap();
        if (r.contains("error"))
            qWarning("%s", qPrintable(r.value("error").toString()));
        return r.value("pull").toMap();
    }
    // A refused push is only warned about: the pull still runs and its map is returned, so the
    // caller judges by the pull's answer.
    if (!test::await(SyncService().synchroniser()))
        qWarning("push refusé");
    return test::await(SyncService().pull()).toMap();
}

// A group gb, its workers tb1 to tb3, and tb1's four clockings, two leaves and document
// reminder, all stamped `stamp`, the clockings at `heure` on 2 May 2025. `travailleur` stands
// for tb1's element (an object, or what a newer version may send in its place) and `nomGroupe`
// for the group's name.
QJsonObject snapshotDependants(const QJsonValue &travailleur, const QJsonValue &nomGroupe, const QString &stamp,
                               const QString &heure)
{
    // Builds an ordinary worker of group gb with the given id and name; every field but the name
    // is the same for tb1, tb2 and tb3.
    const auto ouvrier = [&](const QString &id, const QJsonValue &nom) {
        return QJsonObject{{"id", id}, {"nom", nom}, {"prenom", "P"}, {"groupeFonctionId", "gb"}, {"heuresHebdo", 38.0},
                           {"contratSigne", QJsonValue::Null}, {"supprime", false}, {"archive", false},
                           {"updatedAt", stamp}};
    };
    QJsonArray pointages;
    // Clockings pb1 to pb4 fall on 1 to 4 May at the given hour: with i = 2 and heure "08" the
    // stamp is "2025-05-02T08:00:00.000".
    for (int i = 1; i <= 4; ++i)
        pointages.append(QJsonObject{{"id", QString("pb%1").arg(i)}, {"travailleur_id", "tb1"}, {"type", "arrivee"},
                                     {"horodatage", QString("2025-05-0%1T%2:00:00.000").arg(i).arg(heure)},
                                     {"supprime", false}, {"updatedAt", stamp}});
    QJsonArray absences;
    // The leaves' comment is set to `heure`, so dependantsALHeure can tell which snapshot wrote
    // them (07 for the first, 08 for the second).
    for (int i = 1; i <= 2; ++i)
        absences.append(QJsonObject{{"id", QString("ab%1").arg(i)}, {"travailleur_id", "tb1"}, {"type", "conge"},
                                    {"dateDebut", QString("2025-06-0%1").arg(i)}, {"dateFin", QString("2025-06-0%1").arg(i)},
                                    {"commentaire", heure}, {"supprime", false}, {"updatedAt", stamp}});
    // The reminder's recipients field likewise carries `heure` as a marker of the snapshot that
    // wrote it.
    const QJsonObject rappel{{"id", "vb1"}, {"travailleurId", "tb1"}, {"travailleurNom", "P B1"}, {"societe", QJsonValue::Null},
                             {"documentType", "limosa"}, {"dateEcheance", "2025-09-01"}, {"periodeRappel", "1_mois"},
                             {"dateRappel", "2025-08-01"}, {"destinataires", heure}, {"envoye", 0}, {"lu", 0},
                             {"dateCreation", stamp}, {"updatedAt", stamp}};
    return QJsonObject{
        {"groupes", QJsonArray{QJsonObject{{"id", "gb"}, {"nom", nomGroupe}, {"description", QJsonValue::Null},
                                           {"couleur", "FF112233"}, {"supprime", false}, {"updatedAt", stamp}}}},
        {"travailleurs", QJsonArray{travailleur.isUndefined() ? ouvrier("tb1", "B1") : travailleur, ouvrier("tb2", "B2"),
                                    ouvrier("tb3", "B3")}},
        {"pointages", pointages},
        {"absences", absences},
        {"notificationsVisa", QJsonArray{rappel}},
    };
}

// What stands here of the dependants of snapshotDependants(): "<clockings at that hour> <leaves
// with that comment> <reminders with those recipients> <workers of gb>".
QString dependantsALHeure(const QString &heure)
{
    // Four counts joined by spaces; the full snapshot gives "4 2 1 2". substr(horodatage, 12, 2)
    // takes the hour digits, e.g. "08" from "2025-05-02T08:00:00.000". The last count leaves tb1
    // out, so a refused or removed tb1 does not change it.
    return QStringLiteral("%1 %2 %3 %4")
        .arg(test::valeur("SELECT COUNT(*) FROM pointages WHERE travailleur_id = 'tb1' AND substr(horodatage, 12, 2) = ?",
                          {heure}).toInt())
        .arg(test::valeur("SELECT COUNT(*) FROM absences WHERE travailleur_id = 'tb1' AND commentaire = ?", {heure}).toInt())
        .arg(test::valeur("SELECT COUNT(*) FROM notifications_visa WHERE travailleur_id = 'tb1' AND destinataires = ?",
                          {heure}).toInt())
        .arg(test::valeur("SELECT COUNT(*) FROM travailleurs WHERE groupe_fonction_id = 'gb' AND id <> 'tb1'").toInt());
}

} // namespace

// init() gives each test a fresh temporary store and a fresh reference server; cleanup() puts the
// clock offset back to zero and destroys the server before the store.
class TestSyncSemantique : public QObject
{
    Q_OBJECT

private:
    // Emplaced anew in init() and reset in cleanup(), so no test sees another's rows.
    std::optional<test::MagasinTemporaire> m_magasin;
    std::unique_ptr<test::ServeurSyncLocal> m_serveur;

    // One push followed by one pull. QVERIFY returns from this helper only: a failure is recorded,
    // but the calling test goes on.
    static void cycle()
    {
        QVERIFY(test::await(SyncService().synchroniser()).ok());
        const QVariantMap r = test::await(SyncService().pull()).toMap();
        QVERIFY2(!r.contains("error"), qPrintable(r.value("error").toString()));
    }

    // SyncService talks to `bancal` instead of the reference server.
    static void utiliser(test::ServeurCapricieux &bancal)
    {
        // Any path not scripted is answered 200 with "{}", so an unscripted pull gets an object
        // without a single member; the "vide" case of membresAbsents relies on this.
        bancal.repondreParDefaut(200, "{}");
        // apiBaseUrl and apiToken are static, so every SyncService created afterwards in the test
        // talks to `bancal`.
        SyncService::apiBaseUrl = bancal.apiBaseUrl();
        SyncService::apiToken.clear();
    }

private Q_SLOTS:
    void init()
    {
        // A fixed zone so that local times built with DateHeure::local stand for the same instants
        // on every machine that runs these tests.
        qputenv("TZ", "Europe/Brussels");
        QVERIFY(m_magasin.emplace().isValid());
        // A new server per test, so the rows pushed by one test are not on the server of the next.
        m_serveur = std::make_unique<test::ServeurSyncLocal>();
        QVERIFY(m_serveur->isListening());
    }

    void cleanup()
    {
        // Tests that move the clock through installation() may fail before moving it back; the
        // offset is reset here so the next test starts at the real time.
        reglerDecalageHorloge(std::chrono::microseconds(0));
        m_serveur.reset();
        m_magasin.reset();
    }

    // A member missing or null leaves its table as it is, by the full replace and by the pull;
    // a member present as an empty list empties its table in the full replace.
    void membresAbsents_data()
    {
        // For both ways of synchronising, each case is a snapshot missing one member, with that
        // member set to null, or with it present as an empty list.
        QTest::addColumn<bool>("remplacement");
        QTest::addColumn<QString>("cas");
        QTest::addColumn<QStringList>("videes"); // tables emptied (the replace only)
        for (const bool remplacement : {true, false}) {
            const char *mode = remplacement ? "remplacement" : "pull";
            // "vide" uses the misbehaving server, whose pull answer is the default "{}" set by
            // utiliser().
            QTest::addRow("%s, {} d'un serveur bancal", mode) << remplacement << "vide" << QStringList();
            QTest::addRow("%s, sans utilisateurs", mode) << remplacement << "sansUtilisateurs" << QStringList();
            QTest::addRow("%s, sans groupes", mode) << remplacement << "sansGroupes" << QStringList();
            QTest::addRow("%s, groupes null", mode) << remplacement << "groupesNull" << QStringList();
            // Only the full replace empties a table sent as an empty list; the pull leaves it as
            // it is, hence the empty list of tables for the pull row.
            QTest::addRow("%s, absences vides", mode) << remplacement << "absencesVides"
                                                        << (remplacement ? QStringList{"absences"} : QStringList());
        }
    }
    void membresAbsents()
    {
        QFETCH(bool, remplacement);
        QFETCH(QString, cas);
        QFETCH(QStringList, videes);
        // The fixture with two workers, then one cycle so the server holds the same rows as the
        // store before anything is taken away.
        test::remplirUsine({.deuxiemeTravailleur = true});
        cycle();
        QMap<QString, QList<QVariantMap>> avant;
        // The content of every synchronised table before the odd answer, to compare with
        // afterwards.
        for (const QString &t : test::tablesSynchronisees())
            avant.insert(t, test::contenuTable(t));

        // Declared in every case but started only for "vide"; the other cases change the reference
        // server's own snapshot.
        test::ServeurCapricieux bancal;
        QJsonObject snapshot = m_serveur->snapshot();
        if (cas == "vide") {
            QVERIFY(bancal.start());
            // The push must be answered with a JSON object, otherwise the full replace would stop
            // at its push.
            bancal.repondre("/api/sync/push", 200, R"({"status":"ok"})");
            utiliser(bancal);
        } else {
            if (cas == "sansUtilisateurs")
                snapshot.remove("utilisateurs");
            else if (cas == "sansGroupes")
                snapshot.remove("groupes");
            else if (cas == "groupesNull")
                snapshot.insert("groupes", QJsonValue::Null);
            else
                snapshot.insert("absences", QJsonArray());
            // The reference server answers the next pull with this altered copy of its own
            // snapshot.
            m_serveur->script("/api/sync/pull", Reply::answer(200, snapshot));
        }

        if (remplacement) {
            const QVariantMap r = test::await(SyncService().synchroniserEtRemplacerLocalDepuisServeur()).toMap();
            QVERIFY2(!r.contains("error"), qPrintable(r.value("error").toString()));
        } else {
            const QVariantMap r = test::await(SyncService().pull()).toMap();
            QVERIFY2(!r.contains("error"), qPrintable(r.value("error").toString()));
        }

        // Tables listed in `videes` must be empty, every other one unchanged row for row.
        for (const QString &t : test::tablesSynchronisees()) {
            if (videes.contains(t))
                QVERIFY2(test::contenuTable(t).isEmpty(), qPrintable(t));
            else
                QVERIFY2(test::contenuTable(t) == avant.value(t), qPrintable(t));
        }
        // Every worker still has his group.
        QCOMPARE(test::valeur("SELECT COUNT(*) FROM travailleurs t JOIN groupes_fonction g ON g.id = t.groupe_fonction_id").toInt(),
                 2);
        // The store is reopened and both fixture accounts must still accept their passwords, so a
        // missing "utilisateurs" member did not wipe or damage the accounts.
        DatabaseHelper::resetForTesting();
        QVERIFY(test::await(AuthService::instance().connecter("admin", "Motdepasse-1")));
        QVERIFY(test::await(AuthService::instance().connecter("chef", "Motdepasse-2")));
    }

    // A push counts as received only when answered 200 with a JSON object: otherwise no
    // clocking is marked synced and every deletion stays listed.
    void pushSansObjetJson_data()
    {
        // Only the last row answers with a JSON object; a captive-portal page, an array, an empty
        // body and a JSON string are all 200 answers that must not count as received.
        QTest::addColumn<QByteArray>("corps");
        QTest::addColumn<QByteArray>("type");
        QTest::addColumn<bool>("recu");
        QTest::newRow("portail captif HTML") << QByteArray("<html><body>Connexion Wi-Fi</body></html>")
                                            << QByteArray("text/html") << false;
        QTest::newRow("tableau JSON") << QByteArray("[]") << QByteArray("application/json") << false;
        QTest::newRow("corps vide") << QByteArray() << QByteArray("application/json") << false;
        QTest::newRow("texte JSON") << QByteArray("\"ok\"") << QByteArray("application/json") << false;
        QTest::newRow("objet JSON") << QByteArray(R"({"status":"ok"})") << QByteArray("application/json") << true;
    }
    void pushSansObjetJson()
    {
        QFETCH(QByteArray, corps);
        QFETCH(QByteArray, type);
        QFETCH(bool, recu);
        // After the cycle everything is synced, so what follows is exactly one unsynced clocking
        // (p3) and two listed deletions, a holiday and the account u-chef.
        test::remplirUsine({.deuxiemeTravailleur = true});
        cycle();
        test::await(db().insertPointage(Pointage("p3", "t1", TypePointage::debutPause, DateHeure::local(2025, 3, 4, 10))));
        const QString ferie = test::valeur("SELECT id FROM jours_feries LIMIT 1").toString();
        test::await(db().deleteJourFerie(ferie));
        test::await(db().deleteUtilisateur("u-chef"));
        // Guards the starting state: both deletions are listed before the push.
        QCOMPARE(test::suppressionsNotees().size(), 2);

        test::ServeurCapricieux bancal;
        QVERIFY(bancal.start());
        // The push answer is served with the row's body and content type.
        bancal.repondre("/api/sync/push", 200, corps, {}, type);
        utiliser(bancal);
        // One push request reached the server in every row, so a refused answer is not retried
        // within the same synchronisation.
        QCOMPARE(test::await(SyncService().synchroniser()).ok(), recu);
        QCOMPARE(bancal.corps("/api/sync/push").size(), 1);
        // Clockings are marked synced and deletions cleared only when the answer is received;
        // otherwise p3 stays unsynced and both deletions stay listed for the next push.
        QCOMPARE(test::pointagesNonSynces().isEmpty(), recu);
        QCOMPARE(test::suppressionsNotees().size(), recu ? 0 : 2);
    }

    // Rows written while the replace's snapshot is downloading (after its push read the tables)
    // stand over the refill, deletions too, unless the snapshot holds a newer version.
    void ecritPendantLeRemplacement()
    {
        test::remplirUsine({.deuxiemeTravailleur = true});
        // a2 belongs to t2 and reaches the server in the cycle below, so the snapshot has a copy
        // of it to make newer.
        test::await(db().insertAbsence(Absence("a2", "t2", TypeAbsence::conge, "2025-08-01", "2025-08-02", std::nullopt)));
        cycle();
        const QString ferie = test::valeur("SELECT id FROM jours_feries LIMIT 1").toString();

        // The server's version of a2 is newer than anything written here.
        QJsonObject snapshot = m_serveur->snapshot();
        QJsonObject a2 = ligneServeur(snapshot, "absences", "a2");
        a2.insert("commentaire", "du serveur");
        // One hour ahead of now, later than any stamp written here during the download.
        a2.insert("updatedAt", dansHeures(1));
        remplacerLigne(snapshot, "absences", a2);

        test::ServeurCapricieux bancal;
        QVERIFY(bancal.start());
        bancal.repondre("/api/sync/push", 200, R"({"status":"ok"})");
        // The pull is answered with the altered snapshot, but retenir holds that answer back; the
        // server emits retenue while it is held and sends it only once liberer() is called.
        bancal.repondre("/api/sync/pull", 200, json(snapshot));
        bancal.retenir("/api/sync/pull");
        utiliser(bancal);
        // Set only when every write succeeded; the check after the replace fails if the writes
        // threw.
        bool ecrit = false;
        connect(&bancal, &test::ServeurCapricieux::retenue, this, [&] {
            // The values are passed as parameters, not captured: a coroutine lambda's captures
            // live in the lambda object, a temporary gone after the first suspension, while
            // parameters are copied into the coroutine frame.
            [](test::ServeurCapricieux *serveur, QString ferie, bool *fait) -> QCoro::Task<> {
                // Any exception is swallowed so that liberer() runs in every case and the held
                // pull answer goes out; a failed write then shows as ecrit staying false.
                try {
                    // A new pending leave, a worker's deletion, a holiday's deletion, a changed
                    // parameter and two refusals are all written after the push read the tables
                    // and before the snapshot arrives.
                    co_await db().insertAbsence(Absence("a3", "t1", TypeAbsence::conge, "2025-09-01", "2025-09-05",
                                                        QString("pendant le téléchargement"),
                                                        {.statut = Absence::statutEnAttente()}));
                    co_await db().deleteTravailleur("t2");
                    co_await db().deleteJourFerie(ferie);
                    co_await db().setParametre("societes", "ACME;Nouvelle");
                    // This refusal must lose: the snapshot's a2 is stamped an hour ahead.
                    co_await db().refuserAbsence("a2", QString("trop tard"));
                    // This one must win: the snapshot's a1 is only as new as the last cycle.
                    co_await db().refuserAbsence("a1", QString("local"));
                    *fait = true;
                } catch (...) {
                }
                // Lets the held pull answer go out, so the replace can finish.
                serveur->liberer();
            }(&bancal, ferie, &ecrit);
        });
        const QVariantMap r = test::await(SyncService().synchroniserEtRemplacerLocalDepuisServeur()).toMap();
        QVERIFY2(!r.contains("error"), qPrintable(r.value("error").toString()));
        QVERIFY(ecrit);

        QCOMPARE(test::valeur("SELECT statut FROM absences WHERE id = 'a3'").toString(), QString("en_attente"));
        QCOMPARE(test::valeur("SELECT commentaire FROM absences WHERE id = 'a3'").toString(), QString("pendant le téléchargement"));
        // t2's deletion survives the refill, and his clocking p2 is deleted too.
        QCOMPARE(test::valeur("SELECT supprime FROM travailleurs WHERE id = 't2'").toInt(), 1);
        QCOMPARE(test::valeur("SELECT supprime FROM pointages WHERE id = 'p2'").toInt(), 1);
        QCOMPARE(test::valeur("SELECT COUNT(*) FROM jours_feries WHERE id = ?", {ferie}).toInt(), 0);
        // Exactly one deletion is still listed for the next push after the replace.
        QCOMPARE(test::suppressionsNotees().size(), 1);
        QCOMPARE(test::valeur("SELECT valeur FROM parametres WHERE cle = 'societes'").toString(), QString("ACME;Nouvelle"));
        QCOMPARE(test::valeur("SELECT statut FROM absences WHERE id = 'a1'").toString(), QString("refuse"));
        // The snapshot's newer version wins over the refusal written here.
        QCOMPARE(test::valeur("SELECT commentaire FROM absences WHERE id = 'a2'").toString(), QString("du serveur"));
        // Everything else is the snapshot's.
        QCOMPARE(test::valeur("SELECT COUNT(*) FROM travailleurs").toInt(), 2);
        QCOMPARE(test::valeur("SELECT COUNT(*) FROM pointages").toInt(), 2);
    }

    // The full replace ends with the server's rows whatever the stamps say: a row the server
    // changed without a new stamp (as its console does) is taken, in every synchronised table.
    void remplacementPrendLaCopieDuServeur_data()
    {
        // Each row names the snapshot member, the table, how to find the local row, the JSON key
        // to change with its new value, and the column read back with the text it must hold.
        QTest::addColumn<QString>("membre");
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("ligne"); // the local row, as an SQL condition
        QTest::addColumn<QString>("cle");
        QTest::addColumn<QJsonValue>("valeur");
        QTest::addColumn<QString>("colonne");
        QTest::addColumn<QString>("attendu");
        QTest::addColumn<QString>("avant"); // written here before the first synchronisation
        // `avant` defaults to an empty string, meaning no SQL runs before the first cycle.
        const auto cas = [](const char *nom, const char *membre, const char *table, const char *ligne, const char *cle,
                            QJsonValue valeur, const char *colonne, const char *attendu, const char *avant = "") {
            QTest::newRow(nom) << QString(membre) << QString(table) << QString(ligne) << QString(cle) << valeur
                               << QString(colonne) << QString(attendu) << QString(avant);
        };
        cas("pointage, heure", "pointages", "pointages", "id = 'p1'", "horodatage", "2025-03-04T09:15:00.000", "horodatage",
            "2025-03-04T09:15:00.000");
        cas("pointage, genre", "pointages", "pointages", "id = 'p1'", "type", "fin_journee", "type", "fin_journee");
        cas("pointage, supprimé", "pointages", "pointages", "id = 'p1'", "supprime", true, "supprime", "1");
        cas("pointage, travailleur", "pointages", "pointages", "id = 'p1'", "travailleur_id", "t2", "travailleur_id", "t2");
        cas("groupe", "groupes", "groupes_fonction", "id = 'g1'", "nom", "Abattage Est", "nom", "Abattage Est");
        cas("travailleur", "travailleurs", "travailleurs", "id = 't1'", "nom", "Dupond", "nom", "Dupond");
        // t2 is deleted here with a stamp before the first cycle; the server then sets supprime
        // back to false without a new stamp, and the replace must bring him back.
        cas("travailleur supprimé ici", "travailleurs", "travailleurs", "id = 't2'", "supprime", false, "supprime", "0",
            "UPDATE travailleurs SET supprime = 1, updated_at = '2025-06-01T00:00:00.000Z' WHERE id = 't2'");
        // Cattle counts are found by date, not by id; the id is read from the store in the test.
        cas("comptage", "bovins", "bovins_journalier", "date = '2025-03-04'", "nombre", 150, "nombre", "150");
        cas("jour férié", "joursFeries", "jours_feries", "date = '2025-05-01' AND nom = 'Fête du travail'", "recurrent", 1,
            "recurrent", "1");
        cas("avis d'absence", "notifications", "notifications_email", "id = 'n1'", "destinataires", "paie@example.com",
            "destinataires", "paie@example.com");
        cas("rappel de document", "notificationsVisa", "notifications_visa", "id = 'v1'", "destinataires",
            "paie@example.com", "destinataires", "paie@example.com");
        cas("absence", "absences", "absences", "id = 'a1'", "commentaire", "du serveur", "commentaire", "du serveur");
        cas("réglage", "parametres", "parametres", "cle = 'societes'", "valeur", "Autre SA", "valeur", "Autre SA");
        // The JSON key and the column differ here, "estAdmin" against est_admin, and true reads
        // back as "1".
        cas("compte", "utilisateurs", "utilisateurs_app", "id = 'u-chef'", "estAdmin", true, "est_admin", "1");
    }
    void remplacementPrendLaCopieDuServeur()
    {
        QFETCH(QString, membre);
        QFETCH(QString, table);
        QFETCH(QString, ligne);
        QFETCH(QString, cle);
        QFETCH(QJsonValue, valeur);
        QFETCH(QString, colonne);
        QFETCH(QString, attendu);
        QFETCH(QString, avant);
        // The fixture fills every synchronised table, so each row of the table finds its local
        // row.
        test::remplirUsine({.deuxiemeTravailleur = true, .toutesLesTables = true});
        // The reminder v1 is added by hand; the insertion must report a result above zero.
        QVERIFY(test::await(db().insertNotificationVisa(
                    {"v1", "t1", "Marie Dupont", std::nullopt, "Carte d'identité", "2025-06-01", "30", "2025-05-02",
                     "rh@example.com"}))
                > 0);
        // Runs before the first cycle, so the server's copy starts from the local change.
        if (!avant.isEmpty())
            test::executer(avant);
        cycle();
        // The local id of the row the condition picks; it is empty when no row matches, which the
        // next check rejects.
        const QString id = test::valeur(QString("SELECT id FROM %1 WHERE %2").arg(table, ligne)).toString();
        QVERIFY(!id.isEmpty());
        std::optional<QJsonObject> serveur = m_serveur->row(membre, id);
        QVERIFY(serveur);
        // Guards against a test that passes without change: the server's value must differ from
        // the one about to be set.
        QVERIFY(serveur->value(cle) != valeur);
        const QString stamp = serveur->value("updatedAt").toString();
        // After the cycle the local and server stamps are equal, so only the value differs and no
        // comparison of stamps could pick the server's copy.
        QCOMPARE(test::valeur(QString("SELECT updated_at FROM %1 WHERE id = ?").arg(table), {id}).toString(), stamp);
        // The value changes and the stamp does not, as the server's console does.
        serveur->insert(cle, valeur);
        m_serveur->putRow(membre, *serveur);

        const QVariantMap r = test::await(SyncService().synchroniserEtRemplacerLocalDepuisServeur()).toMap();
        QVERIFY2(!r.contains("error"), qPrintable(r.value("error").toString()));
        QCOMPARE(test::valeur(QString("SELECT %1 FROM %2 WHERE id = ?").arg(colonne, table), {id}).toString(), attendu);
        // The local stamp is still the server's one, unchanged by the replace.
        QCOMPARE(test::valeur(QString("SELECT updated_at FROM %1 WHERE id = ?").arg(table), {id}).toString(), stamp);
    }

    // Cattle counts outside the days the push sends (before 2020-01-01, after tomorrow) are
    // never on the server: the full replace removes them as any row the snapshot lacks, but
    // those written while the snapshot downloads. Through a server that holds the download.
    void comptagesHorsDesJoursEnvoyes_data()
    {
        // 0 stands for the fixed day 2019-12-31, before the first day the push sends; 3 and 366
        // are days after tomorrow.
        QTest::addColumn<int>("jour"); // days from today; 0: 2019-12-31
        QTest::addColumn<bool>("pendant"); // written while the snapshot downloads
        for (const bool pendant : {false, true}) {
            const char *quand = pendant ? "écrit pendant le téléchargement" : "écrit avant";
            QTest::addRow("avant 2020, %s", quand) << 0 << pendant;
            QTest::addRow("dans trois jours, %s", quand) << 3 << pendant;
            QTest::addRow("dans un an, %s", quand) << 366 << pendant;
        }
    }
    void comptagesHorsDesJoursEnvoyes()
    {
        QFETCH(int, jour);
        QFETCH(bool, pendant);
        test::remplirUsine();
        cycle();
        // 24 × jour hours added to the current local time, e.g. jour 3 gives three days ahead at
        // the same hour.
        const DateHeure quand = jour == 0 ? DateHeure::local(2019, 12, 31, 12)
                                          : DateHeure::maintenant().ajouter(std::chrono::hours(24 * jour));
        const QString date = quand.jour();
        // Captures only `quand`, by value; it lives until the end of the test and is copied into
        // the handler's coroutine frame as a std::function parameter.
        const auto ecrire = [quand]() -> QCoro::Task<> {
            co_await db().setBovinsJournalierAvecIncidents(quand, 77, QString("Chute"));
        };
        // Written before the synchronisation when it is not meant to be written during the
        // download.
        if (!pendant)
            test::await(ecrire());

        test::ServeurCapricieux bancal;
        QVERIFY(bancal.start());
        bancal.repondre("/api/sync/push", 200, R"({"status":"ok"})");
        bancal.repondre("/api/sync/pull", 200, json(m_serveur->snapshot()));
        bancal.retenir("/api/sync/pull");
        utiliser(bancal);
        // Starts true when nothing is to be written during the download, so the check below only
        // bites in the held case.
        bool ecrit = !pendant;
        connect(&bancal, &test::ServeurCapricieux::retenue, this, [&] {
            [](test::ServeurCapricieux *serveur, std::function<QCoro::Task<>()> ecrire, bool pendant,
               bool *fait) -> QCoro::Task<> {
                try {
                    if (pendant) {
                        // The count is written while the pull answer is held, after the push has
                        // already read the tables.
                        co_await ecrire();
                        *fait = true;
                    }
                } catch (...) {
                }
                serveur->liberer();
            }(&bancal, ecrire, pendant, &ecrit);
        });
        const QVariantMap r = test::await(SyncService().synchroniserEtRemplacerLocalDepuisServeur()).toMap();
        QVERIFY2(!r.contains("error"), qPrintable(r.value("error").toString()));
        QVERIFY(ecrit);
        // The snapshot never holds this day: a count written before the replace is removed (0),
        // one written during the download stays (1).
        QCOMPARE(test::valeur("SELECT COUNT(*) FROM bovins_journalier WHERE date = ?", {date}).toInt(), pendant ? 1 : 0);
        // The count of the days sent is the server's.
        QCOMPARE(test::valeur("SELECT nombre FROM bovins_journalier WHERE date = '2025-03-04'").toInt(), 140);
    }

    // One bad element is refused alone: not stored, the local copy kept, the rest merged and
    // the refusal counted for its member; by the pull and the full replace alike.
    void lignesRefusees_data()
    {
        // "cas" is an index into the list below, and the test's switch uses the same numbers, so
        // the order of the list must match cases 0 to 19.
        QTest::addColumn<bool>("remplacement");
        QTest::addColumn<int>("cas");
        QTest::addColumn<QString>("compteur");
        QTest::addColumn<int>("refusees");
        QTest::addColumn<QString>("sql");     // what stands afterwards
        QTest::addColumn<QString>("attendu");
        struct Cas
        {
            const char *nom;
            const char *compteur;
            int refusees;
            const char *sql;
            const char *attendu;
        };
        // Each entry gives the member whose "<member>Refused" counter is checked, how many
        // refusals it must show, and a query with the text it must then return.
        const QList<Cas> liste = {
            {"stamp qui n'est pas une date", "groupes", 1, "SELECT nom FROM groupes_fonction WHERE id = 'g1'", "Abattage"},
            {"stamp de l'an 9999", "groupes", 1, "SELECT nom FROM groupes_fonction WHERE id = 'g1'", "Abattage"},
            {"stamp sans millisecondes", "groupes", 0, "SELECT nom FROM groupes_fonction WHERE id = 'g1'", "Renommé"},
            {"stamp avec décalage horaire", "groupes", 0, "SELECT nom FROM groupes_fonction WHERE id = 'g1'", "Renommé"},
            {"stamp à 25 h d'ici", "groupes", 1, "SELECT nom FROM groupes_fonction WHERE id = 'g1'", "Abattage"},
            {"stamp à 23 h d'ici", "groupes", 0, "SELECT nom FROM groupes_fonction WHERE id = 'g1'", "Renommé"},
            // A row naming a worker or a group the store does not hold is stored all the same.
            {"absence d'un travailleur inconnu", "absences", 0, "SELECT travailleur_id FROM absences WHERE id = 'a9'", "tx"},
            {"travailleur d'un groupe inconnu", "travailleurs", 0, "SELECT groupe_fonction_id FROM travailleurs WHERE id = 't1'", "gx"},
            {"pointage d'un travailleur inconnu", "pointages", 0, "SELECT travailleur_id FROM pointages WHERE id = 'p9'", "tx"},
            {"absence d'un travailleur d'un groupe inconnu", "absences", 0, "SELECT travailleur_id FROM absences WHERE id = 'a9'", "tx"},
            {"comptage en double", "bovins", 2, "SELECT nombre FROM bovins_journalier", "140"},
            {"heures hebdomadaires 1e300", "travailleurs", 1, "SELECT heures_hebdo FROM travailleurs WHERE id = 't1'", "38"},
            {"heures hebdomadaires négatives", "travailleurs", 1, "SELECT heures_hebdo FROM travailleurs WHERE id = 't1'", "38"},
            {"heures hebdomadaires 168", "travailleurs", 0, "SELECT heures_hebdo FROM travailleurs WHERE id = 't1'", "168"},
            {"tabulation dans un nom", "travailleurs", 1, "SELECT nom FROM travailleurs WHERE id = 't1'", "Dupont"},
            {"NUL dans un paramètre", "parametres", 1, "SELECT valeur FROM parametres WHERE cle = 'societes'", "ACME"},
            {"saut de ligne dans un identifiant", "utilisateurs", 1, "SELECT COUNT(*) FROM utilisateurs_app", "2"},
            {"caractère C1 dans un groupe", "groupes", 1, "SELECT nom FROM groupes_fonction WHERE id = 'g1'", "Abattage"},
            {"saut de ligne dans un commentaire", "absences", 0, "SELECT commentaire FROM absences WHERE id = 'a1'",
             "ligne 1\nligne 2"},
            {"tabulation dans un commentaire", "absences", 1, "SELECT COUNT(*) FROM absences WHERE commentaire IS NULL", "1"},
        };
        // Every case is added twice, once for the pull and once for the full replace.
        for (const bool remplacement : {false, true})
            for (qsizetype i = 0; i < liste.size(); ++i)
                QTest::addRow("%s, %s", remplacement ? "remplacement" : "pull", liste.at(i).nom)
                    << remplacement << int(i) << QString(liste.at(i).compteur) << liste.at(i).refusees
                    << QString(liste.at(i).sql) << QString::fromUtf8(liste.at(i).attendu);
    }
    void lignesRefusees()
    {
        QFETCH(bool, remplacement);
        QFETCH(int, cas);
        QFETCH(QString, compteur);
        QFETCH(int, refusees);
        QFETCH(QString, sql);
        QFETCH(QString, attendu);
        // Two workers and a cycle, so the server's snapshot holds g1, t1 and a1 to change.
        test::remplirUsine({.deuxiemeTravailleur = true});
        cycle();
        QJsonObject s = m_serveur->snapshot();
        QJsonObject g1 = ligneServeur(s, "groupes", "g1");
        QJsonObject t1 = ligneServeur(s, "travailleurs", "t1");
        // One hour ahead, newer than any local stamp, so an accepted element wins over the local
        // copy.
        const QString plusTard = dansHeures(1);
        // g1's new name shows whether its element was taken ("Renommé") or refused ("Abattage"
        // kept); its stamp is set per case by stampG1.
        g1.insert("nom", "Renommé");
        t1.insert("updatedAt", plusTard);
        // Puts the given stamp on the renamed g1 and puts g1 back into the snapshot.
        const auto stampG1 = [&](const QString &stamp) {
            g1.insert("updatedAt", stamp);
            remplacerLigne(s, "groupes", g1);
        };
        // An absence a9 for a worker tx the store does not hold, used by cases 6 and 9.
        const QJsonObject absence{{"id", "a9"}, {"travailleur_id", "tx"}, {"type", "conge"}, {"dateDebut", "2025-10-01"},
                                  {"dateFin", "2025-10-02"}, {"commentaire", QJsonValue::Null}, {"supprime", false},
                                  {"updatedAt", plusTard}};
        switch (cas) {
        case 0: stampG1("zzzz"); break;
        case 1: stampG1("9999-12-31T23:59:59.999Z"); break;
        // The first 19 characters drop the milliseconds: "2025-06-01T11:00:00.000Z" would become
        // "2025-06-01T11:00:00Z", which is still accepted.
        case 2: stampG1(plusTard.left(19) + "Z"); break;
        // 23 characters keep the milliseconds but drop the "Z", and a "+01:00" offset is appended
        // instead; this is accepted too.
        case 3: stampG1(plusTard.left(23) + "+01:00"); break;
        // 25 hours ahead is refused while 23 hours (case 5) is accepted, so the limit lies between
        // the two.
        case 4: stampG1(dansHeures(25)); break;
        case 5: stampG1(dansHeures(23)); break;
        case 6: remplacerLigne(s, "absences", absence); break;
        case 7:
            t1.insert("groupeFonctionId", "gx");
            remplacerLigne(s, "travailleurs", t1);
            break;
        case 8:
            remplacerLigne(s, "pointages", QJsonObject{{"id", "p9"}, {"travailleur_id", "tx"}, {"type", "arrivee"},
                                                       {"horodatage", "2025-03-05T07:00:00.000"}, {"supprime", false},
                                                       {"updatedAt", plusTard}});
            break;
        case 9: {
            // tx comes with a group nobody has: he is stored, and so is his absence.
            remplacerLigne(s, "travailleurs", QJsonObject{{"id", "tx"}, {"nom", "X"}, {"prenom", "Y"}, {"groupeFonctionId", "gx"},
                                                          {"heuresHebdo", 38.0}, {"contratSigne", QJsonValue::Null},
                                                          {"supprime", false}, {"archive", false}, {"updatedAt", plusTard}});
            remplacerLigne(s, "absences", absence);
            compteur = "absences";
            break;
        }
        case 10: {
            QJsonArray bovins = s.value("bovins").toArray();
            // The copy keeps the first element's other keys and gets another date, count 7 and a
            // newer stamp; the case expects two refusals and the stored count to stay 140.
            QJsonObject copie = bovins.at(0).toObject();
            copie.insert("date", "2025-03-05");
            copie.insert("nombre", 7);
            copie.insert("updatedAt", plusTard);
            bovins.append(copie);
            s.insert("bovins", bovins);
            break;
        }
        case 11:
        case 12:
        case 13:
            // 1e300 and −1 are refused while 168, the hours in a week, is accepted.
            t1.insert("heuresHebdo", cas == 11 ? 1e300 : cas == 12 ? -1.0 : 168.0);
            remplacerLigne(s, "travailleurs", t1);
            break;
        case 14:
            t1.insert("nom", "Du\tpont");
            remplacerLigne(s, "travailleurs", t1);
            break;
        case 15: {
            QJsonObject p = s.value("parametres").toArray().at(0).toObject();
            // A NUL character inside the parameter's value; the local "ACME" stays.
            p.insert("valeur", QString("ACME") + QChar(0) + "X");
            p.insert("updatedAt", plusTard);
            remplacerLigne(s, "parametres", p);
            break;
        }
        case 16:
            // A line feed inside a login: the account is refused, so the store still holds its two
            // accounts.
            remplacerLigne(s, "utilisateurs", compteServeur("u-neuf", "jean\nadmin", plusTard));
            break;
        case 17:
            // U+0085 is a C1 control character inside the group's name; the element is refused and
            // "Abattage" stays.
            g1.insert("nom", QString("Abat") + QChar(0x85) + "tage");
            stampG1(plusTard);
            break;
        case 18:
        case 19: {
            QJsonObject a1 = ligneServeur(s, "absences", "a1");
            // A line feed in a comment is accepted while a tab is refused; with the tab, a1 keeps
            // its null comment, so exactly one absence has none.
            a1.insert("commentaire", cas == 18 ? "ligne 1\nligne 2" : "ligne 1\tligne 2");
            a1.insert("updatedAt", plusTard);
            remplacerLigne(s, "absences", a1);
            break;
        }
        }
        // Beside the bad element, a good one that must arrive.
        remplacerLigne(s, "groupes", QJsonObject{{"id", "g9"}, {"nom", "Nouveau"}, {"description", QJsonValue::Null},
                                                 {"couleur", "FF112233"}, {"supprime", false}, {"updatedAt", plusTard}});
        // The reference server answers the next pull with this altered snapshot, both for the pull
        // and for the replace's pull.
        m_serveur->script("/api/sync/pull", Reply::answer(200, s));

        QVariantMap pull;
        if (remplacement) {
            const QVariantMap r = test::await(SyncService().synchroniserEtRemplacerLocalDepuisServeur()).toMap();
            QVERIFY2(!r.contains("error"), qPrintable(r.value("error").toString()));
            pull = r.value("pull").toMap();
        } else {
            pull = test::await(SyncService().pull()).toMap();
            QVERIFY2(!pull.contains("error"), qPrintable(pull.value("error").toString()));
        }
        // The expected member's counter equals `refusees`, and the sum over every "…Refused" key
        // equals it too, so no other member counted a refusal.
        QCOMPARE(pull.value(compteur + "Refused").toInt(), refusees);
        int total = 0;
        for (auto it = pull.cbegin(); it != pull.cend(); ++it)
            if (it.key().endsWith("Refused"))
                total += it->toInt();
        QCOMPARE(total, refusees);
        QCOMPARE(test::valeur(sql).toString(), attendu);
        // The good group g9, sent beside the bad element, arrived in every case.
        QCOMPARE(test::valeur("SELECT nom FROM groupes_fonction WHERE id = 'g9'").toString(), QString("Nouveau"));
        QCOMPARE(test::valeur("SELECT COUNT(*) FROM pointages").toInt(), cas == 8 ? 3 : 2);
        // The store is reopened and the admin account must still sign in, so no case damaged the
        // accounts.
        DatabaseHelper::resetForTesting();
        QVERIFY(test::await(AuthService::instance().connecter("admin", "Motdepasse-1")));
    }

    // A row this version cannot read is refused alone: its dependants (a worker's clockings,
    // leaves and reminder; a group's workers and all of theirs) are merged as every other row,
    // whether this desk held the refused row before (its local copy stays) or not (it is not
    // stored); by the pull and the full replace alike.
    void dependantsDUneLigneRefusee_data()
    {
        QTest::addColumn<bool>("remplacement");
        QTest::addColumn<bool>("dejaTenue");
        QTest::addColumn<QString>("refusee"); // "travailleurs" or "groupes"
        QTest::addColumn<QJsonValue>("valeur");   // the name it comes with
        // Three ways a worker's name cannot be read (a number, null, a 2 MiB string) and one for a
        // group's name (a list).
        const QList<std::tuple<const char *, QString, QJsonValue>> cas = {
            {"nom du travailleur nombre", "travailleurs", QJsonValue(12)},
            {"nom du travailleur null", "travailleurs", QJsonValue(QJsonValue::Null)},
            {"nom du travailleur de 2 Mo", "travailleurs", QJsonValue(QString(2 * 1024 * 1024, QLatin1Char('x')))},
            {"nom du groupe liste", "groupes", QJsonValue(QJsonArray{"Bouchers"})},
        };
        // 2 modes × 2 starting states × 4 cases: 16 rows.
        for (const bool remplacement : {false, true})
            for (const bool dejaTenue : {false, true})
                for (const auto &[nom, refusee, valeur] : cas)
                    QTest::addRow("%s, %s, %s", remplacement ? "remplacement" : "pull",
                                  dejaTenue ? "ligne déjà tenue" : "poste neuf", nom)
                        << remplacement << dejaTenue << refusee << valeur;
    }
    void dependantsDUneLigneRefusee()
    {
        QFETCH(bool, remplacement);
        QFETCH(bool, dejaTenue);
        QFETCH(QString, refusee);
        QFETCH(QJsonValue, valeur);
        // Every request in this test goes to the misbehaving server, whose push answer is a JSON
        // object.
        test::ServeurCapricieux bancal;
        QVERIFY(bancal.start());
        utiliser(bancal);
        bancal.repondre("/api/sync/push", 200, R"({"status":"ok"})");
        const QString avant = "2025-05-01T10:00:00.000Z";
        const QString apres = "2025-05-02T10:00:00.000Z";
        // With `dejaTenue`, a first synchronisation takes the complete snapshot stamped `avant`
        // with hour 07, so the rows about to be refused are already held here.
        if (dejaTenue) {
            bancal.repondre("/api/sync/pull", 200, json(snapshotDependants(QJsonValue::Undefined, "Bouchers", avant, "07")));
            QVERIFY(!synchroniserSelon(remplacement).isEmpty());
            QCOMPARE(dependantsALHeure("07"), QString("4 2 1 2"));
        }
        // The second snapshot is a day newer and uses hour 08, so every dependant it carries can
        // be told from the first one's.
        QJsonObject s = snapshotDependants(QJsonValue::Undefined, "Bouchers", apres, "08");
        if (refusee == "travailleurs") {
            QJsonArray travailleurs = s.value("travailleurs").toArray();
            QJsonObject tb1 = travailleurs.at(0).toObject();
            tb1.insert("nom", valeur);
            travailleurs.replace(0, tb1);
            s.insert("travailleurs", travailleurs);
        } else {
            QJsonArray groupes = s.value("groupes").toArray();
            QJsonObject gb = groupes.at(0).toObject();
            gb.insert("nom", valeur);
            groupes.replace(0, gb);
            s.insert("groupes", groupes);
        }
        bancal.repondre("/api/sync/pull", 200, json(s));
        const QVariantMap pull = synchroniserSelon(remplacement);
        QVERIFY(!pull.isEmpty());
        int total = 0;
        for (auto it = pull.cbegin(); it != pull.cend(); ++it)
            if (it.key().endsWith("Refused"))
                total += it->toInt();
        // Exactly one refusal in all: the bad element; none of its dependants was refused.
        QCOMPARE(total, 1);
        QCOMPARE(pull.value(refusee + "Refused").toInt(), 1);
        // Every dependant as the snapshot gives it.
        QCOMPARE(dependantsALHeure("08"), QString("4 2 1 2"));
        if (refusee == "travailleurs") {
            // With the row held before, the local "B1" stays; without it there is no row, and the
            // empty query result reads as an empty string.
            QCOMPARE(test::valeur("SELECT nom FROM travailleurs WHERE id = 'tb1'").toString(),
                     dejaTenue ? QString("B1") : QString());
            QCOMPARE(test::valeur("SELECT COUNT(*) FROM groupes_fonction WHERE id = 'gb' AND nom = 'Bouchers'").toInt(), 1);
        } else {
            QCOMPARE(test::valeur("SELECT nom FROM groupes_fonction WHERE id = 'gb'").toString(),
                     dejaTenue ? QString("Bouchers") : QString());
            // When the group is refused, its worker tb1 is still stored with his name.
            QCOMPARE(test::valeur("SELECT nom FROM travailleurs WHERE id = 'tb1'").toString(), QString("B1"));
        }
    }

    // A full replace whose worker cannot be told by its id (a number, or no object) cannot put
    // his local copy back: he goes, as emptying and refilling would take him, while his rows
    // take the snapshot's values as every other row.
    void remplacementSansIdLisible_data()
    {
        // A worker element whose id is a number, or a bare string where an object belongs.
        QTest::addColumn<QJsonValue>("travailleur");
        QTest::newRow("id nombre") << QJsonValue(QJsonObject{{"id", 5}, {"nom", "B1"}, {"prenom", "P"}, {"groupeFonctionId", "gb"},
                                                             {"heuresHebdo", 38.0}, {"contratSigne", QJsonValue::Null},
                                                             {"supprime", false}, {"archive", false},
                                                             {"updatedAt", "2025-05-02T10:00:00.000Z"}});
        QTest::newRow("pas un objet") << QJsonValue(QString("tb1"));
    }
    void remplacementSansIdLisible()
    {
        QFETCH(QJsonValue, travailleur);
        test::ServeurCapricieux bancal;
        QVERIFY(bancal.start());
        utiliser(bancal);
        bancal.repondre("/api/sync/push", 200, R"({"status":"ok"})");
        // A plain pull first stores the complete snapshot with hour 07.
        bancal.repondre("/api/sync/pull", 200,
                        json(snapshotDependants(QJsonValue::Undefined, "Bouchers", "2025-05-01T10:00:00.000Z", "07")));
        QVERIFY(!test::await(SyncService().pull()).toMap().contains("error"));
        bancal.repondre("/api/sync/pull", 200,
                        json(snapshotDependants(travailleur, "Bouchers", "2025-05-02T10:00:00.000Z", "08")));
        // Then the full replace with the unreadable worker and hour 08.
        const QVariantMap pull = synchroniserSelon(true);
        QCOMPARE(pull.value("travailleursRefused").toInt(), 1);
        // tb1 is gone: his element could not be matched by id, so his local copy was not put back.
        QCOMPARE(test::valeur("SELECT COUNT(*) FROM travailleurs WHERE id = 'tb1'").toInt(), 0);
        QCOMPARE(dependantsALHeure("08"), QString("4 2 1 2"));
        // The 07 clockings, leaves and reminder were replaced by the 08 ones under the same ids,
        // and the workers tb2 and tb3 remain.
        QCOMPARE(dependantsALHeure("07"), QString("0 0 0 2"));
    }

    // Two desks enter the same day's cattle count before synchronising: after their rounds one
    // count stands for the day on both and on the server, the newer, unchanged over five more
    // pulls each; a correction on one and then a deletion on the other reach both, and the
    // deleted day stays deleted.
    void unComptageParJour_data()
    {
        QTest::addColumn<bool>("remplacement");
        QTest::addColumn<bool>("bPlusTard"); // B's count is the newer
        for (const bool remplacement : {false, true})
            for (const bool bPlusTard : {false, true})
                QTest::addRow("%s, %s plus récent", remplacement ? "remplacement" : "pull", bPlusTard ? "B" : "A")
                    << remplacement << bPlusTard;
    }
    void unComptageParJour()
    {
        QFETCH(bool, remplacement);
        QFETCH(bool, bPlusTard);
        // B lives in a temporary directory; A is the directory the test started in, the store
        // init() made.
        QTemporaryDir dossierB;
        QVERIFY(dossierB.isValid());
        const QString dossierA = QDir::currentPath();
        const DateHeure jour = DateHeure::local(2025, 3, 10, 12);
        // The day's count when there is exactly one row, otherwise minus the number of rows: no
        // row gives 0 and two rows give −2, so a duplicate can never pass as a count.
        const auto nombreDuJour = [] {
            const auto lignes = test::lignes("SELECT nombre FROM bovins_journalier WHERE date = '2025-03-10'");
            return lignes.size() == 1 ? lignes.first().value("nombre").toInt() : -lignes.size();
        };
        // installation() with no offset also puts the clock back to the real time for every later
        // synchronisation.
        const auto synchroniser = [&](const QString &dossier) {
            installation(dossier);
            QVERIFY(!synchroniserSelon(remplacement).isEmpty());
        };
        // The later entry is made with the process clock a minute ahead, so that its stamp is newer.
        installation(dossierA, std::chrono::minutes(bPlusTard ? 0 : 1));
        // A's entry with an incident, B's without, each made before any synchronisation, so both
        // desks hold a different row for the same day.
        test::await(db().setBovinsJournalierAvecIncidents(jour, 100, QString("Boiterie")));
        installation(dossierB.path(), std::chrono::minutes(bPlusTard ? 1 : 0));
        test::await(db().setBovinsJournalierAvecIncidents(jour, 200, std::nullopt));
        const int attendu = bPlusTard ? 200 : 100;
        // Two rounds on each desk, A first, so each has pushed its own row and pulled the other's.
        for (int tour = 0; tour < 2; ++tour)
            for (const QString &dossier : {dossierA, dossierB.path()})
                synchroniser(dossier);
        // Five more pulls on each desk, checking after each one that the count stays the newer
        // one.
        for (int tirage = 0; tirage < 5; ++tirage)
            for (const QString &dossier : {dossierA, dossierB.path()}) {
                synchroniser(dossier);
                QCOMPARE(nombreDuJour(), attendu);
            }
        const auto jourSurLeServeur = [&] {
            int n = 0;
            // Counts the server's elements for 2025-03-10; after the rounds there must be exactly
            // one.
            for (const QJsonObject &b : m_serveur->rows("bovins"))
                n += b.value("date").toString() == "2025-03-10" ? 1 : 0;
            return n;
        };
        QCOMPARE(jourSurLeServeur(), 1);

        installation(dossierA);
        // A correction on A, which must reach B after one synchronisation of each desk.
        test::await(db().setBovinsJournalierAvecIncidents(jour, 250, std::nullopt));
        for (const QString &dossier : {dossierA, dossierB.path()})
            synchroniser(dossier);
        for (const QString &dossier : {dossierA, dossierB.path()}) {
            installation(dossier);
            QCOMPARE(nombreDuJour(), 250);
        }

        // B deletes the day and synchronises first, so the deletion is on the server before A
        // pulls.
        installation(dossierB.path());
        const QString id = test::valeur("SELECT id FROM bovins_journalier WHERE date = '2025-03-10'").toString();
        test::await(db().supprimerBovin(id));
        for (int tour = 0; tour < 2; ++tour)
            for (const QString &dossier : {dossierB.path(), dossierA})
                synchroniser(dossier);
        for (const QString &dossier : {dossierA, dossierB.path()}) {
            installation(dossier);
            QCOMPARE(nombreDuJour(), 0);
        }
        // The server no longer holds the day either.
        QCOMPARE(jourSurLeServeur(), 0);
        // Back in A's directory with the store dropped, as every test with two installations ends.
        installation(dossierA);
        DatabaseHelper::resetForTesting();
    }

    // The drawer says in French what was refused and which accounts were set aside.
    void messageDuTiroir_data()
    {
        QTest::addColumn<QVariantMap>("pull");
        QTest::addColumn<QString>("texte");
        const QString base = "Synchronisation exécutée (remplacement local complet)";
        // With nothing refused the text is the base sentence alone.
        QTest::newRow("rien de refusé") << QVariantMap{{"groupesInserted", 2}} << base;
        QTest::newRow("une ligne") << QVariantMap{{"pointagesRefused", 1}}
                                   << base + ". 1 ligne du serveur refusée (pointages : 1), la copie locale est gardée";
        // Refusals from several tables are summed (3) and listed by table with French names,
        // "bovins" reading as "comptages de bétail".
        QTest::newRow("plusieurs tables") << QVariantMap{{"absencesRefused", 2}, {"bovinsRefused", 1}}
                                          << base + ". 3 lignes du serveur refusées (comptages de bétail : 1, absences : 2), "
                                                    "la copie locale est gardée";
        QTest::newRow("comptes en conflit")
            << QVariantMap{{"utilisateursEnConflit", 2}}
            << base + ". 2 comptes du serveur non repris : identifiant égal à un autre aux majuscules près, à renommer";
    }
    void messageDuTiroir()
    {
        QFETCH(QVariantMap, pull);
        QFETCH(QString, texte);
        // A replace result built by hand: a default push and a pull built from the row's counters,
        // without a server.
        SyncFullReplaceResult resultat;
        resultat.push = SyncPushResult();
        resultat.pull = SyncPullResult::depuisCompteurs(pull);
        // The drawer message must report success for every row and carry exactly the expected
        // text.
        const auto m = OutilsAccueil::messageSynchronisation(resultat);
        QVERIFY(m.succes);
        QCOMPARE(m.texte, texte);
    }

    // A's clock is 10 minutes fast. B approves a request and renames a worker after pulling A's
    // edits of them: B's decisions win on both after two cycles each.
    void horlogeEnAvance()
    {
        QTemporaryDir dossierB;
        QVERIFY(dossierB.isValid());
        const QString dossierA = QDir::currentPath();
        const auto minutes = std::chrono::minutes(10);

        // A creates the group, the worker and a pending leave with its clock ten minutes fast, so
        // their stamps are ten minutes ahead of real time.
        installation(dossierA, minutes);
        test::await(db().insertGroupe(GroupeFonction("g1", "Abattage", "FF00FF00")));
        test::await(db().insertTravailleur(Travailleur("t1", "Dupont", "Marie", "g1", std::nullopt, std::nullopt)));
        test::await(db().insertAbsence(Absence("a1", "t1", TypeAbsence::conge, "2025-07-01", "2025-07-04", std::nullopt,
                                               {.statut = Absence::statutEnAttente()})));
        cycle();
        installation(dossierB.path());
        // B's first cycle pulls everything A pushed.
        cycle();
        installation(dossierA, minutes);
        // A refuses the leave and renames the worker, again with stamps ten minutes ahead.
        test::await(db().refuserAbsence("a1", QString("à revoir")));
        const Travailleur t1 = *test::await(db().getTravailleur("t1"));
        test::await(db().updateTravailleur(t1.copyWith({.nom = QString("Dupont-A")})));
        cycle();

        installation(dossierB.path());
        cycle();
        // B sees A's refusal before deciding.
        QCOMPARE(test::valeur("SELECT statut FROM absences WHERE id = 'a1'").toString(), QString("refuse"));
        QVERIFY(test::await(db().approuverAbsence("a1")));
        const Travailleur vuSurB = *test::await(db().getTravailleur("t1"));
        test::await(db().updateTravailleur(vuSurB.copyWith({.nom = QString("Dupont-B")})));
        // A later write follows the stamp it saw, whatever this clock says.
        QVERIFY(test::await(db().getTravailleur("t1"))->updatedAt() > vuSurB.updatedAt());
        // B's approval and rename were made with a real clock but after having seen A's stamps.
        cycle();

        // Two more rounds on each desk.
        for (int tour = 0; tour < 2; ++tour) {
            installation(dossierA, minutes);
            cycle();
            installation(dossierB.path());
            cycle();
        }
        for (const QString &dossier : {dossierA, dossierB.path()}) {
            // Each desk is reopened with its own clock: A ten minutes ahead, B on time.
            installation(dossier, dossier == dossierA ? minutes : std::chrono::minutes(0));
            QCOMPARE(test::valeur("SELECT statut FROM absences WHERE id = 'a1'").toString(), QString("approuve"));
            QCOMPARE(test::valeur("SELECT nom FROM travailleurs WHERE id = 't1'").toString(), QString("Dupont-B"));
            // Stamps stay the store's UTC text.
            QVERIFY(synchro::stampAdmis(test::valeur("SELECT updated_at FROM travailleurs WHERE id = 't1'").toString(),
                                        DateHeure::maintenantUtc().instant()));
        }
        installation(dossierA);
        DatabaseHelper::resetForTesting();
    }

    // A's clock is two days fast, B's two days slow; the server gives the real time. Rows
    // written before either knew it travel, each later edit wins on both, a deletion lands,
    // and each desk tells its user how far off its clock is.
    void horlogesDeDeuxJours_data() { lignesPullEtRemplacement(); }
    void horlogesDeDeuxJours()
    {
        QFETCH(bool, remplacement);
        using std::chrono::hours;
        QTemporaryDir dossierB;
        QVERIFY(dossierB.isValid());
        const QString dossierA = QDir::currentPath();
        // As a cycle does: the health test first, which gives the server's time.
        const auto synchroniser = [&] {
            QVERIFY(test::await(SyncService().estConnecte()));
            const QVariantMap r = synchroniserSelon(remplacement);
            QVERIFY2(!r.contains("error"), qPrintable(r.value("error").toString()));
            for (auto it = r.begin(); it != r.end(); ++it)
                QVERIFY2(!it.key().endsWith("Refused"), qPrintable(it.key()));
        };
        const auto desA = [&] { installation(dossierA, hours(48)); };
        const auto desB = [&] { installation(dossierB.path(), -hours(48)); };
        // The clock message for the offset the sync measured against the server, or an empty
        // string when there is none.
        const auto horloge = [] { return SyncEngine::messageHorloge(decalageServeur()).value_or(QString()); };

        desA();
        test::await(db().insertGroupe(GroupeFonction("g1", "Abattage", "FF00FF00")));
        test::await(db().insertTravailleur(Travailleur("t1", "Dupont", "Marie", "g1", std::nullopt, std::nullopt)));
        test::await(db().insertPointage(Pointage("pA", "t1", TypePointage::arrivee, DateHeure::local(2025, 3, 4, 8))));
        synchroniser();
        // After A's synchronisation the message reports its clock two days fast.
        QCOMPARE(horloge(), QString("L'horloge de ce poste avance de 2 jours : corrigez sa date et son heure"));

        desB();
        // Before B's first synchronisation, no message is expected.
        QCOMPARE(horloge(), QString());
        test::await(db().insertGroupe(GroupeFonction("g2", "Découpe", "FF0000FF")));
        test::await(db().insertTravailleur(Travailleur("t2", "Martin", "Luc", "g2", std::nullopt, std::nullopt)));
        test::await(db().insertPointage(Pointage("pB", "t2", TypePointage::arrivee, DateHeure::local(2025, 3, 5, 8))));
        synchroniser();
        QCOMPARE(horloge(), QString("L'horloge de ce poste retarde de 2 jours : corrigez sa date et son heure"));
        // B received A's worker and clocking despite the four days between the two clocks.
        QCOMPARE(test::valeur("SELECT nom FROM travailleurs WHERE id = 't1'").toString(), QString("Dupont"));
        QCOMPARE(test::valeur("SELECT count(*) FROM pointages WHERE id = 'pA'").toInt(), 1);
        const Travailleur vuSurB = *test::await(db().getTravailleur("t1"));
        test::await(db().updateTravailleur(vuSurB.copyWith({.nom = QString("Dupont-B")})));
        // B moves pA five minutes later; this edit must win on both desks.
        test::await(db().updatePointageHorodatage("pA", DateHeure::local(2025, 3, 4, 8, 5)));
        synchroniser();

        desA();
        synchroniser();
        QCOMPARE(test::valeur("SELECT nom FROM travailleurs WHERE id = 't1'").toString(), QString("Dupont-B"));
        const Travailleur vuSurA = *test::await(db().getTravailleur("t2"));
        test::await(db().updateTravailleur(vuSurA.copyWith({.nom = QString("Martin-A")})));
        // A deletes t2's last clocking of 5 March, i.e. pB, which must show as deleted on both
        // desks.
        test::await(db().supprimerDernierPointage("t2", DateHeure::local(2025, 3, 5)));
        synchroniser();

        desB();
        synchroniser();
        // The server's time, which no stamp may pass by much: none kept A's clock.
        const QString limite = formaterUtcIso(std::chrono::system_clock::now() + std::chrono::minutes(1));
        // Each desk synchronises once more and must show every later edit and the deletion.
        for (const auto &des : {std::function<void()>(desA), std::function<void()>(desB)}) {
            des();
            synchroniser();
            QCOMPARE(test::valeur("SELECT nom FROM travailleurs WHERE id = 't1'").toString(), QString("Dupont-B"));
            QCOMPARE(test::valeur("SELECT nom FROM travailleurs WHERE id = 't2'").toString(), QString("Martin-A"));
            QCOMPARE(test::valeur("SELECT horodatage FROM pointages WHERE id = 'pA'").toString(),
                     DateHeure::local(2025, 3, 4, 8, 5).toIso());
            QCOMPARE(test::valeur("SELECT supprime FROM pointages WHERE id = 'pB'").toInt(), 1);
            for (const char *table : {"groupes_fonction", "travailleurs", "pointages"})
                QVERIFY2(test::valeur(QString("SELECT max(updated_at) FROM %1").arg(QLatin1String(table))).toString() < limite, table);
        }
        // Nor on the server, for workers and clockings.
        for (const QString &membre : {QString("travailleurs"), QString("pointages")})
            for (const QJsonObject &ligne : m_serveur->rows(membre))
                QVERIFY2(ligne.value("updatedAt").toString() < limite, qPrintable(ligne.value("id").toString()));
        installation(dossierA);
        DatabaseHelper::resetForTesting();
    }

    // Before a push, only what no peer admits is stamped again: a row past the server's time
    // by more than a day (a clocking only while unsynced); an hour ahead may be a stamp seen
    // from a peer, and stays.
    void stampsRamenesAvantEnvoi_data()
    {
        // Each row moves one row's stamp a number of hours ahead and says whether the call must
        // bring it back to now.
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("id");
        QTest::addColumn<int>("heures"); // the row's stamp past the server's time
        QTest::addColumn<bool>("ramene");
        QTest::newRow("travailleur, deux jours") << "travailleurs" << "t1" << 48 << true;
        QTest::newRow("travailleur, une heure") << "travailleurs" << "t1" << 1 << false;
        QTest::newRow("groupe, deux jours") << "groupes_fonction" << "g1" << 48 << true;
        QTest::newRow("absence, deux jours") << "absences" << "a1" << 48 << true;
        QTest::newRow("pointage non envoyé, deux jours") << "pointages" << "p1" << 48 << true;
        // p1s is marked synced below, so the two-day stamp is kept on this clocking.
        QTest::newRow("pointage envoyé, deux jours") << "pointages" << "p1s" << 48 << false;
    }
    void stampsRamenesAvantEnvoi()
    {
        QFETCH(QString, table);
        QFETCH(QString, id);
        QFETCH(int, heures);
        QFETCH(bool, ramene);
        test::remplirUsine();
        // A second clocking p1s, marked synced by hand, beside the unsynced p1 of the fixture.
        test::await(db().insertPointage(Pointage("p1s", "t1", TypePointage::finJournee, DateHeure::local(2025, 3, 4, 17))));
        test::executer("UPDATE pointages SET synced = 1 WHERE id = 'p1s'");
        const QString avant = dansHeures(heures);
        test::executer(QString("UPDATE %1 SET updated_at = ? WHERE id = ?").arg(table), {avant, id});
        const QString maintenant = dansHeures(0);
        // The limit is now plus 24 hours: a stamp 48 hours ahead is past it and is brought to
        // `maintenant`, while one hour ahead is not.
        test::await(db().ramenerStampsEnAvance(dansHeures(24), maintenant));
        QCOMPARE(test::valeur(QString("SELECT updated_at FROM %1 WHERE id = ?").arg(table), {id}).toString(),
                 ramene ? maintenant : avant);
    }

    // The stamp of a local write: now, or just after the stored stamp when that is later.
    void stampLocal_data()
    {
        QTest::addColumn<QString>("stocke");
        QTest::addColumn<QString>("attendu");
        const QString maintenant = "2025-06-01T10:00:00.000Z";
        // No stored stamp: the write takes now.
        QTest::newRow("jamais horodaté") << "" << maintenant;
        QTest::newRow("plus ancien") << "2025-06-01T09:59:59.999Z" << maintenant;
        // Equal to now: one millisecond later, so the new stamp is strictly after the stored one.
        QTest::newRow("égal") << maintenant << "2025-06-01T10:00:00.001Z";
        // A stored stamp ten minutes ahead, as seen from a peer, is followed by one millisecond
        // rather than stepping back to now.
        QTest::newRow("dix minutes d'avance") << "2025-06-01T10:10:00.000Z" << "2025-06-01T10:10:00.001Z";
        // Microsecond digits are kept: 10:10:00.000250 plus one millisecond gives 10:10:00.001250.
        QTest::newRow("microsecondes") << "2025-06-01T10:10:00.000250Z" << "2025-06-01T10:10:00.001250Z";
        // A stored stamp 24 hours ahead is not followed; the write takes now.
        QTest::newRow("plus d'un jour d'avance") << "2025-06-02T10:00:00.000Z" << maintenant;
        // An unreadable stored stamp is ignored; the write takes now.
        QTest::newRow("illisible") << "zzzz" << maintenant;
    }
    void stampLocal()
    {
        QFETCH(QString, stocke);
        QFETCH(QString, attendu);
        // The free function stampLocal, called with the leading :: because the test slot has the
        // same name.
        QCOMPARE(::stampLocal(stocke, "2025-06-01T10:00:00.000Z"), attendu);
    }

    // Logins equal without case: every installation keeps the same account for the same
    // snapshot (the smallest id), the others stay on the server and are counted each time.
    void loginsEnCollision_data()
    {
        QTest::addColumn<bool>("remplacement");
        QTest::newRow("pull") << false;
        QTest::newRow("remplacement complet") << true;
    }
    void loginsEnCollision()
    {
        QFETCH(bool, remplacement);
        QTemporaryDir dossierB;
        QVERIFY(dossierB.isValid());
        const QString dossierA = QDir::currentPath();
        const QString stamp = "2025-01-01T00:00:00.000Z";
        // Put in the order 2, 1, 4, 3, so the account kept in each pair is chosen by id and not by
        // the order of arrival.
        m_serveur->putRow("utilisateurs", compteServeur("id-2", "CHEF", stamp));
        m_serveur->putRow("utilisateurs", compteServeur("id-1", "chef", stamp));
        m_serveur->putRow("utilisateurs", compteServeur("id-4", "jean", stamp));
        m_serveur->putRow("utilisateurs", compteServeur("id-3", "Jean", stamp));
        const auto synchroniser = [&] {
            if (remplacement) {
                const QVariantMap r = test::await(SyncService().synchroniserEtRemplacerLocalDepuisServeur()).toMap();
                return r.value("pull").toMap();
            }
            // Without the replace, one full cycle and then another pull, whose counters are
            // returned.
            [&] { cycle(); }();
            return test::await(SyncService().pull()).toMap();
        };
        QStringList vus;
        for (const QString &dossier : {dossierA, dossierB.path(), dossierA, dossierB.path()}) {
            installation(dossier);
            const QVariantMap r = synchroniser();
            // Both pairs are counted as conflicts on every synchronisation, not just the first.
            QCOMPARE(r.value("utilisateursEnConflit").toInt(), 2);
            vus << comptes().join(",");
        }
        // All four lists are "id-1=chef,id-3=Jean": the smallest id of each pair, on both desks
        // and in both rounds.
        QCOMPARE(vus, QStringList(4, "id-1=chef,id-3=Jean"));
        // The server keeps all four accounts.
        QCOMPARE(m_serveur->rows("utilisateurs").size(), 4);

        // B renames Jean to Marie while A creates "marie": the same account holds the login on
        // both; the other is still on the server.
        installation(dossierB.path());
        // B renames Jean (id-3) to Marie while A creates "marie" under id-0, which is smaller.
        const UtilisateurApp jean = *test::await(db().getUtilisateurParLogin("Jean"));
        test::await(db().updateUtilisateur(jean.copyWith({.login = QString("Marie")})));
        installation(dossierA);
        test::await(db().insertUtilisateur(UtilisateurApp("id-0", "marie", QString(64, QLatin1Char('d')))));
        // Two rounds on each desk, A first.
        for (int tour = 0; tour < 2; ++tour)
            for (const QString &dossier : {dossierA, dossierB.path()}) {
                installation(dossier);
                synchroniser();
            }
        installation(dossierA);
        const QStringList surA = comptes();
        installation(dossierB.path());
        QCOMPARE(comptes(), surA);
        // "jean" no longer meets "Jean" and comes in.
        QCOMPARE(surA, (QStringList{"id-0=marie", "id-1=chef", "id-4=jean"}));
        // The server holds B's rename of id-3.
        QCOMPARE(m_serveur->row("utilisateurs", "id-3")->value("login").toString(), QString("Marie"));
        installation(dossierA);
        DatabaseHelper::resetForTesting();
    }

    // Every installation creates the built-in administrator under the same id with a password
    // of its own: the first one on the plant's server stands everywhere, the others give way.
    void administrateurIntegre_data() { lignesPullEtRemplacement(); }
    void administrateurIntegre()
    {
        QFETCH(bool, remplacement);
        QTemporaryDir dossierB;
        QVERIFY(dossierB.isValid());
        const QString dossierA = QDir::currentPath();
        // The default configuration, so adminLogin() gives the login the built-in administrator is
        // created with.
        Configuration::installer(Configuration{});
        const QString login = Configuration::instance().adminLogin();
        auto &auth = AuthService::instance();

        installation(dossierA);
        // Each installation creates the administrator and writes its own password to the initial
        // accounts file, read back by motDePasseInitial.
        test::await(auth.initialiserAdminParDefaut());
        const QString motA = motDePasseInitial(login);
        QVERIFY(!motA.isEmpty());
        // A synchronises first, so its administrator is the one on the server.
        QVERIFY(!synchroniserSelon(remplacement).contains("error"));
        installation(dossierB.path());
        test::await(auth.initialiserAdminParDefaut());
        const QString motB = motDePasseInitial(login);
        QVERIFY(!motB.isEmpty() && motB != motA);
        // The file says the plant's password takes this one's place.
        QFile fichierB(AuthService::comptesInitiauxChemin());
        QVERIFY(fichierB.open(QIODevice::ReadOnly));
        QVERIFY(QString::fromUtf8(fichierB.readAll()).contains("Après la première synchronisation"));
        // Two rounds, B first, in the chosen mode.
        for (int tour = 0; tour < 2; ++tour)
            for (const QString &dossier : {dossierB.path(), dossierA}) {
                installation(dossier);
                QVERIFY(!synchroniserSelon(remplacement).contains("error"));
            }
        for (const QString &dossier : {dossierA, dossierB.path()}) {
            installation(dossier);
            // On both desks A's password signs in and B's does not.
            QVERIFY2(test::await(auth.connecter(login, motA)), qPrintable(dossier));
            QVERIFY(!test::await(auth.connecter(login, motB)));
        }
        // The server's hash is the hash of A's password.
        QCOMPARE(m_serveur->row("utilisateurs", AuthService::idAdminParDefaut)->value("motDePasseHash").toString(),
                 AuthService::hashMotDePasse(motA));

        // A password changed later still travels, from either installation.
        installation(dossierB.path());
        // A password changed on B after the meeting must reach A through the server.
        QVERIFY(test::await(db().changerMotDePasseHash(AuthService::idAdminParDefaut,
                                                       AuthService::hashMotDePasse("Nouveau-1"))));
        QVERIFY(!synchroniserSelon(remplacement).contains("error"));
        installation(dossierA);
        QVERIFY(!synchroniserSelon(remplacement).contains("error"));
        QVERIFY(test::await(auth.connecter(login, "Nouveau-1")));
        auth.deconnecter();
        installation(dossierA);
        DatabaseHelper::resetForTesting();
    }

    // Logins equal once every letter is folded, not ASCII alone: the store refuses the second
    // one, and the sign-in finds the account whatever the case typed.
    void loginsUnicodeDansLeMagasin_data()
    {
        QTest::addColumn<QString>("premier");
        QTest::addColumn<QString>("second");
        QTest::addColumn<bool>("egaux");
        // The accent and cedilla cases fold to the same login, as does final sigma "ς" with "σ";
        // "émile" and "emile" differ by a letter and are both accepted.
        QTest::newRow("accent") << "émile" << "Émile" << true;
        QTest::newRow("cédille") << "ÇA" << "ça" << true;
        QTest::newRow("grec, sigma final") << "ΣΟΦΊΑΣ" << "σοφίας" << true;
        QTest::newRow("ASCII") << "jean" << "JEAN" << true;
        QTest::newRow("autre lettre") << "émile" << "emile" << false;
    }
    void loginsUnicodeDansLeMagasin()
    {
        QFETCH(QString, premier);
        QFETCH(QString, second);
        QFETCH(bool, egaux);
        test::await(db().insertUtilisateur(UtilisateurApp("id-1", premier, AuthService::hashMotDePasse("Motdepasse-1"))));
        bool refuse = false;
        // The second insertion counts as refused only if it throws DatabaseException.
        try {
            test::await(db().insertUtilisateur(UtilisateurApp("id-2", second, QString(64, QLatin1Char('d')))));
        } catch (const DatabaseException &) {
            refuse = true;
        }
        QCOMPARE(refuse, egaux);
        if (egaux) {
            // A rename into it is refused alike.
            test::await(db().insertUtilisateur(UtilisateurApp("id-3", "autre", QString(64, QLatin1Char('d')))));
            const UtilisateurApp autre = *test::await(db().getUtilisateurParLogin("autre"));
            refuse = false;
            try {
                test::await(db().updateUtilisateur(autre.copyWith({.login = second})));
            } catch (const DatabaseException &) {
                refuse = true;
            }
            QVERIFY(refuse);
            // Signing in with the second spelling finds the first account and its password.
            QVERIFY(test::await(AuthService::instance().connecter(second, "Motdepasse-1")));
            AuthService::instance().deconnecter();
        }
    }

    // Two installations create "émile" and "Émile" before they meet: the sync sets one aside
    // on both, and the administrator reads it on the home's drawer until it is renamed, across
    // a restart too.
    void loginsEnCollisionNotifies()
    {
        QTemporaryDir dossierB;
        QVERIFY(dossierB.isValid());
        const QString dossierA = QDir::currentPath();
        installation(dossierA);
        // A creates "émile" and pushes it; then B creates "Émile" and synchronises; then A
        // synchronises again.
        test::await(db().insertUtilisateur(UtilisateurApp("id-1", "émile", QString(64, QLatin1Char('d')))));
        cycle();
        installation(dossierB.path());
        test::await(db().insertUtilisateur(UtilisateurApp("id-2", "Émile", QString(64, QLatin1Char('e')))));
        cycle();
        installation(dossierA);
        cycle();
        for (const QString &dossier : {dossierA, dossierB.path()}) {
            installation(dossier);
            // Both desks keep only id-1; the store is then reopened, standing for a restart, and
            // must still list "Émile" as the account set aside.
            QCOMPARE(comptes(), QStringList{"id-1=émile"});
            DatabaseHelper::resetForTesting();
            QCOMPARE(test::await(db().getComptesEnConflit()), QStringList{"Émile"});
        }
        // An administrator signed in, as the drawer shows the user management entry and its notice
        // to such a user.
        AuthService::instance().setUtilisateurCourant(
            UtilisateurApp("id-1", "émile", QString(64, QLatin1Char('d')), {.estAdmin = true}));
        CompteursAccueil compteurs;
        compteurs.comptesEnConflit = test::await(db().getComptesEnConflit());
        bool vu = false;
        // Looks for the user management entry with a badge of 1 and a subtitle naming the account
        // set aside.
        for (const EntreeDrawer &e : OutilsAccueil::entreesVisibles(compteurs))
            if (e.cle == "gestion_utilisateurs") {
                vu = true;
                QCOMPARE(e.badge, 1);
                QVERIFY2(e.sousTitre.contains("1 compte du serveur non repris (Émile)"), qPrintable(e.sousTitre));
            }
        QVERIFY(vu);
        // The current user is removed again, so later tests start with nobody signed in.
        AuthService::instance().setUtilisateurCourant(std::nullopt);
        // The server still holds both accounts.
        QCOMPARE(m_serveur->rows("utilisateurs").size(), 2);

        // Once "émile" is renamed, "Émile" comes in and the notice goes.
        installation(dossierA);
        const UtilisateurApp emile = *test::await(db().getUtilisateurParLogin("émile"));
        // After the rename, two rounds on each desk let "Émile" come in and the notice go.
        test::await(db().updateUtilisateur(emile.copyWith({.login = QString("emile.d")})));
        for (int tour = 0; tour < 2; ++tour)
            for (const QString &dossier : {dossierA, dossierB.path()}) {
                installation(dossier);
                cycle();
            }
        for (const QString &dossier : {dossierA, dossierB.path()}) {
            installation(dossier);
            QCOMPARE(comptes(), (QStringList{"id-1=emile.d", "id-2=Émile"}));
            QVERIFY(test::await(db().getComptesEnConflit()).isEmpty());
        }
        installation(dossierA);
        DatabaseHelper::resetForTesting();
    }

    // A deletes a worker (his clockings with him) and pushes; B, before pulling, renames him.
    // The deletion stands everywhere: no installation keeps a live worker whose clockings the
    // deletion took.
    void suppressionContreModification_data() { lignesPullEtRemplacement(); }
    void suppressionContreModification()
    {
        QFETCH(bool, remplacement);
        QTemporaryDir dossierB;
        QVERIFY(dossierB.isValid());
        const QString dossierA = QDir::currentPath();
        installation(dossierA);
        test::await(db().insertGroupe(GroupeFonction("g1", "Abattage", "FF00FF00")));
        test::await(db().insertTravailleur(Travailleur("t1", "Dupont", "Marie", "g1", std::nullopt, std::nullopt)));
        // Four clockings over two days: even i is an arrival at 7:30 and odd i an end of day at
        // 16:30; i = 3 gives an end of day on 5 March at 16:30.
        for (int i = 0; i < 4; ++i)
            test::await(db().insertPointage(Pointage(QString("p%1").arg(i), "t1",
                                                     i % 2 ? TypePointage::finJournee : TypePointage::arrivee,
                                                     DateHeure::local(2025, 3, 4 + i / 2, i % 2 ? 16 : 7, 30))));
        // Both desks hold the worker and his four clockings before the conflict.
        cycle();
        installation(dossierB.path());
        cycle();
        installation(dossierA);
        // A deletes t1, his clockings with him, and synchronises in the chosen mode.
        test::await(db().deleteTravailleur("t1"));
        QVERIFY(!synchroniserSelon(remplacement).contains("error"));
        installation(dossierB.path());
        // B has not pulled yet: it still sees the live t1 and renames him.
        const Travailleur vu = *test::await(db().getTravailleur("t1"));
        test::await(db().updateTravailleur(vu.copyWith({.nom = QString("Dupont-B")})));
        // B's cycle carries the rename to the server first; A's pull keeps the deletion, stamped
        // after the rename, and its next push takes it back to the server.
        for (const QString &dossier : {dossierB.path(), dossierA, dossierB.path(), dossierA, dossierB.path()}) {
            installation(dossier);
            QVERIFY(!synchroniserSelon(remplacement).contains("error"));
        }
        for (const QString &dossier : {dossierA, dossierB.path()}) {
            installation(dossier);
            // On both desks t1 is deleted.
            QVERIFY2(test::valeur("SELECT supprime FROM travailleurs WHERE id = 't1'").toInt() == 1, qPrintable(dossier));
            // No live worker keeps a deleted clocking, and all four clockings are deleted.
            QCOMPARE(test::valeur("SELECT COUNT(*) FROM pointages p JOIN travailleurs t ON t.id = p.travailleur_id "
                                  "WHERE t.supprime = 0 AND p.supprime = 1").toInt(), 0);
            QCOMPARE(test::valeur("SELECT COUNT(*) FROM pointages WHERE supprime = 1").toInt(), 4);
        }
        // The server's copy of t1 ends deleted too.
        QVERIFY(m_serveur->row("travailleurs", "t1")->value("supprime").toBool());
        installation(dossierA);
        DatabaseHelper::resetForTesting();
    }
};

// Runs the tests without a GUI application; the .moc include is needed because the Q_OBJECT class
// is declared in this .cpp file.
QTEST_GUILESS_MAIN(TestSyncSemantique)
#include "tst_sync_semantique.moc"
