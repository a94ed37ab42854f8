/*
 * Qt Test suite for the staff management page. It checks which workers an account sees, the group
 * filter and archived toggle, the archive, restore and delete actions with their confirmations,
 * rights checks, the form, the Excel staff export, failed loads, and how cards are laid out and
 * painted. Each test seeds function groups and workers through DatabaseHelper and raw SQL,
 * connects an account with given options, then opens the page on a ScreenStack and waits for its
 * state to load. It then checks the list, dialogs, snack bars, database rows or grabbed pixels.
 * init builds a fresh temporary store and local sync server with groups A, B and C in that order,
 * and cleanup tears them down after the page's pending work ends.
 */
#include "database/database.h"
#include "database/database_helper.h"
#include "models/utilisateur_app.h"
#include "screens/staff/formulaire_travailleur.h"
#include "screens/staff/gestion_travailleurs_page.h"
#include "screens/staff/liste_cartes_travailleurs.h"
#include "services/auth_service.h"
#include "services/configuration.h"
#include "services/export_personnel.h"
#include "services/export_service.h"
#include "platform/partage.h"
#include "widgets/avatar.h"
#include "widgets/chip.h"
#include "widgets/overlay.h"
#include "widgets/screen_stack.h"
#include "widgets/snack_bar.h"
#include "widgets/theme.h"

#include "support/await.h"
#include "support/environnement_test.h"
#include "support/ids.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTest>
#include <QToolButton>

#include <optional>
#include <semaphore>

using Compte = UtilisateurApp::Options;

namespace {

using test::ids;

// Every seed and direct insert in the suite goes through this one DatabaseHelper instance.
DatabaseHelper &db()
{
    return DatabaseHelper::instance();
}

// Returns the current snack bar's text only when its style sheet names the colour of the given
// kind, so one comparison checks both the message and its kind; no snack bar, or a snack of
// another kind, gives an empty string.
QString couleurSnack(QWidget *hote, SnackKind kind)
{
    QPointer<SnackBar> barre = SnackBar::current(hote);
    // The colour is looked for in #AARRGGBB form, the form QColor::HexArgb produces.
    return barre && barre->styleSheet().contains(SnackBar::colourFor(kind).name(QColor::HexArgb)) ? barre->text()
                                                                                                : QString();
}

// The workbook as openpyxl reads it: sheets, header cells with their style, widths, rows.
QJsonObject lireClasseur(const QString &chemin)
{
    // The script prints one JSON object: the sheet names, and for each first-row cell its value,
    // bold flag, font RGB, fill colour and fill type. It also prints the widths of columns A to F,
    // the data rows from row 2 with empty cells turned into "", and the sorted set of openpyxl
    // data types of the non-empty cells.
    const QString script = QStringLiteral(R"(
import json, sys, openpyxl
wb = openpyxl.load_workbook(sys.argv[1])
ws = wb.worksheets[0]
entetes = [{"v": c.value, "gras": bool(c.font.b), "texte": c.font.color.rgb if c.font.color else None,
            "fond": c.fill.fgColor.rgb, "motif": c.fill.fill_type} for c in ws[1]]
largeurs = [ws.column_dimensions[l].width for l in "ABCDEF"]
lignes = [[("" if v is None else v) for v in r] for r in ws.iter_rows(min_row=2, values_only=True)]
types = sorted({c.data_type for r in ws.iter_rows(min_row=2) for c in r if c.value is not None})
print(json.dumps({"feuilles": wb.sheetnames, "entetes": entetes, "largeurs": largeurs, "lignes": lignes, "types": types}))
)");
    // Runs the system python3 with the script and the workbook path as its argument.
    QProcess p;
    p.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), script, chemin});
    // On a timeout or a non-zero exit only stderr is logged; stdout is still parsed, and empty or
    // invalid output yields an empty object, so the caller's comparisons fail instead.
    if (!p.waitForFinished(30000) || p.exitCode() != 0)
        qWarning() << p.readAllStandardError();
    return QJsonDocument::fromJson(p.readAllStandardOutput()).object();
}

} // namespace

// Test class holding the per-test store, sync server and a guarded pointer to the last opened
// page, plus static helpers that seed data and locate cards, chips and drawn buttons.
class TestGestionTravailleursPage : public QObject
{
    Q_OBJECT

private:
    // Emplaced in init and reset in cleanup, after the server.
    std::optional<test::MagasinTemporaire> m_magasin;
    std::optional<test::ServeurSyncLocal> m_server;
    // A QPointer reads null once the page is deleted, so cleanup only waits on a page that still
    // exists.
    QPointer<GestionTravaileursPage> m_page;

    // The GroupeFonction built here carries no order, so ordre is written afterwards by SQL; chips
    // follow it, e.g. a worker in {C, A} shows Abattage (ordre 0) before Découpe (ordre 2).
    static void ajouterGroupe(const QString &id, const QString &nom, int ordre, const QString &couleur)
    {
        test::await(db().insertGroupe(GroupeFonction(id, nom, couleur)));
        test::executer("UPDATE groupes_fonction SET ordre = ? WHERE id = ?", {ordre, id});
    }
    // A worker "<id>" (prénom P<id>, nom N<id>) in the given groups; none leaves him without any.
    static void ajouterTravailleur(const QString &id, const QStringList &groupes, Travailleur::Options options = {},
                                   std::optional<QString> societe = std::nullopt)
    {
        // The main group is the first listed one, or "A" when the list is empty; only the list
        // becomes group links, so ajouterTravailleur("sans", {}) has main group A yet no chips.
        test::await(db().insertTravailleur(Travailleur(id, QStringLiteral("N") + id, QStringLiteral("P") + id,
                                                       groupes.value(0, QStringLiteral("A")), societe, std::nullopt,
                                                       options),
                                           groupes));
    }

