/*
 * Tests the contact form's state object and its dialog against local HTTP servers. Before each
 * test, init starts a ServeurSyncLocal with a token configured and sets a long deadline. After
 * each test, cleanup drops that server, clears SyncService::certificatsCa and sets the deadline
 * back to 10,000 ms, so the class-wide settings a test changes do not carry over. Most tests fill
 * a FormulaireContactState, await envoyer(), then check messageResultat, succes and envoiEnCours
 * against what the server recorded. ServeurCapricieux and a hand-written QTcpServer play servers
 * that redirect, trickle, cut or flood their answers. The last tests drive FormulaireContactDialog
 * through its widgets inside a ScreenStack.
 */
#include "screens/home/formulaire_contact.h"
#include "services/sync_service.h"
#include "widgets/screen_stack.h"

#include "support/await.h"
#include "support/environnement_test.h"
#include "support/serveur_capricieux.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <optional>

namespace {

// Expected result texts, each compared exactly with messageResultat(). The success text follows a
// 200 and the refused text another 2xx. The failure text covers any other status or a transport
// failure, and the missing text blank fields.
const QString texteSucces = QStringLiteral("✓ Message envoyé ! Nous reviendrons vers toi rapidement.");
const QString texteRefuse = QStringLiteral("Erreur lors de l'envoi. Réessaie.");
const QString texteEchec = QStringLiteral("Impossible d'envoyer le message. Vérifie ta connexion.");
const QString texteManquant = QStringLiteral("Veuillez remplir tous les champs.");

// Fills all three fields with padding around the text. requeteEnvoyee expects the trimmed values
// in the JSON, so "  Jean Dupont " goes out as "Jean Dupont" while nom() still returns the padded
// input.
void remplir(FormulaireContactState &s)
{
    s.setNom("  Jean Dupont ");
    s.setType("Autre");
    s.setDescription("\n  La pointeuse ne répond plus.  \n");
}

} // namespace

class TestFormulaireContact : public QObject
{
    Q_OBJECT

private:
    // Held in an optional so init can build a fresh server for each test and cleanup can destroy
    // it with reset(), which frees its port before the next test.
    std::optional<test::ServeurSyncLocal> m_server;

private Q_SLOTS:
    void init()
    {
        // A token is configured: the sync client would send it, the form must not.
        QVERIFY(m_server.emplace(test::ServeurSyncLocal::Jeton::duServeur).isListening());
        // Far above any load: a call that must succeed never races it. The tests that wait
        // for the deadline set a short one themselves.
        FormulaireContactState::setDelaiMs(60000);
    }
    // Runs after every test function and every data row. Some tests set the deadline or the CA
    // list through static setters, so these are put back here.
    void cleanup()
    {
        m_server.reset();
        SyncService::certificatsCa.clear();
        FormulaireContactState::setDelaiMs(10000);
    }

    // Checks both the shown labels and the values sent, in the same order. Each value is its label
    // without the leading emoji and space, e.g. "❓ Autre" is sent as "Autre".
    void typesDemande()
    {
        QStringList libelles, valeurs;
        for (const auto &t : FormulaireContactState::typesDemande()) {
            libelles << t.libelle;
            valeurs << t.valeur;
        }
        QCOMPARE(libelles, (QStringList{"🐛 Problème technique", "💡 Demande d'amélioration", "❓ Autre"}));
        QCOMPARE(valeurs, (QStringList{"Problème technique", "Demande d'amélioration", "Autre"}));
    }

    // One filled send to the default server. Exactly one POST to /api/contact must be recorded,
    // with a JSON body. Neither Authorization nor X-API-Token may be present, even though init
    // started the server with a token.
    void requeteEnvoyee()
    {
        FormulaireContactState s;
        remplir(s);
        test::await(s.envoyer());
        QCOMPARE(s.messageResultat().value_or(QString()), texteSucces);
        const auto requetes = m_server->requests("/api/contact");
        QCOMPARE(requetes.size(), 1);
        const test::RecordedRequest &r = requetes.first();
        QCOMPARE(r.method, QStringLiteral("POST"));
        QVERIFY(r.header("Content-Type").startsWith("application/json"));
        QVERIFY(!r.hasHeader("Authorization"));
        QVERIFY(!r.hasHeader("X-API-Token"));
        // The description is sent under the key message, with its surrounding newlines and spaces
        // removed; the name is trimmed the same way.
        const QJsonObject attendu{{"nom", "Jean Dupont"}, {"type", "Autre"}, {"message", "La pointeuse ne répond plus."}};
        QCOMPARE(r.json(), attendu);
        // The inputs themselves are kept as typed.
        QCOMPARE(s.nom(), QStringLiteral("  Jean Dupont "));
    }

