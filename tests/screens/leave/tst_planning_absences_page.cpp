/*
 * Qt Test suite for the absence planning page and its state object, each test run against a fresh
 * temporary store with an admin account set up in init. Tests fill workers and absences through
 * the DatabaseHelper singleton or plain SQL, then either drive PlanningAbsencesPageState directly
 * or show a PlanningAbsencesPage on a ScreenStack and inspect its month grid, card lists, forms
 * and snack bar. Direct state tests cover loading, filtering, saving, deleting and overlap
 * questions. The pure helpers that map labels to kinds, kinds to labels and count working days are
 * table-driven through their _data rows. main sets the time zone before the application starts, so
 * that day counts across clock changes are the same on every machine.
 */
#include "database/database.h"
#include "database/database_helper.h"
#include "models/absence.h"
#include "models/groupe_fonction.h"
#include "models/travailleur.h"
#include "screens/leave/planning_absences_page.h"
#include "widgets/genres.h"
#include "widgets/grille_mois.h"
#include "widgets/overlay.h"
#include "widgets/material_icon.h"
#include "widgets/screen_stack.h"
#include "widgets/snack_bar.h"
#include "widgets/theme.h"

#include "support/await.h"
#include "support/cartes_test.h"
#include "support/environnement_test.h"
#include "support/hote_factice.h"
#include "support/ids.h"
#include "support/ordre_focus.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QPlainTextEdit>
#include <QMenu>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTabBar>
#include <QToolButton>
#include <QTest>

#include <ctime>
#include <tuple>
#include <memory>
#include <optional>

namespace {

using test::ids;

using OptTexte = std::optional<QString>;

// Today shifted by decalage days as "yyyy-MM-dd". For example, jour(-1) is yesterday, so every
// test stays relative to the day it runs. Because the format is fixed-width, comparing two such
// strings gives the same order as comparing the dates, which the section split in
// sectionsAvecPremiersJoursEgaux relies on.
QString jour(int decalage)
{
    return QDate::currentDate().addDays(decalage).toString(QStringLiteral("yyyy-MM-dd"));
}

} // namespace

// Test object run by QTest::qExec in main. Each private slot is one test, and init and cleanup
// bracket every test function and every data row.
class TestPlanningAbsencesPage : public QObject
{
    Q_OBJECT

private:
    // Emplaced in init and reset in cleanup, so each test and each data row starts from an empty
    // store. The optional lets the old store be destroyed before the next one is created.
    std::optional<test::MagasinTemporaire> m_magasin;

    // Every insertion made by the helpers below goes through this process-wide instance.
    DatabaseHelper &db() { return DatabaseHelper::instance(); }

    // The page alone on the stack, shown at that size, once its first load has ended.
    static PlanningAbsencesPage *afficherCharge(ScreenStack &pile, QSize taille = {1000, 800})
    {
        // The caller's ScreenStack must outlive the returned pointer, since tests keep using the
        // page after this returns.
        auto *page = new PlanningAbsencesPage;
        pile.push(page);
        pile.resize(taille);
        pile.show();
        // Awaits a load of the page's own state, so callers can read rows and cards straight after
        // the call.
        test::await(page->state()->charger());
        return page;
    }
    // Inserts the group only when no row with that id exists, so several workers in g1 do not
    // insert it twice. The worker's names are derived from the id: t1 becomes "Prénomt1 Nomt1",
    // which the expected strings in later tests rely on.
    void ajouterTravailleur(const QString &id, const QString &groupe = QStringLiteral("g1"))
    {
        if (test::lignes("SELECT id FROM groupes_fonction WHERE id = ?", {groupe}).isEmpty())
            test::await(db().insertGroupe(GroupeFonction(groupe, groupe, QStringLiteral("FF2196F3"))));
        test::await(db().insertTravailleur(Travailleur(id, QStringLiteral("Nom") + id, QStringLiteral("Prénom") + id,
                                                       groupe, std::nullopt, std::nullopt),
                                           QStringList{groupe}));
    }
    // Absence with no comment; options carry the status, the label and the requester, as the
    // designated initialisers in the tests show.
    void ajouterAbsence(const QString &id, const QString &travailleur, const QString &debut, const QString &fin,
                        TypeAbsence type = TypeAbsence::conge, Absence::Options options = {})
    {
        test::await(db().insertAbsence(Absence(id, travailleur, type, debut, fin, std::nullopt, options)));
    }

private Q_SLOTS:
    void init()
    {
        // Fails the test at once if the temporary store could not be created, before any query
        // runs against it.
        QVERIFY(m_magasin.emplace().isValid());
        // A one-minute snack duration keeps each message on screen until test::texteSnack reads
        // it.
        SnackBar::setDefaultDurationMs(60000);
        // An admin sees every group, so no row is hidden by rights; droits reconnects with
        // narrower accounts to check that filtering.
        test::connecterCompte({.estAdmin = true});
    }
    void cleanup() { m_magasin.reset(); }

    // The rows expect case-insensitive matching ("CONGÉ payé"), congé to win over maladie in
    // "Congé maladie", "SansSolde" without a space to still give sanssolde, and an unknown or
    // empty label to fall back to autre.
    void typeDepuisLabel_data()
    {
        QTest::addColumn<QString>("label");
        QTest::addColumn<int>("type");
        QTest::newRow("Congé") << "Congé" << int(TypeAbsence::conge);
        QTest::newRow("congé payé, casse") << "CONGÉ payé" << int(TypeAbsence::conge);
        QTest::newRow("Maladie") << "Maladie" << int(TypeAbsence::maladie);
        QTest::newRow("cong avant malad") << "Congé maladie" << int(TypeAbsence::conge);
        QTest::newRow("Sans solde") << "Sans solde" << int(TypeAbsence::sanssolde);
        QTest::newRow("sanssolde") << "SansSolde" << int(TypeAbsence::sanssolde);
        QTest::newRow("Vacances") << "Vacances" << int(TypeAbsence::autre);
        QTest::newRow("vide") << "" << int(TypeAbsence::autre);
    }
    void typeDepuisLabel()
    {
        QFETCH(QString, label);
        QFETCH(int, type);
        // The kind's valeur() is cast to int so it can be compared with the int column.
        QCOMPARE(int(PlanningAbsencesPageState::typeDepuisLabel(label).valeur()), type);
    }