    // Pushes a new page, sizes the stack to 900×700, shows it and awaits the first load, so every
    // test starts from loaded data; the 900 width is the wide case that hauteursDesCartes compares
    // against.
    GestionTravaileursPage *ouvrir(ScreenStack &pile)
    {
        auto *page = new GestionTravaileursPage;
        m_page = page;
        pile.push(page);
        pile.resize(900, 700);
        pile.show();
        test::await(page->state()->chargerDonnees());
        return page;
    }
    // The worker's row in the list, or -1.
    static int carte(GestionTravaileursPage *page, const QString &id) { return page->liste()->ligneDe(id); }
    // Names of the chips on the card at the given row, in their drawn order.
    static QStringList puces(GestionTravaileursPage *page, int ligne)
    {
        QStringList noms;
        for (const ApercuTravailleur::Puce &p : page->liste()->carte(ligne).puces)
            noms << p.nom;
        return noms;
    }
    // True when the worker's card offers the action among its buttons.
    static bool a(GestionTravaileursPage *page, const QString &id, ActionCarte action)
    {
        return page->liste()->actions(carte(page, id)).contains(action);
    }
    // Maps the strings of the data rows to actions; any other string, "supprimer" included, gives
    // Supprimer.
    static ActionCarte actionNommee(const QString &nom)
    {
        if (nom == "modifier")
            return ActionCarte::Modifier;
        if (nom == "archiver")
            return ActionCarte::Archiver;
        if (nom == "restaurer")
            return ActionCarte::Restaurer;
        return ActionCarte::Supprimer;
    }
    // A click on the card's button, where it is drawn.
    static void cliquer(GestionTravaileursPage *page, const QString &id, ActionCarte action)
    {
        // The row is scrolled into view first, because rectBouton is in viewport coordinates and a
        // button off screen could not be clicked. A failing QVERIFY here returns from this helper
        // only: the failure is recorded, but the calling test carries on.
        ListeCartesTravailleurs *liste = page->liste();
        const int ligne = carte(page, id);
        QVERIFY(ligne >= 0);
        liste->montrer(ligne);
        const QRect r = liste->rectBouton(ligne, action);
        QVERIFY(!r.isEmpty());
        // The whole button must lie inside the viewport so the click at its centre lands on it.
        QVERIFY(liste->viewport()->rect().contains(r));
        QTest::mouseClick(liste->viewport(), Qt::LeftButton, {}, r.center());
    }
    // The modal dialog currently open on the stack, or null.
    static ModalDialog *question(ScreenStack &pile) { return test::overlayOuvert<ModalDialog>(pile); }
    // Counts open modal dialogs among the stack's overlays, so a test can show that a second press
    // or a stray click opened none.
    static int questionsOuvertes(const ScreenStack &pile)
    {
        int n = 0;
        for (OverlayPanel *o : pile.overlays())
            n += qobject_cast<ModalDialog *>(o) && o->isOpen() ? 1 : 0;
        return n;
    }

private Q_SLOTS:
    // A new store and server for each test. Groups are cleared first so exactly A, B and C exist
    // with ordre 0, 1 and 2, which is why the filter holds four entries with "Tous les groupes".
    void init()
    {
        QVERIFY(m_magasin.emplace().isValid());
        QVERIFY(m_server.emplace().isListening());
        test::executer("DELETE FROM groupes_fonction");
        ajouterGroupe("A", "Abattage", 0, "FFF44336");
        ajouterGroupe("B", "Boyauderie", 1, "FF4CAF50");
        ajouterGroupe("C", "Découpe", 2, "FF2196F3");
    }
    // The global export folder and share hooks are reset first, so nothing leaks into the next
    // test. The test then waits up to 15 s for the page's background work to reach zero before the
    // server and then the store go away.
    void cleanup()
    {
        ExportService::setDossierSortie(std::nullopt);
        Partage::setInterceptionPourTests({});
        Partage::setOuvreurPourTests({});
        if (m_page)
            QTRY_COMPARE_WITH_TIMEOUT(m_page->state()->travauxEnCours(), 0, 15000);
        m_server.reset();
        m_magasin.reset();
    }

    // Who sees whom, and which chips a card shows.
    void visibilite_data()
    {
        // Four accounts over the same four workers. The default options and options with an empty
        // groupesVisibles string give opposite results: all workers for the first, none for the
        // second.
        QTest::addColumn<Compte>("compte");
        QTest::addColumn<QStringList>("visibles");
        QTest::addColumn<QStringList>("pucesMixte");
        QTest::addColumn<QRgb>("avatarMixte");
        QTest::newRow("administrateur") << Compte{.estAdmin = true} << QStringList{"mixte", "sans", "wa", "wc"}
                                        << QStringList{"Abattage", "Découpe"} << QRgb(0xFFF44336);
        QTest::newRow("sans restriction") << Compte{} << QStringList{"mixte", "sans", "wa", "wc"}
                                          << QStringList{"Abattage", "Découpe"} << QRgb(0xFFF44336);
        // Restricted to C, "mixte" keeps only Découpe and takes C's colour, so hidden groups drop
        // out of both chips and avatar, and the groupless "sans" is hidden.
        QTest::newRow("restreint à C") << Compte{.groupesVisibles = QStringLiteral("C")} << QStringList{"mixte", "wc"}
                                       << QStringList{"Découpe"} << QRgb(0xFF2196F3);
        QTest::newRow("aucun groupe") << Compte{.groupesVisibles = QString()} << QStringList() << QStringList()
                                      << QRgb(0);
    }
    void visibilite()
    {
        QFETCH(Compte, compte);
        QFETCH(QStringList, visibles);
        QFETCH(QStringList, pucesMixte);
        QFETCH(QRgb, avatarMixte);
        ajouterTravailleur("wa", {"A"});
        ajouterTravailleur("wc", {"C"});
        ajouterTravailleur("mixte", {"C", "A"});
        ajouterTravailleur("sans", {});
        test::connecterCompte(compte);
        ScreenStack pile;
        GestionTravaileursPage *page = ouvrir(pile);
        // In every non-empty case "mixte" comes first in this list, which is why at(0) is used
        // below for its avatar colour.
        QStringList triees = ids(page->state()->travailleurs());
        QCOMPARE(triees, visibles);
        // The expected text comes from the same texteNombre, so singular and plural are not
        // spelled out here.
        QCOMPARE(page->compteur()->text(), GestionTravaileursPageState::texteNombre(int(visibles.size())));
        if (visibles.isEmpty()) {
            // With nobody visible the stacked widget shows the page named "vide", and there is no
            // card left to check.
            QCOMPARE(page->findChild<QStackedWidget *>()->currentWidget()->objectName(), QStringLiteral("vide"));
            return;
        }
        const int mixte = carte(page, "mixte");
        QVERIFY(mixte >= 0);
        QCOMPARE(puces(page, mixte), pucesMixte);
        const QColor attendu = QColor::fromRgba(avatarMixte);
        QCOMPARE(page->state()->groupesDe(page->state()->travailleurs().at(0)).first().argb(), attendu.rgba());
        // Shown "Sans groupe".
        if (const int sans = carte(page, "sans"); sans >= 0)
            QVERIFY(puces(page, sans).isEmpty());
    }