    // Each row leaves at least one field empty once spaces, tabs and newlines are trimmed; the
    // third row shows that a tab and newlines count as blank.
    void champsManquants_data()
    {
        QTest::addColumn<QString>("nom");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("description");
        QTest::newRow("nom d'espaces") << "   " << "Autre" << "Bonjour";
        QTest::newRow("aucun type") << "Jean" << "" << "Bonjour";
        QTest::newRow("message d'espaces et de retours") << "Jean" << "Autre" << " \n\t ";
        QTest::newRow("tout vide") << "" << "" << "";
    }
    // A blank field stops the send before any request. The missing-fields text is set, succes and
    // envoiEnCours are both false, and the server has recorded no request on any path.
    void champsManquants()
    {
        QFETCH(QString, nom);
        QFETCH(QString, type);
        QFETCH(QString, description);
        FormulaireContactState s;
        s.setNom(nom);
        s.setType(type);
        s.setDescription(description);
        test::await(s.envoyer());
        QCOMPARE(s.messageResultat().value_or(QString()), texteManquant);
        QVERIFY(!s.succes());
        QVERIFY(!s.envoiEnCours());
        QVERIFY(m_server->requests().isEmpty());
    }

    // Only the status chooses the outcome. A 200 is success, other 2xx such as 201 or 299 give the
    // refused text, and 4xx, 5xx, silence, a closed connection or a refused port give the failure
    // text. The cas column tells reponses() how to script the server.
    void reponses_data()
    {
        QTest::addColumn<QString>("cas");
        QTest::addColumn<bool>("succes");
        QTest::addColumn<QString>("message");
        QTest::newRow("200") << "normal" << true << texteSucces;
        QTest::newRow("201") << "201" << false << texteRefuse;
        QTest::newRow("299") << "299" << false << texteRefuse;
        QTest::newRow("400") << "400" << false << texteEchec;
        QTest::newRow("500") << "500" << false << texteEchec;
        QTest::newRow("pas de réponse dans le délai") << "silence" << false << texteEchec;
        QTest::newRow("connexion fermée") << "close" << false << texteEchec;
        // The 200 came: the message was taken, however the body ends.
        QTest::newRow("connexion fermée en pleine réponse") << "coupure" << true << texteSucces;
        QTest::newRow("port refusé") << "stop" << false << texteEchec;
    }
    void reponses()
    {
        QFETCH(QString, cas);
        QFETCH(bool, succes);
        QFETCH(QString, message);
        // "silence" never answers, so the deadline drops to 1,000 ms and the case ends in about a
        // second instead of the 60,000 ms set in init. "stop" closes the listening port, so the
        // connection is refused. Any other value but "normal" is a status: toInt turns "500" into
        // 500, answered with body {}.
        if (cas == "silence") {
            FormulaireContactState::setDelaiMs(1000);
            m_server->script("/api/contact", test::Reply::silence());
        }
        else if (cas == "close")
            m_server->script("/api/contact", test::Reply::closeConnection());
        else if (cas == "coupure")
            m_server->script("/api/contact", test::Reply::closeMidAnswer());
        else if (cas == "stop")
            m_server->stop();
        else if (cas != "normal")
            m_server->script("/api/contact", test::Reply::answer(cas.toInt(), QByteArray("{}")));
        FormulaireContactState s;
        remplir(s);
        // The spy is attached before envoyer so it records both the change that marks the send as
        // running and the final one.
        QSignalSpy changements(&s, &FormulaireContactState::changed);
        test::await(s.envoyer());
        QCOMPARE(s.succes(), succes);
        QCOMPARE(s.messageResultat().value_or(QString()), message);
        QVERIFY(!s.envoiEnCours());
        QVERIFY(changements.count() >= 2); // sending, then the outcome
    }

