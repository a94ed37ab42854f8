// What the synchronisation must never lose: a full replace is all or nothing and keeps the
// installation's own values; a leave request and a deletion travel between installations;
// pulled accounts never differ from a local one by case only; a worker follows his new main
// group. Real store files and the reference server on 127.0.0.1.
#include "database/database_helper.h"
#include "database/sync_lignes.h"
#include "models/absence.h"
#include "models/groupe_fonction.h"
#include "models/horodatage.h"
#include "models/pointage.h"
#include "models/travailleur.h"
#include "models/utilisateur_app.h"
#include "services/auth_service.h"
#include "services/sync_service.h"
#include "support/await.h"
#include "support/environnement_test.h"
#include "support/sync_server.h"
#include "support/tables_lues.h"
#include "support/usine_complete.h"

#include <QDir>
#include <QJsonArray>
#include <QTemporaryDir>
#include <QTest>

#include <array>
#include <memory>
#include <optional>

using test::Reply;
using test::SyncTestServer;

namespace {

DatabaseHelper &db()
{
    return DatabaseHelper::instance();
}

} // namespace

class TestSyncConservation : public QObject
{
    Q_OBJECT

private:
    std::optional<test::MagasinTemporaire> m_magasin;
    std::unique_ptr<test::ServeurSyncLocal> m_serveur;

    // One engine cycle: push, then pull.
    static void cycle()
    {
        QVERIFY(test::await(SyncService().synchroniser()).ok());
        const QVariantMap r = test::await(SyncService().pull()).toMap();
        QVERIFY2(!r.contains("error"), qPrintable(r.value("error").toString()));
    }

private Q_SLOTS:
    void init()
    {
        qputenv("TZ", "Europe/Brussels");
        QVERIFY(m_magasin.emplace().isValid());
        m_serveur = std::make_unique<test::ServeurSyncLocal>();
        QVERIFY(m_serveur->isListening());
    }

    void cleanup()
    {
        reglerDecalageHorloge(std::chrono::microseconds(0));
        m_serveur.reset();
        m_magasin.reset();
    }

    // The snapshot or the store fails after the tables would have been emptied, or the
    // snapshot holds a row that is refused alone: every row is as before, and the
    // administrator can still sign in.
    void remplacementToutOuRien_data()
    {
        QTest::addColumn<int>("cas");
        QTest::addColumn<QString>("erreur"); // empty: the one bad row is refused, the rest taken
        QTest::newRow("élément invalide après les pointages") << 0 << "";
        QTest::newRow("type de pointage inconnu") << 1 << "";
        QTest::newRow("erreur du magasin au remplissage") << 2 << "disque plein";
        QTest::newRow("membre qui n'est pas une liste après les pointages") << 3 << "« parametres » n'est pas une liste";
    }
    void remplacementToutOuRien()
    {
        QFETCH(int, cas);
        QFETCH(QString, erreur);
        test::remplirUsine({.toutesLesTables = true});
        cycle(); // everything on the server, every clocking synced
        const auto avant = test::contenuSynchronise();

        QJsonObject snapshot = m_serveur->snapshot();
        switch (cas) {
        case 0: {
            QJsonArray absences = snapshot.value("absences").toArray();
            absences.append(QJsonObject{{"id", "a9"}, {"travailleur_id", "t1"}, {"dateFin", "2025-08-01"}});
            snapshot.insert("absences", absences);
            break;
        }
        case 1: {
            QJsonArray pointages = snapshot.value("pointages").toArray();
            pointages.append(QJsonObject{{"id", "p9"}, {"travailleur_id", "t1"}, {"type", "sieste"},
                                         {"horodatage", "2025-03-04T12:00:00.000"}});
            snapshot.insert("pointages", pointages);
            break;
        }
        case 2:
            test::executer("CREATE TEMP TRIGGER casse AFTER INSERT ON absences BEGIN SELECT RAISE(ABORT, 'disque plein'); END");
            break;
        case 3:
            snapshot.insert("parametres", QJsonObject{{"id", "x9"}});
            break;
        }
        if (cas != 2)
            m_serveur->script("/api/sync/pull", Reply::answer(200, snapshot), 1);

        const QVariantMap r = test::await(SyncService().synchroniserEtRemplacerLocalDepuisServeur()).toMap();
        QCOMPARE(r.value("error").toString(), erreur);
        if (erreur.isEmpty())
            QCOMPARE(r.value("pull").toMap().value(cas == 0 ? "absencesRefused" : "pointagesRefused").toInt(), 1);
        if (cas == 2)
            test::executer("DROP TRIGGER casse");
        const auto apres = test::contenuSynchronise();
        for (const QString &table : test::tablesSynchronisees())
            QVERIFY2(apres.value(table) == avant.value(table), qPrintable(table));

        // A restart finds its accounts: the administrator signs in.
        DatabaseHelper::resetForTesting();
        QVERIFY(test::await(AuthService::instance().connecter("admin", "Motdepasse-1")));
    }

