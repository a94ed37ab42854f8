/*
 * Checks the holidays page: the date text of each entry, the Easter date, the generation of a
 * year's movable holidays, the add and year dialogs opened as overlays, and deletion, including
 * its survival through a sync pull. Most slots push a JoursFeriesPage onto a fresh ScreenStack
 * through ouvrir, which shows it and waits for the first load. Others drive JoursFeriesPageState
 * or DatabaseHelper directly, with HoteFactice answering questions and collecting messages in
 * place of a window. Each test starts from a new temporary store whose holidays table is emptied.
 * Stored rows are compared as "date|nom|recurrent" texts.
 */
#include "database/database_helper.h"
#include "screens/leave/jours_feries_page.h"
#include "services/sync_service.h"
#include "widgets/interrupteur.h"
#include "widgets/overlay.h"
#include "widgets/screen_stack.h"
#include "widgets/snack_bar.h"
#include "widgets/theme.h"

#include "support/await.h"
#include "support/environnement_test.h"
#include "support/hote_factice.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <memory>
#include <optional>

namespace {

DatabaseHelper &db() { return DatabaseHelper::instance(); }

// Joins the three columns with '|', for example "12-25|Noël|1". The recurrent flag comes out as
// the stored number read as text.
QStringList lignes(const QString &sql = QStringLiteral("SELECT date, nom, recurrent FROM jours_feries ORDER BY date, nom"))
{
    QStringList l;
    for (const QVariantMap &r : test::lignes(sql))
        l << r.value("date").toString() + QLatin1Char('|') + r.value("nom").toString() + QLatin1Char('|')
                 + r.value("recurrent").toString();
    return l;
}

} // namespace

class TestJoursFeriesPage : public QObject
{
    Q_OBJECT

private:
    std::optional<test::MagasinTemporaire> m_magasin;
    // cleanup resets the stack before the store, so the page goes before the store is dropped.
    std::optional<ScreenStack> m_pile;

    JoursFeriesPage *ouvrir()
    {
        auto *page = new JoursFeriesPage;
        m_pile->push(page);
        m_pile->resize(800, 700);
        m_pile->show();
        (void)QTest::qWaitFor([page] { return !page->state()->chargement(); });
        return page;
    }

private Q_SLOTS:
    void init()
    {
        QVERIFY(m_magasin.emplace().isValid());
        // A new store comes with the usual holidays: these tests start from none.
        test::executer("DELETE FROM jours_feries");
        // A fresh stack for each test, so that overlays left open by one test do not carry over to
        // the next.
        m_pile.emplace();
    }
    void cleanup()
    {
        m_pile.reset();
        m_magasin.reset();
    }

    void formaterDate_data()
    {
        QTest::addColumn<QString>("date");
        QTest::addColumn<bool>("recurrent");
        QTest::addColumn<QString>("attendu");
        // A recurrent date is stored as "MM-DD" and shown as "DD/MM" with "(chaque année)".
        QTest::newRow("Noël") << "12-25" << true << "25/12 (chaque année)";
        // Single digits are padded, so "5-1" becomes 01/05.
        QTest::newRow("un chiffre") << "5-1" << true << "01/05 (chaque année)";
        // When the parts are not numbers, the expected text is 01/01.
        QTest::newRow("pas un nombre") << "x-y" << true << "01/01 (chaque année)";
        // A recurrent text that does not split into exactly two parts is returned unchanged.
        QTest::newRow("un morceau") << "x" << true << "x";
        QTest::newRow("trois morceaux") << "2024-05-09" << true << "2024-05-09";
        // A dated entry goes from "yyyy-MM-dd" to "dd/MM/yyyy". Text that cannot be read is
        // returned as is.
        QTest::newRow("daté") << "2024-05-09" << false << "09/05/2024";
        QTest::newRow("daté illisible") << "bad" << false << "bad";
    }
    void formaterDate()
    {
        QFETCH(QString, date);
        QFETCH(bool, recurrent);
        QFETCH(QString, attendu);
        QCOMPARE(JoursFeriesPageState::formaterDate(date, recurrent), attendu);
    }