    // A 307 to another server: a failure, and nothing goes there.
    void serveurQuiTraineOuRedirige_data()
    {
        QTest::addColumn<QString>("cas");
        QTest::newRow("307 vers un autre serveur") << "307";
        QTest::newRow("302 vers un autre serveur") << "302";
    }
    // Two ServeurCapricieux instances. The first redirects /api/contact to the second, which would
    // answer 200. The test expects the failure text and no path at all on the second server, so
    // the redirect is not followed.
    void serveurQuiTraineOuRedirige()
    {
        QFETCH(QString, cas);
        test::ServeurCapricieux capricieux;
        QVERIFY(capricieux.start());
        test::ServeurCapricieux ailleurs;
        QVERIFY(ailleurs.start());
        ailleurs.repondre(QStringLiteral("/api/contact"), 200, "{}");
        if (cas == "egrene")
            capricieux.egrener(QStringLiteral("/api/contact"), 100000, 50);
        else
            capricieux.rediriger(QStringLiteral("/api/contact"), ailleurs.rootUrl() + QStringLiteral("/api/contact"),
                                 cas.toInt());
        // The form builds its address from SyncService::apiBaseUrl: with this base the recorded
        // path is /api/contact.
        SyncService::apiBaseUrl = capricieux.rootUrl() + QStringLiteral("/api");
        FormulaireContactState::setDelaiMs(1000);
        FormulaireContactState s;
        remplir(s);
        // Times the whole send. If the send waited for the slow server instead of its 1,000 ms
        // deadline, the elapsed check below would catch it.
        QElapsedTimer chrono;
        chrono.start();
        test::await(s.envoyer());
        // The trickle lasts 5,000 s: only the deadline ends it this soon, whatever the load.
        QVERIFY2(chrono.elapsed() < 30000, qPrintable(QString::number(chrono.elapsed())));
        QVERIFY(!s.succes());
        QCOMPARE(s.messageResultat().value_or(QString()), texteEchec);
        // The first server saw exactly one request, on the contact path, and no follow-up request.
        QCOMPARE(capricieux.chemins(), QStringList{QStringLiteral("/api/contact")});
        QVERIFY(ailleurs.chemins().isEmpty());
    }

    // Only the status counts: a 200 whatever its body (huge, cut, trickled) is the message
    // taken, at once; another 2xx is "Erreur lors de l'envoi", a 5xx a failure, cut or not.
    void seulLeStatutCompte_data()
    {
        QTest::addColumn<QString>("cas");
        QTest::addColumn<int>("statut");
        QTest::addColumn<QString>("attendu");
        QTest::newRow("200, 1 Mio annoncé") << "volumineux" << 200 << texteSucces;
        QTest::newRow("200, 1 Mio sans longueur") << "sans longueur" << 200 << texteSucces;
        QTest::newRow("200, corps coupé") << "coupe" << 200 << texteSucces;
        QTest::newRow("200 au compte-gouttes") << "egrene" << 200 << texteSucces;
        QTest::newRow("201, corps coupé") << "coupe" << 201 << texteRefuse;
        QTest::newRow("500, corps coupé") << "coupe" << 500 << texteEchec;
    }
    // The cas column picks the server. "coupe" is a raw QTcpServer that answers with the row's
    // status. The others use a ServeurCapricieux that serves a 1 MiB body, with or without a
    // length, or a trickle set up through egrener.
    void seulLeStatutCompte()
    {
        QFETCH(QString, cas);
        QFETCH(int, statut);
        QFETCH(QString, attendu);
        test::ServeurCapricieux capricieux;
        QTcpServer coupe;
        QString racine;
        if (cas == "coupe") {
            // Announces far more than it sends, then closes.
            QVERIFY(coupe.listen(QHostAddress::LocalHost));
            // Answers each connection on its first readyRead. Headers announce 100,000 bytes, but
            // only a few bytes of JSON follow before the socket closes. The client therefore sees
            // a full status line and a truncated body.
            connect(&coupe, &QTcpServer::newConnection, &coupe, [&coupe, statut] {
                QTcpSocket *s = coupe.nextPendingConnection();
                connect(s, &QTcpSocket::readyRead, s, [s, statut] {
                    // Drains the request so the reply is written only once it has arrived; the
                    // content is not checked.
                    s->readAll();
                    s->write("HTTP/1.1 " + QByteArray::number(statut) + " OK\r\nContent-Type: application/json\r\n"
                             "Content-Length: 100000\r\nConnection: close\r\n\r\n{\"ok\":");
                    s->flush();
                    s->disconnectFromHost();
                });
                // The socket is freed once the peer side is gone, so no socket outlives the test's
                // QTcpServer.
                connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
            });
            // listen was given no port, so the root is built from the port the system chose.
            racine = QStringLiteral("http://127.0.0.1:%1").arg(coupe.serverPort());
        } else {
            QVERIFY(capricieux.start());
            // The third argument of volumineux is true only for the "volumineux" row ("1 Mio
            // annoncé"), so "sans longueur" serves the same body without announcing its size.
            if (cas == "egrene")
                capricieux.egrener(QStringLiteral("/api/contact"), 100000, 50);
            else
                capricieux.volumineux(QStringLiteral("/api/contact"), 1024 * 1024, cas == "volumineux");
            racine = capricieux.rootUrl();
        }
        SyncService::apiBaseUrl = racine + QStringLiteral("/api");
        // Longer than the trickle's first bytes need on a loaded machine, far shorter than its end.
        FormulaireContactState::setDelaiMs(5000);
        FormulaireContactState s;
        remplir(s);
        test::await(s.envoyer());
        QCOMPARE(s.messageResultat().value_or(QString()), attendu);
        // succes must agree with the text: it is true only when the success message is shown, e.g.
        // false for the cut 201 even though a status arrived.
        QCOMPARE(s.succes(), attendu == texteSucces);
    }

