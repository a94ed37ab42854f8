/*
 * Exercises the staff Excel import screen from end to end. Each test seeds workers and groups
 * through the database helper singleton, writes an .xlsx workbook into a temporary store with
 * classeur(), and opens ImportExcelPage on a ScreenStack. It then reads the file either directly
 * with lireFichier or through choisirFichier, using a test file chooser, and checks the computed
 * diff, the rendered cards, the confirmation dialog and the rows left in the tables after
 * applying. init gives every test a fresh store, a listening local sync server, a default
 * staff-account password and an admin session; cleanup clears the chooser hook and tears both
 * down.
 */
#include "database/database_helper.h"
#include "models/groupe_fonction.h"
#include "models/travailleur.h"
#include "screens/staff/import_excel_page.h"
#include "services/auth_service.h"
#include "services/configuration.h"
#include "widgets/overlay.h"
#include "widgets/screen_stack.h"
#include "widgets/snack_bar.h"

#include "support/await.h"
#include "support/classeur_xml.h"
#include "support/environnement_test.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSet>
#include <QTest>

#include <algorithm>
#include <optional>

namespace {

// A row of the file: surname, first name, then the other columns by letter.
struct Ligne
{
    QString nom;
    QString prenom;
    QString societe;
    QString groupes;
    QString compte;
    QString statut;
};

// Lays a Ligne out in the workbook's column order, which is not the struct's field order: company,
// groups, status, surname, first name, then account. test::ligneTextes writes these as the cells
// of one row.
QStringList colonnes(const Ligne &l)
{
    return {l.societe, l.groupes, l.statut, l.nom, l.prenom, l.compte};
}

// Collects each label's text in list order, so a test can compare all counters at once or search a
// dialog's labels; an empty list gives an empty result.
QStringList textes(const QList<QLabel *> &labels)
{
    QStringList liste;
    for (const QLabel *l : labels)
        liste << l->text();
    return liste;
}

} // namespace

class TestImportExcelPage : public QObject
{
    Q_OBJECT

private:
    // Emplaced in init and reset in cleanup; classeur and erreurs write their workbooks under its
    // filePath.
    std::optional<test::MagasinTemporaire> m_magasin;
    // Must be listening for init to pass; cleanup resets it before the store.
    std::optional<test::ServeurSyncLocal> m_server;
    // Never reset in init, so numbering runs on across tests; classeur increments it before use,
    // so no workbook path is written twice.
    int m_numero = 0;

    DatabaseHelper &db() { return DatabaseHelper::instance(); }

    // Writes the header rows from test::entetes() followed by one data row per Ligne, and returns
    // the path that ecrire produced.
    QString classeur(const QList<Ligne> &lignes)
    {
        test::ClasseurXml c;
        c.donnees = test::entetes();
        for (qsizetype i = 0; i < lignes.size(); ++i)
            c.donnees += test::ligneTextes(int(i + 3), colonnes(lignes.at(i)));
        return c.ecrire(m_magasin->filePath(QStringLiteral("personnel%1.xlsx").arg(++m_numero)));
    }
    // Returns the id of the stored group whose name matches exactly, or an empty string when none
    // does, which tests then pass on as a group id.
    QString groupe(const QString &nom)
    {
        for (const GroupeFonction &g : test::await(db().getGroupes()))
            if (g.nom() == nom)
                return g.id();
        return QString();
    }
    // The first id of groupes becomes the worker's primary group (empty when the list is empty),
    // and the whole list is stored as memberships; a societe that is present but empty is stored
    // as an empty company rather than none.
    void travailleur(const QString &id, const QString &nom, const QString &prenom, QStringList groupes,
                     Travailleur::Options options = {}, std::optional<QString> societe = std::nullopt)
    {
        // test::await blocks until the insert finishes, so the row exists before the page reads
        // the store.
        test::await(db().insertTravailleur(Travailleur(id, nom, prenom, groupes.value(0), societe, std::nullopt, options),
                                           groupes));
    }
    QVariantMap ligneTravailleur(const QString &id)
    {
        // Returns the whole row as a map, or an empty map when no worker has that id; tests
        // compare these snapshots to prove a row was left untouched.
        return test::lignes("SELECT * FROM travailleurs WHERE id = ?", {id}).value(0);
    }
    int nombre(const QString &table)
    {
        // The table name is concatenated into the SQL, so callers pass only literal table names.
        return test::lignes("SELECT COUNT(*) AS n FROM " + table).value(0).value("n").toInt();
    }

    // The page on top of a base screen; `resultat` receives what it closes with.
    ImportExcelPage *ouvrir(ScreenStack &pile, std::optional<QVariant> *resultat = nullptr)
    {
        pile.push(new QWidget);
        auto *page = new ImportExcelPage;
        // The close result is recorded only when the caller gave somewhere to keep it; tests wait
        // for resultat to be set, which marks that the page has closed.
        pile.push(page, [resultat](const QVariant &r) {
            if (resultat)
                *resultat = r;
        });
        // A fixed, shown size gives the card view a real viewport; vingtMilleChangements relies on
        // this when it checks what is visible after scrolling.
        pile.resize(900, 800);
        pile.show();
        return page;
    }
    // Fetches the ModalDialog overlay currently open over the stack; tests ask for it after
    // clicking apply whenever archivings need confirming.
    ModalDialog *confirmation(ScreenStack &pile) { return test::overlayOuvert<ModalDialog>(pile); }

private Q_SLOTS:
    void init()
    {
        // A QVERIFY in init fails the coming test before it runs if the store or the server cannot
        // be set up.
        QVERIFY(m_magasin.emplace().isValid());
        QVERIFY(m_server.emplace().isListening());
        Configuration config;
        // New staff accounts get this password; nouveauxGroupesEtComptes checks its hash, and
        // sansMotDePasseParDefaut installs a configuration without one.
        config.comptes.motDePasseComptePersonnel = QStringLiteral("12345");
        Configuration::installer(config);
        // Admin session by default; compteRestreint reconnects with a narrower one.
        test::connecterCompte({.estAdmin = true});
    }
    void cleanup()
    {
        // The chooser hook is static, so it is cleared here to keep one test's workbook from
        // answering the next test's choisirFichier.
        ImportExcelPageState::setChoixFichierPourTests({});
        m_server.reset();
        m_magasin.reset();
    }