    // After a push and a full replace of the same data, every value that only this
    // installation keeps is still there, whether the server sends the leave status back or not.
    void remplacementGardeLesValeursLocales_data()
    {
        QTest::addColumn<bool>("serveurAncien");
        QTest::newRow("serveur de référence") << false;
        QTest::newRow("serveur sans statut des absences") << true;
    }
    void remplacementGardeLesValeursLocales()
    {
        QFETCH(bool, serveurAncien);
        test::remplirUsine({.toutesLesTables = true});
        cycle();
        if (serveurAncien) {
            QJsonObject snapshot = m_serveur->snapshot();
            QJsonArray absences;
            for (const QJsonValue &v : snapshot.value("absences").toArray()) {
                QJsonObject a = v.toObject();
                a.remove("statut");
                a.remove("typeLibelle");
                a.remove("demandePar");
                absences.append(a);
            }
            snapshot.insert("absences", absences);
            snapshot.remove("suppressions");
            m_serveur->script("/api/sync/pull", Reply::answer(200, snapshot), 1);
        }
        // A clocking recorded while the replace runs (after its push) is not on the server yet.
        connect(m_serveur.get(), &SyncTestServer::requestReceived, this, [](const test::RecordedRequest &req) {
            if (req.path == "/api/sync/pull")
                db().insertPointage(Pointage("p2", "t1", TypePointage::debutPause, DateHeure::local(2025, 3, 4, 10)));
        });

        const QVariantMap r = test::await(SyncService().synchroniserEtRemplacerLocalDepuisServeur()).toMap();
        disconnect(m_serveur.get(), nullptr, this, nullptr);
        QVERIFY2(!r.contains("error"), qPrintable(r.value("error").toString()));

        struct Attendu
        {
            const char *quoi;
            const char *sql;
            QVariant valeur;
        };
        const QList<Attendu> attendus = {
            {"statut de l'absence", "SELECT statut FROM absences WHERE id = 'a1'", "en_attente"},
            {"libellé de l'absence", "SELECT type_libelle FROM absences WHERE id = 'a1'", "Congé"},
            {"demandeur de l'absence", "SELECT demande_par FROM absences WHERE id = 'a1'", "u-perso"},
            {"travailleur pas en ordre", "SELECT en_ordre FROM travailleurs WHERE id = 't1'", 0},
            {"groupe secondaire", "SELECT COUNT(*) FROM travailleur_groupes WHERE travailleur_id = 't1' AND groupe_id = 'g2'", 1},
            {"groupe principal", "SELECT COUNT(*) FROM travailleur_groupes WHERE travailleur_id = 't1' AND groupe_id = 'g1'", 1},
            {"groupe masqué", "SELECT masque FROM groupes_fonction WHERE id = 'g1'", 1},
            {"ordre du groupe", "SELECT ordre FROM groupes_fonction WHERE id = 'g1'", 7},
            {"incidents du comptage", "SELECT incidents FROM bovins_journalier WHERE date = '2025-03-04'", "Boiterie;Chute"},
            {"avis lu", "SELECT lu FROM notifications_email WHERE id = 'n1'", 1},
            {"pointage pendant le remplacement", "SELECT synced FROM pointages WHERE id = 'p2'", 0},
            {"pointage synchronisé", "SELECT synced FROM pointages WHERE id = 'p1'", 1},
        };
        for (const Attendu &a : attendus)
            QVERIFY2(test::valeur(a.sql).toString() == a.valeur.toString(),
                     qPrintable(QStringLiteral("%1 : %2").arg(a.quoi, test::valeur(a.sql).toString())));
    }

