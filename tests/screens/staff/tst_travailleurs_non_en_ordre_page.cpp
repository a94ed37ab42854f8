/*
 * Tests the page that lists workers not in order, both on screen and as a state driven by a fake
 * host with no window. Before each test function, init gives it a fresh temporary store holding
 * two groups and seven workers. The test then signs in an account with chosen rights and opens the
 * page through ouvrir, which waits for the first load before any check runs. The cases cover
 * filtering by rights, group and search; putting a worker back in order after a question; flagging
 * a worker through a dialog; refusal without the right; and a load that fails. The fake host
 * records questions, dialogs and messages instead of showing them.
 */
#include "database/database_helper.h"
#include "models/utilisateur_app.h"
#include "widgets/liste_progressive.h"
#include "screens/staff/travailleurs_non_en_ordre_page.h"
#include "services/auth_service.h"
#include "services/droits.h"
#include "widgets/overlay.h"
#include "widgets/screen_stack.h"
#include "widgets/snack_bar.h"

#include "support/await.h"
#include "support/environnement_test.h"
#include "support/hote_factice.h"
#include "support/ids.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>
#include <QToolButton>

#include <memory>
#include <optional>

using Compte = UtilisateurApp::Options;

namespace {

using test::ids;

DatabaseHelper &db()
{
    return DatabaseHelper::instance();
}

// Reads the stored en_ordre flag of one worker as an int, so that checks see the store itself
// rather than the page's state.
int enOrdre(const QString &id)
{
    return test::lignes("SELECT en_ordre FROM travailleurs WHERE id = ?", {id}).value(0).value("en_ordre").toInt();
}

} // namespace

class TestTravailleursNonEnOrdrePage : public QObject
{
    Q_OBJECT

private:
    // Created in init and reset in cleanup, so each test function starts from the same rows.
    std::optional<test::MagasinTemporaire> m_magasin;
    // QPointer, so it becomes null when the stack that owns the page destroys it at the end of a
    // test.
    QPointer<TravaileursNonEnOrdrePage> m_page;

    // The first listed group becomes the worker's main group, or "A" when the list is empty, and
    // the whole list is stored as memberships. So "sans" has main group A but no membership, and
    // the "restreint à A" row shows that rights filter on memberships.
    static void ajouterTravailleur(const QString &id, const QString &prenom, const QString &nom,
                                   const QStringList &groupes, Travailleur::Options options = {})
    {
        test::await(db().insertTravailleur(
            Travailleur(id, nom, prenom, groupes.value(0, QStringLiteral("A")), std::nullopt, std::nullopt, options),
            groupes));
    }

    // The caller's stack owns the page. The page is shown before the load is awaited, and by the
    // time this returns the lists and card count are settled.
    TravaileursNonEnOrdrePage *ouvrir(ScreenStack &pile)
    {
        auto *page = new TravaileursNonEnOrdrePage;
        m_page = page;
        pile.push(page);
        pile.resize(900, 700);
        pile.show();
        test::await(page->state()->chargerDonnees());
        return page;
    }
    // Name of the current body of the page's stacked widget: "vide" when nothing matches, "liste"
    // otherwise.
    static QString corps(TravaileursNonEnOrdrePage *page)
    {
        return page->findChild<QStackedWidget *>()->currentWidget()->objectName();
    }

private Q_SLOTS:
    void init()
    {
        QVERIFY(m_magasin.emplace().isValid());
        // Cleared so that only the two groups inserted next exist, which the filter count of 3
        // relies on.
        test::executer("DELETE FROM groupes_fonction");
        for (const QString &id : {QStringLiteral("A"), QStringLiteral("B")})
            test::await(db().insertGroupe(GroupeFonction(id, QStringLiteral("Groupe ") + id, QStringLiteral("FF2196F3"))));
        // Only "enordre" is in order, since it passes no options. "supprime" is deleted, so
        // neither appears in the admin's five, while the archived "archive" still does.
        ajouterTravailleur("dupont", "Jean", "Dupont", {"A"}, {.enOrdre = false});
        ajouterTravailleur("curie", "Marie", "Curie", {"B"}, {.enOrdre = false});
        ajouterTravailleur("mixte", "Anne", "Mixte", {"A", "B"}, {.enOrdre = false});
        ajouterTravailleur("sans", "Paul", "Sans", {}, {.enOrdre = false});
        ajouterTravailleur("archive", "Luc", "Archive", {"A"}, {.archive = true, .enOrdre = false});
        ajouterTravailleur("enordre", "Eve", "Bon", {"A"});
        ajouterTravailleur("supprime", "Max", "Parti", {"A"}, {.supprime = true, .enOrdre = false});
    }
    void cleanup() { m_magasin.reset(); }