    // The first label in the list that maps to the requested kind is returned, so list order
    // decides. When no label maps to the kind, a default label for that kind is returned ("Congé",
    // "Sans solde"), and "Vacances" maps to autre.
    void labelPourType_data()
    {
        QTest::addColumn<QStringList>("types");
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("label");
        QTest::newRow("premier label du genre") << QStringList{"Congé payé", "Congé", "Maladie"} << int(TypeAbsence::conge) << "Congé payé";
        QTest::newRow("ordre changé") << QStringList{"Congé", "Congé payé", "Maladie"} << int(TypeAbsence::conge) << "Congé";
        QTest::newRow("genre absent: repli") << QStringList{"Vacances", "Maladie"} << int(TypeAbsence::conge) << "Congé";
        QTest::newRow("autre sous Vacances") << QStringList{"Vacances", "Maladie"} << int(TypeAbsence::autre) << "Vacances";
        QTest::newRow("liste vide") << QStringList{} << int(TypeAbsence::sanssolde) << "Sans solde";
    }
    void labelPourType()
    {
        QFETCH(QStringList, types);
        QFETCH(int, type);
        QFETCH(QString, label);
        // The int column is turned back into a TypeAbsence through its Valeur enum.
        QCOMPARE(PlanningAbsencesPageState::labelPourType(TypeAbsence(TypeAbsence::Valeur(type)), types), label);
    }

    // Weekdays counted in an inclusive range. Friday 07/03 to Monday 10/03/2025 counts Friday and
    // Monday, giving 2. Friday 28/03 to Tuesday 01/04 spans the March clock change and counts
    // Friday, Monday and Tuesday, giving 3, so a 23-hour day must not drop or add a day. A range
    // whose end is before its start counts 0.
    void joursOuvres_data()
    {
        QTest::addColumn<QString>("debut");
        QTest::addColumn<QString>("fin");
        QTest::addColumn<int>("jours");
        QTest::newRow("vendredi à lundi") << "2025-03-07" << "2025-03-10" << 2;
        QTest::newRow("samedi à dimanche") << "2025-03-08" << "2025-03-09" << 0;
        QTest::newRow("heure d'été, 28/03 → 01/04/2025") << "2025-03-28" << "2025-04-01" << 3;
        QTest::newRow("heure d'hiver, 24/10 → 28/10/2025") << "2025-10-24" << "2025-10-28" << 3;
        QTest::newRow("un jour") << "2025-03-05" << "2025-03-05" << 1;
        QTest::newRow("fin avant début") << "2025-03-10" << "2025-03-07" << 0;
    }
    void joursOuvres()
    {
        QFETCH(QString, debut);
        QFETCH(QString, fin);
        QFETCH(int, jours);
        QCOMPARE(PlanningAbsencesPageState::joursOuvres(debut, fin), jours);
    }

    // An absence is current until the end of its last day; the filter applies to both sections.
    void sections()
    {
        ajouterTravailleur("t1");
        ajouterTravailleur("t2");
        ajouterAbsence("hier", "t1", jour(-10), jour(-1));
        // Ends today, so with jour(0) as the reference it still belongs to the coming section.
        ajouterAbsence("aujourdhui", "t1", jour(-30), jour(0));
        ajouterAbsence("demain", "t2", jour(1), jour(2));
        ajouterAbsence("ancienne", "t2", jour(-40), jour(-35));
        PlanningAbsencesPageState etat;
        test::await(etat.charger());
        // Coming absences are in ascending start order: aujourdhui starts 30 days back, demain
        // starts tomorrow.
        QCOMPARE(ids(etat.absencesFutures(jour(0))), (QStringList{"aujourdhui", "demain"}));
        // Past absences are in descending start order: hier starts at -10, ancienne at -40.
        QCOMPARE(ids(etat.absencesPassees(jour(0))), (QStringList{"hier", "ancienne"}));
        // Toggles t2 into the selection; the same call at the end toggles it out again, which
        // brings all four absences back.
        etat.basculerSelection("t2");
        QCOMPARE(ids(etat.absencesFutures(jour(0))), QStringList{"demain"});
        QCOMPARE(ids(etat.absencesPassees(jour(0))), QStringList{"ancienne"});
        etat.basculerSelection("t2");
        QCOMPARE(etat.absencesFiltrees().size(), 4);
    }

    // The opening shows the month first (the calendar it opens on) with an empty list, then
    // every absence; a reload keeps the whole list in sight until the new one is read.
    void moisDAbordPuisTout()
    {
        ajouterTravailleur("t1");
        // First day of the current month: the calendar's opening month.
        const QDate premier(QDate::currentDate().year(), QDate::currentDate().month(), 1);
        const auto texte = [](QDate d) { return d.toString(QStringLiteral("yyyy-MM-dd")); };
        // dedans lies inside the month and a_cheval spans its first day; avant ends weeks before
        // and apres starts two months later, so only the first two belong to the month read.
        ajouterAbsence("dedans", "t1", texte(premier.addDays(2)), texte(premier.addDays(4)));
        ajouterAbsence("a_cheval", "t1", texte(premier.addDays(-3)), texte(premier.addDays(1)));
        ajouterAbsence("avant", "t1", texte(premier.addDays(-40)), texte(premier.addDays(-35)));
        ajouterAbsence("apres", "t1", texte(premier.addMonths(2)), texte(premier.addMonths(2).addDays(3)));
        // Snapshot of the state taken at each changed signal, so the order of intermediate states
        // can be checked afterwards.
        struct Vu
        {
            bool chargement, complete;
            QStringList absences;
            qsizetype mois, liste;
        };
        PlanningAbsencesPageState etat;
        QList<Vu> vus;
        // Captures vus and etat by reference; both live until the end of the test, longer than the
        // connection is used.
        connect(&etat, &PlanningAbsencesPageState::changed, this, [&] {
            vus.append({etat.chargement(), etat.listeComplete(), ids(etat.absences()), etat.lignesMois().size(),
                        etat.lignesListe().size()});
        });
        // The store held: both reads are queued before either runs.
        Database *base = test::await(DatabaseHelper::instance().database());
        // Shared so the copy held by the blocking job keeps the semaphore alive. It starts with no
        // permits, so acquire blocks until release.
        auto libre = std::make_shared<QSemaphore>();
        auto retenue = base->run([libre](SqlConnection &) {
            libre->acquire();
            return 0;
        });
        auto chargement = etat.charger();
        // Released only after charger() has queued its reads, so they run behind the blocking job
        // and their order is preserved.
        libre->release();
        test::await(std::move(retenue));
        test::await(std::move(chargement));
        // The first snapshot where loading has ended is the month-only result, before the whole
        // list arrives.
        const auto premierVu = std::find_if(vus.cbegin(), vus.cend(), [](const Vu &v) { return !v.chargement; });
        QVERIFY(premierVu != vus.cend());
        QVERIFY(!premierVu->complete);
        QCOMPARE(premierVu->absences, (QStringList{"dedans", "a_cheval"}));
        QCOMPARE(premierVu->mois, 2);
        // The list section is still empty at that point: only the month's rows are filled.
        QCOMPARE(premierVu->liste, 0);
        QVERIFY(etat.listeComplete());
        // Descending start order: apres (+2 months), dedans, a_cheval, then avant (-40 days).
        QCOMPARE(ids(etat.absences()), (QStringList{"apres", "dedans", "a_cheval", "avant"}));
        QCOMPARE(etat.lignesMois().size(), 2);
        // Four rows plus two headings. apres always lies ahead and avant always lies behind, so
        // both sections are present whatever today is.
        QCOMPARE(etat.lignesListe().size(), 4 + 2);

        // A reload: never an empty or partial list on the way.
        ajouterAbsence("nouvelle", "t1", texte(premier.addMonths(3)), texte(premier.addMonths(3)));
        vus.clear();
        test::await(etat.charger());
        QVERIFY(!vus.isEmpty());
        for (const Vu &v : std::as_const(vus)) {
            QVERIFY(!v.chargement);
            QVERIFY(v.complete);
            // Every intermediate state of the reload still shows at least the old four rows and
            // two headings.
            QVERIFY(v.liste >= 4 + 2);
        }
        QCOMPARE(etat.absences().size(), 5);
        // After the reload, the new absence adds one row under the same two headings.
        QCOMPARE(vus.constLast().liste, 5 + 2);
    }