    // The group filter and the count in memory; the archived toggle reloads.
    void filtreEtArchives()
    {
        // Five workers, two of them not shown by default: one archived and one with enOrdre false,
        // hence a count of 3.
        ajouterTravailleur("w1", {"A"});
        ajouterTravailleur("w2", {"A", "B"});
        ajouterTravailleur("w3", {"B"});
        ajouterTravailleur("archive", {"A"}, {.archive = true});
        ajouterTravailleur("horsOrdre", {"A"}, {.enOrdre = false});
        test::connecterCompte({.estAdmin = true});
        ScreenStack pile;
        GestionTravaileursPage *page = ouvrir(pile);
        QCOMPARE(page->compteur()->text(), QStringLiteral("3 travailleurs"));
        QCOMPARE(page->filtre()->itemText(0), QStringLiteral("Tous les groupes"));
        QCOMPARE(page->filtre()->count(), 4);
        // w2 is in both A and B, so filtering on B keeps w2 and w3; C has nobody, so the count
        // drops to the singular zero form and the empty page appears.
        page->state()->setGroupeFiltre(QStringLiteral("B"));
        QCOMPARE(ids(page->state()->travailleursFiltres()), (QStringList{"w2", "w3"}));
        QCOMPARE(page->compteur()->text(), QStringLiteral("2 travailleurs"));
        page->state()->setGroupeFiltre(QStringLiteral("C"));
        QCOMPARE(page->compteur()->text(), QStringLiteral("0 travailleur"));
        QCOMPARE(page->findChild<QStackedWidget *>()->currentWidget()->objectName(), QStringLiteral("vide"));
        // nullopt clears the filter back to all groups.
        page->state()->setGroupeFiltre(std::nullopt);

        QCOMPARE(page->boutonArchives()->toolTip(), QStringLiteral("Afficher les archivés"));
        // The toggle reloads from the store, so the test waits for loading to end before reading
        // the list.
        page->boutonArchives()->click();
        QTRY_VERIFY(!page->state()->chargement());
        QCOMPARE(page->boutonArchives()->toolTip(), QStringLiteral("Masquer les archivés"));
        QCOMPARE(ids(page->state()->travailleurs()), (QStringList{"archive", "horsOrdre", "w1", "w2", "w3"}));
        // The archived worker offers Restaurer instead of Archiver, while the out-of-order one is
        // not archived and still offers Archiver.
        QVERIFY(a(page, "archive", ActionCarte::Restaurer));
        QVERIFY(!a(page, "archive", ActionCarte::Archiver));
        QVERIFY(a(page, "horsOrdre", ActionCarte::Archiver));
        // The filter stays through the reload.
        page->state()->setGroupeFiltre(QStringLiteral("B"));
        // Reloading keeps the filter: the combo still shows B's name and the count stays 2.
        test::await(page->state()->chargerDonnees());
        QCOMPARE(page->filtre()->currentText(), QStringLiteral("Boyauderie"));
        QCOMPARE(page->compteur()->text(), QStringLiteral("2 travailleurs"));
    }

