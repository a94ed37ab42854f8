/*
 * Tests the update flow. LoginPageState checks the feed and offers a newer release; UpdateDialog
 * shows its version and notes, downloads the installer, checks its digest, hands the file to
 * InstallerLauncher, then exits through a hook. init gives each test a fresh SyncTestServer for
 * the feed and installer, a FakeLauncher that records what would be started, and a configuration
 * whose feed points at that server. initTestCase routes exit codes into m_sorties and wakes a
 * waiting event loop. A dialog only installs what the last feed check offered with its digest, so
 * tests call fluxVerifie before pressing "Mettre à jour".
 */
#include "platform/installer_launcher.h"
#include "screens/shell/login_page.h"
#include "screens/shell/update_dialog.h"
#include "services/configuration.h"
#include "services/update_service.h"
#include "widgets/screen_stack.h"
#include "widgets/theme.h"

#include "support/await.h"
#include "support/environnement_test.h"
#include "support/serveur_capricieux.h"
#include "support/sync_server.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QCryptographicHash>
#include <QEventLoop>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QPlainTextEdit>
#include <QTest>
#include <QTextBlock>
#include <QVBoxLayout>

#include <memory>

namespace {

class FakeLauncher : public InstallerLauncher
{
public:
    // The file is read while it still exists, at launch time, so tests can compare what would run.
    // The launch always reports success.
    bool startDetached(const QString &program, const QStringList &) override
    {
        ++calls;
        QFile f(program);
        // An unreadable program leaves content empty, which fails the tests' comparisons.
        content = f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        return true;
    }
    int calls = 0;
    QByteArray content;
};

// Answers every request with a body but no Content-Length, then closes.
class SansLongueurServer : public QTcpServer
{
public:
    // The body is sent with no Content-Length and ends when the connection closes, so the client
    // cannot know the total size while it downloads.
    explicit SansLongueurServer(QByteArray corps) : m_corps(std::move(corps))
    {
        connect(this, &QTcpServer::newConnection, this, [this]() {
            while (QTcpSocket *s = nextPendingConnection()) {
                connect(s, &QTcpSocket::readyRead, s, [this, s]() {
                    // The request is read and discarded: every request gets the same answer.
                    s->readAll();
                    s->write("HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\n"
                             "Connection: close\r\n\r\n");
                    s->write(m_corps);
                    s->flush();
                    // The disconnect after the flush is what marks the end of the body.
                    s->disconnectFromHost();
                });
                connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
            }
        });
    }

private:
    QByteArray m_corps;
};

QJsonObject windows(const QString &url, const QByteArray &installateur = QByteArray())
{
    QJsonObject w;
    w.insert("url", url);
    // The digest is the hex SHA-256 of the given installer bytes, matching what the server will
    // serve when the same bytes are set as its download.
    w.insert("sha256", QString::fromLatin1(QCryptographicHash::hash(installateur, QCryptographicHash::Sha256).toHex()));
    return w;
}

// An active window (it has a focus widget) whose stack shows this screen.
struct FenetreActive
{
    // fenetre is declared before pile, so it already exists when the constructor parents the stack
    // to it.
    QWidget fenetre;
    ScreenStack *pile;
    bool active;

    explicit FenetreActive(QWidget *ecran) : pile(new ScreenStack(&fenetre))
    {
        (new QVBoxLayout(&fenetre))->addWidget(pile);
        pile->push(ecran);
        fenetre.resize(800, 600);
        fenetre.show();
        fenetre.activateWindow();
        // false when the platform does not activate the window. Tests check this first, because
        // focus checks mean nothing otherwise.
        active = QTest::qWaitForWindowActive(&fenetre);
    }
};

} // namespace

// Lets test::Reply be used as a QTest data column.
Q_DECLARE_METATYPE(test::Reply)

class TestUpdateDialog : public QObject
{
    Q_OBJECT

private:
    // TMPDIR points here for the whole run.
    QTemporaryDir m_tmp;
    std::unique_ptr<test::SyncTestServer> m_server;
    std::unique_ptr<FakeLauncher> m_launcher;
    // Exit codes passed to UpdateService's exit hook, in order. It is cleared in init.
    QList<int> m_sorties;
    // Set only while a test waits in a local loop for the exit hook.
    QEventLoop *m_boucleSortie = nullptr;