    // Absences that begin the same day keep the store's order in both sections, as a stable
    // sort of the whole list gives them; the list shows the same rows in the same order.
    void sectionsAvecPremiersJoursEgaux()
    {
        ajouterTravailleur("t1");
        ajouterTravailleur("t2");
        // The start day cycles through 0, 5 and 10, so four absences share each start day. f rows
        // end today or later and p rows end at least 20 days back. Odd i goes to t1 and even i to
        // t2, six absences each.
        for (int i = 0; i < 12; ++i) {
            const int debut = (i % 3) * 5;
            ajouterAbsence(QStringLiteral("f%1").arg(i), i % 2 ? "t1" : "t2", jour(debut), jour(debut + 2));
            ajouterAbsence(QStringLiteral("p%1").arg(i), i % 2 ? "t1" : "t2", jour(-40 + debut), jour(-30 + debut));
        }
        PlanningAbsencesPageState etat;
        test::await(etat.charger());
        // One pass without a filter, then one with t1 toggled in; the empty QString skips the
        // toggle.
        for (const QString &selection : {QString(), QStringLiteral("t1")}) {
            if (!selection.isEmpty())
                etat.basculerSelection(selection);
            QList<Absence> futures, passees;
            for (const Absence &a : etat.absencesFiltrees())
                (a.dateFin() >= jour(0) ? futures : passees).append(a);
            // A stable sort keeps the absencesFiltrees order among equal start days; that order is
            // the reference the state must match.
            std::stable_sort(futures.begin(), futures.end(),
                             [](const Absence &x, const Absence &y) { return x.dateDebut() < y.dateDebut(); });
            std::stable_sort(passees.begin(), passees.end(),
                             [](const Absence &x, const Absence &y) { return x.dateDebut() > y.dateDebut(); });
            QCOMPARE(ids(etat.absencesFutures(jour(0))), ids(futures));
            QCOMPARE(ids(etat.absencesPassees(jour(0))), ids(passees));
            QCOMPARE(etat.absencesFutures(jour(0)).size(), selection.isEmpty() ? 12 : 6);
            QStringList liste;
            // Headings are skipped; only the Future and Passee rows are compared with the two
            // sections joined in order.
            for (const PlanningAbsencesPageState::Ligne &l : etat.lignesListe())
                if (l.genre == PlanningAbsencesPageState::GenreLigne::Future
                    || l.genre == PlanningAbsencesPageState::GenreLigne::Passee)
                    liste << l.absence.id();
            QCOMPARE(liste, ids(futures) + ids(passees));
        }
    }

    // Editing keeps the status, the label and the requester; a blank comment clears it.
    void modificationGardeLeStatut()
    {
        ajouterTravailleur("t1");
        // Stored with a comment, a label, a pending status and a requester, so the edit below can
        // show which of them survive.
        test::await(db().insertAbsence(Absence("a", "t1", TypeAbsence::conge, "2026-05-04", "2026-05-08",
                                               QStringLiteral("Mariage"),
                                               {.typeLibelle = QStringLiteral("Congé payé"),
                                                .statut = Absence::statutEnAttente(),
                                                .demandePar = QStringLiteral("u1")})));
        PlanningAbsencesPageState etat;
        test::await(etat.charger());
        // Passes the loaded absence to edit it, changing kind and dates, with a comment of spaces
        // only.
        QVERIFY(test::await(etat.enregistrerAbsence(etat.absences().first(), "t1", TypeAbsence::maladie, "2026-05-05",
                                                    "2026-05-09", "   ")));
        // value(0) gives an empty map if the row is missing, so the compares below fail instead of
        // crashing.
        const QVariantMap l = test::lignes("SELECT * FROM absences WHERE id = 'a'").value(0);
        QCOMPARE(l.value("statut").toString(), QStringLiteral("en_attente"));
        QCOMPARE(l.value("type_libelle").toString(), QStringLiteral("Congé payé"));
        QCOMPARE(l.value("demande_par").toString(), QStringLiteral("u1"));
        QCOMPARE(l.value("type").toString(), QStringLiteral("maladie"));
        QCOMPARE(l.value("date_debut").toString(), QStringLiteral("2026-05-05"));
        // A blank comment is stored as NULL rather than as spaces.
        QVERIFY(l.value("commentaire").isNull());

        // A row deleted meanwhile is not revived.
        test::await(db().supprimerAbsence("a"));
        // The state still holds the absence, but the save is refused and the row keeps its
        // deletion flag.
        QVERIFY(!test::await(etat.enregistrerAbsence(etat.absences().first(), "t1", TypeAbsence::conge, "2026-05-05",
                                                     "2026-05-09", "")));
        // Deletion sets the supprime flag and keeps the row, which is why the row can still be
        // read here.
        QCOMPARE(test::lignes("SELECT supprime FROM absences WHERE id = 'a'").value(0).value("supprime").toInt(), 1);
    }

