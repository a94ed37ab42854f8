/*
 * Drives the MySQL settings tab and the ConsoleServeur calls against a local sync server, or
 * against a misbehaving one, and checks the requests sent and the resulting state, panel, banner
 * and snack text. Before each test function and each data row, init builds a temporary store and a
 * fresh local server, resets the shared ConsoleServeur deadlines and size cap, logs in the super
 * admin and seeds two debug tables. Tests open the tab through ouvrirOnglet and await the state's
 * coroutines. Actions that raise a dialog run through lancerEtAttendre, so the dialog can be
 * clicked while the operation is suspended. Recorded requests are filtered to the tables path
 * before methods, bodies, paths and queries are compared.
 */
#include "models/utilisateur_app.h"
#include "screens/settings/console_table_view.h"
#include "screens/settings/dialogue_ligne.h"
#include "screens/settings/mysql_tab.h"
#include "services/auth_service.h"
#include "services/console_serveur.h"
#include "services/sync_service.h"
#include "widgets/overlay.h"
#include "widgets/screen_stack.h"

#include "support/await.h"
#include "support/environnement_test.h"
#include "support/serveur_capricieux.h"
#include "support/sync_server.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QElapsedTimer>
#include <QTest>

#include <optional>
#include <stdexcept>

namespace {

// Installs the super admin id with the admin flag as the current user; refusSansSuperAdmin
// replaces it with a plain admin account to check that nothing is sent.
void connecterSuperAdmin()
{
    AuthService::instance().setUtilisateurCourant(
        UtilisateurApp(AuthService::idSuperAdmin, QStringLiteral("superadmin"), QString(), {.estAdmin = true}));
}

// Builds one JSON row from name/value pairs; if a name is repeated, the later pair replaces the
// earlier, because QJsonObject::insert overwrites the key.
QJsonObject ligne(std::initializer_list<std::pair<const char *, QJsonValue>> membres)
{
    QJsonObject o;
    for (const auto &[nom, valeur] : membres)
        o.insert(QLatin1String(nom), valeur);
    return o;
}

// Prefix that requetes filters on: the list is read at this path exactly, and a table at this path
// plus "/" and the table name.
const QString cheminTables = QStringLiteral("/api/debugdb/tables");

} // namespace

// Qt Test calls init and cleanup around every test function and every data row, so each case
// starts with its own store, server, seeded tables and super admin session.
class TestConsoleMysql : public QObject
{
    Q_OBJECT

private:
    // Held in optionals so that init can construct each case's instance in place and cleanup can
    // destroy it.
    std::optional<test::MagasinTemporaire> m_magasin;
    std::optional<test::ServeurSyncLocal> m_serveur;
    std::unique_ptr<ScreenStack> m_pile;
    // A QPointer, so it becomes null once the tab is deleted along with the stack instead of
    // dangling.
    QPointer<MysqlTab> m_onglet;

    // Dereferences the optional without a check; it is only valid between init and cleanup.
    test::ServeurSyncLocal &serveur() { return *m_serveur; }

    // Assigning a new stack destroys any previous one together with its tab. The call then waits
    // up to 10 s for the first table-list read to stop loading. On timeout it only logs a warning
    // and still returns the state, so tests that expect an error can go on to assert it.
    MysqlTabState *ouvrirOnglet()
    {
        m_pile = std::make_unique<ScreenStack>();
        auto *onglet = new MysqlTab;
        m_onglet = onglet;
        m_pile->push(onglet);
        m_pile->resize(1100, 750);
        m_pile->show();
        if (!QTest::qWaitFor([onglet] { return !onglet->state()->loading(); }, 10000))
            qWarning("the table list was not read in time");
        return onglet->state();
    }

    // Keeps the recorded requests with this method whose path starts with cheminTables, in
    // recording order, so other traffic on the server is not counted.
    QList<test::RecordedRequest> requetes(const QString &methode)
    {
        QList<test::RecordedRequest> r;
        for (const test::RecordedRequest &q : serveur().requests())
            if (q.method == methode && q.path.startsWith(cheminTables))
                r << q;
        return r;
    }

    // Returns the row dialog open over the stack; it is falsy when none is open, which
    // cleQuiNeDesignePasUneLigne relies on.
    DialogueLigne *dialogue() { return test::overlayOuvert<DialogueLigne>(*m_pile); }