    // Two installations and one server: a leave request made on A is pending on B, approved on
    // B it is approved on A; a worker and a holiday deleted on A are gone on B and stay gone.
    void deuxInstallations()
    {
        QTemporaryDir dossierB;
        QVERIFY(dossierB.isValid());
        const QString dossierA = QDir::currentPath();
        const auto installation = [](const QString &dossier) {
            DatabaseHelper::resetForTesting();
            QDir::setCurrent(dossier);
        };

        test::await(db().insertGroupe(GroupeFonction("g1", "Abattage", "FF00FF00")));
        test::await(db().insertTravailleur(Travailleur("t1", "Dupont", "Marie", "g1", std::nullopt, std::nullopt)));
        test::await(db().insertTravailleur(Travailleur("t2", "Martin", "Luc", "g1", std::nullopt, std::nullopt)));
        test::await(db().insertJourFerie("2025-05-01", "Fête du travail", false));
        const QString ferie = test::valeur("SELECT id FROM jours_feries WHERE date = '2025-05-01'").toString();
        cycle();

        installation(dossierB.path());
        QVERIFY(!test::await(SyncService().synchroniserEtRemplacerLocalDepuisServeur()).toMap().contains("error"));
        QVERIFY(test::await(db().getTravailleur("t1")).has_value());

        installation(dossierA);
        test::await(db().insertAbsence(Absence("a1", "t1", TypeAbsence::conge, "2025-07-01", "2025-07-04", std::nullopt,
                                               {.typeLibelle = QString("Congé"),
                                                .statut = Absence::statutEnAttente(),
                                                .demandePar = QString("u-perso")})));
        cycle();

        installation(dossierB.path());
        cycle();
        QCOMPARE(test::absencesEnAttente().size(), 1);
        QCOMPARE(test::valeur("SELECT demande_par FROM absences WHERE id = 'a1'").toString(), QString("u-perso"));
        QCOMPARE(test::valeur("SELECT type_libelle FROM absences WHERE id = 'a1'").toString(), QString("Congé"));
        QTest::qWait(2); // a later stamp than the request's
        QVERIFY(test::await(db().approuverAbsence("a1")));
        cycle();

        installation(dossierA);
        cycle();
        QCOMPARE(test::valeur("SELECT statut FROM absences WHERE id = 'a1'").toString(), QString("approuve"));
        test::await(db().deleteTravailleur("t2"));
        test::await(db().deleteJourFerie(ferie));
        cycle();
        QVERIFY(test::suppressionsNotees().isEmpty());

        installation(dossierB.path());
        cycle();
        QVERIFY(test::await(db().getTravailleur("t2"))->supprime());
        QCOMPARE(test::valeur("SELECT COUNT(*) FROM jours_feries WHERE id = ?", {ferie}).toInt(), 0);
        // B's next push carries no copy of them; a full replace on B does not bring them back.
        cycle();
        QVERIFY(!test::await(SyncService().synchroniserEtRemplacerLocalDepuisServeur()).toMap().contains("error"));
        QCOMPARE(test::valeur("SELECT COUNT(*) FROM jours_feries WHERE id = ?", {ferie}).toInt(), 0);

        installation(dossierA);
        cycle();
        QVERIFY(test::await(db().getTravailleur("t2"))->supprime());
        QCOMPARE(test::valeur("SELECT COUNT(*) FROM jours_feries WHERE id = ?", {ferie}).toInt(), 0);
        QVERIFY(!test::await(db().getTravailleur("t1"))->supprime());
        DatabaseHelper::resetForTesting();
    }