    // An overlap with another absence of the worker is asked; a refused request is none.
    void chevauchement_data()
    {
        QTest::addColumn<QString>("statutExistant");
        QTest::addColumn<bool>("reponse");
        QTest::addColumn<bool>("question");
        QTest::addColumn<int>("lignes");
        // The new absence from 08/05 to 12/05 shares 8 May with the existing 04/05–08/05 one; the
        // row count is 1 when the save is declined and 2 when it goes through.
        QTest::newRow("approuvée, refusé d'enregistrer") << "approuve" << false << true << 1;
        QTest::newRow("approuvée, enregistré quand même") << "approuve" << true << true << 2;
        QTest::newRow("en attente compte aussi") << "en_attente" << false << true << 1;
        QTest::newRow("refusée ne compte pas") << "refuse" << false << false << 2;
    }
    void chevauchement()
    {
        QFETCH(QString, statutExistant);
        QFETCH(bool, reponse);
        QFETCH(bool, question);
        QFETCH(int, lignes);
        ajouterTravailleur("t1");
        ajouterAbsence("a", "t1", "2026-05-04", "2026-05-08", TypeAbsence::conge, {.statut = statutExistant});
        PlanningAbsencesPageState etat;
        QStringList questions;
        // Replaces the confirmation step with a coroutine that records each question and answers
        // reponse without any dialog.
        etat.setConfirmation([&questions, reponse](QString q) -> QCoro::Task<bool> {
            questions << q;
            co_return reponse;
        });
        test::await(etat.charger());
        // nullopt asks for a new absence rather than an edit.
        test::await(etat.enregistrerAbsence(std::nullopt, "t1", TypeAbsence::maladie, "2026-05-08", "2026-05-12", ""));
        QCOMPARE(questions.size(), question ? 1 : 0);
        if (question)
            QCOMPARE(questions.first(),
                     QStringLiteral("Prénomt1 Nomt1 a déjà une absence du 04/05/2026 au 08/05/2026 — enregistrer quand même ?"));
        QCOMPARE(test::lignes("SELECT COUNT(*) AS n FROM absences").value(0).value("n").toInt(), lignes);
    }

    // Without a window the overlap's question is the host's dialog: declined, nothing is
    // written and nothing said; accepted, the write goes through. The day form's write says
    // how many absences it added.
    void sansFenetre_data()
    {
        QTest::addColumn<bool>("parJour");
        QTest::addColumn<QVariant>("reponse");
        QTest::addColumn<int>("dialogues");
        QTest::addColumn<int>("lignes");
        QTest::addColumn<QStringList>("messages");
        QTest::newRow("chevauchement refusé") << false << QVariant() << 1 << 1 << QStringList{};
        QTest::newRow("chevauchement accepté") << false << QVariant(true) << 1 << 2 << QStringList{};
        QTest::newRow("formulaire du jour") << true << QVariant() << 0 << 3 << QStringList{"2 absences ajoutées"};
    }
    void sansFenetre()
    {
        QFETCH(bool, parJour);
        QFETCH(QVariant, reponse);
        QFETCH(int, dialogues);
        QFETCH(int, lignes);
        QFETCH(QStringList, messages);
        ajouterTravailleur("t1");
        ajouterTravailleur("t2");
        ajouterAbsence("a", "t1", "2026-05-04", "2026-05-08");
        // HoteFactice records dialogs and messages. An invalid reponse queues no answer, which is
        // treated as a decline.
        auto hote = std::make_shared<test::HoteFactice>();
        if (reponse.isValid())
            hote->resultatsDialogues << reponse;
        // The state is built with the host and no page, so the question and the message can only
        // go through the host.
        PlanningAbsencesPageState etat(hote);
        test::await(etat.charger());
        QVERIFY(!etat.chargement());
        if (parJour)
            QVERIFY(test::await(etat.ajouterPourTravailleurs({"t1", "t2"}, TypeAbsence::conge, "2026-06-01",
                                                             "2026-06-02", "")));
        else
            QCOMPARE(test::await(etat.enregistrerAbsence(std::nullopt, "t1", TypeAbsence::maladie, "2026-05-08",
                                                         "2026-05-12", "")),
                     reponse.toBool());
        QCOMPARE(hote->dialogues.size(), dialogues);
        QCOMPARE(test::lignes("SELECT COUNT(*) AS n FROM absences").value(0).value("n").toInt(), lignes);
        // The state's own list must match the table, which shows the write was folded back into
        // it.
        QCOMPARE(etat.absences().size(), lignes);
        QCOMPARE(hote->textes(), messages);
    }

    // The day form's "already absent" box gives each absence its kind's icon in its colour;
    // a worker offered shows his company under his name, in smaller type.
    void formulaireJourDessin()
    {
        ajouterTravailleur("t1");
        ajouterTravailleur("t2");
        // The company is set by SQL because the worker helper does not fill it.
        test::executer("UPDATE travailleurs SET societe = 'ACME' WHERE id IN ('t1', 't2')");
        ajouterAbsence("a1", "t1", "2026-05-04", "2026-05-08", TypeAbsence::maladie);
        PlanningAbsencesPageState etat;
        test::await(etat.charger());
        // 5 May falls in t1's absence, so t1 goes to the "already absent" box and t2 is offered.
        FormulaireJour formulaire(etat, QDate(2026, 5, 5));
        QFrame *boite = formulaire.dejaAbsents();
        QVERIFY(!boite->isHidden());
        QCOMPARE(boite->findChild<QLabel *>("enteteDejaAbsents")->text(), QStringLiteral("Déjà absents ce jour (1)"));
        // The icon label is found by an object name built from the kind's icon name.
        auto *icone = boite->findChild<QLabel *>(QStringLiteral("icone_") + Genres::icone(TypeAbsence::maladie));
        QVERIFY(icone);
        // Rendered at 16 px with the label's own device pixel ratio, so the images match on
        // high-DPI screens too.
        QCOMPARE(icone->pixmap().toImage(), materialPixmap(Genres::icone(TypeAbsence::maladie),
                                                           QColor(Genres::couleur(TypeAbsence::maladie)), 16,
                                                           icone->devicePixelRatioF()).toImage());
        QCOMPARE(boite->findChild<QLabel *>("dejaAbsent")->text(), QStringLiteral("Prénomt1 Nomt1"));
        QCheckBox *offert = formulaire.caseDe("t2");
        QVERIFY(offert);
        QCOMPARE(offert->text(), QStringLiteral("Prénomt2 Nomt2"));
        auto *societe = offert->parentWidget()->findChild<QLabel *>("societe");
        QVERIFY(societe);
        QCOMPARE(societe->text(), QStringLiteral("ACME"));
        QVERIFY(QFontInfo(societe->font()).pixelSize() < QFontInfo(offert->font()).pixelSize());
    }