    // The sync's address rule comes before any request: plain http to another machine is
    // refused in French, with nothing sent.
    void adresseEnClairRefusee()
    {
        // An http address on another machine. Hosts under the reserved .invalid domain never
        // resolve, so a request that was attempted could only end with the connection-failure
        // text, never with the https text expected below.
        SyncService::apiBaseUrl = QStringLiteral("http://tavelin.invalid/api");
        FormulaireContactState s;
        remplir(s);
        test::await(s.envoyer());
        QVERIFY(!s.succes());
        QCOMPARE(s.messageResultat().value_or(QString()),
                 QStringLiteral("Impossible d'envoyer le message : l'adresse du serveur doit commencer par https://."));
        QVERIFY(!s.envoiEnCours());
    }

    // Each send ends by its time-out, inside the network library's own timer: the form
    // comes back for the next send, and nothing freed is touched.
    void envoisRepetesAUnServeurMuet()
    {
        // Three sends in a row on the same state, each ended by the 1,000 ms deadline. Each must
        // clear envoiEnCours so the next is accepted, and the server must record all three
        // requests.
        m_server->script("/api/contact", test::Reply::silence());
        FormulaireContactState::setDelaiMs(1000);
        FormulaireContactState s;
        remplir(s);
        for (int i = 0; i < 3; ++i) {
            test::await(s.envoyer());
            QCOMPARE(s.messageResultat().value_or(QString()), texteEchec);
            QVERIFY(!s.envoiEnCours());
        }
        QCOMPARE(m_server->requests("/api/contact").size(), 3);
        // The deferred deletions run; the helper's objects go without a fault.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QTest::qWait(50);
    }

    void certificatVerifie_data()
    {
        QTest::addColumn<bool>("caConfiguree");
        QTest::addColumn<bool>("succes");
        QTest::newRow("autorité configurée") << true << true;
        QTest::newRow("certificat inconnu") << false << false;
    }
    // The HTTPS test server's certificate is known only through caCertificates(). When those are
    // placed in SyncService::certificatsCa, the send succeeds and is recorded. Without them the
    // TLS handshake fails and nothing reaches /api/contact. cleanup clears certificatsCa
    // afterwards.
    void certificatVerifie()
    {
        QFETCH(bool, caConfiguree);
        QFETCH(bool, succes);
        test::SyncTestServer https(test::SyncTestServer::Transport::Https);
        QVERIFY(https.start());
        SyncService::apiBaseUrl = https.apiBaseUrl();
        if (caConfiguree)
            SyncService::certificatsCa = https.caCertificates();
        // Well below init's 60,000 ms, so the failing row ends within seconds if the handshake
        // hangs.
        FormulaireContactState::setDelaiMs(5000);
        FormulaireContactState s;
        remplir(s);
        test::await(s.envoyer());
        QCOMPARE(s.succes(), succes);
        QCOMPARE(https.requests("/api/contact").size(), succes ? 1 : 0);
    }