    void paques_data()
    {
        QTest::addColumn<int>("annee");
        QTest::addColumn<QDate>("attendu");
        QTest::newRow("2024") << 2024 << QDate(2024, 3, 31);
        QTest::newRow("2025") << 2025 << QDate(2025, 4, 20);
        QTest::newRow("2026") << 2026 << QDate(2026, 4, 5);
        // 25 April and 25 March are the latest and earliest Easter dates checked here.
        QTest::newRow("2038 (le plus tard)") << 2038 << QDate(2038, 4, 25);
        QTest::newRow("2035 (tôt)") << 2035 << QDate(2035, 3, 25);
    }
    void paques()
    {
        QFETCH(int, annee);
        QFETCH(QDate, attendu);
        QCOMPARE(JoursFeriesPageState::calculerPaques(annee), attendu);
    }

    void sectionsVides()
    {
        JoursFeriesPage *page = ouvrir();
        // Each section shows its "none" label while it has no entries.
        QVERIFY(page->findChild<QLabel *>("aucunAnnuel")->isVisible());
        QVERIFY(page->findChild<QLabel *>("aucunSpecifique")->isVisible());
        test::await(db().insertJourFerie("12-25", "Noël", true));
        test::await(db().insertJourFerie("2024-05-09", "Ascension", false));
        // Loads again after the direct inserts, which the page does not see on its own.
        test::await(page->state()->charger());
        // cartes(true) holds the recurrent entries and cartes(false) the dated ones.
        QCOMPARE(page->cartes(true).size(), 1);
        QCOMPARE(page->cartes(false).size(), 1);
        QCOMPARE(page->cartes(true).first()->findChild<QLabel *>("date")->text(), QString("25/12 (chaque année)"));
        QVERIFY(!page->findChild<QLabel *>("aucunAnnuel")->isVisible());
    }

    // Dates already stored (of either kind) before generating 2024 twice.
    void generation_data()
    {
        QTest::addColumn<QStringList>("presentes");
        QTest::addColumn<int>("ajoutes");
        QTest::addColumn<QString>("texte");
        // 2024 has five dates: Easter, Easter Monday, Ascension, Pentecost and Whit Monday.
        QTest::newRow("aucune") << QStringList() << 5 << "5 jours fériés ajoutés pour 2024";
        // A date already present counts whatever its name, so an existing 9 May leaves only 4 to
        // add.
        QTest::newRow("Ascension sous un autre nom") << QStringList{"2024-05-09"} << 4
                                                     << "4 jours fériés ajoutés pour 2024";
        // With only 20 May missing, the message uses the singular form.
        QTest::newRow("quatre") << QStringList{"2024-03-31", "2024-04-01", "2024-05-09", "2024-05-19"} << 1
                                << "1 jour férié ajouté pour 2024";
        // When all five dates are present nothing is added, and the warning is checked in place of
        // a success message.
        QTest::newRow("toutes") << QStringList{"2024-03-31", "2024-04-01", "2024-05-09", "2024-05-19", "2024-05-20"}
                                << 0 << "";
    }
    void generation()
    {
        QFETCH(QStringList, presentes);
        QFETCH(int, ajoutes);
        QFETCH(QString, texte);
        JoursFeriesPage *page = ouvrir();
        // Stored after the screen has loaded: the generation reads the store, not the list.
        for (const QString &d : presentes)
            test::await(db().insertJourFerie(d, "Déjà là", false));
        test::await(page->state()->genererAnnee(2024));
        // The total is always 5, because dates already stored are never added a second time.
        QCOMPARE(test::lignes("SELECT * FROM jours_feries").size(), 5);
        QCOMPARE(test::lignes("SELECT * FROM jours_feries WHERE nom <> 'Déjà là'").size(), ajoutes);
        if (ajoutes > 0)
            QCOMPARE(test::texteSnack(page, SnackKind::Success), texte);
        else
            QCOMPARE(test::texteSnack(page, SnackKind::Warning), QString("Tous les jours fériés de 2024 sont déjà présents"));
        // The dated section is refreshed after the generation, so it holds all five entries.
        QCOMPARE(page->cartes(false).size(), 5);

        // A second run for the same year adds nothing and warns.
        test::await(page->state()->genererAnnee(2024));
        QCOMPARE(test::lignes("SELECT * FROM jours_feries").size(), 5);
        QCOMPARE(test::texteSnack(page, SnackKind::Warning), QString("Tous les jours fériés de 2024 sont déjà présents"));
    }