    // A deletion the server has not acknowledged keeps the row out of every pull; the next
    // accepted push carries it and clears it.
    void suppressionNonAcquittee()
    {
        test::await(db().insertJourFerie("2025-05-01", "Fête du travail", false));
        const QString ferie = test::valeur("SELECT id FROM jours_feries WHERE date = '2025-05-01'").toString();
        cycle();
        test::await(db().deleteJourFerie(ferie));

        m_serveur->script("/api/sync/push", Reply::answer(503), 1);
        QVERIFY(!test::await(SyncService().synchroniser()).ok());
        QVERIFY(m_serveur->row("joursFeries", ferie).has_value());
        const QVariantMap r = test::await(SyncService().pull()).toMap();
        QVERIFY2(!r.contains("error"), qPrintable(r.value("error").toString()));
        QCOMPARE(test::valeur("SELECT COUNT(*) FROM jours_feries WHERE id = ?", {ferie}).toInt(), 0);
        QCOMPARE(test::suppressionsNotees().size(), 1);

        QVERIFY(test::await(SyncService().synchroniser()).ok());
        const QJsonArray envoyees = m_serveur->requests("/api/sync/push").last().json().value("suppressions").toArray();
        QCOMPARE(envoyees, (QJsonArray{QJsonObject{{"table", "jours_feries"}, {"id", ferie}}}));
        QVERIFY(test::suppressionsNotees().isEmpty());
        QVERIFY(!m_serveur->row("joursFeries", ferie).has_value());
    }

    // Two stores seeded apart agree on their holidays after the exchange: one row a day,
    // under the same id on both; a holiday added by hand stays, and a dated "Noël" is not the
    // recurring one.
    void joursFeriesSemesUneFois()
    {
        QTemporaryDir dossierB;
        QVERIFY(dossierB.isValid());
        const QString dossierA = QDir::currentPath();
        const auto installation = [](const QString &dossier) {
            DatabaseHelper::resetForTesting();
            QDir::setCurrent(dossier);
        };
        const auto feries = [] {
            QStringList l;
            for (const QVariantMap &r : test::lignes("SELECT id, date, nom, recurrent FROM jours_feries ORDER BY id"))
                l << QStringLiteral("%1 %2 %3 %4").arg(r.value("id").toString(), r.value("date").toString(),
                                                      r.value("nom").toString(), r.value("recurrent").toString());
            return l;
        };
        QCOMPARE(test::valeur("SELECT COUNT(*) FROM jours_feries").toInt(), 16);
        test::await(db().insertJourFerie("2025-06-09", "Fête locale", false));
        cycle();
        installation(dossierB.path());
        test::await(db().insertJourFerie("2025-12-25", "Noël", false));
        cycle();
        cycle();
        installation(dossierA);
        cycle();
        const QStringList surA = feries();
        installation(dossierB.path());
        cycle();
        const QStringList surB = feries();
        installation(dossierA);
        cycle();

        QCOMPARE(surB, surA);
        QCOMPARE(feries(), surA);
        QCOMPARE(surA.size(), 18);
        QCOMPARE(test::valeur("SELECT COUNT(DISTINCT date || nom || recurrent) FROM jours_feries").toInt(), 18);
        QCOMPARE(test::valeur("SELECT COUNT(*) FROM jours_feries WHERE nom = 'Noël'").toInt(), 2);
        QCOMPARE(test::valeur("SELECT COUNT(*) FROM jours_feries WHERE nom = 'Fête locale'").toInt(), 1);
        QCOMPARE(m_serveur->rows("joursFeries").size(), 18);
        DatabaseHelper::resetForTesting();
    }