    // Archive, restore and delete, confirmed or cancelled.
    void actions_data()
    {
        // reponse is the dialog button to press; it is empty for a tap outside and for restore,
        // which asks nothing. archive and supprime are the flags expected in the table afterwards,
        // and clavier drives the card from the keyboard.
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("reponse");
        QTest::addColumn<QString>("snack");
        QTest::addColumn<int>("archive");
        QTest::addColumn<int>("supprime");
        QTest::addColumn<bool>("clavier");
        // The snack names the worker as prénom then nom, i.e. "P<id> N<id>".
        QTest::newRow("archiver") << "archiver" << "Archiver" << "Pw1 Nw1 archivé" << 1 << 0 << false;
        QTest::newRow("archiver au clavier") << "archiver" << "Archiver" << "Pw1 Nw1 archivé" << 1 << 0 << true;
        QTest::newRow("archiver annulé") << "archiver" << "Annuler" << QString() << 0 << 0 << false;
        QTest::newRow("supprimer") << "supprimer" << "Supprimer" << "Pw1 Nw1 supprimé" << 0 << 1 << false;
        QTest::newRow("supprimer au clavier") << "supprimer" << "Supprimer" << "Pw1 Nw1 supprimé" << 0 << 1 << true;
        QTest::newRow("supprimer annulé") << "supprimer" << "Annuler" << QString() << 0 << 0 << false;
        QTest::newRow("supprimer, tap dehors") << "supprimer" << QString() << QString() << 0 << 0 << false;
        QTest::newRow("restaurer") << "restaurer" << QString() << "Pw1 Nw1 restauré" << 0 << 0 << false;
    }
    void actions()
    {
        QFETCH(QString, action);
        QFETCH(QString, reponse);
        QFETCH(QString, snack);
        QFETCH(int, archive);
        QFETCH(int, supprime);
        QFETCH(bool, clavier);
        // w1 is archived only in the restore row, so that its card offers Restaurer.
        ajouterTravailleur("w1", {"A", "B"}, {.archive = action == "restaurer"});
        // A synced pointage of w1 shows whether the action reaches the worker's pointages: only a
        // delete marks it deleted and unsynced.
        test::executer("INSERT INTO pointages (id, travailleur_id, type, horodatage, synced, supprime, updated_at) "
                       "VALUES ('p1', 'w1', 'arrivee', '2026-03-02T07:00:00', 1, 0, 'x')");
        // The server refuses the push: what the delete wrote stays to be sent.
        m_server->script(QStringLiteral("/api/sync/push"), test::Reply::answer(503));
        test::connecterCompte({.estAdmin = true});
        ScreenStack pile;
        GestionTravaileursPage *page = ouvrir(pile);
        // Archived workers are only listed once the toggle is on, so restore first turns it on and
        // waits for the reload.
        if (action == "restaurer") {
            page->boutonArchives()->click();
            QTRY_VERIFY(!page->state()->chargement());
        }
        ListeCartesTravailleurs *liste = page->liste();
        if (clavier) {
            // Down to the card, right to its button, Enter.
            liste->setFocus();
            QTest::keyClick(liste, Qt::Key_Home);
            // w1 is the only card, so row 0; each Right press moves one button along, e.g.
            // Supprimer at index 2 of Modifier, Archiver, Supprimer takes two presses.
            for (int i = 0; i < liste->actions(0).indexOf(actionNommee(action)); ++i)
                QTest::keyClick(liste, Qt::Key_Right);
            QTest::keyClick(liste, Qt::Key_Return);
        } else {
            cliquer(page, "w1", actionNommee(action));
        }
        if (action != "restaurer") {
            ModalDialog *d = question(pile);
            QVERIFY(d);
            // "Archiver" in orange, "Supprimer" in red.
            const bool archiver = action == "archiver";
            // test::bouton finds the dialog button by its text.
            QPushButton *oui = test::bouton(d, archiver ? QStringLiteral("Archiver") : QStringLiteral("Supprimer"));
            QVERIFY(oui);
            QVERIFY2(oui->styleSheet().contains(archiver ? "background: #ff9800" : "background: #f44336"),
                     qPrintable(oui->styleSheet()));
            // The card is held while its action runs: a second press does nothing.
            QVERIFY(!liste->actionPossible(carte(page, "w1"), ActionCarte::Modifier));
            QTest::mouseClick(liste->viewport(), Qt::LeftButton, {},
                              liste->rectBouton(carte(page, "w1"), actionNommee(action)).center());
            // The second click opened no second dialog, and the action is still marked running for
            // w1.
            QCOMPARE(questionsOuvertes(pile), 1);
            QVERIFY(page->state()->actionEnCours("w1"));
            // An empty answer dismisses the dialog as a tap outside it would.
            if (reponse.isEmpty())
                d->dismiss();
            else
                test::bouton(d, reponse, true)->click();
        }
        // The database is read only once the action for w1 has finished.
        QTRY_VERIFY(!page->state()->actionEnCours("w1"));
        const QVariantMap l = test::lignes("SELECT archive, supprime FROM travailleurs WHERE id = 'w1'").value(0);
        QCOMPARE(l.value("archive").toInt(), archive);
        QCOMPARE(l.value("supprime").toInt(), supprime);
        const QVariantMap p = test::lignes("SELECT synced, supprime FROM pointages WHERE id = 'p1'").value(0);
        QCOMPARE(p.value("supprime").toInt(), supprime);
        // After a delete the pointage stays unsynced, since the scripted 503 refuses the push.
        QCOMPARE(p.value("synced").toInt(), supprime ? 0 : 1);
        if (supprime)
            QVERIFY(test::lignes("SELECT * FROM travailleur_groupes WHERE travailleur_id = 'w1'").isEmpty());
        QCOMPARE(test::texteSnack(&pile), snack);
        // A completed action made exactly one push attempt and reloaded the list. w1 leaves it
        // after archive or delete, but stays after restore because archived workers are still
        // shown.
        if (!snack.isEmpty()) {
            QCOMPARE(m_server->requests("/api/sync/push").size(), 1);
            QTRY_VERIFY(!page->state()->chargement());
            QCOMPARE(page->state()->travailleurs().isEmpty(), action != "restaurer");
        } else {
            QVERIFY(m_server->requests("/api/sync/push").isEmpty());
            QVERIFY(liste->actionPossible(carte(page, "w1"), ActionCarte::Modifier));
        }
    }

