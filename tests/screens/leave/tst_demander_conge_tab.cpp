/*
 * Checks the leave-request tab: the date bound one month back, the two-tap choice of a period, the
 * summary text with holidays taken out, the type labels read from the "types_absences" setting,
 * and the send with its refusals. Most slots drive DemanderCongeTabState straight from QTest data
 * rows, and a few push a DemanderCongeTab onto a ScreenStack to check its widgets. Each test gets
 * a fresh temporary store in init, where an account linked to worker "t1" is signed in, and the
 * store is dropped in cleanup. Store calls are awaited with test::await. HoteFactice stands in for
 * a window where outcomes are checked without widgets.
 */
#include "database/database.h"
#include "database/database_helper.h"
#include "screens/leave/demander_conge_tab.h"
#include "services/auth_service.h"
#include "widgets/screen_stack.h"

#include "support/await.h"
#include "support/environnement_test.h"
#include "support/hote_factice.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSemaphore>
#include <QTest>

#include <ctime>
#include <memory>
#include <optional>

namespace {

// Builds a worker with fixed names and no group. The default id "t1" is the worker the account
// signed in by init is linked to, and supprime gives a worker already marked deleted.
Travailleur travailleur(const QString &id = QStringLiteral("t1"), bool supprime = false)
{
    Travailleur::Options o;
    o.supprime = supprime;
    return Travailleur(id, QStringLiteral("Dupont"), QStringLiteral("Jean"), DatabaseHelper::idSansGroupe(),
                       std::nullopt, std::nullopt, o);
}

void stockerTravailleur(const Travailleur &t)
{
    // Waits for the insert to finish, so the tab or state built next reads the worker back from
    // the store.
    test::await(DatabaseHelper::instance().insertTravailleur(t));
}

// Stores a leave absence with the given status and deleted flag. The dates are "yyyy-MM-dd" texts,
// the same form the request's own dates are stored in.
void stockerAbsence(const QString &id, const QString &travailleurId, const QString &debut, const QString &fin,
                    const QString &statut, bool supprime = false)
{
    Absence::Options o;
    o.statut = statut;
    o.supprime = supprime;
    test::await(DatabaseHelper::instance().insertAbsence(
        Absence(id, travailleurId, TypeAbsence::conge, debut, fin, std::nullopt, o)));
}

// Parses an ISO day such as "2024-05-14". Text that does not parse gives an invalid QDate.
QDate j(const char *texte)
{
    return QDate::fromString(QString::fromLatin1(texte), QStringLiteral("yyyy-MM-dd"));
}

// Only pending rows are returned, so an existing approved or refused absence is not counted as a
// request the tab stored.
QList<QVariantMap> demandes()
{
    return test::lignes("SELECT * FROM absences WHERE statut = 'en_attente' ORDER BY date_debut");
}

} // namespace

class TestDemanderCongeTab : public QObject
{
    Q_OBJECT

private:
    // Kept in an optional so that each test builds a fresh store with emplace and drops it again
    // with reset.
    std::optional<test::MagasinTemporaire> m_magasin;

    // A state with the worker stored and a period chosen, today being 14 May 2024.
    static void choisir(DemanderCongeTabState &s, QDate debut, QDate fin)
    {
        // The first tap sets the start at step 1 and the second sets the end at step 2. With today
        // fixed at 14 May, the bound is 14 April, so both days must be on or after it.
        s.onDayTapped(debut, j("2024-05-14"));
        s.onDayTapped(fin, j("2024-05-14"));
    }

private Q_SLOTS:
    void init()
    {
        // QVERIFY stops the test at once if the temporary store could not be opened.
        QVERIFY(m_magasin.emplace().isValid());
        test::connecterCompte({.estComptePersonnel = true, .travailleurId = "t1"}, "jdupont");
    }
    void cleanup() { m_magasin.reset(); }