    // The absence form's worker list shows "Prénom Nom" in surname order: letters typed on it
    // find a surname as well as a first name.
    void travailleurParSonNom_data()
    {
        QTest::addColumn<QString>("touches");
        QTest::addColumn<QString>("choisi");
        QTest::newRow("nom") << "d" << "Jean Dupont";
        QTest::newRow("prénom") << "m" << "Marie Curie";
        QTest::newRow("deux lettres du nom") << "du" << "Jean Dupont";
        QTest::newRow("nom parmi les prénoms") << "c" << "Marie Curie";
    }
    void travailleurParSonNom()
    {
        QFETCH(QString, touches);
        QFETCH(QString, choisi);
        test::await(db().insertGroupe(GroupeFonction(QStringLiteral("g1"), QStringLiteral("g1"), QStringLiteral("FF2196F3"))));
        // Anne and Zoé share the surname Bernard, so the keys search a list with repeated
        // surnames.
        for (const auto &[id, prenom, nom] : {std::tuple{"t1", "Marie", "Curie"}, std::tuple{"t2", "Jean", "Dupont"},
                                               std::tuple{"t3", "Anne", "Bernard"}, std::tuple{"t4", "Zoé", "Bernard"}})
            test::await(db().insertTravailleur(Travailleur(QString::fromUtf8(id), QString::fromUtf8(nom),
                                                           QString::fromUtf8(prenom), QStringLiteral("g1"),
                                                           std::nullopt, std::nullopt),
                                               QStringList{QStringLiteral("g1")}));
        PlanningAbsencesPageState etat;
        test::await(etat.charger());
        FormulaireAbsence formulaire(etat, std::nullopt);
        auto *liste = formulaire.findChild<QComboBox *>(QStringLiteral("travailleur"));
        QVERIFY(liste);
        for (const QChar c : touches)
            QTest::keyClick(liste, c.toLatin1());
        QCOMPARE(liste->currentText(), choisi);
    }

    // Who is offered by the day form is judged over the chosen period.
    void travailleursDisponibles_data()
    {
        QTest::addColumn<QString>("debut");
        QTest::addColumn<QString>("fin");
        QTest::addColumn<QStringList>("offerts");
        QTest::newRow("jour sans absence") << "2026-05-01" << "2026-05-01" << QStringList{"t1", "t2", "t3"};
        QTest::newRow("jour de t1") << "2026-05-05" << "2026-05-05" << QStringList{"t2", "t3"};
        QTest::newRow("période qui atteint t2") << "2026-05-05" << "2026-05-20" << QStringList{"t3"};
        // t3's refused request over 1–3 June blocks nothing, while t2's pending one over 18–19 May
        // does.
        QTest::newRow("refus de t3 ne bloque pas") << "2026-06-01" << "2026-06-03" << QStringList{"t1", "t2", "t3"};
    }
    void travailleursDisponibles()
    {
        QFETCH(QString, debut);
        QFETCH(QString, fin);
        QFETCH(QStringList, offerts);
        for (const char *t : {"t1", "t2", "t3"})
            ajouterTravailleur(t);
        ajouterAbsence("a1", "t1", "2026-05-04", "2026-05-08");
        ajouterAbsence("a2", "t2", "2026-05-18", "2026-05-19", TypeAbsence::maladie, {.statut = Absence::statutEnAttente()});
        ajouterAbsence("a3", "t3", "2026-06-01", "2026-06-05", TypeAbsence::conge, {.statut = Absence::statutRefuse()});
        PlanningAbsencesPageState etat;
        test::await(etat.charger());
        QStringList trouves;
        for (const Travailleur &t : etat.travailleursDisponibles(debut, fin))
            trouves << t.id();
        QCOMPARE(trouves, offerts);

        // The form follows its dates.
        FormulaireJour formulaire(etat, QDate(2026, 5, 5));
        QCOMPARE(formulaire.offerts(), (QStringList{"t2", "t3"}));
        formulaire.cocher("t2", true);
        // Extending the end to 20 May reaches t2's pending absence: t2's box disappears and its
        // tick is dropped, leaving the button disabled at zero.
        formulaire.setFin(QDate(2026, 5, 20));
        QCOMPARE(formulaire.offerts(), QStringList{"t3"});
        QVERIFY(!formulaire.caseDe("t2"));
        QVERIFY(formulaire.coches().isEmpty());
        QVERIFY(!formulaire.boutonValider()->isEnabled());
        QCOMPARE(formulaire.boutonValider()->text(), QStringLiteral("Ajouter (0)"));
    }