    // A write committed after the screen closed is still pushed: other installations need it.
    void pousseeApresFermeture()
    {
        // w1 starts archived so the Restaurer button can be clicked without a dialog.
        ajouterTravailleur("w1", {"A"}, {.archive = true});
        test::connecterCompte({.estAdmin = true});
        // The stack is held in an optional so it can be destroyed in the middle of the test,
        // taking the page with it.
        std::optional<ScreenStack> pile(std::in_place);
        GestionTravaileursPage *page = ouvrir(*pile);
        page->boutonArchives()->click();
        QTRY_VERIFY(!page->state()->chargement());
        // The store's thread is held, so the restore is still to be written when the screen goes.
        std::binary_semaphore relache(0);
        Database *base = test::await(db().database());
        // This job blocks the store's thread on the semaphore until it is released; the restore
        // queued by the click below can only run after it.
        auto tenue = base->run([&relache](SqlConnection &) {
            relache.acquire();
            return 0;
        });
        cliquer(page, "w1", ActionCarte::Restaurer);
        // The screen goes away while the restore is still waiting behind the blocking job.
        pile.reset();
        relache.release();
        test::await(std::move(tenue));
        // Up to 20 s for the push to reach the server even though the page is gone; the row is
        // then restored.
        QTRY_COMPARE_WITH_TIMEOUT(m_server->requests("/api/sync/push").size(), 1, 20000);
        QCOMPARE(test::lignes("SELECT archive FROM travailleurs WHERE id = 'w1'").value(0).value("archive").toInt(), 0);
    }

    // The rights are asked when the action runs, not only when the card was drawn.
    void droitsAuMomentDeLAction()
    {
        ajouterTravailleur("w1", {"A"});
        test::connecterCompte({.estAdmin = true});
        ScreenStack pile;
        GestionTravaileursPage *page = ouvrir(pile);
        // The admin opens the delete dialog while it still holds the right to delete.
        cliquer(page, "w1", ActionCarte::Supprimer);
        ModalDialog *d = question(pile);
        QVERIFY(d);
        // The account switches before the confirm to one that only sees this tab, so only a check
        // made when the action runs can refuse it.
        test::connecterCompte({.ongletsVisibles = QStringLiteral("gestion_travailleurs")});
        test::bouton(d, QStringLiteral("Supprimer"), true)->click();
        QTRY_VERIFY(!page->state()->actionEnCours("w1"));
        QCOMPARE(couleurSnack(&pile, SnackKind::Error), QStringLiteral("Action non autorisée pour ce compte."));
        QCOMPARE(test::lignes("SELECT supprime FROM travailleurs WHERE id = 'w1'").value(0).value("supprime").toInt(), 0);
        // Drawn again for this account: no delete button.
        test::await(page->state()->chargerDonnees());
        QVERIFY(!a(page, "w1", ActionCarte::Supprimer));
        QVERIFY(a(page, "w1", ActionCarte::Archiver));
    }

    // A save from the form reloads the list; the account's message is shown on the screen.
    void formulaireRecharge()
    {
        // An existing user whose login is the one the new account would take, as the expected
        // warning spells out.
        test::await(db().insertUtilisateur(UtilisateurApp(QStringLiteral("x"), QStringLiteral("Curie.M"), QStringLiteral("h"))));
        Configuration config;
        // A personal-account password is set and installed as the configuration before the page
        // opens.
        config.comptes.motDePasseComptePersonnel = QStringLiteral("12345");
        Configuration::installer(config);
        test::connecterCompte({.estAdmin = true});
        ScreenStack pile;
        GestionTravaileursPage *page = ouvrir(pile);
        page->findChild<QToolButton *>(QStringLiteral("ajouterTravailleur"))->click();
        QPointer<FormulaireTravailleur> f;
        // The form opens as an overlay; QTRY polls until it is there.
        QTRY_VERIFY((f = test::overlayOuvert<FormulaireTravailleur>(pile)));
        // A new worker's form starts with group A alone chosen.
        QCOMPARE(f->state()->groupeIdsChoisis(), QStringList{"A"});
        f->state()->setPrenom(QStringLiteral("Marie"));
        f->state()->setNom(QStringLiteral("Curie"));
        // Ticking the box asks for an account along with the worker.
        f->caseCompte()->setChecked(true);
        test::await(f->lancerEnregistrement());
        // The worker is saved and the list reloads to one entry even though its account could not
        // be made, and the reason is shown as a warning on the page's stack.
        QTRY_COMPARE(page->state()->travailleurs().size(), 1);
        QCOMPARE(couleurSnack(&pile, SnackKind::Warning),
                 QStringLiteral("Compte non créé : le login « Curie.M » est déjà utilisé."));
    }