    // The wrapper coroutine starts the operation at once. The operation runs until it suspends on
    // its dialog, then control comes back here so pendant can work the UI. The test then polls up
    // to 15 s for the flag that is set only after the operation completes.
    void lancerEtAttendre(QCoro::Task<> operation, const std::function<void()> &pendant)
    {
        bool fini = false;
        [](QCoro::Task<> t, bool &f) -> QCoro::Task<> {
            co_await std::move(t);
            f = true;
        }(std::move(operation), fini);
        pendant();
        QTRY_VERIFY_WITH_TIMEOUT(fini, 15000);
    }
    // For actions guarded by a ModalDialog: waits until one is open, then clicks its "Confirmer"
    // button.
    void confirmer(QCoro::Task<> operation)
    {
        lancerEtAttendre(std::move(operation), [this] {
            QTRY_VERIFY(test::overlayOuvert<ModalDialog>(*m_pile));
            test::bouton(test::overlayOuvert<ModalDialog>(*m_pile), QStringLiteral("Confirmer"), true)->click();
        });
    }
    // Waits for the row dialog, types each value into the field named by its key, then clicks
    // "Enregistrer". The keys are column names, as champ expects.
    void enregistrer(QCoro::Task<> operation, const QHash<QString, QString> &textes)
    {
        lancerEtAttendre(std::move(operation), [&] {
            QTRY_VERIFY(dialogue());
            for (auto it = textes.begin(); it != textes.end(); ++it)
                dialogue()->champ(it.key())->setText(it.value());
            test::bouton(dialogue(), QStringLiteral("Enregistrer"), true)->click();
        });
    }

    // travailleurs has an "id" column and cells that are NULL, integer, fractional and boolean.
    // travailleur_groupes has no "id" column, and its first-column values t1, t2 and t3 are all
    // distinct, so that column singles out each row.
    void tablesDeBase()
    {
        serveur().setDebugTable(QStringLiteral("travailleurs"),
                                {QStringLiteral("id"), QStringLiteral("nom"), QStringLiteral("prenom"),
                                 QStringLiteral("societe"), QStringLiteral("heures_hebdo"), QStringLiteral("archive")},
                                {ligne({{"id", "t1"}, {"nom", "Dupont"}, {"prenom", "Jean"}, {"societe", QJsonValue()},
                                        {"heures_hebdo", 38}, {"archive", false}}),
                                 ligne({{"id", "t2"}, {"nom", "Martin"}, {"prenom", "Léa"}, {"societe", "Brelvane"},
                                        {"heures_hebdo", 19.5}, {"archive", true}})});
        serveur().setDebugTable(QStringLiteral("travailleur_groupes"),
                                {QStringLiteral("travailleur_id"), QStringLiteral("groupe_id")},
                                {ligne({{"travailleur_id", "t1"}, {"groupe_id", "g1"}}),
                                 ligne({{"travailleur_id", "t2"}, {"groupe_id", "g2"}}),
                                 ligne({{"travailleur_id", "t3"}, {"groupe_id", "g1"}})});
    }

private Q_SLOTS:
    // The ConsoleServeur limits are static and shared across cases. They are restored here because
    // pannes and serveurQuiAbuse lower them: 10 s to connect, 15 s for a reply, and a 32 MiB reply
    // cap.
    void init()
    {
        QVERIFY(m_magasin.emplace().isValid());
        QVERIFY(m_serveur.emplace(test::ServeurSyncLocal::Jeton::duServeur).isListening());
        ConsoleServeur::delaiConnexionMs = 10000;
        ConsoleServeur::delaiReponseMs = 15000;
        ConsoleServeur::tailleMaxReponse = 32 * 1024 * 1024;
        connecterSuperAdmin();
        tablesDeBase();
    }
    // The stack goes first, so the tab is destroyed before the server it talks to and the store
    // beneath it.
    void cleanup()
    {
        m_pile.reset();
        m_serveur.reset();
        m_magasin.reset();
    }

    // The table list keeps the seeded order. Model columns follow column order: 3 is societe,
    // where a null shows as "NULL"; 4 is heures_hebdo, where 38 and 19.5 keep their plain decimal
    // text; and 5 is archive, where true shows as "true".
    void listeEtTable()
    {
        MysqlTabState *s = ouvrirOnglet();
        QCOMPARE(s->tables(), (QStringList{"travailleurs", "travailleur_groupes"}));
        test::await(s->ouvrirTable(QStringLiteral("travailleurs")));
        QVERIFY2(!s->error(), qPrintable(s->error().value_or(QString())));
        QCOMPARE(s->rows().size(), 2);
        QCOMPARE(m_onglet->contenuPanneau(), QStringLiteral("table"));
        ConsoleTableModel *m = m_onglet->tableView()->model();
        QCOMPARE(m->data(m->index(0, 3)).toString(), QStringLiteral("NULL"));
        QCOMPARE(m->data(m->index(0, 4)).toString(), QStringLiteral("38"));
        QCOMPARE(m->data(m->index(1, 4)).toString(), QStringLiteral("19.5"));
        QCOMPARE(m->data(m->index(1, 5)).toString(), QStringLiteral("true"));
        // Both token headers go with every request.
        for (const test::RecordedRequest &r : serveur().requests()) {
            // The token goes both as a Bearer authorization and as X-API-Token, and this is
            // checked on every recorded request, the list read included.
            QCOMPARE(r.header("Authorization"), "Bearer " + serveur().token().toUtf8());
            QCOMPARE(r.header("X-API-Token"), serveur().token().toUtf8());
        }
    }