    // Grid: three dots for four absences, the tint of the earliest, refused requests left out,
    // an absence across two months in both; the month's cards.
    void calendrier()
    {
        for (const char *t : {"t1", "t2", "t3", "t4", "t5"})
            ajouterTravailleur(t);
        // On 10 March, m1, c1, s1 and the pending a1 all apply; r1 is refused and x1 spans the
        // March–April turn.
        ajouterAbsence("m1", "t1", "2026-03-02", "2026-03-20", TypeAbsence::maladie);
        ajouterAbsence("c1", "t2", "2026-03-10", "2026-03-10", TypeAbsence::conge);
        ajouterAbsence("s1", "t3", "2026-03-05", "2026-03-12", TypeAbsence::sanssolde);
        ajouterAbsence("a1", "t4", "2026-03-09", "2026-03-10", TypeAbsence::autre, {.statut = Absence::statutEnAttente()});
        ajouterAbsence("r1", "t5", "2026-03-01", "2026-03-31", TypeAbsence::conge, {.statut = Absence::statutRefuse()});
        ajouterAbsence("x1", "t1", "2026-03-30", "2026-04-02", TypeAbsence::autre);
        ScreenStack pile;
        PlanningAbsencesPage *page = afficherCharge(pile, {1000, 900});
        page->grille()->setMois(QDate(2026, 3, 1));
        QCOMPARE(page->state()->moisAffiche(), QDate(2026, 3, 1));

        const AspectJour dix = page->grille()->aspect(QDate(2026, 3, 10));
        // Four absences on the 10th draw only three dots.
        QCOMPARE(dix.points.size(), 3);
        // m1 starts on 2 March, earliest of the four, so its maladie colour at 0.12 opacity tints
        // the day.
        QCOMPARE(dix.fond, Theme::withOpacity(QColor(Genres::couleur(TypeAbsence::maladie)), 0.12));
        // carteJours maps each day number of the month to its absences; day 10 holds four.
        QCOMPARE(page->state()->carteJours(QDate(2026, 3, 1)).value(10).size(), 4);
        // The refused request covers the whole month, yet tints nothing.
        QVERIFY(!page->grille()->aspect(QDate(2026, 3, 25)).fond.isValid());
        // The 31st is tinted by x1 alone.
        QVERIFY(page->grille()->aspect(QDate(2026, 3, 31)).fond.isValid());
        // Six cards: all six absences touch March, the refused r1 included, even though the grid
        // leaves it out.
        QCOMPARE(page->listeMois()->nombre(), 6);

        page->grille()->moisSuivant();
        QCOMPARE(page->state()->moisAffiche(), QDate(2026, 4, 1));
        // x1 ends on 2 April, so the 2nd is tinted and the 3rd is not.
        QVERIFY(page->grille()->aspect(QDate(2026, 4, 2)).fond.isValid());
        QVERIFY(!page->grille()->aspect(QDate(2026, 4, 3)).fond.isValid());
        QCOMPARE(page->listeMois()->nombre(), 1);

        // The card of a pending request carries its status.
        page->grille()->setMois(QDate(2026, 3, 1));
        bool vuEnAttente = false;
        for (int i = 0; i < page->listeMois()->nombre(); ++i) {
            const CartePeinte c = page->listeMois()->carte(i);
            if (c.id == "a1")
                vuEnAttente = c.lignes.value(0).etiquettes.size() == 2
                              && c.lignes.value(0).etiquettes.at(1).texte == "En attente";
        }
        QVERIFY(vuEnAttente);
    }

    // The month grid by keys: Tab reaches it (one stop), Page Down shows the next month on the
    // same day number, the arrows move the day, Enter or Space opens the day form on it.
    void calendrierAuClavier_data()
    {
        QTest::addColumn<int>("touche");
        QTest::newRow("entrée") << int(Qt::Key_Return);
        QTest::newRow("espace") << int(Qt::Key_Space);
    }
    void calendrierAuClavier()
    {
        QFETCH(int, touche);
        ajouterTravailleur("t1");
        ScreenStack pile;
        PlanningAbsencesPage *page = afficherCharge(pile, {1000, 900});
        // Key events only reach the grid once the window is active.
        QVERIFY(QTest::qWaitForWindowActive(&pile));
        GrilleMois *grille = page->grille();
        grille->setMois(QDate(2026, 1, 1));
        const QList<QWidget *> arrets = test::parcoursTab(grille->boutonSuivant(), page);
        QVERIFY(arrets.contains(grille));
        grille->setFocus(Qt::TabFocusReason);
        // From 31 January, Page Down lands on 28 February because 2026 is not a leap year, so the
        // day is clamped to the month's last.
        grille->setJourFocus(QDate(2026, 1, 31));
        QTest::keyClick(grille, Qt::Key_PageDown);
        QCOMPARE(page->state()->moisAffiche(), QDate(2026, 2, 1));
        QCOMPARE(grille->jourFocus(), QDate(2026, 2, 28));
        QTest::keyClick(grille, Qt::Key_PageUp);
        // Two Page Ups go from February through January to December 2025, keeping day 28 from
        // February.
        QTest::keyClick(grille, Qt::Key_PageUp);
        QCOMPARE(page->state()->moisAffiche(), QDate(2025, 12, 1));
        QCOMPARE(grille->jourFocus(), QDate(2025, 12, 28));
        // Left moves one day back, to 27 December, where Enter or Space opens the form.
        QTest::keyClick(grille, Qt::Key_Left);
        QTest::keyClick(grille, Qt::Key(touche));
        // The form opens as an overlay without blocking, hence the retrying check.
        QTRY_VERIFY(!pile.overlays().isEmpty());
        auto *formulaire = qobject_cast<FormulaireJour *>(pile.overlays().last());
        QVERIFY(formulaire);
        QCOMPARE(formulaire->debut(), QDate(2025, 12, 27));
        // Closes the form with an empty result so no write follows.
        formulaire->done({});
    }

    // Two ticked workers give two approved rows in one transaction; a failure writes none.
    void ajoutPourPlusieurs_data()
    {
        QTest::addColumn<bool>("panne");
        QTest::newRow("deux travailleurs") << false;
        QTest::newRow("échec sur le second") << true;
    }
    void ajoutPourPlusieurs()
    {
        QFETCH(bool, panne);
        ajouterTravailleur("t1");
        ajouterTravailleur("t2");
        // The trigger aborts only t2's insert. An empty table afterwards proves that t1's row,
        // written first, was rolled back with it.
        if (panne)
            test::executer("CREATE TRIGGER refus BEFORE INSERT ON absences WHEN NEW.travailleur_id = 't2' "
                           "BEGIN SELECT RAISE(ABORT, 'refusé par le test'); END");
        ScreenStack pile;
        PlanningAbsencesPage *page = afficherCharge(pile);
        // The comment's surrounding spaces are trimmed before the write, as the "Salon" check
        // shows.
        const bool ecrit = test::await(page->state()->ajouterPourTravailleurs({"t1", "t2"}, TypeAbsence::conge,
                                                                              "2026-05-04", "2026-05-05", " Salon "));
        QCOMPARE(ecrit, !panne);
        const QList<QVariantMap> lignes = test::lignes("SELECT * FROM absences ORDER BY travailleur_id");
        if (panne) {
            QVERIFY(lignes.isEmpty());
            QVERIFY(test::texteSnack(page).startsWith(QStringLiteral("Erreur lors de l'enregistrement : ")));
            return;
        }
        QCOMPARE(lignes.size(), 2);
        for (const QVariantMap &l : lignes) {
            QCOMPARE(l.value("statut").toString(), QStringLiteral("approuve"));
            // A direct add carries no label and no requester, and is approved outright.
            QVERIFY(l.value("type_libelle").isNull());
            QVERIFY(l.value("demande_par").isNull());
            QCOMPARE(l.value("commentaire").toString(), QStringLiteral("Salon"));
        }
        QCOMPARE(test::texteSnack(page), QStringLiteral("2 absences ajoutées"));
        QCOMPARE(page->state()->absences().size(), 2);
    }