    // The list of changes: a heading and one card per worker, for the additions (with the
    // account tag), the changes (one line per change) and the archivings, in that order.
    void listeDesChangements()
    {
        const QString abattoir = groupe("Abattoir");
        // Dupont Jean is stored with one company and appears in the file with another and a
        // status, so he becomes a modification; Martin Ali is absent from the file, so he is
        // archived; Bernard Luc is new and asks for an account.
        travailleur("t1", "Dupont", "Jean", {abattoir}, {}, QStringLiteral("ACME"));
        travailleur("t2", "Martin", "Ali", {abattoir});
        ScreenStack pile;
        ImportExcelPage *page = ouvrir(pile);
        ImportExcelPageState::setChoixFichierPourTests([this] {
            return classeur({{.nom = "Dupont", .prenom = "Jean", .societe = "XYZ", .groupes = "Abattoir", .statut = "CDD"},
                             {.nom = "Bernard", .prenom = "Luc", .societe = "ACME", .groupes = "Abattoir", .compte = "oui"}});
        });
        // choisirFichier takes its path from the hook set just above instead of opening a dialog.
        test::await(page->state()->choisirFichier());
        auto *vue = page->findChild<VueCartes *>("details");
        QVERIFY(vue);
        QStringList rangs;
        for (int i = 0; i < vue->nombre(); ++i)
            rangs << vue->carte(i).titre.texte;
        // Three section headings, each followed by its one worker card: six rows in all.
        QCOMPARE(rangs, (QStringList{"Nouveaux travailleurs", "Luc Bernard", "Modifications", "Jean Dupont",
                                     "À archiver (absents du fichier)", "Ali Martin"}));
        QVERIFY(vue->carte(0).entete);
        // A new worker's card opens with a "company · groups" line and carries a tag when the row
        // asks for an account.
        QCOMPARE(vue->carte(1).lignes.value(0).texte, QString("ACME · Abattoir"));
        QCOMPARE(vue->carte(1).etiquettes.value(0).texte, QString("compte"));
        // A modification card has exactly one line per entry of the diff's changements, in the
        // same order and wording.
        QCOMPARE(vue->carte(3).lignes.size(), page->state()->diff()->modifications.first().changements.size());
        QCOMPARE(vue->carte(3).lignes.value(0).texte, page->state()->diff()->modifications.first().changements.value(0));
        // An archiving card lists the worker's stored groups.
        QCOMPARE(vue->carte(5).lignes.value(0).texte, QString("Abattoir"));
    }