    // Every new store seeds the same six groups under ids of its own. Once the installations
    // have met, each seeded name has one live group, the same on each of them and on the
    // server, whichever store's seeds have the smallest ids and however each joins; a worker
    // created on a desk in the "Abattoir" it shows is in a live group on the others.
    void groupesSemesUneFois_data()
    {
        QTest::addColumn<QString>("prefixes"); // the seeds' ids of A, B and C begin with these
        QTest::addColumn<bool>("remplacement"); // B and C join by a sign-in's full replace
        QTest::newRow("A plus petit, cycles") << "123" << false;
        QTest::newRow("B plus petit, cycles") << "213" << false;
        QTest::newRow("B plus petit, remplacement") << "213" << true;
        QTest::newRow("C plus petit, remplacement") << "231" << true;
    }
    void groupesSemesUneFois()
    {
        QFETCH(QString, prefixes);
        QFETCH(bool, remplacement);
        QTemporaryDir dossierB;
        QTemporaryDir dossierC;
        QVERIFY(dossierB.isValid() && dossierC.isValid());
        const QStringList dossiers{QDir::currentPath(), dossierB.path(), dossierC.path()};
        const QStringList semes{"Abattoir", "PAT", "Admin", "Equipe de nuit", "Horeca", "Chauffeur"};
        const auto installation = [&](int i) {
            DatabaseHelper::resetForTesting();
            QDir::setCurrent(dossiers.at(i));
        };
        const auto rejoindre = [&](int i) {
            installation(i);
            test::executer("UPDATE groupes_fonction SET id = ? || id", {prefixes.mid(i, 1)});
            if (remplacement && i > 0)
                QVERIFY(!test::await(SyncService().synchroniserEtRemplacerLocalDepuisServeur()).toMap().contains("error"));
            else
                cycle();
        };
        // As a desk offers it: the first live "Abattoir" of its list.
        const auto creer = [](const QString &id) {
            const QString groupe =
                test::valeur("SELECT id FROM groupes_fonction WHERE nom = 'Abattoir' AND supprime = 0 ORDER BY ordre").toString();
            QVERIFY(!groupe.isEmpty());
            test::await(db().insertTravailleur(Travailleur(id, "Ouvrier", id, groupe, std::nullopt, std::nullopt)));
        };
        const auto vivants = [&] {
            QStringList l;
            for (const QString &nom : semes)
                for (const QVariantMap &r : test::lignes("SELECT id FROM groupes_fonction WHERE nom = ? AND supprime = 0 "
                                                         "ORDER BY id", {nom}))
                    l << nom + QLatin1Char(' ') + r.value("id").toString();
            return l;
        };

        rejoindre(0);
        rejoindre(1);
        cycle(); // B's fold reaches the server before A sees it
        installation(0);
        creer("wa");
        installation(1);
        creer("wb");
        for (int i : {0, 1, 0}) {
            installation(i);
            cycle();
        }
        rejoindre(2);
        creer("wc");
        for (int tour = 0; tour < 2; ++tour)
            for (int i : {0, 1, 2}) {
                installation(i);
                cycle();
            }

        QStringList surServeur;
        for (const QString &nom : semes)
            for (const QJsonObject &g : m_serveur->rows("groupes"))
                if (g.value("nom").toString() == nom && !g.value("supprime").toBool())
                    surServeur << nom + QLatin1Char(' ') + g.value("id").toString();
        QCOMPARE(surServeur.size(), semes.size());
        for (int i : {0, 1, 2}) {
            installation(i);
            QCOMPARE(vivants(), surServeur);
            const QString abattoir =
                test::valeur("SELECT id FROM groupes_fonction WHERE nom = 'Abattoir' AND supprime = 0").toString();
            QCOMPARE(test::await(db().getNombreTravailleursParGroupe()).value(abattoir), 3);
            QCOMPARE(test::valeur("SELECT COUNT(*) FROM travailleurs WHERE groupe_fonction_id = ?", {abattoir}).toInt(), 3);
            QCOMPARE(test::valeur("SELECT COUNT(*) FROM travailleur_groupes tg JOIN groupes_fonction g ON g.id = tg.groupe_id "
                                  "WHERE g.supprime = 1").toInt(), 0);
        }
        DatabaseHelper::resetForTesting();
    }