    // Replies of an unexpected shape are refused in French, the previous state kept.
    void formesInattendues_data()
    {
        // chemin is the path scripted to answer 200 with corps, and erreur is a fragment the error
        // text must contain.
        QTest::addColumn<QString>("chemin");
        QTest::addColumn<QByteArray>("corps");
        QTest::addColumn<QString>("erreur");
        QTest::newRow("liste en objet") << cheminTables << QByteArray("{}") << "la liste des tables n'est pas un tableau";
        QTest::newRow("table sans rows") << cheminTables + "/travailleurs" << QByteArray(R"({"columns": ["id"]})")
                                         << "« rows »";
        QTest::newRow("table sans columns") << cheminTables + "/travailleurs" << QByteArray(R"({"rows": []})")
                                            << "« columns »";
        QTest::newRow("ligne pas objet") << cheminTables + "/travailleurs"
                                         << QByteArray(R"({"columns": ["id"], "rows": [1]})") << "n'est pas un objet";
        QTest::newRow("pas du JSON") << cheminTables << QByteArray("<html>") << "ce n'est pas du JSON";
    }
    // When the list path is scripted, the failure happens inside ouvrirOnglet and the panel stays
    // on "aucune". Otherwise the list loads normally and the later table open fails, so the panel
    // shows "erreur".
    void formesInattendues()
    {
        QFETCH(QString, chemin);
        QFETCH(QByteArray, corps);
        QFETCH(QString, erreur);
        serveur().script(chemin, test::Reply::answer(200, corps));
        MysqlTabState *s = ouvrirOnglet();
        if (chemin != cheminTables)
            test::await(s->ouvrirTable(QStringLiteral("travailleurs")));
        QVERIFY(s->error());
        QVERIFY2(s->error()->contains(erreur), qPrintable(*s->error()));
        QCOMPARE(m_onglet->contenuPanneau(), chemin == cheminTables ? QStringLiteral("aucune") : QStringLiteral("erreur"));
    }

    // Only the changed field is sent, as one PUT whose members come in the documented order;
    // an empty reply is a success.
    void editionUneCellule()
    {
        // Requests are cleared after the open, so the GET counted later is only the reload that
        // follows the save.
        MysqlTabState *s = ouvrirOnglet();
        test::await(s->ouvrirTable(QStringLiteral("travailleurs")));
        serveur().clearRequests();
        // The id field is typed over with "ignoré", yet the body below names only nom, so a typed
        // key column is not sent.
        enregistrer(s->editerLigne(QStringLiteral("travailleurs"), s->ligne(0)),
                    {{QStringLiteral("nom"), QStringLiteral("Durand")}, {QStringLiteral("id"), QStringLiteral("ignoré")}});
        const auto puts = requetes(QStringLiteral("PUT"));
        QCOMPARE(puts.size(), 1);
        // The body is compared byte for byte, so the member order pkColumn, pkValue, column, value
        // is part of the contract.
        QCOMPARE(puts.first().body, QByteArray(R"({"pkColumn":"id","pkValue":"t1","column":"nom","value":"Durand"})"));
        QCOMPARE(serveur().debugRows(QStringLiteral("travailleurs")).first().value("nom").toString(), QStringLiteral("Durand"));
        // Exactly one GET follows the PUT; it refreshes the rows, and row 0 column 1 then reads
        // the new name. No snack appears on success.
        QCOMPARE(requetes(QStringLiteral("GET")).size(), 1);
        QCOMPARE(console::texte(s->rows().first().at(1)), QStringLiteral("Durand"));
        QVERIFY(test::texteSnack(m_onglet).isEmpty());
    }