    // The staff workbook: what the account may see, in company then "prénom nom" code order.
    void exportPersonnel_data()
    {
        // noms is the expected first column (nom) row by row, and groupes the fourth, joined by "
        // / ".
        QTest::addColumn<Compte>("compte");
        QTest::addColumn<QStringList>("noms");
        QTest::addColumn<QStringList>("groupes");
        // Rows without a company (Yo, Zed, Sans) come before Nord, then Sud. Zed's groups cell is
        // empty because B is flagged deleted, and the groupless Sans has an empty cell too.
        QTest::newRow("administrateur") << Compte{.estAdmin = true} << QStringList{"Yo", "Zed", "Sans", "Nb", "Nc"}
                                        << QStringList{"Abattage", "", "", "Abattage / Découpe", "Découpe"};
        // Restricted to A, only workers in A remain, and Nb's cell loses the hidden C.
        QTest::newRow("restreint à A") << Compte{.groupesVisibles = QStringLiteral("A")} << QStringList{"Yo", "Nb"}
                                       << QStringList{"Abattage", "Abattage"};
        QTest::newRow("aucun groupe") << Compte{.groupesVisibles = QString()} << QStringList() << QStringList();
    }
    void exportPersonnel()
    {
        QFETCH(Compte, compte);
        QFETCH(QStringList, noms);
        QFETCH(QStringList, groupes);
        // ann carries 37.5 weekly hours, read back in the last column.
        test::await(db().insertTravailleur(Travailleur("ann", "Yo", "Ann", "A", std::nullopt, std::nullopt,
                                                       {.heuresHebdo = 37.5}), QStringList{"A"}));
        // adam carries a special status, read back in the fifth column.
        test::await(db().insertTravailleur(Travailleur("adam", "Zed", "adam", "B", std::nullopt,
                                                       QStringLiteral("Étudiant")), QStringList{"B"}));
        test::await(db().insertTravailleur(Travailleur("sans", "Sans", "bob", "A", std::nullopt, std::nullopt),
                                           QStringList{}));
        ajouterTravailleur("b", {"A", "C"}, {}, QStringLiteral("Nord"));
        ajouterTravailleur("c", {"C"}, {}, QStringLiteral("Sud"));
        // The archived and out-of-order workers are absent from every expected list, so the export
        // leaves them out.
        ajouterTravailleur("archive", {"A"}, {.archive = true});
        ajouterTravailleur("horsOrdre", {"A"}, {.enOrdre = false});
        // B is read as hidden for everyone but the unrestricted accounts: only its name goes.
        test::executer("UPDATE groupes_fonction SET supprime = 1 WHERE id = 'B'");
        test::connecterCompte(compte);
        // The export folder is a path inside the temporary store, so the file goes away with it.
        ExportService::setDossierSortie(m_magasin->filePath(QStringLiteral("sortie")));
        ScreenStack pile;
        GestionTravaileursPage *page = ouvrir(pile);
        // The filter is set to C, yet Yo and Zed, who are not in C, are still exported: the export
        // ignores the list's group filter.
        page->state()->setGroupeFiltre(QStringLiteral("C"));
        test::await(page->state()->exporterPersonnelExcel());
        const QString chemin = page->state()->dernierExport();
        // The file is named personnel_ followed by today's date as yyyyMMdd and .xlsx.
        QCOMPARE(QFileInfo(chemin).fileName(),
                 QStringLiteral("personnel_") + QDate::currentDate().toString("yyyyMMdd") + QStringLiteral(".xlsx"));
        // The success snack counts the exported rows, e.g. "Export: 5 travailleurs" for the
        // administrator.
        QCOMPARE(couleurSnack(&pile, SnackKind::Success),
                 QStringLiteral("Export: %1 travailleurs").arg(noms.size()));
        const QJsonObject c = lireClasseur(chemin);
        QCOMPARE(c.value("feuilles").toArray(), QJsonArray{"Personnel"});
        const QJsonArray entetes = c.value("entetes").toArray();
        const QStringList titres{"Nom", "Prénom", "Société", "Groupes", "Statut particulier", "Heures/semaine"};
        QCOMPARE(entetes.size(), titres.size());
        // Every header cell is bold, with the given font and fill ARGB values.
        for (int i = 0; i < titres.size(); ++i) {
            const QJsonObject e = entetes.at(i).toObject();
            QCOMPARE(e.value("v").toString(), titres[i]);
            QVERIFY(e.value("gras").toBool());
            QCOMPARE(e.value("texte").toString(), QStringLiteral("FFFFFFFF"));
            QCOMPARE(e.value("fond").toString(), QStringLiteral("FF4472C4"));
        }
        const QJsonArray largeurs = c.value("largeurs").toArray();
        const QList<double> attendues{18, 18, 20, 30, 20, 15};
        // Widths are compared with a tolerance below 1.0 rather than exactly.
        for (int i = 0; i < attendues.size(); ++i)
            QVERIFY2(qAbs(largeurs.at(i).toDouble() - attendues[i]) < 1.0, qPrintable(QString::number(i)));
        const QJsonArray lignes = c.value("lignes").toArray();
        QCOMPARE(lignes.size(), noms.size());
        for (int i = 0; i < noms.size(); ++i) {
            const QJsonArray l = lignes.at(i).toArray();
            QCOMPARE(l.at(0).toString(), noms[i]);
            QCOMPARE(l.at(3).toString(), groupes[i]);
        }
        if (!noms.isEmpty()) {
            // Every non-empty cell has openpyxl type "s", so even the hours are written as text,
            // e.g. "37.5".
            QCOMPARE(c.value("types").toArray(), QJsonArray{"s"});
            const QJsonArray ann = lignes.at(0).toArray();
            QCOMPARE(ann.at(1).toString(), QStringLiteral("Ann"));
            QCOMPARE(ann.at(2).toString(), QString());
            QCOMPARE(ann.at(5).toString(), QStringLiteral("37.5"));
        }
        // Only the administrator's rows have Zed second, the worker with the special status.
        if (noms.value(1) == QLatin1String("Zed"))
            QCOMPARE(lignes.at(1).toArray().at(4).toString(), QStringLiteral("Étudiant"));

        // "Partager" hands the file over.
        std::optional<Partage::Demande> demande;
        // The interception records the share request instead of handing the file over.
        Partage::setInterceptionPourTests([&demande](const Partage::Demande &d) { demande = d; });
        // The Partager button sits on the success snack bar.
        QPushButton *partager = test::bouton(SnackBar::current(&pile), QStringLiteral("Partager"));
        QVERIFY(partager);
        partager->click();
        QVERIFY(demande);
        QCOMPARE(demande->chemin, chemin);
        QCOMPARE(demande->sujet, QStringLiteral("Personnel"));

        // A desktop that cannot open it: said in orange.
        Partage::setInterceptionPourTests({});
        // Without interception, the opener reports failure for any URL.
        Partage::setOuvreurPourTests([](const QUrl &) { return false; });
        // A second export is needed to get a fresh snack bar with its Partager button.
        test::await(page->state()->exporterPersonnelExcel());
        partager = test::bouton(SnackBar::current(&pile), QStringLiteral("Partager"));
        QVERIFY(partager);
        partager->click();
        QCOMPARE(couleurSnack(&pile, SnackKind::Warning), QStringLiteral("Impossible de partager le fichier"));
    }