    // The plant sets its seeded groups up on one desk (E): two recoloured and described, one
    // deleted, one renamed, a worker in the renamed one. A desk that joins afterwards (F, a new
    // store) undoes none of it: every desk and the server end with each group as E left it,
    // whether the plant's stores share their seeds' ids or each older store made its own, and
    // whether F joins by a cycle or by a sign-in's full replace.
    void groupesDeLUsineApresUnNouveauPoste_data()
    {
        QTest::addColumn<bool>("anciensPostes"); // A, B, C and E seeded under ids of their own
        QTest::addColumn<bool>("remplacement");  // F joins by a full replace
        QTest::newRow("graines communes, cycle") << false << false;
        QTest::newRow("graines communes, remplacement") << false << true;
        QTest::newRow("anciens postes, cycle") << true << false;
        QTest::newRow("anciens postes, remplacement") << true << true;
    }
    void groupesDeLUsineApresUnNouveauPoste()
    {
        QFETCH(bool, anciensPostes);
        QFETCH(bool, remplacement);
        std::array<QTemporaryDir, 4> autres;
        QStringList dossiers{QDir::currentPath()};
        for (const QTemporaryDir &d : autres) {
            QVERIFY(d.isValid());
            dossiers << d.path();
        }
        const auto installation = [&](int i) {
            DatabaseHelper::resetForTesting();
            QDir::setCurrent(dossiers.at(i));
        };
        const auto rejoindre = [&](int i) {
            installation(i);
            if (anciensPostes && i < 4) {
                // As an earlier build seeded: ids of its own, larger than the shared ones, so
                // that F's seeds would win a fold by the smallest id.
                test::executer("UPDATE groupes_fonction SET id = ? || id", {QStringLiteral("fedc").mid(i, 1)});
                test::executer("DELETE FROM graines_en_attente");
            }
            if (remplacement && i == 4)
                QVERIFY(!test::await(SyncService().synchroniserEtRemplacerLocalDepuisServeur()).toMap().contains("error"));
            else
                cycle();
        };
        const auto tour = [&](int n) {
            for (int i = 0; i < n; ++i) {
                installation(i);
                cycle();
            }
        };
        const auto vivant = [](const QString &nom) {
            const auto l = test::lignes("SELECT id FROM groupes_fonction WHERE nom = ? AND supprime = 0", {nom});
            return l.size() == 1 ? l.first().value("id").toString() : QString();
        };
        const auto modifier = [&](const QString &nom, const GroupeFonction::Modifications &m) {
            const QString id = vivant(nom);
            QVERIFY2(!id.isEmpty(), qPrintable(nom));
            for (const GroupeFonction &g : test::await(db().getGroupes()))
                if (g.id() == id)
                    test::await(db().updateGroupe(g.copyWith(m)));
        };

        for (int i = 0; i < 4; ++i)
            rejoindre(i);
        tour(4);
        installation(0);
        const QString horeca = vivant("Horeca");
        QVERIFY(!horeca.isEmpty());
        test::await(db().insertTravailleur(Travailleur("w-cuisine", "Lemaire", "Anne", horeca, std::nullopt, std::nullopt)));
        cycle();
        tour(4);
        installation(3); // E
        modifier("Abattoir", {.description = QString("Abattage et découpe"), .couleur = QString("FF112233")});
        modifier("PAT", {.description = QString("Produits à tartiner"), .couleur = QString("FF445566")});
        modifier("Horeca", {.nom = QString("Cuisine")});
        const QString chauffeur = vivant("Chauffeur");
        QVERIFY(!chauffeur.isEmpty());
        test::await(db().deleteGroupe(chauffeur));
        cycle();
        tour(4);
        rejoindre(4); // F
        tour(5);
        tour(5);

        // Name, description and colour of each live group.
        const QStringList attendus{
            "Abattoir|Abattage et découpe|FF112233", "Admin|Administration|FF2196F3",
            "Cuisine|Horeca|FF009688",               "Equipe de nuit|Équipe de nuit|FF9C27B0",
            "PAT|Produits à tartiner|FF445566",
        };
        QStringList surServeur;
        QString cuisine;
        for (const QJsonObject &g : m_serveur->rows("groupes"))
            if (!g.value("supprime").toBool()) {
                surServeur << QStringList{g.value("nom").toString(), g.value("description").toString(),
                                          g.value("couleur").toString()}
                                  .join('|');
                if (g.value("nom").toString() == "Cuisine")
                    cuisine = g.value("id").toString();
            }
        surServeur.sort();
        QCOMPARE(surServeur, attendus);
        for (int i = 0; i < 5; ++i) {
            installation(i);
            QStringList ici;
            for (const QVariantMap &r : test::lignes("SELECT nom, description, couleur FROM groupes_fonction "
                                                     "WHERE supprime = 0 ORDER BY nom"))
                ici << QStringList{r.value("nom").toString(), r.value("description").toString(), r.value("couleur").toString()}
                           .join('|');
            QCOMPARE(ici, attendus);
            QCOMPARE(vivant("Cuisine"), cuisine);
            QCOMPARE(test::await(db().getGroupeIdsTravailleur("w-cuisine")), QStringList{cuisine});
        }
        DatabaseHelper::resetForTesting();
    }