    // Without an "id" column a row is addressed by its first column, for PUT and DELETE.
    void sansColonneId()
    {
        // Row 1 is t2/g2, so the PUT must name travailleur_id=t2. After the reload, row 0 is t1,
        // whose DELETE removes one of three rows.
        MysqlTabState *s = ouvrirOnglet();
        test::await(s->ouvrirTable(QStringLiteral("travailleur_groupes")));
        serveur().clearRequests();
        enregistrer(s->editerLigne(QStringLiteral("travailleur_groupes"), s->ligne(1)),
                    {{QStringLiteral("groupe_id"), QStringLiteral("g9")}});
        QCOMPARE(requetes(QStringLiteral("PUT")).value(0).json().value("pkColumn").toString(), QStringLiteral("travailleur_id"));
        QCOMPARE(requetes(QStringLiteral("PUT")).value(0).json().value("pkValue").toString(), QStringLiteral("t2"));
        confirmer(s->supprimerLigne(QStringLiteral("travailleur_groupes"), s->ligne(0)));
        QCOMPARE(requetes(QStringLiteral("DELETE")).value(0).encodedQuery, QByteArray("pkColumn=travailleur_id&pkValue=t1"));
        QCOMPARE(serveur().debugRows(QStringLiteral("travailleur_groupes")).size(), 2);
    }

    // The server reaches every row whose key column holds the value: a row that the key does
    // not single out among the loaded ones (the memberships, a NULL key) is refused with the
    // reason, and nothing is sent.
    void cleQuiNeDesignePasUneLigne()
    {
        // Rows 0 and 1 share the key t1, row 2 has a NULL key, and only row 3 (t2) is unique.
        serveur().setDebugTable(QStringLiteral("travailleur_groupes"),
                                {QStringLiteral("travailleur_id"), QStringLiteral("groupe_id")},
                                {ligne({{"travailleur_id", "t1"}, {"groupe_id", "g1"}}),
                                 ligne({{"travailleur_id", "t1"}, {"groupe_id", "g2"}}),
                                 ligne({{"travailleur_id", QJsonValue()}, {"groupe_id", "g3"}}),
                                 ligne({{"travailleur_id", "t2"}, {"groupe_id", "g1"}})});
        MysqlTabState *s = ouvrirOnglet();
        test::await(s->ouvrirTable(QStringLiteral("travailleur_groupes")));
        serveur().clearRequests();
        const QString plusieurs = QStringLiteral("la colonne « travailleur_id », par laquelle le serveur désigne une "
                                                 "ligne, vaut « t1 » dans 2 lignes chargées : le serveur les toucherait "
                                                 "toutes.");
        // The edit is refused before any dialog opens. The reason is shown after the "Ligne non
        // modifiée : " prefix, with the count of 2 loaded rows.
        test::await(s->editerLigne(QStringLiteral("travailleur_groupes"), s->ligne(1)));
        QVERIFY(!dialogue());
        QCOMPARE(test::texteSnack(m_onglet), QStringLiteral("Ligne non modifiée : ") + plusieurs);
        // The delete is refused before the confirmation dialog, under its own prefix.
        test::await(s->supprimerLigne(QStringLiteral("travailleur_groupes"), s->ligne(0)));
        QVERIFY(!test::overlayOuvert<ModalDialog>(*m_pile));
        QTRY_COMPARE(test::texteSnack(m_onglet), QStringLiteral("Ligne non supprimée : ") + plusieurs);
        // A NULL key is refused with its own reason rather than the shared-value one.
        test::await(s->supprimerLigne(QStringLiteral("travailleur_groupes"), s->ligne(2)));
        QTRY_VERIFY(test::texteSnack(m_onglet).contains(QStringLiteral("est vide (NULL)")));
        // The delete-all still asks for confirmation. It is then refused as a whole because one
        // key value is shared, so no request is sent and all 4 rows remain.
        confirmer(s->supprimerTouteLaTable(QStringLiteral("travailleur_groupes")));
        QTRY_COMPARE(test::texteSnack(m_onglet), QStringLiteral("Rien n’a été supprimé : ") + plusieurs);
        QVERIFY(serveur().requests().isEmpty());
        QCOMPARE(serveur().debugRows(QStringLiteral("travailleur_groupes")).size(), 4);

        // The one row a key value singles out still goes.
        confirmer(s->supprimerLigne(QStringLiteral("travailleur_groupes"), s->ligne(3)));
        // t2 is held by row 3 alone, so one DELETE goes out and the table drops from 4 to 3 rows.
        QCOMPARE(requetes(QStringLiteral("DELETE")).size(), 1);
        QCOMPARE(serveur().debugRows(QStringLiteral("travailleur_groupes")).size(), 3);
    }