    // Rights, then the chosen group, then the search on "prénom nom".
    void filtres_data()
    {
        QTest::addColumn<Compte>("compte");
        QTest::addColumn<QString>("groupe");
        QTest::addColumn<QString>("recherche");
        QTest::addColumn<QStringList>("attendus");
        const Compte admin{.estAdmin = true};
        const Compte restreintA{.groupesVisibles = QStringLiteral("A")};
        QTest::newRow("admin, tout") << admin << QString() << QString()
                                     << QStringList{"archive", "curie", "dupont", "mixte", "sans"};
        // An account with no group list sees every worker, just as an admin does.
        QTest::newRow("sans liste de groupes") << Compte{} << QString() << QString()
                                               << QStringList{"archive", "curie", "dupont", "mixte", "sans"};
        QTest::newRow("restreint à A") << restreintA << QString() << QString()
                                       << QStringList{"archive", "dupont", "mixte"};
        QTest::newRow("restreint à A, groupe B") << restreintA << "B" << QString() << QStringList{"mixte"};
        QTest::newRow("admin, groupe B") << admin << "B" << QString() << QStringList{"curie", "mixte"};
        // The search runs on "prénom nom": "jean d" is a prefix of "Jean Dupont", while the
        // reversed order in the next row matches nothing.
        QTest::newRow("prénom puis nom") << admin << QString() << "jean d" << QStringList{"dupont"};
        QTest::newRow("nom puis prénom") << admin << QString() << "dupont jean" << QStringList();
        QTest::newRow("casse") << admin << QString() << "CURIE" << QStringList{"curie"};
        // Group A gives archive, dupont and mixte. Searching "an" case-insensitively keeps "Jean
        // Dupont" and "Anne Mixte" but drops "Luc Archive".
        QTest::newRow("groupe et recherche") << admin << "A" << "an" << QStringList{"dupont", "mixte"};
        // Marie Curie belongs to B only, which lies outside the account's rights, so the search
        // finds nothing.
        QTest::newRow("restreint, hors droits") << restreintA << QString() << "marie" << QStringList();
    }
    void filtres()
    {
        QFETCH(Compte, compte);
        QFETCH(QString, groupe);
        QFETCH(QString, recherche);
        QFETCH(QStringList, attendus);
        test::connecterCompte(compte);
        ScreenStack pile;
        TravaileursNonEnOrdrePage *page = ouvrir(pile);
        // Every live group is offered, whatever the rights.
        QCOMPARE(page->filtre()->count(), 3);
        // An empty group in the data row means no group filter.
        page->state()->setGroupeFiltre(groupe.isEmpty() ? std::nullopt : std::optional<QString>(groupe));
        // Set through the widget, so the next check proves the text reaches the state.
        page->champRecherche()->setText(recherche);
        QCOMPARE(page->state()->recherche(), recherche);
        QCOMPARE(ids(page->state()->travailleursFiltres()), attendus);
        QCOMPARE(page->liste()->nombre(), attendus.size());
        QCOMPARE(corps(page), attendus.isEmpty() ? QStringLiteral("vide") : QStringLiteral("liste"));
        // Kept through a reload.
        test::await(page->state()->chargerDonnees());
        QCOMPARE(page->champRecherche()->text(), recherche);
        QCOMPARE(ids(page->state()->travailleursFiltres()), attendus);
    }