    // The list of changes from the keyboard: the focus entering it shows its first change (not
    // a section's title, which draws no ring), the arrows, Home and End go from change to change.
    void changementsAuClavier()
    {
        const QString abattoir = groupe("Abattoir");
        travailleur("t1", "Dupont", "Jean", {abattoir}, {}, QStringLiteral("ACME"));
        travailleur("t2", "Martin", "Ali", {abattoir});
        ScreenStack pile;
        ImportExcelPage *page = ouvrir(pile);
        // The window must be active before the view can actually take keyboard focus.
        pile.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&pile));
        ImportExcelPageState::setChoixFichierPourTests([this] {
            return classeur({{.nom = "Dupont", .prenom = "Jean", .societe = "XYZ", .groupes = "Abattoir"},
                             {.nom = "Bernard", .prenom = "Luc", .societe = "ACME", .groupes = "Abattoir"}});
        });
        test::await(page->state()->choisirFichier());
        auto *vue = page->findChild<VueCartes *>("details");
        QVERIFY(vue);
        vue->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(vue->hasFocus());
        // Rows are 0 "Nouveaux travailleurs", 1 Luc Bernard, 2 "Modifications", 3 Jean Dupont, 4
        // the archiving heading and 5 Ali Martin; focus skips heading 0.
        QCOMPARE(vue->currentIndex().row(), 1); // "Luc Bernard", under its title
        // Trace: Down from 1 skips heading 2 and lands on 3, Down again skips 4 and lands on 5,
        // Down at the last card stays on 5, Up returns to 3, Home goes to 1 rather than to heading
        // 0, Up at 1 stays put, and End goes to 5.
        const QList<std::pair<Qt::Key, int>> pas{{Qt::Key_Down, 3}, {Qt::Key_Down, 5}, {Qt::Key_Down, 5},
                                                 {Qt::Key_Up, 3},   {Qt::Key_Home, 1}, {Qt::Key_Up, 1},
                                                 {Qt::Key_End, 5}};
        for (const auto &[touche, ligne] : pas) {
            QTest::keyClick(vue, touche);
            QCOMPARE(vue->currentIndex().row(), ligne);
        }
    }

    // A workbook of 20,000 new workers opens with its whole list of changes.
    void vingtMilleChangements()
    {
        ScreenStack pile;
        ImportExcelPage *page = ouvrir(pile);
        QList<Ligne> lignes;
        // Surnames are zero-padded to five digits, for example Nom00042, so all 20,000 rows are
        // distinct new workers with no namesakes.
        for (int i = 0; i < 20000; ++i)
            lignes.append({.nom = QStringLiteral("Nom%1").arg(i, 5, 10, QLatin1Char('0')), .prenom = "P",
                           .groupes = "Abattoir"});
        const QString chemin = classeur(lignes);
        ImportExcelPageState::setChoixFichierPourTests([chemin] { return chemin; });
        test::await(page->state()->choisirFichier());
        QCOMPARE(page->state()->diff()->ajouts.size(), 20000);
        auto *vue = page->findChild<VueCartes *>("details");
        QVERIFY(vue);
        // One "Nouveaux travailleurs" heading plus 20,000 cards; no other section appears because
        // the store holds no workers to modify or archive.
        QCOMPARE(vue->nombre(), 20001);
        QCOMPARE(textes(page->findChildren<QLabel *>("texteCompteur")).value(0), QString("20000 ajouts"));
        vue->scrollToBottom();
        // Index 20000 is the last card, so it must be inside the viewport once the view is
        // scrolled to the bottom.
        QVERIFY(vue->viewport()->rect().intersects(vue->rectCarte(20000)));
    }

    void sansDifference()
    {
        const QString abattoir = groupe("Abattoir");
        travailleur("t1", "Dupont", "Jean", {abattoir}, {}, QStringLiteral("ACME"));
        ScreenStack pile;
        ImportExcelPage *page = ouvrir(pile);
        ImportExcelPageState::setChoixFichierPourTests(
            [this] { return classeur({{.nom = "Dupont", .prenom = "Jean", .societe = "ACME", .groupes = "Abattoir"}}); });
        test::await(page->state()->choisirFichier());
        QVERIFY(page->state()->diff());
        QVERIFY(!page->state()->diff()->hasChanges());
        // The three counters are shown even when they are all zero.
        QCOMPARE(textes(page->findChildren<QLabel *>("texteCompteur")),
                 QStringList({"0 ajouts", "0 modifs", "0 archivages"}));
        QVERIFY(page->findChild<QWidget *>("aucuneDifference"));
        // With nothing to change, the page offers no apply button at all.
        QVERIFY(!page->boutonAppliquer());
    }

    void comparaison_data()
    {
        QTest::addColumn<QString>("groupesFichier");
        QTest::addColumn<QStringList>("changements");
        // Each row gives the groups cell for the file row "DUPONT jean" against Dupont Jean stored
        // in PAT and Abattoir; the names match despite their case. Spaces around the slash and a
        // different group order make no change.
        QTest::newRow("même casse") << "Abattoir / PAT" << QStringList();
        // Group names whose case differs count as a change, and the line shows the stored groups
        // followed by the file's groups.
        QTest::newRow("casse différente") << "abattoir/PAT"
                                          << QStringList{"Groupes: \"Abattoir/PAT\" → \"PAT/abattoir\""};
        QTest::newRow("PARTOUT toujours une ligne") << "PARTOUT"
                                                    << QStringList{"Groupes: \"Abattoir/PAT\" → \"PARTOUT\""};
        // An empty groups cell leaves the stored groups as they are.
        QTest::newRow("cellule vide, groupes gardés") << "" << QStringList();
    }
    void comparaison()
    {
        QFETCH(QString, groupesFichier);
        QFETCH(QStringList, changements);
        // PAT is listed first, so it becomes the primary group.
        travailleur("t1", "Dupont", "Jean", {groupe("PAT"), groupe("Abattoir")});
        // The state is driven on its own, without a page or screen stack.
        ImportExcelPageState state;
        test::await(state.lireFichier(classeur({{.nom = "DUPONT", .prenom = "jean", .groupes = groupesFichier}})));
        // On failure, the reader's error message is printed instead of a bare null check.
        QVERIFY2(state.diff(), qPrintable(state.erreur().value_or(QString())));
        QVERIFY(state.diff()->ajouts.isEmpty() && state.diff()->suppressions.isEmpty());
        // When no modification is expected, an empty list stands for "no change lines".
        QCOMPARE(state.diff()->modifications.isEmpty() ? QStringList() : state.diff()->modifications.first().changements,
                 changements);
    }

    // Archived workers are not matched; a worker not in order is, and keeps his flag, and one
    // absent from the file is not archived (he is set aside, and must come back as he was);
    // one row against two stored workers of its name that it changes both is ambiguous:
    // neither is changed nor archived. The one archiving is asked for in the singular, in
    // orange.
    void travailleursParticuliers()
    {
        const QString abattoir = groupe("Abattoir");
        travailleur("archive", "Archivé", "Paul", {abattoir}, {.archive = true});
        travailleur("horsOrdre", "Hors", "Ordre", {abattoir}, {.enOrdre = false}, QStringLiteral("Ancienne"));
        travailleur("horsOrdreAbsent", "Écarté", "Jules", {abattoir}, {.enOrdre = false});
        travailleur("double1", "Martin", "Luc", {abattoir}, {}, QStringLiteral("A"));
        travailleur("double2", "martin", "Luc", {abattoir}, {}, QStringLiteral("B"));
        travailleur("absent", "Absent", "Zoé", {abattoir});
        // Snapshots of the two ambiguous namesakes, compared whole after applying to prove that
        // neither row moved.
        const QVariantMap double1Avant = ligneTravailleur("double1");
        const QVariantMap double2Avant = ligneTravailleur("double2");

        ScreenStack pile;
        std::optional<QVariant> resultat;
        ImportExcelPage *page = ouvrir(pile, &resultat);
        test::await(page->state()->lireFichier(classeur({
            {.nom = "Archivé", .prenom = "Paul", .groupes = "Abattoir"},
            {.nom = "Hors", .prenom = "Ordre", .societe = "Nouvelle", .groupes = "Abattoir"},
            {.nom = "Martin", .prenom = "Luc", .societe = "C", .groupes = "Abattoir"},
        })));
        const DiffResult diff = *page->state()->diff();
        QCOMPARE(diff.ajouts.size(), 1);
        // The archived Paul is not matched, so his row becomes a new worker.
        QCOMPARE(diff.ajouts.first().nom, QStringLiteral("Archivé"));
        QCOMPARE(diff.modifications.size(), 1);
        QCOMPARE(diff.modifications.at(0).travailleur.id(), QStringLiteral("horsOrdre"));
        // Only the company differs; his not-in-order flag is not reported as a change.
        QCOMPARE(diff.modifications.at(0).changements, QStringList{"Société: \"Ancienne\" → \"Nouvelle\""});
        QCOMPARE(diff.ambigus.size(), 1);
        // lignes counts the file rows involved in the ambiguity: here one row against two stored
        // workers.
        QCOMPARE(diff.ambigus.first().lignes, 1);
        QCOMPARE(diff.ambigus.first().travailleurs.size(), 2);
        QCOMPARE(diff.suppressions.size(), 1);
        QCOMPARE(diff.suppressions.first().travailleur.id(), QStringLiteral("absent"));
        // The archiving carries the absent worker's group names, which its card displays.
        QCOMPARE(diff.suppressions.first().groupes, QStringList{"Abattoir"});

        // One archiving is pending, so applying asks for confirmation before anything is written.
        QTest::mouseClick(page->boutonAppliquer(), Qt::LeftButton);
        ModalDialog *question = confirmation(pile);
        QVERIFY(question);
        QPushButton *archiver = test::bouton(question, QStringLiteral("Archiver"), true);
        QVERIFY(archiver);
        // The archive button has to be styled orange; on failure the actual stylesheet is printed.
        QVERIFY2(archiver->styleSheet().contains("background: #ff9800"), qPrintable(archiver->styleSheet()));
        QVERIFY(question->findChild<QLabel *>() && textes(question->findChildren<QLabel *>())
                                                        .contains(QStringLiteral("Archiver 1 travailleur absent du fichier ?")));
        // The plural wording is checked through the static helper, since this file leads to only
        // one archiving.
        QCOMPARE(ImportExcelPageState::questionArchivage(2), QStringLiteral("Archiver 2 travailleurs absents du fichier ?"));
        test::bouton(question, QStringLiteral("Archiver"), true)->click();
        // Applying runs asynchronously; the page closes with true once it is done, and the test
        // waits up to 20 seconds for that.
        QTRY_VERIFY_WITH_TIMEOUT(resultat.has_value(), 20000);
        QCOMPARE(*resultat, QVariant(true));
        QCOMPARE(test::texteSnack(&pile), QStringLiteral("1 ajoutés, 1 modifiés, 1 archivés"));

        const QVariantMap hors = ligneTravailleur("horsOrdre");
        QCOMPARE(hors.value("societe").toString(), QStringLiteral("Nouvelle"));
        // The not-in-order flag is kept through the update.
        QCOMPARE(hors.value("en_ordre").toInt(), 0);
        QCOMPARE(ligneTravailleur("double2"), double2Avant);
        QCOMPARE(ligneTravailleur("double1"), double1Avant);
        QCOMPARE(ligneTravailleur("absent").value("archive").toInt(), 1);
        const QVariantMap ecarte = ligneTravailleur("horsOrdreAbsent");
        // Absent from the file but not in order, he is neither archived nor changed.
        QCOMPARE(ecarte.value("archive").toInt(), 0);
        QCOMPARE(ecarte.value("en_ordre").toInt(), 0);
        QCOMPARE(ligneTravailleur("archive").value("archive").toInt(), 1);
        // Exactly one Archivé is active: the addition, while the archived original stays archived.
        QCOMPARE(test::lignes("SELECT id FROM travailleurs WHERE nom = 'Archivé' AND archive = 0").size(), 1);
    }

    // Namesakes, stored and in the file: a workbook written from the store (in any row order)
    // changes nothing; rows and workers of one name are matched one to one, extra rows are
    // additions, a namesake no row names is archived, and rows that could be any of two
    // namesakes or more are left out. Never two rows onto one worker.
    void homonymes_data()
    {
        // Stored "Dupont Jean" namesakes and the file's rows, each "company:group"; after:
        // each stored namesake "company:groups:archived", then the additions.
        QTest::addColumn<QStringList>("stockes");
        QTest::addColumn<QStringList>("fichier");
        QTest::addColumn<int>("ambigus");
        QTest::addColumn<QStringList>("apres");
        QTest::addColumn<int>("ajoutes");
        QTest::newRow("classeur du magasin") << QStringList{"ACME:Abattoir", "BETA:PAT"}
                                             << QStringList{"ACME:Abattoir", "BETA:PAT"} << 0
                                             << QStringList{"ACME:Abattoir:0", "BETA:PAT:0"} << 0;
        QTest::newRow("classeur du magasin, ordre inverse") << QStringList{"ACME:Abattoir", "BETA:PAT"}
                                                            << QStringList{"BETA:PAT", "ACME:Abattoir"} << 0
                                                            << QStringList{"ACME:Abattoir:0", "BETA:PAT:0"} << 0;
        // Trace: the stored d1 and d3 match file rows exactly, which leaves BETA:Abattoir to d2 as
        // the only namesake left, so d2 changes group and the result in stored order is
        // ACME:Abattoir, BETA:Abattoir, ACME:PAT.
        QTest::newRow("trois, un changé") << QStringList{"ACME:Abattoir", "BETA:PAT", "ACME:PAT"}
                                          << QStringList{"ACME:PAT", "BETA:Abattoir", "ACME:Abattoir"} << 0
                                          << QStringList{"ACME:Abattoir:0", "BETA:Abattoir:0", "ACME:PAT:0"} << 0;
        // One exact match; the extra BETA:PAT row becomes a new Dupont Jean.
        QTest::newRow("une ligne de plus") << QStringList{"ACME:Abattoir"} << QStringList{"ACME:Abattoir", "BETA:PAT"}
                                           << 0 << QStringList{"ACME:Abattoir:0"} << 1;
        // One namesake left and several rows that each change him: the nearest row is his
        // (another group weighs more than the other fields), whatever the rows' order; rows as
        // near as each other are left out, the farther ones added.
        QTest::newRow("deux lignes pour un, à égalité") << QStringList{"ACME:Abattoir"} << QStringList{"GAMMA:PAT", "DELTA:PAT"}
                                                        << 1 << QStringList{"ACME:Abattoir:0"} << 0;
        // Stored with no company; ACME:Abattoir shares his group and only sets the company, while
        // :PAT differs in group, so it is added.
        QTest::newRow("embauche d'un autre groupe d'abord") << QStringList{":Abattoir"} << QStringList{":PAT", "ACME:Abattoir"}
                                                            << 0 << QStringList{"ACME:Abattoir:0"} << 1;
        QTest::newRow("embauche d'un autre groupe ensuite") << QStringList{":Abattoir"} << QStringList{"ACME:Abattoir", ":PAT"}
                                                            << 0 << QStringList{"ACME:Abattoir:0"} << 1;
        // ACME:PAT keeps the company but changes the group, while BETA:Abattoir keeps the group,
        // so BETA:Abattoir wins and ACME:PAT is added.
        QTest::newRow("le groupe avant les autres champs") << QStringList{"ACME:Abattoir"}
                                                           << QStringList{"ACME:PAT", "BETA:Abattoir"} << 0
                                                           << QStringList{"BETA:Abattoir:0"} << 1;
        // GAMMA:Abattoir and DELTA:Abattoir tie as nearest and are left out; ACME:PAT is farther,
        // so it is added.
        QTest::newRow("égalité, une ligne plus loin") << QStringList{"ACME:Abattoir"}
                                                      << QStringList{"ACME:PAT", "GAMMA:Abattoir", "DELTA:Abattoir"} << 1
                                                      << QStringList{"ACME:Abattoir:0"} << 1;
        // BETA:PAT matches d2 exactly; no row names d1, so d1 is archived, shown by the trailing
        // 1.
        QTest::newRow("une ligne pour deux") << QStringList{"ACME:Abattoir", "BETA:PAT"} << QStringList{"BETA:PAT"} << 0
                                             << QStringList{"ACME:Abattoir:1", "BETA:PAT:0"} << 0;
        // With no exact match, both rows could go to either namesake: one ambiguity, and both
        // stored rows stay as they were.
        QTest::newRow("deux changés sur deux") << QStringList{"ACME:Abattoir", "BETA:PAT"}
                                               << QStringList{"GAMMA:Abattoir", "GAMMA:PAT"} << 1
                                               << QStringList{"ACME:Abattoir:0", "BETA:PAT:0"} << 0;
        // One changed row for two unmatched namesakes is ambiguous; neither namesake is archived.
        QTest::newRow("une ligne changée pour deux") << QStringList{"ACME:Abattoir", "BETA:PAT"}
                                                     << QStringList{"GAMMA:PAT"} << 1
                                                     << QStringList{"ACME:Abattoir:0", "BETA:PAT:0"} << 0;
    }
    void homonymes()
    {
        QFETCH(QStringList, stockes);
        QFETCH(QStringList, fichier);
        QFETCH(int, ambigus);
        QFETCH(QStringList, apres);
        QFETCH(int, ajoutes);
        QStringList ids;
        for (const QString &s : stockes) {
            // Ids d1, d2 and so on follow the order of stockes, which is also the order of apres.
            ids << QStringLiteral("d%1").arg(ids.size() + 1);
            // section(':', 1) is the group and section(':', 0, 0) the company, which is empty for
            // entries such as ":Abattoir".
            travailleur(ids.last(), "Dupont", "Jean", {groupe(s.section(':', 1))}, {}, s.section(':', 0, 0));
        }
        // Someone else, named in the file as he is stored: never touched.
        travailleur("autre", "Martin", "Luc", {groupe("PAT")}, {}, QStringLiteral("ACME"));
        // Martin Luc's row comes first in every workbook and matches the stored worker exactly.
        QList<Ligne> lignes{{.nom = "Martin", .prenom = "Luc", .societe = "ACME", .groupes = "PAT"}};
        for (const QString &f : fichier)
            lignes.append({.nom = "Dupont", .prenom = "Jean", .societe = f.section(':', 0, 0), .groupes = f.section(':', 1)});
        const QVariantMap autreAvant = ligneTravailleur("autre");

        ScreenStack pile;
        std::optional<QVariant> resultat;
        ImportExcelPage *page = ouvrir(pile, &resultat);
        test::await(page->state()->lireFichier(classeur(lignes)));
        QVERIFY2(page->state()->diff(), qPrintable(page->state()->erreur().value_or(QString())));
        const DiffResult diff = *page->state()->diff();
        QCOMPARE(diff.ambigus.size(), ambigus);
        QCOMPARE(diff.ajouts.size(), ajoutes);
        QStringList modifies;
        for (const DiffModification &m : diff.modifications)
            modifies << m.travailleur.id();
        // Worker ids must be distinct across modifications, so no two rows land on one worker.
        QCOMPARE(QSet<QString>(modifies.begin(), modifies.end()).size(), modifies.size());
        if (page->boutonAppliquer()) {
            QTest::mouseClick(page->boutonAppliquer(), Qt::LeftButton);
            // The archive confirmation appears only when the diff holds archivings.
            if (!diff.suppressions.isEmpty())
                test::bouton(confirmation(pile), QStringLiteral("Archiver"), true)->click();
            QTRY_VERIFY_WITH_TIMEOUT(resultat.has_value(), 20000);
        } else {
            // No apply button is allowed only when there is nothing to change.
            QVERIFY(!diff.hasChanges());
        }
        QStringList obtenu;
        for (const QString &id : ids) {
            const QVariantMap t = ligneTravailleur(id);
            QStringList groupes;
            for (const QVariantMap &g : test::lignes("SELECT g.nom FROM travailleur_groupes tg JOIN groupes_fonction g "
                                                     "ON g.id = tg.groupe_id WHERE tg.travailleur_id = ? ORDER BY g.nom",
                                                     {id}))
                groupes << g.value("nom").toString();
            // Builds "company:groups:archived", with groups sorted by name and joined with '/', so
            // it is comparable with apres.
            obtenu << t.value("societe").toString() + ':' + groupes.join('/') + ':' + t.value("archive").toString();
        }
        QCOMPARE(obtenu, apres);
        // The stored namesakes plus the additions, and no more: no row was inserted twice, and
        // none was dropped.
        QCOMPARE(test::lignes("SELECT id FROM travailleurs WHERE nom = 'Dupont'").size(), stockes.size() + ajoutes);
        QCOMPARE(ligneTravailleur("autre"), autreAvant);
    }

    // The ambiguous card names the stored workers it means, by groups and company; a review
    // holding nothing else offers nothing to apply and does not say there is no difference.
    void carteAmbigue_data()
    {
        QTest::addColumn<QStringList>("stockes");  // "company:group" of each stored Dupont Jean
        QTest::addColumn<QStringList>("fichier");
        QTest::addColumn<QStringList>("lignes");
        QTest::newRow("un enregistré, deux lignes") << QStringList{"ACME:Abattoir"} << QStringList{"GAMMA:PAT", "DELTA:PAT"}
                                                    << QStringList{"2 lignes du fichier pour 1 travailleur de ce nom : "
                                                                   "impossible de savoir qui est qui, rien n'est changé",
                                                                   "Enregistré : Abattoir · ACME"};
        QTest::newRow("deux enregistrés, une ligne") << QStringList{"ACME:Abattoir", ":PAT"} << QStringList{"GAMMA:PAT"}
                                                     << QStringList{"1 ligne du fichier pour 2 travailleurs de ce nom : "
                                                                    "impossible de savoir qui est qui, rien n'est changé",
                                                                    "Enregistré : Abattoir · ACME",
                                                                    "Enregistré : PAT · sans société"};
    }
    void carteAmbigue()
    {
        QFETCH(QStringList, stockes);
        QFETCH(QStringList, fichier);
        QFETCH(QStringList, lignes);
        for (qsizetype i = 0; i < stockes.size(); ++i)
            travailleur(QStringLiteral("d%1").arg(i), "Dupont", "Jean", {groupe(stockes[i].section(':', 1))}, {},
                        stockes[i].section(':', 0, 0));
        QList<Ligne> rangs;
        for (const QString &f : fichier)
            rangs.append({.nom = "Dupont", .prenom = "Jean", .societe = f.section(':', 0, 0), .groupes = f.section(':', 1)});
        ScreenStack pile;
        ImportExcelPage *page = ouvrir(pile);
        ImportExcelPageState::setChoixFichierPourTests([&] { return classeur(rangs); });
        test::await(page->state()->choisirFichier());
        QVERIFY2(page->state()->diff(), qPrintable(page->state()->erreur().value_or(QString())));
        auto *vue = page->findChild<VueCartes *>("details");
        QVERIFY(vue);
        // Only the ambiguity heading and its single card, with no other section and no "no
        // difference" panel.
        QCOMPARE(vue->nombre(), 2);
        QCOMPARE(vue->carte(0).titre.texte, QStringLiteral("Homonymes ambigus (non importés)"));
        QCOMPARE(vue->carte(1).titre.texte, QStringLiteral("Jean Dupont"));
        QStringList lu;
        for (const CartePeinte::Texte &t : vue->carte(1).lignes)
            lu << t.texte;
        // Namesakes come in no set order among themselves.
        std::sort(lu.begin() + std::min<qsizetype>(1, lu.size()), lu.end());
        QCOMPARE(lu, lignes);
        // An ambiguity alone gives nothing to apply, yet "aucuneDifference" must not be shown
        // either.
        QVERIFY(!page->boutonAppliquer());
        QVERIFY(!page->findChild<QWidget *>("aucuneDifference"));
    }

    void annulerArchivage()
    {
        travailleur("absent", "Absent", "Zoé", {groupe("Abattoir")});
        ScreenStack pile;
        std::optional<QVariant> resultat;
        ImportExcelPage *page = ouvrir(pile, &resultat);
        // The row has no group, and the stored Absent Zoé is missing from the file, so applying
        // has to ask first.
        test::await(page->state()->lireFichier(classeur({{.nom = "Nouveau", .prenom = "Né"}})));
        const int avant = nombre("travailleurs");
        QTest::mouseClick(page->boutonAppliquer(), Qt::LeftButton);
        ModalDialog *question = confirmation(pile);
        QVERIFY(question);
        test::bouton(question, QStringLiteral("Annuler"), true)->click();
        // A short wait lets any queued work run, so the checks below would catch a write made
        // after the cancel.
        QTest::qWait(50);
        QCOMPARE(nombre("travailleurs"), avant);
        QCOMPARE(ligneTravailleur("absent").value("archive").toInt(), 0);
        // Cancelling neither closes the page nor leaves it stuck in the applying state.
        QVERIFY(!resultat);
        QVERIFY(!page->state()->applying());
    }

    // A new group named by three rows in three cases is created once, with the palette
    // colour that follows the six seeded groups; an empty cell gives "Sans groupe".
    void nouveauxGroupesEtComptes()
    {
        const int groupesAvant = int(test::await(db().getGroupes()).size());
        // The store starts with six seeded groups, which the palette colour checked below depends
        // on.
        QCOMPARE(groupesAvant, 6);
        ScreenStack pile;
        std::optional<QVariant> resultat;
        ImportExcelPage *page = ouvrir(pile, &resultat);
        // Dupont Jean and dupont jean are two separate additions; both ask for an account ("oui",
        // "x"), and so does Иванов, who has an empty first name and no group.
        test::await(page->state()->lireFichier(classeur({
            {.nom = "Dupont", .prenom = "Jean", .groupes = "Découpe", .compte = "oui"},
            {.nom = "dupont", .prenom = "jean", .groupes = "DÉCOUPE / Abattoir", .compte = "x"},
            {.nom = "Martin", .prenom = "Luc", .groupes = "découpe/Emballage"},
            {.nom = "Иванов", .prenom = "", .compte = "oui"},
        })));
        QCOMPARE(page->state()->diff()->ajouts.size(), 4);
        QVERIFY(page->state()->diff()->suppressions.isEmpty());
        // QPointer turns null if the page is destroyed on closing, so the failure message never
        // reads a deleted page.
        QPointer<ImportExcelPage> garde(page);
        QTest::mouseClick(page->boutonAppliquer(), Qt::LeftButton);
        QTRY_VERIFY2_WITH_TIMEOUT(resultat.has_value(),
                                  qPrintable(garde ? garde->state()->erreur().value_or("?") : QString("fermé")), 20000);

        const auto groupes = test::lignes("SELECT nom, couleur FROM groupes_fonction WHERE nom IN ('Découpe', 'Emballage') "
                                          "ORDER BY ordre");
        QCOMPARE(groupes.size(), 2);
        // Découpe, created first, takes the first expected colour, and Emballage takes the next
        // one.
        QCOMPARE(groupes.at(0).value("couleur").toString(), QStringLiteral("FF607D8B"));
        QCOMPARE(groupes.at(1).value("couleur").toString(), QStringLiteral("FF4CAF50"));
        const QString decoupe = groupe("Découpe");
        const auto membres = test::lignes(
            "SELECT t.prenom, t.groupe_fonction_id, COUNT(tg.groupe_id) AS n FROM travailleurs t "
            "JOIN travailleur_groupes tg ON tg.travailleur_id = t.id GROUP BY t.id ORDER BY t.nom, t.prenom");
        // Ordered by nom and then prenom under SQLite's default collation: Dupont, Martin, dupont,
        // then Иванов, which fixes the indices used below.
        QCOMPARE(membres.size(), 4);
        QCOMPARE(membres.at(0).value("groupe_fonction_id").toString(), decoupe);
        QCOMPARE(membres.at(2).value("n").toInt(), 2); // dupont jean: Découpe and Abattoir
        // An empty groups cell puts the worker in the "Sans groupe" group.
        QCOMPARE(membres.at(3).value("groupe_fonction_id").toString(), DatabaseHelper::idSansGroupe());
        // Created by the import at order 0, as everywhere else.
        QCOMPARE(test::lignes("SELECT ordre FROM groupes_fonction WHERE id = ?", {DatabaseHelper::idSansGroupe()})
                     .value(0)
                     .value("ordre")
                     .toInt(),
                 0);

        const auto comptes = test::lignes("SELECT login, mot_de_passe_hash, est_compte_personnel FROM utilisateurs_app "
                                          "WHERE travailleur_id IS NOT NULL");
        // Only the first Dupont Jean gets an account: the second row would reuse the login
        // Dupont.J, and Иванов gets an empty login.
        QCOMPARE(comptes.size(), 1);
        QCOMPARE(comptes.first().value("login").toString(), QStringLiteral("Dupont.J"));
        QCOMPARE(comptes.first().value("mot_de_passe_hash").toString(), AuthService::hashMotDePasse("12345"));
        QCOMPARE(test::texteSnack(&pile),
                 QStringLiteral("4 ajoutés — 2 comptes non créés (« Dupont.J » déjà utilisé, login vide pour « Иванов »)"));
    }

    void sansMotDePasseParDefaut()
    {
        // The default configuration has no staff password, so the worker is still added but his
        // account is not created.
        Configuration::installer(Configuration{});
        ScreenStack pile;
        std::optional<QVariant> resultat;
        ImportExcelPage *page = ouvrir(pile, &resultat);
        test::await(page->state()->lireFichier(classeur({{.nom = "Dupont", .prenom = "Jean", .compte = "oui"}})));
        QTest::mouseClick(page->boutonAppliquer(), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(resultat.has_value(), 20000);
        QCOMPARE(test::lignes("SELECT id FROM travailleurs WHERE nom = 'Dupont'").size(), 1);
        QCOMPARE(test::texteSnack(&pile),
                 QStringLiteral("1 ajoutés — 1 compte non créé (aucun mot de passe par défaut n’est configuré)"));
    }

    // A statement that fails in the middle of the apply leaves the store as it was.
    void panneAuMilieu()
    {
        travailleur("t1", "Dupont", "Jean", {groupe("Abattoir")}, {}, QStringLiteral("ACME"));
        // The trigger aborts any insert of a worker named Panne with the message "disque plein".
        test::executer("CREATE TRIGGER panne BEFORE INSERT ON travailleurs WHEN NEW.nom = 'Panne' "
                       "BEGIN SELECT RAISE(ABORT, 'disque plein'); END");
        ScreenStack pile;
        std::optional<QVariant> resultat;
        ImportExcelPage *page = ouvrir(pile, &resultat);
        // The workbook holds a row that creates a group and an account, the failing row, and a
        // change to t1, so a rollback has to undo work of every kind.
        test::await(page->state()->lireFichier(classeur({
            {.nom = "Avant", .prenom = "A", .groupes = "Nouveau groupe", .compte = "oui"},
            {.nom = "Panne", .prenom = "B"},
            {.nom = "Dupont", .prenom = "Jean", .societe = "Autre"},
        })));
        // Snapshot taken after reading but before applying; reading itself writes nothing.
        const auto travailleursAvant = test::lignes("SELECT * FROM travailleurs ORDER BY id");
        const int groupesAvant = nombre("groupes_fonction");
        const int comptesAvant = nombre("utilisateurs_app");
        const int membresAvant = nombre("travailleur_groupes");
        // Called directly; there are no archivings, so no confirmation would appear anyway.
        test::await(page->state()->appliquerDiff());
        // The page stays open on failure.
        QVERIFY(!resultat);
        QVERIFY(!page->state()->applying());
        QCOMPARE(test::lignes("SELECT * FROM travailleurs ORDER BY id"), travailleursAvant);
        QCOMPARE(nombre("groupes_fonction"), groupesAvant);
        QCOMPARE(nombre("utilisateurs_app"), comptesAvant);
        QCOMPARE(nombre("travailleur_groupes"), membresAvant);
        auto *erreur = page->findChild<QLabel *>("texteErreur");
        QVERIFY(erreur->isVisible());
        // The error names the database's message and says that nothing was modified.
        QVERIFY2(erreur->text().contains("disque plein") && erreur->text().contains("rien n’a été modifié"),
                 qPrintable(erreur->text()));
        // The apply button is enabled again, so the user can retry.
        QVERIFY(page->boutonAppliquer()->isEnabled());
    }

    void compteRestreint()
    {
        // Only Abattoir is visible to this account, while the absent worker belongs to PAT.
        test::connecterCompte({.groupesVisibles = groupe("Abattoir")});
        travailleur("absent", "Absent", "Zoé", {groupe("PAT")});
        ScreenStack pile;
        ImportExcelPage *page = ouvrir(pile);
        test::await(page->state()->lireFichier(classeur({{.nom = "Nouveau", .prenom = "Né"}})));
        // The button is shown but disabled, and its tooltip explains the refusal.
        QVERIFY(page->boutonAppliquer());
        QVERIFY(!page->boutonAppliquer()->isEnabled());
        QCOMPARE(page->boutonAppliquer()->toolTip(), ImportExcelPageState::refusDroits());
        // Called anyway: refused before any write.
        const int avant = nombre("travailleurs");
        test::await(page->state()->appliquerDiff());
        QCOMPARE(nombre("travailleurs"), avant);
        // The refusal is reported through erreur(), with the same text as the tooltip.
        QCOMPARE(page->state()->erreur(), std::optional<QString>(ImportExcelPageState::refusDroits()));
        QCOMPARE(ligneTravailleur("absent").value("archive").toInt(), 0);
    }

    void erreurs_data()
    {
        QTest::addColumn<QByteArray>("octets");
        QTest::addColumn<QString>("erreur");
        // The first row writes a fixed byte sequence that the reader must reject with the .xls
        // message.
        QTest::newRow(".xls") << QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1\0\0\0\0", 12)
                              << "Format .xls non pris en charge : enregistrez le fichier au format .xlsx.";
        test::ClasseurXml vide;
        vide.donnees = test::entetes();
        // Headers with no data row are refused with the message about the required layout.
        QTest::newRow("en-têtes seuls") << vide.octets() << "Le fichier doit avoir 2 lignes d’en-tête puis les données.";
    }
    // The error card shows the reading's error and nothing is compared; a new file clears it.
    void erreurs()
    {
        QFETCH(QByteArray, octets);
        QFETCH(QString, erreur);
        // The path always ends in .xlsx, so the .xls case is recognised from the bytes, not from
        // the name.
        const QString chemin = m_magasin->filePath("mauvais.xlsx");
        QFile f(chemin);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(octets);
        f.close();
        ScreenStack pile;
        ImportExcelPage *page = ouvrir(pile);
        test::await(page->state()->lireFichier(chemin));
        QCOMPARE(page->findChild<QLabel *>("texteErreur")->text(), erreur);
        QVERIFY(page->findChild<QWidget *>("carteErreur")->isVisible());
        // After a failed read there is no diff to show or apply.
        QVERIFY(!page->state()->diff());
        QVERIFY(page->boutonFichier()->isEnabled());
        // Even a chooser that returns an empty path hides the error card.
        ImportExcelPageState::setChoixFichierPourTests([] { return QString(); });
        test::await(page->state()->choisirFichier());
        QVERIFY(!page->findChild<QWidget *>("carteErreur")->isVisible());
    }

    void aideColonnes()
    {
        const QStringList &aide = ImportExcelPageState::aideColonnes();
        QCOMPARE(aide.size(), 23);
        QVERIFY(aide.at(2).startsWith("   Valeur spéciale") && aide.at(7).startsWith("   Toute") && aide.at(17).startsWith("   NON"));
        QVERIFY(aide.at(20).isEmpty());
    }
};

int main(int argc, char **argv)
{
    // The zone is set, and tzset called, before QApplication exists, so that C library time
    // functions use it throughout the run.
    qputenv("TZ", "Europe/Brussels");
    tzset();
    QApplication app(argc, argv);
    TestImportExcelPage test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_import_excel_page.moc"