    // Names and the key value travel encoded as one path segment and as query values;
    // ordinary names come out unchanged.
    void encodage_data()
    {
        // Each row seeds a one-row table named table, keyed on colonne holding cle. It gives the
        // expected encoded path for the GET and the DELETE, and the encoded DELETE query.
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("colonne");
        QTest::addColumn<QString>("cle");
        QTest::addColumn<QByteArray>("chemin");
        QTest::addColumn<QByteArray>("requete");
        // Letters, digits, "-", ".", "_", "~", "(", ")", "!", "*" and "'" pass through raw in both
        // path and query.
        QTest::newRow("ordinaires") << "travailleurs_2" << "id" << "t-1.a_b~(x)!*'"
                                    << QByteArray("/api/debugdb/tables/travailleurs_2")
                                    << QByteArray("pkColumn=id&pkValue=t-1.a_b~(x)!*'");
        // "/" in a table name becomes %2F so the name stays one segment. A blank becomes %20
        // rather than "+", "&" becomes %26, and "é" is sent as its UTF-8 bytes %C3%A9.
        QTest::newRow("blanc, esperluette, accent") << "x/y" << "k&v" << "a b&é"
                                                    << QByteArray("/api/debugdb/tables/x%2Fy")
                                                    << QByteArray("pkColumn=k%26v&pkValue=a%20b%26%C3%A9");
        // "?" and "#" are encoded in the path. In query values "=", "+" and "#" are encoded, so a
        // literal plus is not read back as a space.
        QTest::newRow("dièse, point d'interrogation, plus, égal") << "t?#" << "c=d" << "1+1=2#"
                                                                  << QByteArray("/api/debugdb/tables/t%3F%23")
                                                                  << QByteArray("pkColumn=c%3Dd&pkValue=1%2B1%3D2%23");
    }
    void encodage()
    {
        QFETCH(QString, table);
        QFETCH(QString, colonne);
        QFETCH(QString, cle);
        QFETCH(QByteArray, chemin);
        QFETCH(QByteArray, requete);
        serveur().setDebugTable(table, {colonne, QStringLiteral("v")},
                                {ligne({{colonne.toUtf8().constData(), cle}, {"v", "x"}})});
        MysqlTabState *s = ouvrirOnglet();
        test::await(s->ouvrirTable(table));
        QVERIFY2(!s->error(), qPrintable(s->error().value_or(QString())));
        // The last GET on the tables path is the table read, whose path shows the encoding.
        QCOMPARE(requetes(QStringLiteral("GET")).last().encodedPath, chemin);
        confirmer(s->supprimerLigne(table, s->ligne(0)));
        const auto deletes = requetes(QStringLiteral("DELETE"));
        QCOMPARE(deletes.size(), 1);
        QCOMPARE(deletes.first().encodedPath, chemin);
        QCOMPARE(deletes.first().encodedQuery, requete);
        // The row is gone on the server side, so the server decoded the same name, column and key
        // that were encoded.
        QVERIFY(serveur().debugRows(table).isEmpty());
        QVERIFY(test::texteSnack(m_onglet).isEmpty());
    }

    // The first failing DELETE ends a delete-all: the rows before it are gone, the later
    // ones are not sent, the error shows in red and the old rows stay on screen.
    void toutSupprimerArreteAuPremierEchec()
    {
        // travailleur_groupes holds 3 rows. The first DELETE is scripted to succeed, the second to
        // fail with 500, and the third must never be sent.
        MysqlTabState *s = ouvrirOnglet();
        test::await(s->ouvrirTable(QStringLiteral("travailleur_groupes")));
        const QString chemin = cheminTables + QStringLiteral("/travailleur_groupes");
        serveur().script(chemin, test::Reply::normal(), 1);
        serveur().script(chemin, test::Reply::answer(500, QJsonObject{{"error", "disque plein"}}), 1);
        serveur().clearRequests();
        confirmer(s->supprimerTouteLaTable(QStringLiteral("travailleur_groupes")));
        // Two DELETEs and no reloading GET: the server keeps 2 rows, while the screen still lists
        // the 3 loaded before the attempt.
        QCOMPARE(requetes(QStringLiteral("DELETE")).size(), 2);
        QCOMPARE(requetes(QStringLiteral("GET")).size(), 0);
        QCOMPARE(serveur().debugRows(QStringLiteral("travailleur_groupes")).size(), 2);
        // The snack shows both the HTTP status and the error member of the reply body.
        QTRY_VERIFY(test::texteSnack(m_onglet).contains(QStringLiteral("HTTP 500")));
        QVERIFY(test::texteSnack(m_onglet).contains(QStringLiteral("disque plein")));
        QCOMPARE(s->rows().size(), 3);
    }