    void premierJourSelectionnable_data()
    {
        QTest::addColumn<QDate>("aujourdhui");
        QTest::addColumn<QDate>("premier");
        // The first selectable day is today less one month, for example 14 May to 14 April.
        QTest::newRow("14 mai") << j("2024-05-14") << j("2024-04-14");
        // No 31 February: the bound is clamped to the month's last day.
        QTest::newRow("31 mars bissextile") << j("2024-03-31") << j("2024-02-29");
        QTest::newRow("31 mars") << j("2025-03-31") << j("2025-02-28");
        // Going back from January crosses into December of the year before.
        QTest::newRow("janvier") << j("2025-01-15") << j("2024-12-15");
        // June has 30 days, so 31 July goes back to 30 June.
        QTest::newRow("31 juillet") << j("2025-07-31") << j("2025-06-30");
    }
    void premierJourSelectionnable()
    {
        QFETCH(QDate, aujourdhui);
        QFETCH(QDate, premier);
        QCOMPARE(DemanderCongeTabState::premierJourSelectionnable(aujourdhui), premier);
        // No day is chosen in advance, so the state starts at step 0.
        DemanderCongeTabState s(travailleur(), std::nullopt);
        s.changerMois(-2); // also in an earlier displayed month
        // The bound is inclusive: the day before it is disabled and the bound itself is not.
        QVERIFY(s.isDisabledDay(premier.addDays(-1), aujourdhui));
        QVERIFY(!s.isDisabledDay(premier, aujourdhui));
        QVERIFY(!s.caseGrille(premier.addDays(-1), aujourdhui).selectionnable);
        // A tap on a disabled day changes nothing: the state stays at step 0 with no start.
        s.onDayTapped(premier.addDays(-1), aujourdhui);
        QCOMPARE(s.etape(), 0);
        QVERIFY(!s.debut());
    }

    // Taps on the grid, today being 14 May 2024.
    void selection_data()
    {
        // The days in touches are tapped in order against the same fixed today.
        QTest::addColumn<QList<QDate>>("touches");
        QTest::addColumn<std::optional<QDate>>("debut");
        QTest::addColumn<std::optional<QDate>>("fin");
        QTest::addColumn<int>("etape");
        const std::optional<QDate> rien;
        // One tap gives a start, no end and step 1.
        QTest::newRow("un jour touché") << QList<QDate>{j("2024-05-20")} << std::optional(j("2024-05-20")) << rien << 1;
        // Tapping the start again ends the period on that same day, a one-day period.
        QTest::newRow("deux fois le même") << QList<QDate>{j("2024-05-20"), j("2024-05-20")}
                                           << std::optional(j("2024-05-20")) << std::optional(j("2024-05-20")) << 2;
        QTest::newRow("puis un jour après") << QList<QDate>{j("2024-05-20"), j("2024-05-24")}
                                            << std::optional(j("2024-05-20")) << std::optional(j("2024-05-24")) << 2;
        // A day before the start cannot be an end, so the state stays at step 1 with its start.
        QTest::newRow("jour avant le premier, refusé") << QList<QDate>{j("2024-05-20"), j("2024-05-19")}
                                                       << std::optional(j("2024-05-20")) << rien << 1;
        // Once the period is whole, a third tap starts a new one, even on a day before the old
        // start.
        QTest::newRow("troisième touche, nouveau début")
            << QList<QDate>{j("2024-05-20"), j("2024-05-24"), j("2024-05-10")} << std::optional(j("2024-05-10")) << rien
            << 1;
        // 13 April is one day before the 14 April bound, so it is ignored and the state stays at
        // step 0.
        QTest::newRow("avant la borne d'un mois") << QList<QDate>{j("2024-04-13")} << rien << rien << 0;
        // Days in months other than the one displayed can still be tapped, and the period may span
        // several months.
        QTest::newRow("hors du mois affiché") << QList<QDate>{j("2024-06-02"), j("2024-07-01")}
                                              << std::optional(j("2024-06-02")) << std::optional(j("2024-07-01")) << 2;
    }
    void selection()
    {
        QFETCH(QList<QDate>, touches);
        QFETCH(std::optional<QDate>, debut);
        QFETCH(std::optional<QDate>, fin);
        QFETCH(int, etape);
        DemanderCongeTabState s(travailleur(), std::nullopt);
        for (const QDate &d : touches)
            s.onDayTapped(d, j("2024-05-14"));
        QCOMPARE(s.debut(), debut);
        QCOMPARE(s.fin(), fin);
        QCOMPARE(s.etape(), etape);
    }