    void generationContenu()
    {
        JoursFeriesPage *page = ouvrir();
        test::await(page->state()->genererAnnee(2024));
        // Generated entries are dated, not recurrent, and their names end with the year.
        QCOMPARE(lignes(), (QStringList{"2024-03-31|Pâques 2024|0", "2024-04-01|Lundi de Pâques 2024|0",
                                        "2024-05-09|Ascension 2024|0", "2024-05-19|Pentecôte 2024|0",
                                        "2024-05-20|Lundi de Pentecôte 2024|0"}));
    }

    // Two generations started at once, from the screen and straight on the store.
    void generationsSimultanees()
    {
        JoursFeriesPage *page = ouvrir();
        // Both calls are started before either is awaited, and the store still ends up with one
        // row per date.
        auto premiere = page->state()->genererAnnee(2026);
        auto seconde = page->state()->genererAnnee(2026);
        test::await(std::move(premiere));
        test::await(std::move(seconde));
        QCOMPARE(test::lignes("SELECT * FROM jours_feries").size(), 5);

        QList<DatabaseHelper::JourFerieDate> jours;
        // Builds 2027's list from the same computed dates the page generates from.
        for (const QVariantMap &j : JoursFeriesPageState::joursFeriesBelges(2027))
            jours.append({j.value("date").toString(), j.value("nom").toString()});
        auto a = db().ajouterJoursFeriesAbsents(jours);
        auto b = db().ajouterJoursFeriesAbsents(jours);
        // The two counts add up to 5, so each date was added by one call only.
        QCOMPARE(test::await(std::move(a)) + test::await(std::move(b)), 5);
        QCOMPARE(test::lignes("SELECT * FROM jours_feries").size(), 10);
    }

    void annee_data()
    {
        QTest::addColumn<QString>("texte");
        QTest::addColumn<bool>("accepte");
        // The year is trimmed before it is checked.
        QTest::newRow("blancs autour") << " 2026 " << true;
        // The rows accept 2020 to 2050 inclusive and refuse the years just outside that range.
        QTest::newRow("2020") << "2020" << true;
        QTest::newRow("2050") << "2050" << true;
        QTest::newRow("2019") << "2019" << false;
        QTest::newRow("2051") << "2051" << false;
        QTest::newRow("lettres") << "abc" << false;
        QTest::newRow("vide") << "" << false;
    }
    void annee()
    {
        QFETCH(QString, texte);
        QFETCH(bool, accepte);
        JoursFeriesPage *page = ouvrir();
        // The "telecharger" button opens the year dialog as an overlay on the stack.
        page->findChild<QToolButton *>("telecharger")->click();
        DialogueAnneeFeries *dialogue = test::overlayOuvert<DialogueAnneeFeries>(*m_pile);
        QVERIFY(dialogue);
        // The field is filled in advance with the current year.
        QCOMPARE(dialogue->champAnnee()->text(), QString::number(QDate::currentDate().year()));
        dialogue->champAnnee()->setText(texte);
        test::bouton(dialogue, "Générer")->click();
        if (!accepte) {
            // A refused year keeps the dialog open and stores nothing. "Annuler" then closes it.
            QVERIFY(dialogue->isOpen());
            QCOMPARE(test::lignes("SELECT * FROM jours_feries").size(), 0);
            test::bouton(dialogue, "Annuler")->click();
            return;
        }
        // The generation runs after the dialog closes, so the check retries until the rows appear.
        QTRY_COMPARE(test::lignes("SELECT * FROM jours_feries").size(), 5);
        QVERIFY(!test::overlayOuvert<DialogueAnneeFeries>(*m_pile));
        // The message shows the trimmed year.
        QTRY_COMPARE(test::texteSnack(page, SnackKind::Success),
                     QString("5 jours fériés ajoutés pour ") + texte.trimmed());
    }