    // A new row carries one member per column of the open table, in column order, an empty
    // field as an empty text: the same shape whatever was typed.
    void ajout_data()
    {
        // Each entry is split at its first "=": the column on the left, and everything after it as
        // the typed text.
        QTest::addColumn<QStringList>("saisie"); // "colonne=texte"
        QTest::addColumn<QByteArray>("corps");
        // All six travailleurs columns appear in column order; the typed values take their places
        // and every untouched column is "".
        QTest::newRow("deux champs remplis")
            << QStringList{"prenom=Zoé", "id=t9"}
            << QByteArray(R"({"id":"t9","nom":"","prenom":"Zoé","societe":"","heures_hebdo":"","archive":""})");
        QTest::newRow("tout vide") << QStringList{}
                                   << QByteArray(R"({"id":"","nom":"","prenom":"","societe":"","heures_hebdo":"","archive":""})");
    }
    void ajout()
    {
        QFETCH(QStringList, saisie);
        QFETCH(QByteArray, corps);
        MysqlTabState *s = ouvrirOnglet();
        test::await(s->ouvrirTable(QStringLiteral("travailleurs")));
        serveur().clearRequests();
        QHash<QString, QString> textes;
        for (const QString &champ : saisie)
            textes.insert(champ.section(QLatin1Char('='), 0, 0), champ.section(QLatin1Char('='), 1));
        enregistrer(s->ajouterLigne(QStringLiteral("travailleurs")), textes);
        QCOMPARE(requetes(QStringLiteral("POST")).size(), 1);
        QCOMPARE(requetes(QStringLiteral("POST")).value(0).body, corps);
        // A reload after the POST shows the new row as a third one.
        QCOMPARE(s->rows().size(), 3);
    }

    // A server that refuses, stops or keeps silent gives a French error without the token.
    void pannes_data()
    {
        // panne 0 stops the server, 1 scripts a list reply that never comes, and 2 scripts a 403
        // whose error body quotes the token.
        QTest::addColumn<int>("panne");
        QTest::addColumn<QString>("erreur");
        QTest::newRow("arrêté") << 0 << "Connexion au serveur impossible";
        QTest::newRow("silencieux") << 1 << "Délai de réponse dépassé";
        QTest::newRow("refus qui cite le jeton") << 2 << "HTTP 403";
    }
    void pannes()
    {
        QFETCH(int, panne);
        QFETCH(QString, erreur);
        // A 400 ms reply deadline makes the silent case fail fast; init restores it for the next
        // case.
        ConsoleServeur::delaiReponseMs = 400;
        if (panne == 0)
            serveur().stop();
        else if (panne == 1)
            serveur().script(cheminTables, test::Reply::silence());
        else
            serveur().script(cheminTables, test::Reply::answer(403, QJsonObject{{"error", "jeton " + serveur().token() + " refusé"}}));
        // ouvrirOnglet returns once loading ends in error. The checks then demand the expected
        // fragment, no trace of the token even where the server echoed it, an empty table list and
        // an ErrorBanner on the tab.
        MysqlTabState *s = ouvrirOnglet();
        QVERIFY(s->error());
        QVERIFY2(s->error()->contains(erreur), qPrintable(*s->error()));
        QVERIFY(!s->error()->contains(serveur().token()));
        QVERIFY(s->tables().isEmpty());
        QVERIFY(m_onglet->findChild<ErrorBanner *>());
    }