    void texteInfo_data()
    {
        QTest::addColumn<std::optional<QDate>>("debut");
        QTest::addColumn<std::optional<QDate>>("fin");
        QTest::addColumn<QString>("texte");
        const std::optional<QDate> rien;
        // With nothing chosen, the text asks for the first day.
        QTest::newRow("rien") << rien << rien << "Touchez le premier jour de votre congé";
        QTest::newRow("début seul") << std::optional(j("2024-03-29")) << rien
                                    << "Début : 29/03/2024  — touchez maintenant le dernier jour";
        // 29 March to 2 April is 5 calendar days. Easter Monday, 1 April, is taken out, which
        // leaves 4, so the Sunday is still counted.
        QTest::newRow("autour de Pâques") << std::optional(j("2024-03-29")) << std::optional(j("2024-04-02"))
                                          << "Du 29/03/2024 au 02/04/2024  → 4 jours de congé  (1 férié exclu)";
        // A holiday alone gives "0 jour" in the singular with "1 férié exclu".
        QTest::newRow("un jour férié") << std::optional(j("2024-11-11")) << std::optional(j("2024-11-11"))
                                       << "Du 11/11/2024 au 11/11/2024  → 0 jour de congé  (1 férié exclu)";
        // Weekend days are counted, so a Saturday alone is 1 day.
        QTest::newRow("un samedi") << std::optional(j("2024-06-08")) << std::optional(j("2024-06-08"))
                                   << "Du 08/06/2024 au 08/06/2024  → 1 jour de congé";
        // 9 to 20 May is 12 calendar days. Taking out two holidays leaves 10, and both words
        // switch to their plural forms.
        QTest::newRow("deux fériés") << std::optional(j("2024-05-09")) << std::optional(j("2024-05-20"))
                                     << "Du 09/05/2024 au 20/05/2024  → 10 jours de congé  (2 fériés exclus)";
    }
    void texteInfo()
    {
        QFETCH(std::optional<QDate>, debut);
        QFETCH(std::optional<QDate>, fin);
        QFETCH(QString, texte);
        QCOMPARE(DemanderCongeTabState::texteInfo(debut, fin), texte);
    }

    // The labels of "types_absences"; without labels there is no drop-down and no send.
    void types_data()
    {
        // An absent optional means the setting is never stored, which gives the four default
        // labels.
        QTest::addColumn<std::optional<QString>>("reglage");
        QTest::addColumn<QStringList>("types");
        QTest::newRow("absent") << std::optional<QString>() << QStringList{"Congé", "Maladie", "Sans solde", "Autre"};
        // The text is split on ';', each part is trimmed and empty parts are dropped, so " Récup
        // ;; Formation ;" gives two labels.
        QTest::newRow("espaces et vides") << std::optional<QString>(" Récup ;; Formation ;")
                                          << QStringList{"Récup", "Formation"};
        QTest::newRow("séparateurs seuls") << std::optional<QString>(" ; ;") << QStringList{};
        QTest::newRow("vide") << std::optional<QString>("") << QStringList{};
    }
    void types()
    {
        QFETCH(std::optional<QString>, reglage);
        QFETCH(QStringList, types);
        stockerTravailleur(travailleur());
        if (reglage)
            test::await(DatabaseHelper::instance().setParametre("types_absences", *reglage));
        ScreenStack pile;
        // The tab opens with 20 May already taken as the start, so a single tap is enough to
        // finish the period.
        auto *onglet = new DemanderCongeTab(travailleur(), j("2024-05-20"));
        pile.push(onglet);
        // The labels are loaded from the store after the tab is built, so the check retries until
        // they arrive.
        QTRY_COMPARE(onglet->state()->types(), types);
        // The first label is chosen by default. With no labels, no type is chosen.
        QCOMPARE(onglet->state()->typeChoisi(), types.isEmpty() ? std::nullopt : std::optional(types.first()));
        // 21 May is after the 20 May start and past the bound for a today of 14 May, so this tap
        // reaches step 2.
        onglet->state()->onDayTapped(j("2024-05-21"), j("2024-05-14"));
        QCOMPARE(onglet->state()->etape(), 2);
        // At step 2 the drop-down shows only when there is at least one label to choose.
        QCOMPARE(onglet->choixType()->isVisibleTo(onglet), !types.isEmpty());
        test::await(onglet->state()->soumettre());
        // With no label the send is refused with a warning and nothing is stored. Otherwise one
        // pending row holds the first label.
        if (types.isEmpty()) {
            QCOMPARE(onglet->state()->dernierMessage()->texte, QStringLiteral("Sélectionnez un type de congé"));
            QCOMPARE(onglet->state()->dernierMessage()->genre, SnackKind::Warning);
            QVERIFY(demandes().isEmpty());
        } else {
            QCOMPARE(demandes().size(), 1);
            QCOMPARE(demandes().first().value("type_libelle").toString(), types.first());
        }
    }