    // Drives the real dialog. ouvrir on a widget pushed into a ScreenStack puts the dialog on the
    // stack as an overlay, which overlayOuvert finds. It opens empty: no type chosen (index -1),
    // with the result label and the Close button hidden.
    void formulaireApresSucces()
    {
        ScreenStack pile;
        auto *accueil = new QWidget;
        pile.push(accueil);
        pile.resize(900, 700);
        pile.show();
        FormulaireContact::ouvrir(accueil);
        QTRY_VERIFY(test::overlayOuvert<FormulaireContactDialog>(pile));
        FormulaireContactDialog *d = test::overlayOuvert<FormulaireContactDialog>(pile);
        QCOMPARE(d->title(), QStringLiteral("Aide & Contact"));
        QVERIFY(d->champNom()->text().isEmpty()); // nothing prefilled
        QCOMPARE(d->listeTypes()->currentIndex(), -1);
        QVERIFY(d->resultat()->isHidden());
        QVERIFY(d->boutonFermer()->isHidden());

        QTest::keyClicks(d->champNom(), "Jean");
        // Index 1 is the second entry of typesDemande; the state takes its value, not its label,
        // as checked next.
        d->listeTypes()->setCurrentIndex(1);
        QCOMPARE(d->state()->type(), QStringLiteral("Demande d'amélioration"));
        QTest::keyClicks(d->champDescription(), "Un export par semaine");
        // The reply is scripted with after(100), leaving time to see the dialog while the send is
        // running.
        m_server->script("/api/contact", test::Reply::normal().after(100), 1);
        QTest::mouseClick(d->boutonEnvoyer(), Qt::LeftButton);
        // While the send runs, both Send and Cancel are disabled, so a second send or a cancel
        // cannot start.
        QVERIFY(d->state()->envoiEnCours());
        QVERIFY(!d->boutonEnvoyer()->isEnabled());
        QVERIFY(!d->boutonAnnuler()->isEnabled());
        // Only the end of the send matters here, not its speed, hence the long timeout.
        QTRY_VERIFY_WITH_TIMEOUT(!d->state()->envoiEnCours(), 60000);

        // After success the result label shows the success text in its own style. Send and Cancel
        // are hidden and only Close remains. The recorded JSON carries the chosen type's value.
        QCOMPARE(d->resultat()->text(), texteSucces);
        QVERIFY(d->resultat()->styleSheet().contains("#E8F5E9"));
        QVERIFY(d->boutonEnvoyer()->isHidden());
        QVERIFY(d->boutonAnnuler()->isHidden());
        QVERIFY(!d->boutonFermer()->isHidden());
        QCOMPARE(m_server->requests("/api/contact").first().json().value("type").toString(),
                 QStringLiteral("Demande d'amélioration"));
        // Close removes the overlay synchronously; the check right after it does not wait.
        QTest::mouseClick(d->boutonFermer(), Qt::LeftButton);
        QVERIFY(!test::overlayOuvert<FormulaireContactDialog>(pile));
    }