    // What "Ajouter" stores from the dialog: nothing while the input is not whole.
    void ajout_data()
    {
        QTest::addColumn<QString>("nom");
        QTest::addColumn<bool>("recurrent");
        QTest::addColumn<int>("jour");  // 0: none chosen
        QTest::addColumn<int>("mois");
        QTest::addColumn<QDate>("date");
        QTest::addColumn<QString>("stocke"); // empty: nothing stored, the dialog stays
        QTest::addColumn<QString>("affiche");
        // The name is trimmed, and a recurrent date is stored as "MM-DD" with the flag set to 1.
        QTest::newRow("1er mai") << " Fête du travail " << true << 1 << 5 << QDate() << "05-01|Fête du travail|1"
                                 << "01/05 (chaque année)";
        // 29 February is accepted as a yearly date.
        QTest::newRow("29 février") << "Bissextile" << true << 29 << 2 << QDate() << "02-29|Bissextile|1"
                                    << "29/02 (chaque année)";
        QTest::newRow("daté") << "Ascension" << false << 0 << 0 << QDate(2024, 5, 9) << "2024-05-09|Ascension|0"
                              << "09/05/2024";
        // Days that no month of that kind has, such as 31 February or 31 April, are refused.
        QTest::newRow("31 février") << "Impossible" << true << 31 << 2 << QDate() << "" << "";
        QTest::newRow("31 avril") << "Impossible" << true << 31 << 4 << QDate() << "" << "";
        // A name made only of blanks is refused.
        QTest::newRow("nom blanc") << "   " << false << 0 << 0 << QDate(2024, 5, 9) << "" << "";
        // A day without a month, or a dated entry without a date, stores nothing.
        QTest::newRow("jour seul") << "Noël" << true << 25 << 0 << QDate() << "" << "";
        QTest::newRow("sans date") << "Noël" << false << 0 << 0 << QDate() << "" << "";
    }
    void ajout()
    {
        QFETCH(QString, nom);
        QFETCH(bool, recurrent);
        QFETCH(int, jour);
        QFETCH(int, mois);
        QFETCH(QDate, date);
        QFETCH(QString, stocke);
        QFETCH(QString, affiche);
        JoursFeriesPage *page = ouvrir();
        page->findChild<QToolButton *>("ajouterJourFerie")->click();
        FormulaireJourFerie *f = test::overlayOuvert<FormulaireJourFerie>(*m_pile);
        QVERIFY(f);
        f->champNom()->setText(nom);
        // The side not used keeps what was chosen on it.
        if (date.isValid())
            f->choisirDate(date);
        f->interrupteur()->setChecked(recurrent);
        if (jour)
            f->listeJour()->setCurrentIndex(f->listeJour()->findData(jour));
        if (mois)
            f->listeMois()->setCurrentIndex(f->listeMois()->findData(mois));
        test::bouton(f, "Ajouter")->click();
        if (stocke.isEmpty()) {
            QVERIFY(f->isOpen());
            // The warning label shows only for the day-31 rows. The other refusals keep the form
            // open without it.
            QCOMPARE(f->avertissement()->isVisible(), jour == 31);
            QCOMPARE(test::lignes("SELECT * FROM jours_feries").size(), 0);
            return;
        }
        // The form saves after it closes, so the check retries until the row is stored.
        QTRY_COMPARE(lignes(), QStringList{stocke});
        QVERIFY(!test::overlayOuvert<FormulaireJourFerie>(*m_pile));
        // The new card appears in the section that matches the recurrent flag.
        QTRY_COMPARE(page->cartes(recurrent).size(), 1);
        QCOMPARE(page->cartes(recurrent).first()->findChild<QLabel *>("date")->text(), affiche);
    }