    // The stored request, and the tab after it: no period, empty comment, the label kept.
    void envoi()
    {
        stockerTravailleur(travailleur());
        // Two labels, so that picking index 1 can be told apart from the default first label.
        test::await(DatabaseHelper::instance().setParametre("types_absences", "Congé;Récupération"));
        ScreenStack pile;
        auto *onglet = new DemanderCongeTab(travailleur(), std::nullopt);
        pile.push(onglet);
        // Waits for both labels to load before the period is chosen.
        QTRY_COMPARE(onglet->state()->types().size(), 2);
        choisir(*onglet->state(), j("2024-05-20"), j("2024-05-24"));
        QVERIFY(onglet->choixType()->isVisibleTo(onglet));
        // setCurrentIndex does not emit activated, so the signal is emitted by hand, as a choice
        // made by the user would emit it.
        onglet->choixType()->setCurrentIndex(1);
        Q_EMIT onglet->choixType()->activated(1);
        // The blanks and the newline around the text are trimmed away before storing, which gives
        // "Vacances".
        onglet->champCommentaire()->setPlainText("  Vacances \n");
        // The store is held busy, so the send is surely still running just after the press.
        Database *base = test::await(DatabaseHelper::instance().database());
        // The semaphore is shared with the job so that the test can release it from outside.
        auto libre = std::make_shared<QSemaphore>();
        // The job blocks in acquire until release is called, and the send queued behind it cannot
        // finish before then.
        auto retenue = base->run([libre](SqlConnection &) {
            libre->acquire();
            return 0;
        });
        onglet->boutonEnvoyer()->click();
        // The button is disabled as soon as the send starts.
        QVERIFY(!onglet->boutonEnvoyer()->isEnabled());
        libre->release();
        // After the release, the blocking job is awaited so the store is free again and the send
        // can go through.
        test::await(std::move(retenue));
        // The envoi flag stays true until the send has finished.
        QTRY_VERIFY(!onglet->state()->envoi());
        // The success message is shown as a snack on the stack.
        QCOMPARE(test::texteSnack(&pile), QStringLiteral("Demande envoyée — En attente d'approbation"));
        QCOMPARE(onglet->state()->dernierMessage()->genre, SnackKind::Success);

        const QList<QVariantMap> lignes = demandes();
        QCOMPARE(lignes.size(), 1);
        const Absence a = Absence::fromMap(lignes.first());
        QCOMPARE(a.travailleurId(), QStringLiteral("t1"));
        QCOMPARE(a.type(), TypeAbsence(TypeAbsence::conge));
        QCOMPARE(a.typeLibelle(), std::optional<QString>("Récupération"));
        QCOMPARE(a.dateDebut(), QStringLiteral("2024-05-20"));
        QCOMPARE(a.dateFin(), QStringLiteral("2024-05-24"));
        QCOMPARE(a.commentaire(), std::optional<QString>("Vacances"));
        QCOMPARE(a.statut(), QStringLiteral("en_attente"));
        // The requester comes from the account signed in by init.
        QCOMPARE(a.demandePar(), std::optional<QString>("u1"));
        QVERIFY(!a.supprime());
        // The update time is stored as a UTC text that ends in 'Z'.
        QVERIFY(a.updatedAt().endsWith('Z'));

        // After a successful send the tab goes back to step 0 with an empty comment. The chosen
        // label is kept, and the drop-down is hidden because no period is chosen.
        QCOMPARE(onglet->state()->etape(), 0);
        QVERIFY(!onglet->state()->debut());
        QVERIFY(onglet->champCommentaire()->toPlainText().isEmpty());
        QCOMPARE(onglet->state()->typeChoisi(), std::optional<QString>("Récupération"));
        QVERIFY(!onglet->choixType()->isVisibleTo(onglet));
    }