    // A desk changes its "Abattoir" before it hears that another desk folded that copy away
    // (the fold is stamped later): the change is not lost but goes to the survivor, on every
    // desk and the server. Older stores, each seeded under ids of its own.
    void changementSurUneCopiePlieeAilleurs()
    {
        QTemporaryDir dossierB;
        QTemporaryDir dossierC;
        QVERIFY(dossierB.isValid() && dossierC.isValid());
        const QStringList dossiers{QDir::currentPath(), dossierB.path(), dossierC.path()};
        const auto installation = [&](int i) {
            DatabaseHelper::resetForTesting();
            QDir::setCurrent(dossiers.at(i));
        };
        const auto rejoindre = [&](int i) {
            installation(i);
            test::executer("UPDATE groupes_fonction SET id = ? || id", {QStringLiteral("abc").mid(i, 1)});
            test::executer("DELETE FROM graines_en_attente");
            cycle();
        };
        const auto abattoirs = [] {
            return test::lignes("SELECT id, couleur FROM groupes_fonction WHERE nom = 'Abattoir' AND supprime = 0");
        };

        rejoindre(2);
        rejoindre(1); // B's copy survives its fold over C's
        cycle();
        installation(2);
        cycle();
        QCOMPARE(abattoirs().size(), 1);
        QVERIFY(abattoirs().first().value("id").toString().startsWith('b'));
        for (const GroupeFonction &g : test::await(db().getGroupes()))
            if (g.nom() == "Abattoir")
                test::await(db().updateGroupe(g.copyWith({.couleur = QString("FF123456")})));
        // A joins meanwhile and folds B's copy into its own, after B's change. (A desk clock set
        // ahead would not make the fold later: stamps follow the server's time.)
        rejoindre(0);
        cycle();
        for (int tour = 0; tour < 2; ++tour)
            for (int i : {2, 1, 0}) {
                installation(i);
                cycle();
            }

        QStringList surServeur;
        for (const QJsonObject &g : m_serveur->rows("groupes"))
            if (g.value("nom").toString() == "Abattoir" && !g.value("supprime").toBool())
                surServeur << g.value("id").toString() + ' ' + g.value("couleur").toString();
        QCOMPARE(surServeur.size(), 1);
        QVERIFY(surServeur.first().startsWith('a'));
        QVERIFY2(surServeur.first().endsWith("FF123456"), qPrintable(surServeur.first()));
        for (int i : {0, 1, 2}) {
            installation(i);
            const auto ici = abattoirs();
            QCOMPARE(ici.size(), 1);
            QCOMPARE(ici.first().value("id").toString() + ' ' + ici.first().value("couleur").toString(), surServeur.first());
        }
        DatabaseHelper::resetForTesting();
    }