    // A 201 is scripted for the first request. The second click is expected to succeed, so only
    // that first request gets the refusal.
    void formulaireApresEchec()
    {
        m_server->script("/api/contact", test::Reply::answer(201, QByteArray("{}")), 1);
        ScreenStack pile;
        auto *accueil = new QWidget;
        pile.push(accueil);
        pile.resize(900, 700);
        pile.show();
        FormulaireContact::ouvrir(accueil);
        QTRY_VERIFY(test::overlayOuvert<FormulaireContactDialog>(pile));
        FormulaireContactDialog *d = test::overlayOuvert<FormulaireContactDialog>(pile);
        QTest::keyClicks(d->champNom(), "Jean");
        d->listeTypes()->setCurrentIndex(0);
        QTest::keyClicks(d->champDescription(), "Ecran fige");
        QTest::mouseClick(d->boutonEnvoyer(), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!d->state()->envoiEnCours(), 60000);
        QCOMPARE(d->resultat()->text(), texteRefuse);
        // The failure style differs from the success style checked in formulaireApresSucces.
        QVERIFY(d->resultat()->styleSheet().contains("#FFEBEE"));
        // The form stays for another attempt, its inputs kept.
        QVERIFY(d->boutonEnvoyer()->isEnabled());
        QVERIFY(d->boutonFermer()->isHidden());
        QCOMPARE(d->champNom()->text(), QStringLiteral("Jean"));
        QCOMPARE(d->champDescription()->toPlainText(), QStringLiteral("Ecran fige"));
        // The second send reuses the kept inputs and is recorded as a second request on the same
        // path.
        QTest::mouseClick(d->boutonEnvoyer(), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(d->resultat()->text(), texteSucces, 60000);
        QCOMPARE(m_server->requests("/api/contact").size(), 2);
    }

    // Closing the form while its request runs drops the outcome without harm.
    void fermeturePendantEnvoi()
    {
        // The reply is held 150 ms so the dialog can be dismissed while its request is still
        // outstanding.
        m_server->script("/api/contact", test::Reply::normal().after(150), 1);
        ScreenStack pile;
        auto *accueil = new QWidget;
        pile.push(accueil);
        pile.resize(900, 700);
        pile.show();
        bool termine = false;
        // A coroutine lambda awaits ouvrir and sets termine when it returns. This shows that
        // dismissing the dialog also completes the open call.
        [](QPointer<QWidget> hote, bool *fini) -> QCoro::Task<> {
            co_await FormulaireContact::ouvrir(hote);
            *fini = true;
        }(accueil, &termine);
        QTRY_VERIFY(test::overlayOuvert<FormulaireContactDialog>(pile));
        // A QPointer, because the dialog is deleted after dismiss and the later checks must not
        // touch a freed object.
        QPointer<FormulaireContactDialog> d = test::overlayOuvert<FormulaireContactDialog>(pile);
        remplir(*d->state());
        // The send's task is not awaited: the request is left running while the dialog goes away.
        d->state()->envoyer();
        d->dismiss();
        QTRY_VERIFY(termine);
        QTRY_VERIFY(!d);
        // The request still reached the server, even though its outcome has no dialog to go to.
        QTRY_COMPARE(m_server->requests("/api/contact").size(), 1);
        // Let the held answer arrive at the dropped request.
        QTest::qWait(400);
        QVERIFY(!test::overlayOuvert<FormulaireContactDialog>(pile));
    }

    // The form opens on its first field: what is typed first is the name.
    void premierChampAuClavier()
    {
        ScreenStack pile;
        auto *accueil = new QWidget;
        pile.push(accueil);
        pile.resize(900, 700);
        pile.show();
        // Focus goes only to an active window, so the test waits for activation before opening the
        // form.
        QVERIFY(QTest::qWaitForWindowActive(&pile));
        FormulaireContact::ouvrir(accueil);
        QTRY_VERIFY(test::overlayOuvert<FormulaireContactDialog>(pile));
        FormulaireContactDialog *d = test::overlayOuvert<FormulaireContactDialog>(pile);
        // Retried because the focus may move to the field only after the overlay appears.
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(d->champNom()));
        QTest::keyClicks(QApplication::focusWidget(), "Jean");
        QCOMPARE(d->champNom()->text(), QStringLiteral("Jean"));
    }

    // A null host: ouvrir must complete without opening anything or calling the server.
    void ouvrirSansHote()
    {
        QPointer<QWidget> hote;
        test::await(FormulaireContact::ouvrir(hote));
        QVERIFY(m_server->requests().isEmpty());
    }
};

// Creates the QApplication the widget tests need and runs each private slot, once per data row
// where a _data function exists.
QTEST_MAIN(TestFormulaireContact)
#include "tst_formulaire_contact.moc"