    // A blank comment is stored as none; nobody signed in gives an empty requester.
    void commentaireBlancSansCompte()
    {
        // Signs out before anything is built, so the send runs with no account.
        AuthService::instance().deconnecter();
        stockerTravailleur(travailleur());
        DemanderCongeTabState s(travailleur(), std::nullopt);
        // Loads the labels, here the defaults, so that a type is chosen before the send.
        test::await(s.chargerTypes());
        choisir(s, j("2024-11-11"), j("2024-11-11")); // a holiday alone can still be asked
        // A comment made only of blanks is stored as none, not as an empty text.
        s.setCommentaire("   ");
        test::await(s.soumettre());
        const Absence a = Absence::fromMap(demandes().first());
        QCOMPARE(a.commentaire(), std::nullopt);
        // With no account the requester is an empty text, not a missing one.
        QCOMPARE(a.demandePar(), std::optional<QString>(QString()));
        QCOMPARE(a.dateDebut(), a.dateFin());
    }

    // Two presses on "Envoyer" store one request.
    void doubleEnvoi()
    {
        stockerTravailleur(travailleur());
        ScreenStack pile;
        auto *onglet = new DemanderCongeTab(travailleur(), std::nullopt);
        pile.push(onglet);
        // Waits until the labels have loaded and a type is chosen.
        QTRY_VERIFY(onglet->state()->typeChoisi());
        choisir(*onglet->state(), j("2024-06-03"), j("2024-06-04"));
        // The store is held busy, so the first send is surely still running at the second press.
        Database *base = test::await(DatabaseHelper::instance().database());
        auto libre = std::make_shared<QSemaphore>();
        auto retenue = base->run([libre](SqlConnection &) {
            libre->acquire();
            return 0;
        });
        // The first send is kept pending and not awaited yet, while the store is held busy.
        auto premier = onglet->state()->soumettre();
        // The envoi flag is set at the moment soumettre is called, before the store answers.
        QVERIFY(onglet->state()->envoi());
        QVERIFY(!onglet->boutonEnvoyer()->isEnabled());
        // A press while the first send is running must not start a second one.
        onglet->boutonEnvoyer()->click();
        libre->release();
        test::await(std::move(retenue));
        // Another call is made while the first may still be running. It must not add a row either.
        test::await(onglet->state()->soumettre());
        test::await(std::move(premier));
        QCOMPARE(demandes().size(), 1);
        // The last message is still the success of the one send that was stored.
        QCOMPARE(onglet->state()->dernierMessage()->texte, QStringLiteral("Demande envoyée — En attente d'approbation"));
    }