    // A pulled account never stands beside a local one whose login differs by case only, and
    // never takes a login held here: it is held back and counted, nothing local goes.
    void loginsSansCasse()
    {
        const QString hash = QString(64, QLatin1Char('b'));
        test::await(db().insertUtilisateur(UtilisateurApp("L1", "jean", hash, {.updatedAt = QString("2024-01-01T00:00:00.000Z")})));
        test::await(db().insertUtilisateur(UtilisateurApp("M1", "marie", hash, {.updatedAt = QString("2024-01-01T00:00:00.000Z")})));
        test::await(db().insertUtilisateur(UtilisateurApp("P1", "paul", hash, {.updatedAt = QString("2024-01-01T00:00:00.000Z")})));
        test::await(db().insertUtilisateur(UtilisateurApp("superadmin-builtin", "superadmin", hash)));
        const auto compte = [&](const QString &id, const QString &login) {
            return QJsonObject{{"id", id}, {"login", login}, {"motDePasseHash", hash}, {"estAdmin", false},
                               {"estApprobateurConges", false}, {"estComptePersonnel", false},
                               {"updatedAt", "2025-01-01T00:00:00.000Z"}};
        };
        QJsonObject snapshot;
        snapshot.insert("utilisateurs", QJsonArray{compte("S1", "Jean"), compte("P1", "MARIE"), compte("S2", "SuperAdmin")});
        const QVariantMap r = test::await(SyncService().pull(snapshot)).toMap();
        QVERIFY2(!r.contains("error"), qPrintable(r.value("error").toString()));
        QCOMPARE(r.value("utilisateursInserted").toInt(), 0);
        QCOMPARE(r.value("utilisateursSkipped").toInt(), 3);
        QCOMPARE(r.value("utilisateursEnConflit").toInt(), 3);

        // "Jean" did not take the local "jean" (not pushed yet) over; "paul" was not renamed
        // onto "marie"; the superadmin's login is not taken.
        QCOMPARE(test::valeur("SELECT group_concat(id) FROM utilisateurs_app WHERE login = 'jean' COLLATE NOCASE").toString(),
                 QString("L1"));
        QCOMPARE(test::valeur("SELECT login FROM utilisateurs_app WHERE id = 'P1'").toString(), QString("paul"));
        QCOMPARE(test::valeur("SELECT COUNT(*) FROM utilisateurs_app WHERE login = 'superadmin' COLLATE NOCASE").toInt(), 1);
        QCOMPARE(test::valeur("SELECT COUNT(*) FROM (SELECT lower(login) FROM utilisateurs_app GROUP BY lower(login) "
                        "HAVING COUNT(*) > 1)")
                     .toInt(),
                 0);
    }

    // A worker whose main group changed on the server leaves the old group's roster for the
    // new one, and keeps his other groups; by a pull and by a full replace alike.
    void groupePrincipalChange_data()
    {
        QTest::addColumn<bool>("remplacement");
        QTest::newRow("pull") << false;
        QTest::newRow("remplacement complet") << true;
    }
    void groupePrincipalChange()
    {
        QFETCH(bool, remplacement);
        for (const char *id : {"g1", "g2", "g3"})
            test::await(db().insertGroupe(GroupeFonction(id, QString("Groupe ") + id, "FF00FF00")));
        test::await(db().insertTravailleur(Travailleur("t1", "Dupont", "Marie", "g1", std::nullopt, std::nullopt,
                                                       {.updatedAt = QString("2024-01-01T00:00:00.000Z")}),
                                           QStringList{"g1", "g3"}));
        cycle();
        QJsonObject t1 = m_serveur->row("travailleurs", "t1").value();
        t1.insert("groupeFonctionId", "g2");
        t1.insert("updatedAt", "2025-06-01T00:00:00.000Z");
        m_serveur->putRow("travailleurs", t1);

        if (remplacement)
            QVERIFY(!test::await(SyncService().synchroniserEtRemplacerLocalDepuisServeur()).toMap().contains("error"));
        else
            cycle();
        QCOMPARE(test::await(db().getGroupeIdsTravailleur("t1")), (QStringList{"g2", "g3"}));
        QCOMPARE(test::await(db().getTravailleursByGroupe("g1")).size(), 0);
        QCOMPARE(test::await(db().getTravailleursByGroupe("g2")).size(), 1);
    }
};

QTEST_GUILESS_MAIN(TestSyncConservation)
#include "tst_sync_conservation.moc"