    // "Récurrent (chaque année)" is a switch tile with its example under it: a click on the
    // tile or Space turns it over and swaps the date button for the day and month lists.
    void interrupteurRecurrent()
    {
        JoursFeriesPage *page = ouvrir();
        // The window has to be active for the focus and the Space key to reach the tile.
        QVERIFY(QTest::qWaitForWindowActive(m_pile->window()));
        page->findChild<QToolButton *>("ajouterJourFerie")->click();
        FormulaireJourFerie *f = test::overlayOuvert<FormulaireJourFerie>(*m_pile);
        QVERIFY(f);
        auto *tuile = qobject_cast<Interrupteur *>(f->interrupteur());
        QVERIFY(tuile);
        QCOMPARE(tuile->text(), QStringLiteral("Récurrent (chaque année)"));
        QCOMPARE(tuile->sousTitre(), QStringLiteral("Ex: Noël, 1er mai..."));
        QVERIFY(!tuile->isChecked());
        // Clicks near the left edge, halfway down the tile, to show that a click on the tile
        // itself turns it over.
        QTest::mouseClick(tuile, Qt::LeftButton, {}, QPoint(10, tuile->height() / 2));
        QVERIFY(tuile->isChecked());
        // The day list appears once the switch is on.
        QTRY_VERIFY(f->listeJour()->isVisible());
        tuile->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(tuile->hasFocus());
        QTest::keyClick(tuile, Qt::Key_Space);
        QVERIFY(!tuile->isChecked());
        QTRY_VERIFY(!f->listeJour()->isVisible());
        // Closes the form so that it is not left open on the stack.
        f->done();
    }

    void ajoutDeuxFois()
    {
        JoursFeriesPage *page = ouvrir();
        QVariantMap noel{{"date", "12-25"}, {"nom", "Noël"}, {"recurrent", true}};
        test::await(page->state()->enregistrer(noel));
        test::await(page->state()->enregistrer(noel));
        // Saving the same entry twice stores two rows, so two cards are shown.
        QCOMPARE(page->cartes(true).size(), 2);
    }

    // Cancelled, dismissed, confirmed; the deletion then survives a pull of the same row.
    // Without a window: a declined question leaves the row, an accepted one deletes it; the
    // year's generation says what it added, then that nothing more is missing.
    void sansFenetre_data()
    {
        QTest::addColumn<bool>("oui");
        QTest::newRow("suppression refusée") << false;
        QTest::newRow("suppression acceptée") << true;
    }
    void sansFenetre()
    {
        QFETCH(bool, oui);
        test::await(db().insertJourFerie("2030-07-21", "Fête nationale", false));
        auto hote = std::make_shared<test::HoteFactice>();
        // The answer the fake host gives to the delete question.
        hote->reponse = oui;
        // The state is built without any page, with the fake host as its only outlet.
        JoursFeriesPageState etat(hote);
        test::await(etat.charger());
        QVERIFY(!etat.chargement());
        QCOMPARE(etat.joursFeries().size(), 1);
        const QString id = etat.joursFeries().first().value("id").toString();
        // Deleting asks one question that quotes the name. The row and the list then follow the
        // answer.
        test::await(etat.supprimerJourFerie(id, "Fête nationale"));
        QCOMPARE(hote->questions.size(), 1);
        QCOMPARE(hote->questions.first().texte, QStringLiteral("Supprimer le jour férié \"Fête nationale\" ?"));
        QCOMPARE(lignes().size(), oui ? 0 : 1);
        QCOMPARE(etat.joursFeries().size(), oui ? 0 : 1);
        // Neither answer sends a message.
        QVERIFY(hote->messages.isEmpty());

        // The 2030 entry does not block any of 2031's dates. The first run adds five, and the
        // second finds them all present.
        test::await(etat.genererAnnee(2031));
        test::await(etat.genererAnnee(2031));
        QCOMPARE(hote->textes(), (QStringList{"5 jours fériés ajoutés pour 2031",
                                              "Tous les jours fériés de 2031 sont déjà présents"}));
        QCOMPARE(hote->messages.at(0).genre, SnackKind::Success);
        QCOMPARE(hote->messages.at(1).genre, SnackKind::Warning);
    }