    // The worker's own live absences that are not refused block the same days.
    void chevauchement_data()
    {
        QTest::addColumn<QString>("proprietaire");
        QTest::addColumn<QString>("debut");
        QTest::addColumn<QString>("fin");
        QTest::addColumn<QString>("statut");
        QTest::addColumn<bool>("supprimee");
        QTest::addColumn<bool>("acceptee");
        // The request runs from 2024-06-10 to 2024-06-14.
        QTest::newRow("demande en attente") << "t1" << "2024-06-12" << "2024-06-12" << "en_attente" << false << false;
        // An approved absence covering all of June blocks the request too.
        QTest::newRow("absence approuvée qui couvre") << "t1" << "2024-06-01" << "2024-06-30" << "approuve" << false
                                                      << false;
        // Ends are inclusive: an absence starting on 14 June, the request's last day, overlaps.
        QTest::newRow("même premier jour") << "t1" << "2024-06-14" << "2024-06-20" << "approuve" << false << false;
        // An absence ending on 10 June, the request's first day, also overlaps.
        QTest::newRow("dernier jour commun") << "t1" << "2024-06-05" << "2024-06-10" << "en_attente" << false << false;
        // The refused, deleted and other-worker rows cover exactly the same days, yet each of them
        // lets the request through.
        QTest::newRow("refusée") << "t1" << "2024-06-10" << "2024-06-14" << "refuse" << false << true;
        QTest::newRow("supprimée") << "t1" << "2024-06-10" << "2024-06-14" << "approuve" << true << true;
        QTest::newRow("d'un autre travailleur") << "t2" << "2024-06-10" << "2024-06-14" << "approuve" << false << true;
        // Ending on 9 June, the day before the request, does not overlap.
        QTest::newRow("la veille") << "t1" << "2024-06-03" << "2024-06-09" << "approuve" << false << true;
        QTest::newRow("le lendemain") << "t1" << "2024-06-15" << "2024-06-16" << "en_attente" << false << true;
    }
    void chevauchement()
    {
        QFETCH(QString, proprietaire);
        QFETCH(QString, debut);
        QFETCH(QString, fin);
        QFETCH(QString, statut);
        QFETCH(bool, supprimee);
        QFETCH(bool, acceptee);
        stockerTravailleur(travailleur());
        stockerTravailleur(travailleur("t2"));
        stockerAbsence("existante", proprietaire, debut, fin, statut, supprimee);
        DemanderCongeTabState s(travailleur(), std::nullopt);
        test::await(s.chargerTypes());
        choisir(s, j("2024-06-10"), j("2024-06-14"));
        test::await(s.soumettre());
        // Counts every row except the pre-existing one. demandes() would not do here, because the
        // existing row may itself be pending.
        const int nouvelles = test::lignes("SELECT id FROM absences WHERE id <> 'existante'").size();
        QCOMPARE(nouvelles, acceptee ? 1 : 0);
        if (acceptee) {
            QCOMPARE(s.dernierMessage()->genre, SnackKind::Success);
        } else {
            QCOMPARE(s.dernierMessage()->texte,
                     QStringLiteral("Vous avez déjà une absence ou une demande sur cette période"));
            QCOMPARE(s.dernierMessage()->genre, SnackKind::Warning);
            // The period stays for a correction.
            QCOMPARE(s.etape(), 2);
            QVERIFY(!s.envoi());
        }
    }

    // Accounts that cannot send: no worker, a deleted one, one deleted since the tab opened.
    void travailleurInutilisable_data()
    {
        QTest::addColumn<bool>("lie");
        QTest::addColumn<bool>("supprimeAvant");
        QTest::addColumn<QString>("message");
        QTest::newRow("aucun") << false << false << "Compte non lié à un travailleur";
        QTest::newRow("supprimé") << true << true
                                  << "Votre fiche de travailleur a été supprimée : vous ne pouvez pas envoyer de demande.";
        QTest::newRow("supprimé depuis") << true << false
                                         << "Votre fiche de travailleur est introuvable : vous ne pouvez pas envoyer de demande.";
    }
    void travailleurInutilisable()
    {
        QFETCH(bool, lie);
        QFETCH(bool, supprimeAvant);
        QFETCH(QString, message);
        // With lie false the tab gets no worker at all. With supprimeAvant the worker is already
        // stored as deleted.
        const std::optional<Travailleur> t = lie ? std::optional(travailleur("t1", supprimeAvant)) : std::nullopt;
        if (t)
            stockerTravailleur(*t);
        ScreenStack pile;
        auto *onglet = new DemanderCongeTab(t, std::nullopt);
        pile.push(onglet);
        // Waits until the labels have loaded, so the notice has been set from the state.
        QTRY_VERIFY(onglet->state()->typeChoisi());
        auto *notice = onglet->findChild<QLabel *>("empechement");
        // The notice label is shown exactly when the state has a non-empty reason that stops
        // sending.
        QCOMPARE(notice->isVisibleTo(onglet), !onglet->state()->empechement().isEmpty());
        // For the worker deleted after the tab has loaded, the deletion happens now. The notice
        // was set while the worker still existed, so only the other cases check its text.
        if (lie && !supprimeAvant)
            test::await(DatabaseHelper::instance().deleteTravailleur("t1"));
        else
            QCOMPARE(notice->text(), message);
        // The June days are past the bound for the real current date as well as for 14 May.
        choisir(*onglet->state(), j("2024-06-10"), j("2024-06-11"));
        test::await(onglet->state()->soumettre());
        QCOMPARE(onglet->state()->dernierMessage()->texte, message);
        // Each of these cases ends with the given text as an error, and no row is stored.
        QCOMPARE(onglet->state()->dernierMessage()->genre, SnackKind::Error);
        QVERIFY(demandes().isEmpty());
        QVERIFY(!onglet->state()->envoi());
    }