    // A file that cannot be written is said in red; the old file stays whole.
    void exportEnEchec()
    {
        // One worker, so the export has a row to write.
        ajouterTravailleur("w1", {"A"});
        test::connecterCompte({.estAdmin = true});
        const QString dossier = m_magasin->filePath(QStringLiteral("sortie"));
        QVERIFY(QDir().mkpath(dossier));
        // The target is the exact file name the export will use for today.
        const QString cible = dossier + QStringLiteral("/") + ExportPersonnel::nomFichier(QDate::currentDate());
        // A folder in the file's place.
        QVERIFY(QDir().mkpath(cible));
        ExportService::setDossierSortie(dossier);
        ScreenStack pile;
        GestionTravaileursPage *page = ouvrir(pile);
        test::await(page->state()->exporterPersonnelExcel());
        // The error snack starts with the fixed prefix; on failure the whole snack text is
        // printed.
        QVERIFY2(couleurSnack(&pile, SnackKind::Error).startsWith(QStringLiteral("Erreur lors de l'export : ")),
                 qPrintable(test::texteSnack(&pile)));
        // No path is recorded for a failed export, and the folder in the file's place is left as
        // it was.
        QVERIFY(page->state()->dernierExport().isEmpty());
        QVERIFY(QFileInfo(cible).isDir());
    }

    // A load that fails clears the loading state and says so in red; the newest load wins.
    void chargementEnEchec()
    {
        ajouterTravailleur("w1", {"A"});
        test::connecterCompte({.estAdmin = true});
        ScreenStack pile;
        GestionTravaileursPage *page = ouvrir(pile);
        // Two loads are started back to back and the older one is awaited first; the list ends
        // with the single worker, as the newest load leaves it.
        auto ancien = page->state()->chargerDonnees();
        auto recent = page->state()->chargerDonnees();
        test::await(std::move(ancien));
        test::await(std::move(recent));
        QCOMPARE(ids(page->state()->travailleurs()), QStringList{"w1"});
        // Dropping the group-link table makes the next load fail.
        test::executer("DROP TABLE travailleur_groupes");
        test::await(page->state()->chargerDonnees());
        QVERIFY(!page->state()->chargement());
        QVERIFY(couleurSnack(&pile, SnackKind::Error).startsWith(QStringLiteral("Erreur de chargement : ")));
    }

    // Only the cards in view are drawn, at the top and after a scroll to the end.
    void cartesAuDefilement()
    {
        // An extra group with no ordre set.
        test::await(db().insertGroupe(GroupeFonction("Z", "Z", "FF000000")));
        // Ids are zero-padded to three digits (w000 to w299), so text order matches number order
        // and row 299 is w299.
        for (int i = 0; i < 300; ++i)
            ajouterTravailleur(QStringLiteral("w%1").arg(i, 3, 10, QLatin1Char('0')), {"A"});
        test::connecterCompte({.estAdmin = true});
        ScreenStack pile;
        GestionTravaileursPage *page = ouvrir(pile);
        ListeCartesTravailleurs *liste = page->liste();
        QCOMPARE(liste->nombre(), 300);
        // Grabbing the viewport forces a paint, and lignesPeintes then holds the first and last
        // rows that paint drew.
        liste->viewport()->grab();
        QCOMPARE(liste->lignesPeintes().first, 0);
        const int premieres = liste->lignesPeintes().second + 1;
        // At the top, drawing starts at row 0 and covers fewer than 100 of the 300 rows.
        QVERIFY2(premieres > 0 && premieres < 100, qPrintable(QString::number(premieres)));
        QScrollBar *barre = liste->verticalScrollBar();
        // After scrolling to the end, drawing stops at row 299 and starts after row 199.
        barre->setValue(barre->maximum());
        liste->viewport()->grab();
        QCOMPARE(liste->lignesPeintes().second, 299);
        QVERIFY(liste->lignesPeintes().first > 299 - 100);
        // The last card is reachable and answers.
        QCOMPARE(liste->carte(299).id, QStringLiteral("w299"));
        QVERIFY(liste->viewport()->rect().contains(liste->rectBouton(299, ActionCarte::Modifier)));
    }

    // A card is as tall as its content: chips wrap on a narrow window, a company or status adds
    // a line; the rows follow a resize.
    void hauteursDesCartes()
    {
        ajouterTravailleur("a1", {"A"});
        ajouterTravailleur("a3", {"A", "B", "C"});
        ajouterTravailleur("s1", {"A"}, {}, QStringLiteral("Interim Plus"));
        test::connecterCompte({.estAdmin = true});
        ScreenStack pile;
        GestionTravaileursPage *page = ouvrir(pile);
        ListeCartesTravailleurs *liste = page->liste();
        // Card height in pixels, looked up by worker id.
        auto hauteur = [&](const char *id) { return liste->rectCarte(carte(page, id)).height(); };
        // At 900 px three chips fit on one line, so a card with three groups is as tall as one
        // with one; a company adds a line.
        QCOMPARE(hauteur("a3"), hauteur("a1"));
        QVERIFY(hauteur("s1") > hauteur("a1"));
        // At 420 px the chips wrap; processEvents lets the list relayout before heights are read.
        pile.resize(420, 700);
        QCoreApplication::processEvents();
        QVERIFY2(hauteur("a3") > hauteur("a1"), qPrintable(QStringLiteral("%1 %2").arg(hauteur("a3")).arg(hauteur("a1"))));
        // Rows do not overlap, in order.
        for (int i = 1; i < liste->nombre(); ++i)
            QVERIFY(liste->rectCarte(i).top() > liste->rectCarte(i - 1).bottom());
        // Back at 900 px the heights are equal again, so rows are recomputed on each resize.
        pile.resize(900, 700);
        QCoreApplication::processEvents();
        QCOMPARE(hauteur("a3"), hauteur("a1"));
    }