    // The dialog installs what the last checked feed offered, with its digest.
    bool fluxVerifie(const QByteArray &installateur = QByteArray(), QString url = QString())
    {
        // With no URL given, the installer is the one the test server serves.
        if (url.isEmpty())
            url = m_server->url("/downloads/TavelinUpdate.exe");
        m_server->setLatestJson({{"version", "9.0.0"}, {"windows", windows(url, installateur)}});
        // The value tells whether an update was offered. UpdateService keeps that offer, which the
        // dialog's install later relies on.
        return test::await(UpdateService::verifierMiseAJour()).has_value();
    }

    void configurer()
    {
        Configuration c;
        c.miseAJour.flux = m_server->url("/downloads/latest.json");
        // The configuration is installed process-wide and reset in cleanup.
        Configuration::installer(c);
    }

private Q_SLOTS:
    void initTestCase()
    {
        UpdateService::setBoucleLocalePourTests(true);
        QVERIFY(m_tmp.isValid());
        // QDir::tempPath reads TMPDIR on Unix, so temporary files made during the run go under
        // m_tmp.
        qputenv("TMPDIR", m_tmp.path().toLocal8Bit());
        // The hook records the code instead of leaving the process and stops a waiting loop when
        // one is set.
        UpdateService::setSortiePourTests([this](int code) {
            m_sorties.append(code);
            if (m_boucleSortie)
                m_boucleSortie->quit();
        });
    }
    void init()
    {
        // A fresh server per test, so request counts start at zero.
        m_server = std::make_unique<test::SyncTestServer>();
        QVERIFY(m_server->start());
        m_launcher = std::make_unique<FakeLauncher>();
        InstallerLauncher::setShared(m_launcher.get());
        m_sorties.clear();
        // configurer needs m_server's URL, so it runs after the server has started.
        configurer();
    }
    void cleanup()
    {
        // The shared pointer is cleared before the launcher it points to is destroyed.
        InstallerLauncher::setShared(nullptr);
        m_launcher.reset();
        m_server.reset();
        Configuration::resetForTesting();
    }
    void cleanupTestCase() { UpdateService::setSortiePourTests(nullptr); }

    void verification_data()
    {
        QTest::addColumn<test::Reply>("reponse");
        QTest::addColumn<QJsonObject>("flux");
        QTest::addColumn<bool>("propose");
        QTest::addColumn<QString>("changelog");

        // The test server's address stands in place of "SERVEUR".
        QJsonObject plusRecent{{"version", "9.0.0"}, {"changelog", "Corrections"},
                               {"windows", windows("SERVEUR/downloads/TavelinUpdate.exe")}};
        // A newer version with notes: the signal carries the version, the notes and the installer
        // URL.
        QTest::newRow("plus récente") << test::Reply::normal() << plusRecent << true << "Corrections";
        QJsonObject sansNotes{{"version", "9.0.0"}, {"windows", windows("SERVEUR/downloads/TavelinUpdate.exe")}};
        QTest::newRow("sans changelog") << test::Reply::normal() << sansNotes << true << "";
        // "Mettre à jour" could only fail: the download takes the feed's host alone.
        QJsonObject autreHote{{"version", "9.0.0"}, {"windows", windows("https://autre.example/TavelinUpdate.exe")}};
        QTest::newRow("installateur sur un autre hôte") << test::Reply::normal() << autreHote << false << "";
        QJsonObject enClair{{"version", "9.0.0"}, {"windows", windows("http://x/TavelinUpdate.exe")}};
        // A plain-http installer on another host is not offered either.
        QTest::newRow("installateur en clair ailleurs") << test::Reply::normal() << enClair << false << "";
        QJsonObject egale{{"version", TAVELIN_VERSION}, {"windows", windows("SERVEUR/downloads/TavelinUpdate.exe")}};
        // The running version is not offered.
        QTest::newRow("même version") << test::Reply::normal() << egale << false << "";
        QJsonObject sansUrl{{"version", "9.0.0"}, {"windows", QJsonObject{}}};
        QTest::newRow("windows sans url") << test::Reply::normal() << sansUrl << false << "";
        QJsonObject sansWindows{{"version", "9.0.0"}};
        QTest::newRow("sans windows") << test::Reply::normal() << sansWindows << false << "";
        // An HTTP 500 for the feed offers nothing.
        QTest::newRow("erreur 500") << test::Reply::answer(500, QByteArray("{}")) << plusRecent << false << "";
        QTest::newRow("pas du JSON") << test::Reply::notJson() << plusRecent << false << "";
    }
    void verification()
    {
        QFETCH(test::Reply, reponse);
        QFETCH(QJsonObject, flux);
        QFETCH(bool, propose);
        QFETCH(QString, changelog);
        QJsonObject w = flux.value("windows").toObject();
        const QString installateur = m_server->url("/downloads/TavelinUpdate.exe");
        // The placeholder is swapped for the real server address only in the rows that use it.
        if (w.value("url").toString().startsWith(QStringLiteral("SERVEUR"))) {
            w.insert("url", installateur);
            flux.insert("windows", w);
        }
        m_server->setLatestJson(flux);
        // The scripted reply decides what the feed request returns: the JSON, an error code or a
        // body that is not JSON.
        m_server->script("/downloads/latest.json", reponse);
        LoginPageState s;
        QSignalSpy spy(&s, &LoginPageState::miseAJourProposee);
        test::await(s.verifierMiseAJour());
        // Each row makes exactly one feed request, whatever the outcome.
        QCOMPARE(m_server->requests("/downloads/latest.json").size(), 1);
        QCOMPARE(spy.count(), propose ? 1 : 0);
        if (propose) {
            // Signal arguments, in order: version, notes, installer URL.
            QCOMPARE(spy.at(0).at(0).toString(), QStringLiteral("9.0.0"));
            QCOMPARE(spy.at(0).at(1).toString(), changelog);
            QCOMPARE(spy.at(0).at(2).toString(), installateur);
        }
    }