    // Without a window: the host is told each outcome once, and a refused request stores nothing.
    void hoteSansFenetre_data()
    {
        // dejaPris stores a pending absence on 11 June, which falls inside the chosen 10 to 12
        // June.
        QTest::addColumn<bool>("dejaPris");
        QTest::addColumn<bool>("avecDates");
        QTest::addColumn<QString>("texte");
        QTest::addColumn<SnackKind>("genre");
        QTest::addColumn<int>("stockees");
        QTest::addColumn<int>("etape");
        QTest::newRow("envoyée") << false << true << "Demande envoyée — En attente d'approbation" << SnackKind::Success
                                 << 1 << 0;
        // The period stays for a correction.
        QTest::newRow("période déjà prise") << true << true
                                            << "Vous avez déjà une absence ou une demande sur cette période"
                                            << SnackKind::Warning << 1 << 2;
        // With no dates the send is refused before the store is asked: nothing is stored and the
        // state stays at step 0.
        QTest::newRow("sans dates") << false << false << "Sélectionnez les dates" << SnackKind::Warning << 0 << 0;
    }
    void hoteSansFenetre()
    {
        QFETCH(bool, dejaPris);
        QFETCH(bool, avecDates);
        QFETCH(QString, texte);
        QFETCH(SnackKind, genre);
        QFETCH(int, stockees);
        QFETCH(int, etape);
        stockerTravailleur(travailleur());
        if (dejaPris)
            stockerAbsence("existante", "t1", "2024-06-11", "2024-06-11", "en_attente");
        // The fake host receives the outcome messages in place of a window.
        auto hote = std::make_shared<test::HoteFactice>();
        DemanderCongeTabState s(travailleur(), std::nullopt, hote);
        test::await(s.chargerTypes());
        // Loading the labels tells the host nothing.
        QVERIFY(hote->messages.isEmpty());
        if (avecDates)
            choisir(s, j("2024-06-10"), j("2024-06-12"));
        test::await(s.soumettre());
        // Each outcome reaches the host exactly once.
        QCOMPARE(hote->textes(), QStringList{texte});
        QCOMPARE(hote->messages.first().genre, genre);
        QCOMPARE(test::lignes("SELECT id FROM absences").size(), stockees);
        QCOMPARE(s.etape(), etape);
    }

    // Missing days are refused before the store is asked.
    void datesManquantes()
    {
        stockerTravailleur(travailleur());
        // Only a start is given, so the state is at step 1 with no end.
        DemanderCongeTabState s(travailleur(), j("2024-06-10"));
        test::await(s.chargerTypes());
        test::await(s.soumettre());
        QCOMPARE(s.dernierMessage()->texte, QStringLiteral("Sélectionnez les dates"));
        QCOMPARE(s.dernierMessage()->genre, SnackKind::Warning);
        QVERIFY(demandes().isEmpty());
    }