    // Every pixel of the list is painted: the background around the cards, each card's shadow
    // on it (the space between two cards is their shadows, never white or unpainted).
    // The group filter lies on its band without a frame; focused, it draws its border.
    void filtreSansCadre()
    {
        test::connecterCompte({.estAdmin = true});
        ScreenStack pile;
        GestionTravaileursPage *page = ouvrir(pile);
        // The combo is looked up by its object name, and its parent widget is the band it lies on.
        auto *filtre = page->findChild<QComboBox *>(QStringLiteral("filtreGroupe"));
        QWidget *bande = filtre->parentWidget();
        // Samples every fourth pixel along the top, bottom and left edges of the combo's rectangle
        // in a fresh grab of the band.
        const auto bord = [&] {
            const QImage image = bande->grab().toImage();
            const QRect r = filtre->geometry();
            QList<QRgb> pixels;
            for (int x = r.left(); x <= r.right(); x += 4)
                pixels << image.pixel(x, r.top()) << image.pixel(x, r.bottom());
            for (int y = r.top(); y <= r.bottom(); y += 4)
                pixels << image.pixel(r.left(), y);
            return pixels;
        };
        // Unfocused, every sampled edge pixel is the band's grey100, so no frame is drawn.
        for (QRgb p : bord())
            QCOMPARE(QColor(p).rgb(), QColor::fromRgba(Theme::grey100).rgb());
        // Focus is only taken in an active window, hence the wait before setFocus.
        QVERIFY(QTest::qWaitForWindowActive(&pile));
        filtre->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(filtre->hasFocus());
        // Focused, some edge pixel takes the focus border colour.
        QVERIFY(bord().contains(QColor(0x1976D2).rgb()));
    }

    void fondEtOmbres()
    {
        ajouterTravailleur("w1", {"A"});
        ajouterTravailleur("w2", {"A"});
        test::connecterCompte({.estAdmin = true});
        ScreenStack pile;
        GestionTravaileursPage *page = ouvrir(pile);
        ListeCartesTravailleurs *liste = page->liste();
        const QImage image = liste->viewport()->grab().toImage();
        QCOMPARE(image.size(), liste->viewport()->size());
        // The background is the list palette's Window colour.
        const QRgb fond = liste->palette().color(QPalette::Window).rgb();
        const QRect a = liste->rectCarte(0);
        const QRect b = liste->rectCarte(1);
        // Down the middle (no text or button there) and down the left margin, each pixel is the
        // background, a card's white or a light shadow.
        for (const int x : {a.center().x(), 2}) {
            for (int y = 0; y < image.height(); ++y) {
                const QRgb pixel = image.pixel(x, y);
                const int gris = qGray(pixel);
                QVERIFY2(pixel == qRgb(255, 255, 255) || (gris <= qGray(fond) && gris > qGray(fond) - 40),
                         qPrintable(QStringLiteral("%1,%2: %3").arg(x).arg(y).arg(pixel, 8, 16)));
            }
        }
        const int x = a.center().x();
        // The left margin beside the first card and a point 40 px below the second card are plain
        // background, while the first card's centre is white.
        QCOMPARE(image.pixel(2, a.center().y()), fond);
        QCOMPARE(image.pixel(x, b.bottom() + 40), fond);
        QCOMPARE(image.pixel(x, a.center().y()), qRgb(255, 255, 255));
        // The card's last row is white; below it the shadow, then the next card's.
        QCOMPARE(image.pixel(x, a.bottom()), qRgb(255, 255, 255));
        // The first row under each card is darker than the background, which is its shadow.
        QVERIFY(qGray(image.pixel(x, a.bottom() + 1)) < qGray(fond));
        QVERIFY(qGray(image.pixel(x, b.bottom() + 1)) < qGray(fond));
        // Between the two cards no pixel is white, so the gap is shadow and background only.
        for (int y = a.bottom() + 1; y < b.top(); ++y)
            QVERIFY(image.pixel(x, y) != qRgb(255, 255, 255));
    }

    // The buttons' tooltips and the hand over them; a click beside the buttons does nothing.
    void boutonsDessines()
    {
        ajouterTravailleur("w1", {"A"});
        test::connecterCompte({.estAdmin = true});
        ScreenStack pile;
        GestionTravaileursPage *page = ouvrir(pile);
        ListeCartesTravailleurs *liste = page->liste();
        // An active worker's card shows Modifier, Archiver and Supprimer in that order.
        QCOMPARE(liste->actions(0), (QList<ActionCarte>{ActionCarte::Modifier, ActionCarte::Archiver, ActionCarte::Supprimer}));
        QCOMPARE(ListeCartesTravailleurs::infobulle(ActionCarte::Supprimer), QStringLiteral("Supprimer définitivement"));
        const QRect r = liste->rectBouton(0, ActionCarte::Archiver);
        // The pointer over the button (a move event, as the window system gives it).
        QMouseEvent survol(QEvent::MouseMove, QPointF(r.center()), liste->viewport()->mapToGlobal(QPointF(r.center())),
                           Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(liste->viewport(), &survol);
        QCOMPARE(liste->viewport()->cursor().shape(), Qt::PointingHandCursor);
        // A click 200 px left of the card's centre, away from its buttons, opens nothing.
        QTest::mouseClick(liste->viewport(), Qt::LeftButton, {}, liste->rectCarte(0).center() - QPoint(200, 0));
        QCOMPARE(questionsOuvertes(pile), 0);
        // Pressed on one button, released on another: nothing.
        QTest::mousePress(liste->viewport(), Qt::LeftButton, {}, r.center());
        QTest::mouseRelease(liste->viewport(), Qt::LeftButton, {}, liste->rectBouton(0, ActionCarte::Supprimer).center());
        QCOMPARE(questionsOuvertes(pile), 0);
        QVERIFY(!page->state()->actionEnCours("w1"));
    }
};

// QTEST_MAIN builds the application and runs the private slots; the .moc include is needed because
// the Q_OBJECT class is declared in this .cpp.
QTEST_MAIN(TestGestionTravailleursPage)
#include "tst_gestion_travailleurs_page.moc"