    // Back in order after the question; "Annuler" or a tap outside change nothing.
    void remettreEnOrdre_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("reponse");
        QTest::addColumn<QString>("snack");
        QTest::newRow("oui") << "dupont" << "Remettre en ordre" << "Jean Dupont remis en ordre";
        QTest::newRow("archivé, reste archivé") << "archive" << "Remettre en ordre" << "Luc Archive remis en ordre";
        QTest::newRow("annuler") << "dupont" << "Annuler" << QString();
        // An empty answer stands for a tap outside the dialog, done by dismissing it.
        QTest::newRow("tap dehors") << "dupont" << QString() << QString();
    }
    void remettreEnOrdre()
    {
        QFETCH(QString, id);
        QFETCH(QString, reponse);
        QFETCH(QString, snack);
        test::connecterCompte({.estAdmin = true});
        ScreenStack pile;
        TravaileursNonEnOrdrePage *page = ouvrir(pile);
        // The list builds its cards progressively, so enough are built here for all five listed
        // workers to have one.
        page->liste()->construireJusqua(10);
        QWidget *carte = nullptr;
        for (QWidget *w : page->liste()->cartes())
            if (w->property("travailleurId").toString() == id)
                carte = w;
        QVERIFY(carte);
        QPushButton *b = carte->findChild<QPushButton *>(QStringLiteral("remettre"));
        b->click();
        ModalDialog *d = test::overlayOuvert<ModalDialog>(pile);
        QVERIFY(d);
        // The card's button stays disabled while the question is open.
        QVERIFY(!b->isEnabled());
        if (reponse.isEmpty())
            d->dismiss();
        else
            test::bouton(d, reponse, true)->click();
        // The write and reload run after the answer, so the test polls until both are finished.
        QTRY_VERIFY(!page->state()->actionEnCours(id));
        QTRY_VERIFY(!page->state()->loading());
        // An expected snack means the worker was put back in order (1); no snack means nothing was
        // written (0).
        QCOMPARE(enOrdre(id), snack.isEmpty() ? 0 : 1);
        QCOMPARE(test::texteSnack(&pile), snack);
        // After a write the worker leaves the list; otherwise it stays.
        QCOMPARE(ids(page->state()->travailleurs()).contains(id), snack.isEmpty());
        if (id == "archive")
            QCOMPARE(test::lignes("SELECT archive FROM travailleurs WHERE id = 'archive'").value(0).value("archive").toInt(), 1);
    }

    // The flag dialog offers the workers in order that the account sees.
    void marquer()
    {
        // In order but in group B only, so an account limited to A is not offered this worker.
        ajouterTravailleur("autre", "Zoé", "Autre", {"B"});
        // The right comes from the visible "non_en_ordre" tab, not from being admin.
        test::connecterCompte({.groupesVisibles = QStringLiteral("A"), .ongletsVisibles = QStringLiteral("non_en_ordre")});
        ScreenStack pile;
        TravaileursNonEnOrdrePage *page = ouvrir(pile);
        page->findChild<QToolButton *>(QStringLiteral("marquer"))->click();
        QPointer<DialogueNonEnOrdre> d;
        QTRY_VERIFY((d = test::overlayOuvert<DialogueNonEnOrdre>(pile)));
        QCOMPARE(d->idsAffiches(), QStringList{"enordre"});
        d->champRecherche()->setText(QStringLiteral("personne"));
        QVERIFY(d->idsAffiches().isEmpty());
        test::bouton(d, QStringLiteral("Annuler"), true)->click();
        // Closing with "Annuler" destroys the dialog, which nulls the QPointer.
        QTRY_VERIFY(!d);
        QCOMPARE(enOrdre("enordre"), 1);
        QVERIFY(test::texteSnack(&pile).isEmpty());

        page->findChild<QToolButton *>(QStringLiteral("marquer"))->click();
        QTRY_VERIFY((d = test::overlayOuvert<DialogueNonEnOrdre>(pile)));
        // A new dialog starts with an empty search.
        QVERIFY(d->champRecherche()->text().isEmpty());
        d->choisir(QStringLiteral("enordre"));
        // The flag is written asynchronously, hence the polling.
        QTRY_COMPARE(enOrdre("enordre"), 0);
        QTRY_VERIFY(ids(page->state()->travailleurs()).contains("enordre"));
        QCOMPARE(test::texteSnack(&pile), QStringLiteral("Eve Bon marqué non en ordre"));

        page->findChild<QToolButton *>(QStringLiteral("marquer"))->click();
        QTRY_VERIFY((d = test::overlayOuvert<DialogueNonEnOrdre>(pile)));
        // No visible worker is in order any more, so the list is empty and the dialog is closed
        // without a choice.
        QVERIFY(d->idsAffiches().isEmpty());
        d->done(QVariant());
    }

    // Without the right, nothing is written.
    void sansDroit()
    {
        // Only the "accueil" tab is visible, which leaves this account without the right to flag.
        test::connecterCompte({.ongletsVisibles = QStringLiteral("accueil")});
        ScreenStack pile;
        TravaileursNonEnOrdrePage *page = ouvrir(pile);
        test::await(page->state()->marquerNonEnOrdreDialog());
        QVERIFY(!test::overlayOuvert<DialogueNonEnOrdre>(pile));
        QCOMPARE(test::texteSnack(&pile), QStringLiteral("Action non autorisée pour ce compte."));
    }

    // The state on its own, with a host that has no window: the rights, the question, the
    // write and what it says.
    void etatSansFenetre_data()
    {
        QTest::addColumn<Compte>("compte");
        QTest::addColumn<bool>("reponse");
        QTest::addColumn<int>("questions");
        QTest::addColumn<int>("enOrdreApres");
        QTest::addColumn<QStringList>("messages");
        const Compte admin{.estAdmin = true};
        // An empty tab list gives no right: nothing is asked, nothing is written, and only the
        // refusal message is recorded.
        QTest::newRow("sans droit") << Compte{.ongletsVisibles = QStringLiteral("")} << true << 0 << 0
                                    << QStringList{Droits::refus()};
        QTest::newRow("non confirmé") << admin << false << 1 << 0 << QStringList();
        QTest::newRow("confirmé") << admin << true << 1 << 1 << QStringList{"Jean Dupont remis en ordre"};
    }
    void etatSansFenetre()
    {
        QFETCH(Compte, compte);
        QFETCH(bool, reponse);
        QFETCH(int, questions);
        QFETCH(int, enOrdreApres);
        QFETCH(QStringList, messages);
        test::connecterCompte(compte);
        auto hote = std::make_shared<test::HoteFactice>();
        // The fake host gives this answer to the confirmation question.
        hote->reponse = reponse;
        TravaileursNonEnOrdrePageState etat(hote);
        test::await(etat.chargerDonnees());
        QVERIFY(!etat.loading());
        QVERIFY(ids(etat.travailleurs()).contains("dupont"));
        // Passes dupont's own entry from the loaded list, found by its position among the ids.
        test::await(etat.mettreEnOrdre(etat.travailleurs().at(ids(etat.travailleurs()).indexOf("dupont"))));
        QCOMPARE(hote->questions.size(), questions);
        QCOMPARE(enOrdre("dupont"), enOrdreApres);
        QCOMPARE(hote->textes(), messages);
        QVERIFY(!etat.actionEnCours("dupont"));
        test::await(etat.chargerDonnees());
        // After a reload dupont is still listed only when it is still not in order.
        QCOMPARE(ids(etat.travailleurs()).contains("dupont"), enOrdreApres == 0);
    }

    // The dialog's choice is flagged; a dialog closed empty changes nothing.
    void marquerSansFenetre()
    {
        test::connecterCompte({.estAdmin = true});
        auto hote = std::make_shared<test::HoteFactice>();
        // Consumed one per dialog, in order: the first dialog closes empty and the second picks
        // "enordre".
        hote->resultatsDialogues = {QVariant(), QStringLiteral("enordre")};
        TravaileursNonEnOrdrePageState etat(hote);
        test::await(etat.chargerDonnees());
        test::await(etat.marquerNonEnOrdreDialog());
        QCOMPARE(enOrdre("enordre"), 1);
        QVERIFY(hote->messages.isEmpty());
        test::await(etat.marquerNonEnOrdreDialog());
        // Both calls opened the same dialog, so the host recorded it twice.
        QCOMPARE(hote->dialogues, QStringList(2, QStringLiteral("DialogueNonEnOrdre")));
        QCOMPARE(enOrdre("enordre"), 0);
        QCOMPARE(hote->textes(), QStringList{"Eve Bon marqué non en ordre"});
        QCOMPARE(hote->messages.first().genre, SnackKind::Warning);
    }

    // A store that cannot be read: the flag goes down, the red bar says why, once.
    void erreurDeChargementSansFenetre()
    {
        test::connecterCompte({.estAdmin = true});
        auto hote = std::make_shared<test::HoteFactice>();
        TravaileursNonEnOrdrePageState etat(hote);
        // Dropped after the state is built, so the next load fails on reading memberships.
        test::executer("DROP TABLE travailleur_groupes");
        test::await(etat.chargerDonnees());
        QVERIFY(!etat.loading());
        // A failed load reports exactly one message.
        QCOMPARE(hote->messages.size(), 1);
        QVERIFY2(hote->messages.first().texte.startsWith("Erreur de chargement : "), qPrintable(hote->messages.first().texte));
        QCOMPARE(hote->messages.first().genre, SnackKind::Error);
    }
};

QTEST_MAIN(TestTravailleursNonEnOrdrePage)
#include "tst_travailleurs_non_en_ordre_page.moc"