    // Opened from the agenda: step 1 on that day's month; the grid cells tap through.
    void ouvertDepuisLAgenda()
    {
        // Two months ahead keeps the day past the bound whatever the current date.
        const QDate jour = QDate::currentDate().addMonths(2);
        ScreenStack pile;
        auto *onglet = new DemanderCongeTab(travailleur(), jour);
        pile.push(onglet);
        // A size and a shown window are needed so the grid lays out its cells and rectJour gives
        // real areas to click.
        pile.resize(480, 1000);
        pile.show();
        // Waits until the window is on screen, so that the mouse clicks reach the grid.
        QVERIFY(QTest::qWaitForWindowExposed(&pile));
        GrilleMois *grille = onglet->grille();
        QCOMPARE(grille->mois(), QDate(jour.year(), jour.month(), 1));
        QCOMPARE(onglet->state()->etape(), 1);
        QCOMPARE(onglet->state()->debut(), std::optional(jour));
        QCOMPARE(onglet->state()->moisAffiche(), QDate(jour.year(), jour.month(), 1));
        QVERIFY(onglet->info()->text().startsWith("Début : " + jour.toString("dd/MM/yyyy")));
        // The day before the first one is shown (a neighbour month's day on the 1st, unless
        // the month starts on a Monday), cannot be picked, and a tap on it changes nothing.
        const QRect veille = grille->rectJour(jour.addDays(-1));
        QVERIFY(!veille.isEmpty() || (jour.day() == 1 && jour.dayOfWeek() == Qt::Monday));
        if (!veille.isEmpty()) {
            QVERIFY(!grille->aspect(jour.addDays(-1)).selectionnable);
            QTest::mouseClick(grille, Qt::LeftButton, {}, veille.center());
            QCOMPARE(onglet->state()->etape(), 1);
        }
        QVERIFY(grille->aspect(jour).selectionnable);
        // Tapping the start day again ends a one-day period.
        QTest::mouseClick(grille, Qt::LeftButton, {}, grille->rectJour(jour).center());
        // The tap updates the same grid widget and does not replace it.
        QCOMPARE(grille, onglet->grille());
        QCOMPARE(onglet->state()->etape(), 2);
        QCOMPARE(onglet->state()->fin(), std::optional(jour));
        QVERIFY(onglet->findChild<QWidget *>("details")->isVisibleTo(onglet));
        // "Recommencer" clears the period and brings the summary back to its first prompt.
        test::bouton(onglet, "Recommencer")->click();
        QCOMPARE(onglet->state()->etape(), 0);
        QVERIFY(!onglet->state()->debut());
        QCOMPARE(onglet->info()->text(), QStringLiteral("Touchez le premier jour de votre congé"));
    }

    // Look of the cells: the period's ends, inside it, holidays, days before the bound.
    void cases()
    {
        const QDate aujourdhui = j("2024-05-14");
        // The preselected 8 May makes May 2024 the displayed month and sets the start.
        DemanderCongeTabState s(travailleur(), j("2024-05-08")); // shows May 2024
        // The period now runs from 8 to 10 May, with the 14 May today.
        s.onDayTapped(j("2024-05-10"), aujourdhui);
        const AspectJour premier = s.caseGrille(j("2024-05-08"), aujourdhui);
        // The start cell has white, bold text.
        QCOMPARE(premier.texte, QColor(Qt::white));
        QVERIFY(premier.gras);
        // 9 May 2024 is Ascension, inside the period. Its cell gets the holiday colours, a tooltip
        // with its name and one error-coloured dot.
        const AspectJour ascension = s.caseGrille(j("2024-05-09"), aujourdhui);
        QCOMPARE(ascension.fond, QColor(Theme::red50));
        QCOMPARE(ascension.texte, QColor(Theme::red700));
        QCOMPARE(ascension.infobulle, QStringLiteral("Ascension"));
        QCOMPARE(ascension.points, QList<QColor>{QColor(Theme::error)});
        const AspectJour ordinaire = s.caseGrille(j("2024-05-15"), aujourdhui);
        // A plain day has no background colour and no tooltip.
        QVERIFY(!ordinaire.fond.isValid());
        QVERIFY(ordinaire.infobulle.isEmpty());
        // Today's cell is drawn with a border.
        QVERIFY(s.caseGrille(aujourdhui, aujourdhui).bordure.isValid());
        // 1 April is before the 14 April bound, so it cannot be chosen.
        const AspectJour trop = s.caseGrille(j("2024-04-01"), aujourdhui);
        QVERIFY(!trop.selectionnable);
        QVERIFY(trop.points.isEmpty()); // Easter Monday, but disabled
    }
};

int main(int argc, char **argv)
{
    // Periods cross the clock changes.
    qputenv("TZ", "Europe/Brussels");
    // tzset makes the C runtime read the new TZ before QApplication starts.
    tzset();
    QApplication app(argc, argv);
    TestDemanderCongeTab test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_demander_conge_tab.moc"