    // A server that trickles, floods, redirects, names tables and columns that would leave
    // their path segment, or answers an error page: each call ends with a French error, within
    // its deadline and its size cap, and no raw HTML reaches the text.
    void serveurQuiAbuse_data()
    {
        // cas selects the misbehaviour. corps is either the reply body, "500" as a marker for the
        // HTML error page, or for volumineux a flag where non-empty means the length is announced.
        QTest::addColumn<QString>("cas");
        QTest::addColumn<QByteArray>("corps");
        QTest::addColumn<QString>("erreur");
        QTest::newRow("un octet toutes les 100 ms") << "egrene" << QByteArray() << "Délai de réponse dépassé";
        QTest::newRow("40 Mo annoncés") << "volumineux" << QByteArray("oui")
                                        << "Réponse du serveur trop volumineuse (plus de 1 Mo)";
        QTest::newRow("40 Mo sans longueur") << "volumineux" << QByteArray()
                                             << "Réponse du serveur trop volumineuse (plus de 1 Mo)";
        QTest::newRow("redirection") << "redirection" << QByteArray() << "redirection (HTTP 302), qui n'est pas suivie";
        QTest::newRow("erreur 500 en HTML")
            << "liste" << QByteArray("500") << "Le serveur a refusé la demande (HTTP 500, erreur du serveur)";
        QTest::newRow("table « .. »") << "liste" << QByteArray(R"(["travailleurs", ".."])")
                                      << "nom de table refusé, « .. » n'est pas un nom.";
        QTest::newRow("table « . »") << "liste" << QByteArray(R"(["."])") << "nom de table refusé, « . » n'est pas un nom.";
        QTest::newRow("table vide") << "liste" << QByteArray(R"([""])") << "nom de table refusé, un nom est vide.";
        QTest::newRow("table nombre") << "liste" << QByteArray(R"([1])") << "un nom de table n'est pas un texte (1)";
        QTest::newRow("table null") << "liste" << QByteArray(R"([null])") << "un nom de table n'est pas un texte";
        QTest::newRow("table objet") << "liste" << QByteArray(R"([{"a": 1}])") << "un nom de table n'est pas un texte";
        QTest::newRow("colonne en double") << "table" << QByteArray(R"({"columns": ["id", "nom", "id"], "rows": []})")
                                           << "la colonne « id » est donnée deux fois";
        QTest::newRow("colonne « .. »") << "table" << QByteArray(R"({"columns": [".."], "rows": []})")
                                        << "nom de colonne refusé, « .. » n'est pas un nom.";
        QTest::newRow("colonne nombre") << "table" << QByteArray(R"({"columns": ["id", 2], "rows": []})")
                                        << "un nom de colonne n'est pas un texte (2)";
    }
    // Runs against a separate misbehaving server by pointing SyncService::apiBaseUrl at it, and
    // calls ConsoleServeur directly without the tab.
    void serveurQuiAbuse()
    {
        QFETCH(QString, cas);
        QFETCH(QByteArray, corps);
        QFETCH(QString, erreur);
        test::ServeurCapricieux capricieux;
        QVERIFY(capricieux.start());
        SyncService::apiBaseUrl = capricieux.rootUrl() + QStringLiteral("/api");
        const QString liste = QStringLiteral("/api/debugdb/tables");
        // A 1.5 s reply deadline and a 1 MiB cap apply to this case, so a 40 MiB reply must be cut
        // well before it ends.
        ConsoleServeur::delaiReponseMs = 1500;
        ConsoleServeur::tailleMaxReponse = 1024 * 1024;
        const qint64 quarante = 40ll * 1024 * 1024;
        if (cas == QLatin1String("egrene"))
            capricieux.egrener(liste, 2000, 100); // 200 s of answer, each byte well within any silence
        else if (cas == QLatin1String("volumineux"))
            capricieux.volumineux(liste, quarante, !corps.isEmpty());
        else if (cas == QLatin1String("redirection"))
            capricieux.rediriger(liste, QStringLiteral("http://127.0.0.1:9/ailleurs"));
        else if (cas == QLatin1String("liste") && corps == "500")
            capricieux.repondre(liste, 500,
                                "<html><head><title>500</title></head><body><h1>Internal Server Error</h1>"
                                "<pre>Traceback at /srv/app.py</pre></body></html>",
                                {}, "text/html");
        else if (cas == QLatin1String("liste"))
            capricieux.repondre(liste, 200, corps);
        else
            capricieux.repondre(liste + QStringLiteral("/t"), 200, corps);

        QString texte;
        QElapsedTimer chrono;
        chrono.start();
        // Failures arrive as std::runtime_error carrying UTF-8 French text. If nothing is thrown,
        // texte stays empty and the check below fails.
        try {
            if (cas == QLatin1String("table"))
                test::await(ConsoleServeur::lireTable(QStringLiteral("t")));
            else
                test::await(ConsoleServeur::lireTables());
        } catch (const std::runtime_error &e) {
            texte = QString::fromUtf8(e.what());
        }
        QVERIFY2(texte.contains(erreur), qPrintable(texte));
        // No "<" may appear, so no markup from an HTML reply leaks into the message.
        QVERIFY2(!texte.contains(QLatin1Char('<')), qPrintable(texte));
        // For the HTML 500 page the whole text must equal the expected message, so nothing from
        // the page is appended.
        if (cas == QLatin1String("liste") && corps == "500")
            QCOMPARE(texte, erreur);
        // The trickle would last 200 s. Ending under 60 s shows the deadline covers the whole
        // reply, not just the gap between bytes.
        if (cas == QLatin1String("egrene"))
            QVERIFY2(chrono.elapsed() < 60000, qPrintable(QString::number(chrono.elapsed())));
        // Fewer than 40 MiB written means the reader stopped the transfer once the cap was passed.
        if (cas == QLatin1String("volumineux"))
            QVERIFY(capricieux.octetsEcrits() < quarante);
        // Points the API back at the local server for what follows in this case's cleanup.
        SyncService::apiBaseUrl = serveur().apiBaseUrl();
    }