    // The list tab: its two sections with their counts, faded past cards without a menu; a
    // deletion from a card's menu takes that row out and sets the heading's count, without
    // rebuilding the list; the worker strip filters both tabs.
    void listeEtSuppression()
    {
        ajouterTravailleur("t1");
        ajouterTravailleur("t2");
        ajouterAbsence("a1", "t1", jour(1), jour(3));
        ajouterAbsence("a2", "t2", jour(5), jour(5));
        ajouterAbsence("a3", "t1", jour(-10), jour(-9));
        ajouterAbsence("a4", "t2", jour(-20), jour(-20));
        ScreenStack pile;
        PlanningAbsencesPage *page = afficherCharge(pile);
        page->onglets()->setCurrentIndex(1);
        QCOMPARE(page->onglets()->tabText(0), QString("Calendrier"));
        QCOMPARE(page->onglets()->tabText(1), QString("Liste"));
        QCOMPARE(page->onglets()->parentWidget()->objectName(), QString("bandeauOnglets"));
        VueCartes *vue = page->liste();
        QVERIFY(QTest::qWaitForWindowExposed(&pile));
        // One string per card: a heading as its title and count, any other card as its absence id.
        const auto rangs = [vue] {
            QStringList r;
            for (int i = 0; i < vue->nombre(); ++i) {
                const CartePeinte c = vue->carte(i);
                r << (c.entete ? c.titre.texte + " " + c.lignes.value(0).texte : c.id);
            }
            return r;
        };
        QCOMPARE(rangs(), (QStringList{"À venir & En cours (2)", "a1", "a2", "Passées (2)", "a3", "a4"}));
        QCOMPARE(vue->carte(1).titre.texte, QString("Prénomt1 Nomt1"));
        QCOMPARE(vue->carte(1).lignes.value(1).texte,
                 QDate::currentDate().addDays(1).toString("dd/MM/yyyy") + " → "
                     + QDate::currentDate().addDays(3).toString("dd/MM/yyyy"));
        // A coming card has a menu button; the past card at row 4 (a3) has none and is drawn at
        // 0.6 opacity.
        QCOMPARE(vue->carte(1).boutons.size(), 1);
        QCOMPARE(vue->carte(4).boutons.size(), 0);
        QCOMPARE(vue->carte(4).opacite, 0.6);

        // Counts model resets, to prove the deletion edits rows in place instead of rebuilding the
        // list.
        QSignalSpy remises(page->state()->modeleListe(), &QAbstractItemModel::modelReset);
        // Row 2 is a2; the click lands on its menu button's rectangle.
        QTest::mouseClick(vue->viewport(), Qt::LeftButton, {}, vue->rectBouton(2, "menu").center());
        QMenu *menu = vue->findChild<QMenu *>("menuAbsence");
        QVERIFY(menu);
        QCOMPARE(menu->actions().size(), 2);
        // The second of the two actions opens the deletion dialog, which must then be confirmed.
        menu->actions().at(1)->trigger();
        QTRY_VERIFY(test::overlayOuvert<ModalDialog>(pile));
        test::bouton(test::overlayOuvert<ModalDialog>(pile), "Supprimer")->click();
        // The deletion finishes without blocking, so the check retries until the list shows it.
        QTRY_COMPARE(rangs(), (QStringList{"À venir & En cours (1)", "a1", "Passées (2)", "a3", "a4"}));
        QCOMPARE(remises.count(), 0);
        QCOMPARE(ids(page->state()->absences()), (QStringList{"a1", "a3", "a4"}));
        QCOMPARE(test::lignes("SELECT supprime FROM absences WHERE id = 'a2'").value(0).value("supprime").toInt(), 1);
        // The last of a section takes its heading with it.
        QVERIFY(test::await(page->state()->supprimer(page->state()->absences().first())));
        QCOMPARE(rangs(), (QStringList{"Passées (2)", "a3", "a4"}));
        QCOMPARE(remises.count(), 0);

        // The strip: "Tous", then each worker's round badge, surname and first name.
        VueCartes *filtre = page->filtre();
        QCOMPARE(filtre->nombre(), 3);
        QCOMPARE(filtre->carte(0).titre.texte, QString("Tous"));
        QCOMPARE(filtre->carte(1).initiales, Travailleur("t1", "Nomt1", "Prénomt1", "g1", std::nullopt, std::nullopt).initiales());
        QCOMPARE(filtre->carte(1).titre.texte, QString("Nomt1"));
        QCOMPARE(filtre->carte(1).lignes.value(0).texte, QString("Prénomt1"));
        QCOMPARE(filtre->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
        // Row 2 of the strip is t2, after "Tous" and t1.
        QTest::mouseClick(filtre->viewport(), Qt::LeftButton, {}, filtre->visualRect(filtre->model()->index(2, 0)).center());
        QCOMPARE(page->state()->selection(), QStringList{"t2"});
        // With t2 selected only a4 is left: a2 was deleted above.
        QCOMPARE(rangs(), (QStringList{"Passées (1)", "a4"}));
        QVERIFY(filtre->carte(2).fond.isValid());
        QVERIFY(!filtre->carte(0).fond.isValid());
        // Clicking "Tous" clears the selection.
        QTest::mouseClick(filtre->viewport(), Qt::LeftButton, {}, filtre->visualRect(filtre->model()->index(0, 0)).center());
        QVERIFY(page->state()->selection().isEmpty());

        // The day form names its kind field.
        FormulaireJour formulaire(*page->state(), QDate::currentDate());
        QCOMPARE(formulaire.findChild<QLabel *>("libelleType")->text(), QString("Type d'absence"));
    }

    // The lists measure one card per shape: every row keeps its own card's height, headings,
    // comments, past and coming ones alike, and after a deletion.
    void hauteursDesCartes()
    {
        ajouterTravailleur("t1");
        const auto avecCommentaire = [this](const QString &id, int debut, int fin) {
            test::await(db().insertAbsence(
                Absence(id, "t1", TypeAbsence::maladie, jour(debut), jour(fin), QStringLiteral("Grippe"), {})));
        };
        ajouterAbsence("a1", "t1", jour(0), jour(0));
        avecCommentaire("a2", 0, 2);
        ajouterAbsence("a3", "t1", jour(-12), jour(-11));
        avecCommentaire("a4", -30, -29);
        ajouterAbsence("a5", "t1", jour(-40), jour(-40), TypeAbsence::conge,
                       {.statut = Absence::statutEnAttente(), .demandePar = QStringLiteral("u1")});
        ScreenStack pile;
        PlanningAbsencesPage *page = afficherCharge(pile);
        page->onglets()->setCurrentIndex(1);
        QVERIFY(QTest::qWaitForWindowExposed(&pile));
        // Five absences plus two headings: a1 and a2 end today or later, a3, a4 and a5 are past.
        QCOMPARE(page->liste()->nombre(), 7);
        // test::hauteursFausses must give an empty list for each view.
        QCOMPARE(test::hauteursFausses(page->liste()), QStringList{});
        QVERIFY(page->listeMois()->nombre() >= 2);
        QCOMPARE(test::hauteursFausses(page->listeMois()), QStringList{});
        const auto carte = [page](const QString &id) {
            for (int i = 0; i < page->liste()->nombre(); ++i)
                if (page->liste()->carte(i).id == id)
                    return page->liste()->carte(i);
            return CartePeinte();
        };
        // A comment adds exactly one line to a card of the same shape.
        QCOMPARE(carte("a2").lignes.size(), carte("a1").lignes.size() + 1);
        QCOMPARE(carte("a4").lignes.size(), carte("a3").lignes.size() + 1);
        // Deletes the first absence held by the state; the list then holds one row fewer and must
        // still report no wrong height.
        QVERIFY(test::await(page->state()->supprimer(page->state()->absences().first())));
        QCOMPARE(page->liste()->nombre(), 6);
        QCOMPARE(test::hauteursFausses(page->liste()), QStringList{});
    }

    // Five years of a plant's absences open with both tabs' rows.
    void vingtMilleAbsences()
    {
        ajouterTravailleur("t1");
        ajouterTravailleur("t2");
        // Inserts 20000 rows a00000…a19999, alternating between t1 and t2, four per day from 2500
        // days back. i/4-2500 ranges from -2500 to 2499, so i below 10000 falls before today and
        // the rest on or after it: 10000 in each section.
        test::executer(QStringLiteral(
            "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 19999) "
            "INSERT INTO absences (id, travailleur_id, type, date_debut, date_fin) "
            "SELECT printf('a%05d', i), CASE i % 2 WHEN 0 THEN 't1' ELSE 't2' END, 'conge', "
            "date('now', 'localtime', printf('%+d days', i / 4 - 2500)), "
            "date('now', 'localtime', printf('%+d days', i / 4 - 2500)) FROM n"));
        ScreenStack pile;
        PlanningAbsencesPage *page = afficherCharge(pile);
        QCOMPARE(page->state()->absences().size(), 20000);
        page->onglets()->setCurrentIndex(1);
        VueCartes *vue = page->liste();
        // 20000 rows plus the two headings.
        QCOMPARE(vue->nombre(), 20002);
        QCOMPARE(vue->carte(0).titre.texte, QString("À venir & En cours"));
        QCOMPARE(vue->carte(0).lignes.value(0).texte, QString("(10000)"));
        // Row 0 is the coming heading and rows 1–10000 its absences, so row 10001 is the past
        // heading.
        QCOMPARE(vue->carte(10001).lignes.value(0).texte, QString("(10000)"));
        QCOMPARE(vue->indexAt(vue->rectCarte(1).center()).row(), 1);
        vue->scrollToBottom();
        QVERIFY(vue->viewport()->rect().intersects(vue->rectCarte(20001)));
        // Row 1 is the first coming absence; deleting it drops that section's count to 9999.
        QVERIFY(test::await(page->state()->supprimer(page->state()->lignesListe().at(1).absence)));
        QCOMPARE(vue->nombre(), 20001);
        QCOMPARE(vue->carte(0).lignes.value(0).texte, QString("(9999)"));
        pile.pop();
    }

    // Only the absences of visible workers are read.
    void droits()
    {
        ajouterTravailleur("t1", "g1");
        ajouterTravailleur("t2", "g2");
        ajouterAbsence("a1", "t1", "2026-05-04", "2026-05-05");
        ajouterAbsence("a2", "t2", "2026-05-04", "2026-05-05");
        // An account that sees only group g1 loads t2 and its absence out of view.
        test::connecterCompte({.groupesVisibles = QStringLiteral("g1")});
        PlanningAbsencesPageState etat;
        test::await(etat.charger());
        QCOMPARE(ids(etat.absences()), QStringList{"a1"});
        QCOMPARE(etat.travailleurs().size(), 1);
        // An account limited to the "accueil" tab is refused the deletion, and the flag stays 0.
        test::connecterCompte({.ongletsVisibles = QStringLiteral("accueil")});
        QVERIFY(!test::await(etat.supprimer(etat.absences().first())));
        QCOMPARE(test::lignes("SELECT supprime FROM absences WHERE id = 'a1'").value(0).value("supprime").toInt(), 0);
    }
};

int main(int argc, char **argv)
{
    // Working days across the clock changes need a zone that has them.
    qputenv("TZ", "Europe/Brussels");
    // Applies TZ to the C time functions before QApplication is built and before any test reads a
    // date.
    tzset();
    QApplication app(argc, argv);
    TestPlanningAbsencesPage test;
    // Records this source's directory so QFINDTESTDATA resolves paths from it.
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_planning_absences_page.moc"