    // The check runs by itself once the sign-in screen has been shown.
    void ecranDeConnexionOuvreLeDialogue()
    {
        m_server->setLatestJson({{"version", "9.0.0"}, {"windows", windows(m_server->url("/downloads/TavelinUpdate.exe"))}});
        ScreenStack pile;
        pile.push(new LoginPage);
        pile.show();
        // The check runs asynchronously after the page is shown, so the test polls until the
        // dialog appears.
        QTRY_VERIFY(pile.findChild<UpdateDialog *>());
        QPointer<UpdateDialog> dialogue = pile.findChild<UpdateDialog *>();
        QCOMPARE(dialogue->version(), QStringLiteral("9.0.0"));
        QVERIFY(dialogue->isOpen());
        // A click on the barrier must not close this dialog.
        QVERIFY(!dialogue->barrierDismissible());
        // With no notes in the feed, no changelog view is created.
        QVERIFY(!dialogue->findChild<QWidget *>("changelog"));
        QCOMPARE(dialogue->findChild<QLabel *>("titre")->text(), QStringLiteral("Mise à jour v9.0.0"));
        test::bouton(dialogue, "Plus tard")->click();
        // The QPointer is null if closing also deleted the dialog, and either outcome counts as
        // closed.
        QVERIFY(!dialogue || !dialogue->isOpen());
        QCOMPARE(m_launcher->calls, 0);
    }