    // Names that would leave their path segment are refused before anything is sent.
    void nomsRefusesAvantEnvoi()
    {
        // "..", "." and the empty name each throw a text starting "Nom de table refusé", and the
        // recorded request list stays empty, so the check happens before sending.
        serveur().clearRequests();
        for (const QString &table : {QStringLiteral(".."), QStringLiteral("."), QString()}) {
            QString texte;
            try {
                test::await(ConsoleServeur::supprimerLigne(table, QStringLiteral("id"), QStringLiteral("1")));
            } catch (const std::runtime_error &e) {
                texte = QString::fromUtf8(e.what());
            }
            QVERIFY2(texte.startsWith(QStringLiteral("Nom de table refusé")), qPrintable(texte));
        }
        QVERIFY(serveur().requests().isEmpty());
    }

    // Two opens overlap: the newest wins, and row actions act on the table shown.
    void ouverturesChevauchees()
    {
        // Table A has one row and B has two, so the row count tells which table is shown.
        serveur().setDebugTable(QStringLiteral("A"), {QStringLiteral("id")}, {ligne({{"id", "a1"}})});
        serveur().setDebugTable(QStringLiteral("B"), {QStringLiteral("id")}, {ligne({{"id", "b1"}}), ligne({{"id", "b2"}})});
        MysqlTabState *s = ouvrirOnglet();
        // Only the next read of A is delayed 500 ms, so its reply lands after B's has been shown.
        serveur().script(cheminTables + QStringLiteral("/A"), test::Reply::normal().after(500), 1);
        // A is started without being awaited, through the same flag-setting wrapper as
        // lancerEtAttendre, while B is awaited. The test then waits for A to finish before
        // checking that B stays selected, loaded and counted.
        bool aFini = false;
        [](QCoro::Task<> t, bool &f) -> QCoro::Task<> {
            co_await std::move(t);
            f = true;
        }(s->ouvrirTable(QStringLiteral("A")), aFini);
        test::await(s->ouvrirTable(QStringLiteral("B")));
        QTRY_VERIFY_WITH_TIMEOUT(aFini, 5000);
        QCOMPARE(s->selectedTable(), std::optional<QString>(QStringLiteral("B")));
        QCOMPARE(s->tableChargee(), std::optional<QString>(QStringLiteral("B")));
        QCOMPARE(s->rows().size(), 2);
        QCOMPARE(m_onglet->tableView()->compte()->text(), QStringLiteral("2 ligne(s)"));
        serveur().clearRequests();
        // Deleting view row 1 must target B's second row: the DELETE goes to B's path, B drops to
        // one row and A keeps its one row.
        m_onglet->tableView()->supprimer(1);
        QTRY_VERIFY(test::overlayOuvert<ModalDialog>(*m_pile));
        test::bouton(test::overlayOuvert<ModalDialog>(*m_pile), QStringLiteral("Confirmer"), true)->click();
        QTRY_COMPARE(serveur().debugRows(QStringLiteral("B")).size(), 1);
        QCOMPARE(requetes(QStringLiteral("DELETE")).value(0).encodedPath, QByteArray("/api/debugdb/tables/B"));
        QCOMPARE(serveur().debugRows(QStringLiteral("A")).size(), 1);
    }

    // After a failed open, another table that answers is shown.
    void ouvertureApresEchec()
    {
        // "inconnue" is not seeded, so the local server answers 404 and the panel shows the error.
        // A successful open afterwards clears the error and shows the table.
        MysqlTabState *s = ouvrirOnglet();
        test::await(s->ouvrirTable(QStringLiteral("inconnue")));
        QVERIFY(s->error()->contains(QStringLiteral("HTTP 404")));
        QCOMPARE(m_onglet->contenuPanneau(), QStringLiteral("erreur"));
        test::await(s->ouvrirTable(QStringLiteral("travailleurs")));
        QVERIFY(!s->error());
        QCOMPARE(m_onglet->contenuPanneau(), QStringLiteral("table"));
    }

    // Replaces the super admin with a plain admin and uses a bare MysqlTabState without widgets.
    // Listing, opening and deleting the whole table all stop locally, sending nothing, and leave
    // the refusal text as the error.
    void refusSansSuperAdmin()
    {
        test::connecterCompte({.estAdmin = true});
        MysqlTabState s;
        test::await(s.chargerTables());
        test::await(s.ouvrirTable(QStringLiteral("travailleurs")));
        test::await(s.supprimerTouteLaTable(QStringLiteral("travailleurs")));
        QVERIFY(serveur().requests().isEmpty());
        QCOMPARE(s.error(), std::optional<QString>(consoleCommunTexteRefus()));
    }

private:
    // Expected refusal text; its wording states that nothing was executed.
    static QString consoleCommunTexteRefus()
    {
        return QStringLiteral("Réservé au superadministrateur : rien n'a été exécuté.");
    }
};

// Generates main for the suite; the moc include is needed because the Q_OBJECT class is defined in
// this .cpp file.
QTEST_MAIN(TestConsoleMysql)
#include "tst_console_mysql.moc"