    // A load that fails says so once, in red, and ends the wait.
    void sansFenetreChargementEnEchec()
    {
        // Dropping the table makes the load fail.
        test::executer("DROP TABLE jours_feries");
        auto hote = std::make_shared<test::HoteFactice>();
        JoursFeriesPageState etat(hote);
        test::await(etat.charger());
        // A failed load still ends the loading state.
        QVERIFY(!etat.chargement());
        QCOMPARE(hote->messages.size(), 1);
        QCOMPARE(hote->messages.first().genre, SnackKind::Error);
        QVERIFY2(hote->messages.first().texte.startsWith("Erreur : "), qPrintable(hote->messages.first().texte));
    }

    void suppression()
    {
        // A local sync server, so that the row can be pushed and then pulled back.
        test::ServeurSyncLocal serveur;
        QVERIFY(serveur.isListening());
        test::await(db().insertJourFerie("2025-05-01", "Fête du travail", false));
        const QString id = test::lignes("SELECT id FROM jours_feries").value(0).value("id").toString();
        // Pushing the row makes the server hold it before the page opens.
        QVERIFY(test::await(SyncService().synchroniser()).ok());
        QVERIFY(serveur.row("joursFeries", id).has_value());

        JoursFeriesPage *page = ouvrir();
        QCOMPARE(page->cartes(false).size(), 1);
        // Clicks delete on the first dated card and returns the confirmation dialog that opens, or
        // null if none opens.
        const auto demander = [&] {
            page->cartes(false).first()->findChild<QToolButton *>("supprimer")->click();
            ModalDialog *d = test::overlayOuvert<ModalDialog>(*m_pile);
            return d;
        };
        ModalDialog *d = demander();
        QVERIFY(d);
        QCOMPARE(d->title(), QString("Supprimer"));
        QVERIFY(d->findChild<QLabel *>() );
        bool texteTrouve = false;
        for (QLabel *l : d->findChildren<QLabel *>())
            texteTrouve |= l->text() == QString("Supprimer le jour férié \"Fête du travail\" ?");
        QVERIFY(texteTrouve);
        // "Annuler" and a dismissal both close the dialog and leave the row in place.
        test::bouton(d, "Annuler")->click();
        QTRY_VERIFY(!test::overlayOuvert<ModalDialog>(*m_pile));
        demander()->dismiss();
        QTRY_VERIFY(!test::overlayOuvert<ModalDialog>(*m_pile));
        QCOMPARE(test::lignes("SELECT * FROM jours_feries").size(), 1);

        // Confirming deletes the row from the store and the card from the page.
        test::bouton(demander(), "Supprimer")->click();
        QTRY_COMPARE(test::lignes("SELECT * FROM jours_feries").size(), 0);
        QTRY_COMPARE(page->cartes(false).size(), 0);

        // The server still holds the row: the pull does not bring it back.
        const QVariantMap r = test::await(SyncService().pull()).toMap();
        // The pull must not report an error before the empty table is checked.
        QVERIFY2(!r.contains("error"), qPrintable(r.value("error").toString()));
        QCOMPARE(test::lignes("SELECT * FROM jours_feries").size(), 0);
    }
};

int main(int argc, char **argv)
{
    qputenv("TZ", "Europe/Brussels");
    // As in the other test, the zone is set before QApplication starts.
    tzset();
    QApplication app(argc, argv);
    Theme::apply(app);
    TestJoursFeriesPage test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_jours_feries_page.moc"