    // Opened by itself over the sign-in while the user types: an Enter meant for signing in
    // starts nothing, and "Plus tard" gives the focus back to the field left, where typing
    // goes on.
    void ouvertParLuiMemeSurLaSaisie()
    {
        m_server->setLatestJson({{"version", "9.0.0"}, {"changelog", "Corrections"},
                                 {"windows", windows(m_server->url("/downloads/TavelinUpdate.exe"))}});
        FenetreActive f(new LoginPage);
        QVERIFY(f.active);
        ScreenStack *pile = f.pile;
        auto *login = pile->findChild<QLineEdit *>(QStringLiteral("login"));
        // The login field has focus before the dialog opens, and that is the field focus must
        // later return to.
        QTRY_VERIFY(login->hasFocus());
        QTest::keyClicks(login, QStringLiteral("ali"));
        QTRY_VERIFY(pile->findChild<UpdateDialog *>());
        QPointer<UpdateDialog> dialogue = pile->findChild<UpdateDialog *>();
        QCoreApplication::processEvents();
        // Opening the dialog moves focus inside it, so keys stop reaching the login field.
        QVERIFY(dialogue->isAncestorOf(QApplication::focusWidget()));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        // Both the main Return and the keypad Enter are tried. Neither may start a download.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Enter, Qt::KeypadModifier);
        QCoreApplication::processEvents();
        QVERIFY(dialogue->isOpen());
        QVERIFY(!dialogue->state()->downloading());
        // No installer request reached the server.
        QCOMPARE(m_server->requests("/downloads/TavelinUpdate.exe").size(), 0);

        QPushButton *plusTard = test::bouton(dialogue, "Plus tard");
        // Up to six Tabs are allowed to reach the button. The comparison below fails if it is not
        // reached.
        for (int i = 0; i < 6 && QApplication::focusWidget() != plusTard; ++i)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), plusTard);
        QTest::keyClick(plusTard, Qt::Key_Return);
        QVERIFY(!dialogue || !dialogue->isOpen());
        // Closing hands focus back to the field that was left, and the typed "ce" completes
        // "alice".
        QCOMPARE(QApplication::focusWidget(), login);
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("ce"));
        QCOMPARE(login->text(), QStringLiteral("alice"));
        QCOMPARE(m_launcher->calls, 0);
    }

    // Tab to "Mettre à jour", then Enter: the installer is fetched and started.
    void entreeSurMettreAJourFocalise()
    {
        const QByteArray installateur(1000, 'T');
        m_server->setDownload("TavelinUpdate.exe", installateur);
        QVERIFY(fluxVerifie(installateur));
        // A plain screen, so no sign-in check of its own interferes.
        FenetreActive f(new QWidget);
        QVERIFY(f.active);
        ScreenStack *pile = f.pile;
        QPointer<UpdateDialog> dialogue =
            new UpdateDialog(QStringLiteral("9.0.0"), QString(), m_server->url("/downloads/TavelinUpdate.exe"));
        dialogue->open(pile->top());
        QCoreApplication::processEvents();
        QPushButton *mettreAJour = test::bouton(dialogue, "Mettre à jour");
        for (int i = 0; i < 6 && QApplication::focusWidget() != mettreAJour; ++i)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), mettreAJour);
        // Enter on the focused button starts the download at once.
        QTest::keyClick(mettreAJour, Qt::Key_Return);
        QVERIFY(dialogue->state()->downloading());
        // Exit code 0 is reported only after the installer has been handed to the launcher.
        QTRY_COMPARE(m_sorties, QList<int>{0});
        QCOMPARE(m_launcher->content, installateur);
    }

    void telechargementMontreLaProgression()
    {
        QByteArray installateur(300000, 'T');
        m_server->setDownload("TavelinUpdate.exe", installateur);
        QVERIFY(fluxVerifie(installateur));
        ScreenStack pile;
        pile.show();
        auto *d = new UpdateDialog("9.0.0", "Corrections", m_server->url("/downloads/TavelinUpdate.exe"));
        d->open(&pile);
        UpdateDialog &dialogue = *d;
        QCOMPARE(dialogue.findChild<QPlainTextEdit *>("changelog")->toPlainText(), QStringLiteral("Corrections"));
        auto *texte = dialogue.findChild<QLabel *>("progression");
        auto *barre = dialogue.findChild<QProgressBar *>();
        QStringList textes;
        // Every state change records the progress label's text.
        connect(dialogue.state(), &UpdateDialogState::changed, this, [&]() { textes.append(texte->text()); });

        QEventLoop boucle;
        m_boucleSortie = &boucle;
        test::bouton(&dialogue, "Mettre à jour")->click();
        QVERIFY(dialogue.state()->downloading());
        QCOMPARE(texte->text(), QStringLiteral("Téléchargement en cours..."));
        QVERIFY(texte->isVisible());
        // A maximum of 0 shows a busy bar with no value.
        QCOMPARE(barre->maximum(), 0); // moving without a value
        QVERIFY(!test::bouton(&dialogue, "Plus tard")->isVisible());
        QVERIFY(!test::bouton(&dialogue, "Mettre à jour")->isVisible());
        // Dismissing is ignored while downloading, so the dialog stays open.
        dialogue.dismiss();
        QVERIFY(dialogue.isOpen());
        // The loop runs only if the exit has not been reported yet. Otherwise nothing would quit
        // it.
        if (m_sorties.isEmpty())
            boucle.exec();
        m_boucleSortie = nullptr;

        QCOMPARE(m_sorties, QList<int>{0});
        QCOMPARE(m_launcher->content, installateur);
        QCOMPARE(dialogue.state()->progress().value_or(0), 1.0);
        QCOMPARE(texte->text(), QStringLiteral("Téléchargement 100 %"));
        QCOMPARE(barre->value(), barre->maximum());
        // The first recorded text may still be the starting one. Every later text must be a share
        // ending in " %".
        QVERIFY(textes.size() >= 2);
        for (const QString &t : textes.mid(1))
            QVERIFY2(t.startsWith(QStringLiteral("Téléchargement ")) && t.endsWith(QStringLiteral(" %")),
                     qPrintable(t));
    }

    void sansLongueurResteEnCours()
    {
        const QByteArray installateur(200000, 'T');
        SansLongueurServer serveur(installateur);
        QVERIFY(serveur.listen(QHostAddress::LocalHost));
        ScreenStack pile;
        pile.show();
        const QString url = QStringLiteral("http://127.0.0.1:%1/TavelinUpdate.exe").arg(serveur.serverPort());
        // The feed announces the digest of the exact bytes this server sends.
        QVERIFY(fluxVerifie(installateur, url));
        auto *d = new UpdateDialog("9.0.0", "", url);
        d->open(&pile);
        UpdateDialog &dialogue = *d;
        auto *texte = dialogue.findChild<QLabel *>("progression");
        auto *barre = dialogue.findChild<QProgressBar *>();
        QStringList textes;
        QList<int> maximums;
        connect(dialogue.state(), &UpdateDialogState::changed, this, [&]() {
            textes.append(texte->text());
            maximums.append(barre->maximum());
        });
        test::await(dialogue.state()->mettreAJour());
        QCOMPARE(m_launcher->content, installateur);
        QCOMPARE(m_sorties, QList<int>{0});
        // Only the network's closing report (everything received) may give a share.
        // Later changes of the dialog (the installer started) may repeat that last share.
        QVERIFY(!textes.isEmpty());
        // fin is the first full share. If none exists, every entry must still read "en cours".
        const qsizetype fin = textes.indexOf(QStringLiteral("Téléchargement 100 %"));
        for (qsizetype i = 0; i < (fin < 0 ? textes.size() : fin); ++i) {
            QCOMPARE(textes.at(i), QStringLiteral("Téléchargement en cours..."));
            // Until then, a maximum of 0 keeps the bar busy with no value.
            QCOMPARE(maximums.at(i), 0);
        }
        // After the first 100 %, later changes may only repeat it.
        for (qsizetype i = fin < 0 ? textes.size() : fin; i < textes.size(); ++i)
            QCOMPARE(textes.at(i), QStringLiteral("Téléchargement 100 %"));
    }

    // The panel grows with what each state adds: the progress line and bar, then the error.
    void panneauSuitSonContenu()
    {
        ScreenStack pile;
        pile.resize(800, 900);
        pile.show();
        QVERIFY(fluxVerifie());
        auto *d = new UpdateDialog("9.0.0", QStringLiteral("Corrections diverses et améliorations de la synchronisation ").repeated(4),
                                   m_server->url("/downloads/TavelinUpdate.exe")); // 404
        d->open(&pile);
        // Pending layout requests are flushed, then the panel must be at least as tall as its
        // layout needs at its width, and as its minimum hint.
        auto contenuEntier = [d]() {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            QWidget *p = d->panel();
            const int besoin = p->layout()->hasHeightForWidth() ? p->layout()->totalHeightForWidth(p->width())
                                                                : p->sizeHint().height();
            return p->height() >= besoin && p->height() >= p->minimumSizeHint().height();
        };
        QVERIFY(contenuEntier());
        const int hauteurInitiale = d->panel()->height();
        test::bouton(d, "Mettre à jour")->click();
        QVERIFY(d->state()->downloading());
        QVERIFY(contenuEntier());
        QTRY_VERIFY(!d->state()->downloading());
        QVERIFY(d->state()->error());
        QVERIFY(contenuEntier());
        // The error line added after the failure leaves the panel taller than before the download.
        QVERIFY(d->panel()->height() > hauteurInitiale);
    }

    // The feed's texts are shown as written: no bold, no link, no image fetched.
    void fluxEnTexteBrut()
    {
        const QString version = QStringLiteral("9.0.0<b>gras</b>");
        const QString notes = QStringLiteral("<b>Gras</b> <a href=\"http://autre.example/\">lien</a>\n"
                                             "<img src=\"file:///etc/hostname\">");
        m_server->setLatestJson({{"version", version}, {"changelog", notes},
                                 {"windows", windows(m_server->url("/downloads/TavelinUpdate.exe"))}});
        ScreenStack pile;
        pile.push(new LoginPage);
        pile.show();
        QTRY_VERIFY(pile.findChild<UpdateDialog *>());
        UpdateDialog *dialogue = pile.findChild<UpdateDialog *>();
        auto *titre = dialogue->findChild<QLabel *>("titre");
        // The title is plain text, so markup from the feed is shown literally.
        QCOMPARE(titre->textFormat(), Qt::PlainText);
        QCOMPARE(titre->text(), QStringLiteral("Mise à jour v") + version);
        auto *vue = dialogue->findChild<QPlainTextEdit *>("changelog");
        QVERIFY(vue);
        QVERIFY(vue->isReadOnly());
        // The notes come back exactly as written, markup included.
        QCOMPARE(vue->toPlainText(), notes);
        // Any label that is not plain text must contain no '<', so no label can render feed
        // markup.
        for (QLabel *l : dialogue->findChildren<QLabel *>())
            QVERIFY2(l->textFormat() == Qt::PlainText || !l->text().contains(QLatin1Char('<')), qPrintable(l->text()));
    }

    // Short notes show whole, without a scroll bar and without an empty line under them,
    // measured in the view's own font (its style sheet's) at the width it is given.
    void notesCourtesEntieres_data()
    {
        QTest::addColumn<QString>("notes");
        QTest::addColumn<qreal>("pointsAppli"); // the application's font, 0: the theme's
        const QString deux = QStringLiteral("- Corrections du pointage\n- Export plus rapide");
        QTest::newRow("une ligne") << "Corrections" << 0.0;
        QTest::newRow("deux lignes") << deux << 0.0;
        QTest::newRow("deux lignes, police de l'application petite") << deux << 7.0;
        QTest::newRow("deux lignes, police de l'application grande") << deux << 16.0;
        // Five lines still fit without scrolling.
        QTest::newRow("cinq lignes") << "- Un\n- Deux\n- Trois\n- Quatre\n- Cinq" << 0.0;
        // One long line wraps inside the view, and every wrapped line must be shown whole.
        QTest::newRow("une ligne coupée") << QString("Correction de l'affichage des pointages du groupe. ").repeated(4)
                                          << 0.0;
    }
    void notesCourtesEntieres()
    {
        QFETCH(QString, notes);
        QFETCH(qreal, pointsAppli);
        const QFont policeAppli = QApplication::font();
        // The application font is restored even when a check fails and returns early.
        const auto remettre = qScopeGuard([policeAppli] { QApplication::setFont(policeAppli); });
        if (pointsAppli > 0) {
            QFont f = policeAppli;
            f.setPointSizeF(pointsAppli);
            QApplication::setFont(f);
        }
        ScreenStack pile;
        pile.resize(1280, 800);
        pile.show();
        QVERIFY(QTest::qWaitForWindowExposed(&pile));
        auto *d = new UpdateDialog("9.0.0", notes, m_server->url("/downloads/TavelinUpdate.exe"));
        d->open(&pile);
        auto *vue = d->findChild<QPlainTextEdit *>("changelog");
        QVERIFY(vue);
        QTRY_VERIFY(vue->isVisible() && vue->viewport()->width() > 0);
        QCoreApplication::sendPostedEvents();
        // Needed height: the document margin above and below, plus each block's laid-out height.
        qreal contenu = 2 * vue->document()->documentMargin();
        for (QTextBlock b = vue->document()->begin(); b.isValid(); b = b.next())
            contenu += vue->document()->documentLayout()->blockBoundingRect(b).height();
        // A scroll range of 0 means nothing is hidden.
        QCOMPARE(vue->verticalScrollBar()->maximum(), 0);
        // The viewport holds all the content, and the next check allows less than one extra line
        // of empty space.
        QVERIFY2(vue->viewport()->height() >= contenu,
                 qPrintable(QString("%1 < %2").arg(vue->viewport()->height()).arg(contenu)));
        QVERIFY2(vue->viewport()->height() < contenu + vue->fontMetrics().lineSpacing(),
                 qPrintable(QString("%1 for %2").arg(vue->viewport()->height()).arg(contenu)));
        // Measured in the style sheet's font, not the application's.
        QCOMPARE(vue->font().pixelSize(), 13);
    }

    // Notes of 5 MB open in a view of at most twelve lines, which holds their first 100,000
    // characters in lines of at most 1,000; a feed past the size limit opens nothing.
    void grosChangelog_data()
    {
        QTest::addColumn<int>("octets");
        QTest::addColumn<bool>("uneLigne");
        QTest::addColumn<bool>("propose");
        // Notes of 5,000,000 characters split into lines.
        QTest::newRow("5 MB en lignes") << 5 * 1000 * 1000 << false << true;
        QTest::newRow("5 MB sur une ligne") << 5 * 1000 * 1000 << true << true;
        // Over the size limit: the check offers nothing.
        QTest::newRow("au-delà de la limite") << 9 * 1024 * 1024 << false << false;
    }
    void grosChangelog()
    {
        QFETCH(int, octets);
        QFETCH(bool, uneLigne);
        QFETCH(bool, propose);
        const QString ligne = QStringLiteral("- Correction de l'affichage des pointages du groupe.");
        QString notes;
        notes.reserve(octets + ligne.size());
        // The loop stops once the notes reach the byte count, so the text can go past it by at
        // most one line.
        while (notes.size() < octets)
            notes += ligne + (uneLigne ? QStringLiteral(" ") : QStringLiteral("\n"));
        m_server->setLatestJson({{"version", "9.0.0"}, {"changelog", notes},
                                 {"windows", windows(m_server->url("/downloads/TavelinUpdate.exe"))}});
        // The over-limit row checks only the state: no dialog opens and no signal is sent.
        if (!propose) {
            LoginPageState s;
            QSignalSpy spy(&s, &LoginPageState::miseAJourProposee);
            test::await(s.verifierMiseAJour());
            QCOMPARE(m_server->requests("/downloads/latest.json").size(), 1);
            QCOMPARE(spy.count(), 0);
            return;
        }
        ScreenStack pile;
        pile.resize(1280, 800);
        pile.push(new LoginPage);
        pile.show();
        QTRY_VERIFY(pile.findChild<UpdateDialog *>());
        UpdateDialog *dialogue = pile.findChild<UpdateDialog *>();
        auto *vue = dialogue->findChild<QPlainTextEdit *>("changelog");
        QVERIFY(vue);
        QString montre = vue->toPlainText();
        // No shown line may be longer than 1,000 characters.
        for (const QString &l : montre.split(QLatin1Char('\n')))
            QVERIFY(l.size() <= 1000);
        // Without newlines, the shown text is the notes' first 100,000 characters followed by "…".
        // Newlines are removed because the view splits long lines.
        QCOMPARE(montre.remove(QLatin1Char('\n')), QString(notes.left(100000)).remove(QLatin1Char('\n')) + QStringLiteral("…"));
        // At most twelve lines, plus 40 pixels for frame and padding.
        QVERIFY(vue->height() <= 12 * vue->fontMetrics().lineSpacing() + 40);
        // The panel stays shorter than the stack, so "Mettre à jour" remains visible.
        QVERIFY(dialogue->panel()->height() < pile.height());
        QVERIFY(test::bouton(dialogue, "Mettre à jour")->isVisible());
    }

    // "Annuler" stops a download that trickles: the dialog closes, nothing is kept, nothing
    // runs, and the sign-in screen under it takes input again.
    void annulerArreteLeTelechargement()
    {
        test::ServeurCapricieux lent;
        QVERIFY(lent.start());
        // The installer is served slowly, leaving time to cancel mid-download.
        lent.egrener(QStringLiteral("/TavelinUpdate.exe"), 1000000, 20);
        ScreenStack pile;
        auto *page = new LoginPage;
        pile.push(page);
        pile.show();
        // The sign-in screen's own check has been asked (it forgets the last feed as it
        // starts); the next one offers the installer, then nothing new is offered.
        QTRY_COMPARE(m_server->requests("/downloads/latest.json").size(), 1);
        // This check offers the slow installer with its digest.
        QVERIFY(fluxVerifie(QByteArray(), lent.rootUrl() + QStringLiteral("/TavelinUpdate.exe")));
        // Any later check sees the running version and offers nothing.
        m_server->setLatestJson({{"version", TAVELIN_VERSION}});
        auto *d = new UpdateDialog("9.0.0", "", lent.rootUrl() + QStringLiteral("/TavelinUpdate.exe"));
        QPointer<UpdateDialog> dialogue(d);
        d->open(&pile);
        // "Annuler" is hidden until a download starts.
        QVERIFY(!test::bouton(d, "Annuler")->isVisible());
        test::bouton(d, "Mettre à jour")->click();
        QVERIFY(d->state()->downloading());
        QVERIFY(test::bouton(d, "Annuler")->isVisible());
        // The test waits until some data has arrived, so the cancel interrupts a download in
        // progress.
        QTRY_VERIFY(d->state()->progress().has_value() || lent.octetsEcrits() > 10);
        test::bouton(d, "Annuler")->click();
        QTRY_VERIFY(!dialogue || !dialogue->isOpen());
        QCOMPARE(m_launcher->calls, 0);
        QVERIFY(m_sorties.isEmpty());
        // The installer's folder must end up empty, partial or hidden files included.
        const QDir dossier(QFileInfo(UpdateService::cheminInstallateur()).absolutePath());
        QTRY_VERIFY(dossier.entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty());
        // The sign-in button is enabled again once the dialog has gone.
        QPushButton *connexion = test::bouton(page, "Se connecter");
        QVERIFY(connexion && connexion->isEnabled());
        QVERIFY(!pile.findChild<UpdateDialog *>() || !pile.findChild<UpdateDialog *>()->isOpen());
    }

    // The release replaced on the server while the dialog is open: the file no longer has the
    // announced digest. The feed is read again once; a new release is offered in place of the
    // old one and installs at the next press, an unchanged feed leaves the failure as it is.
    void versionRemplaceeSurLeServeur_data()
    {
        QTest::addColumn<bool>("fluxNouveau");
        QTest::newRow("flux et fichier remplacés") << true;
        QTest::newRow("fichier seul remplacé") << false;
    }
    void versionRemplaceeSurLeServeur()
    {
        QFETCH(bool, fluxNouveau);
        const QByteArray ancien(1000, 'A');
        const QByteArray nouveau(1200, 'B');
        m_server->setDownload("TavelinUpdate.exe", ancien);
        m_server->setLatestJson({{"version", "9.0.0"}, {"changelog", "Corrections"},
                                 {"windows", windows(m_server->url("/downloads/TavelinUpdate.exe"), ancien)}});
        // The offer is recorded with the digest of the old file.
        QVERIFY(test::await(UpdateService::verifierMiseAJour()).has_value());
        ScreenStack pile;
        pile.show();
        auto *d = new UpdateDialog("9.0.0", "Corrections", m_server->url("/downloads/TavelinUpdate.exe"));
        d->open(&pile);
        UpdateDialog &dialogue = *d;

        // The file changes on the server after the dialog has opened.
        m_server->setDownload("TavelinUpdate.exe", nouveau);
        if (fluxNouveau)
            m_server->setLatestJson({{"version", "9.0.1"}, {"changelog", "Corrections du 9.0.1"},
                                     {"windows", windows(m_server->url("/downloads/TavelinUpdate.exe"), nouveau)}});
        // The digest no longer matches, so the feed is read a second time. The request count below
        // shows it is read only once.
        test::await(dialogue.state()->mettreAJour());
        QCOMPARE(m_server->requests("/downloads/latest.json").size(), 2);
        QCOMPARE(m_launcher->calls, 0);
        QVERIFY(m_sorties.isEmpty());
        QVERIFY(!dialogue.state()->downloading());
        auto *erreur = dialogue.findChild<QLabel *>("erreur");
        QVERIFY(erreur->isVisible());
        QVERIFY(test::bouton(&dialogue, "Mettre à jour")->isVisible());
        if (!fluxNouveau) {
            // With an unchanged feed the digest error stays and the version is not changed.
            QCOMPARE(erreur->text(), QStringLiteral("Le fichier téléchargé ne correspond pas à l'empreinte annoncée : "
                                                    "l'installation est annulée"));
            QCOMPARE(dialogue.version(), QStringLiteral("9.0.0"));
            return;
        }
        QCOMPARE(erreur->text(), QStringLiteral("Le fichier de mise à jour a été remplacé sur le serveur : la version "
                                                "9.0.1 est maintenant proposée, cliquez sur « Mettre à jour » pour "
                                                "l'installer."));
        // The new release replaces the old one in the title and the notes.
        QCOMPARE(dialogue.version(), QStringLiteral("9.0.1"));
        QCOMPARE(dialogue.findChild<QLabel *>("titre")->text(), QStringLiteral("Mise à jour v9.0.1"));
        QCOMPARE(dialogue.findChild<QPlainTextEdit *>("changelog")->toPlainText(), QStringLiteral("Corrections du 9.0.1"));

        // The second press installs the new file without reading the feed again, so the count
        // stays at 2.
        test::await(dialogue.state()->mettreAJour());
        QCOMPARE(m_sorties, QList<int>{0});
        QCOMPARE(m_launcher->content, nouveau);
        QCOMPARE(m_server->requests("/downloads/latest.json").size(), 2);
    }

    void echecAfficheLErreurEtRendLesBoutons()
    {
        ScreenStack pile;
        pile.show();
        QVERIFY(fluxVerifie());
        auto *d = new UpdateDialog("9.0.0", "", m_server->url("/downloads/TavelinUpdate.exe")); // 404
        d->open(&pile);
        UpdateDialog &dialogue = *d;
        test::await(dialogue.state()->mettreAJour());
        QVERIFY(!dialogue.state()->downloading());
        auto *erreur = dialogue.findChild<QLabel *>("erreur");
        QVERIFY(erreur->isVisible());
        QVERIFY(!erreur->text().isEmpty());
        // The label shows exactly the state's error text.
        QCOMPARE(erreur->text(), *dialogue.state()->error());
        QVERIFY(test::bouton(&dialogue, "Mettre à jour")->isVisible());
        QVERIFY(test::bouton(&dialogue, "Plus tard")->isVisible());
        QVERIFY(m_sorties.isEmpty());
        QCOMPARE(m_launcher->calls, 0);
        QVERIFY(dialogue.isOpen());
    }
};

// The theme's style sheet applies, as in the program: the notes' padding and font come from it.
int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    // The theme is applied before any test builds a widget.
    Theme::apply(app);
    TestUpdateDialog test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_update_dialog.moc"
