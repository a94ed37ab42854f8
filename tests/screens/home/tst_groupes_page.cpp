/*
 * Tests the home screen of function groups. GroupesPageState loads groups, member counts and
 * counters from a temporary store, and GroupesPage draws one card per group in a grid inside a
 * ScreenStack. Before each test, init provides a fresh MagasinTemporaire and ServeurSyncLocal,
 * deletes the seeded groups and marks the tutorial as seen. After each test, cleanup drains queued
 * store work before dropping both. Helpers insert groups and workers through the DatabaseHelper
 * singleton, sign an account in, and open the page and wait for its first load. Tests then use
 * cards, keyboard, the column menu, the group dialog, the drawer, and HoteFactice standing in for
 * windows.
 */
#include "database/database_helper.h"
#include "models/absence.h"
#include "models/groupe_fonction.h"
#include "models/travailleur.h"
#include "models/utilisateur_app.h"
#include "platform/connectivity.h"
#include "screens/home/accueil_drawer.h"
#include "screens/home/formulaire_contact.h"
#include "screens/home/groupes_page.h"
#include "screens/registre_ecrans.h"
#include "screens/clocking/pointage_manuel_page.h"
#include "screens/clocking/travailleurs_page.h"
#include "screens/home/tutorial_overlay.h"
#include "services/auth_service.h"
#include "services/configuration.h"
#include "services/sync_engine.h"
#include "services/sync_service.h"
#include "widgets/badge.h"
#include "widgets/overlay.h"
#include "widgets/screen_stack.h"
#include "widgets/snack_bar.h"

#include "support/await.h"
#include "support/environnement_test.h"
#include "support/hote_factice.h"
#include "support/ids.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QScrollArea>
#include <QContextMenuEvent>
#include <QDir>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <memory>
#include <optional>

// Registers Ecran with the meta-type system so it can be a QTest data column, which
// ouvrirEcranDuGroupe_data needs.
Q_DECLARE_METATYPE(Ecran)

namespace {

using test::ids;

using Compte = std::optional<UtilisateurApp::Options>;

// Finds cards by the object name carteGroupe anywhere below the page. findChildren order need not
// match the grid, so tests that check order read the grid layout instead.
QList<QWidget *> cartes(QWidget *page)
{
    QList<QWidget *> liste;
    for (QWidget *w : page->findChildren<QWidget *>(QStringLiteral("carteGroupe")))
        liste << w;
    return liste;
}

// Matches on the groupeId property each card carries. Returns nullptr when no card has that id,
// e.g. after the group was deleted.
QWidget *carte(QWidget *page, const QString &groupeId)
{
    for (QWidget *w : cartes(page)) {
        if (w->property("groupeId").toString() == groupeId)
            return w;
    }
    return nullptr;
}

QPushButton *bouton(QWidget *dans, const QString &texte)
{
    return test::bouton(dans, texte, true);
}

// The confirmation dialog opened over the group dialog.
ModalDialog *confirmation(ScreenStack &pile)
{
    const QList<OverlayPanel *> couches = pile.overlays();
    if (couches.isEmpty())
        return nullptr;
    auto *d = qobject_cast<ModalDialog *>(couches.last());
    // Only a ModalDialog that is not the group dialog counts. When the group dialog is still the
    // top layer, no confirmation is open, so nullptr is returned.
    return qobject_cast<DialogueGroupe *>(d) ? nullptr : d;
}

} // namespace

class TestGroupesPage : public QObject
{
    Q_OBJECT

private:
    // In an optional so each init builds a new temporary store and cleanup destroys it.
    std::optional<test::MagasinTemporaire> m_magasin;
    std::optional<test::ServeurSyncLocal> m_server;
    // A fake connectivity service, installed as the shared one for the whole test case and removed
    // in cleanupTestCase.
    FakeConnectivityService m_reseau;

    // Every store access in these tests goes through this singleton, whichever temporary store is
    // current.
    DatabaseHelper &db() { return DatabaseHelper::instance(); }

    // Signs in an account with login alice and a hashed password. Only the options differ between
    // tests.
    static void connecter(UtilisateurApp::Options options)
    {
        test::connecterCompte(std::move(options), QStringLiteral("alice"), AuthService::hashMotDePasse("x"));
    }
    // Grants only the gestion_groupes tab, the right the group dialog needs to save or delete.
    static void connecterGestionnaire() { connecter({.ongletsVisibles = QStringLiteral("gestion_groupes")}); }

    // Each group gets the same colour text; the options set ordre, masque or description when a
    // test needs them.
    void ajouterGroupe(const QString &id, const QString &nom, GroupeFonction::Options options = {})
    {
        test::await(db().insertGroupe(GroupeFonction(id, nom, QStringLiteral("FF2196F3"), std::move(options))));
    }
    // Each worker is named "Nom " plus its id, e.g. "Nom t1", with first name Prénom and the given
    // group. The options carry enOrdre or documents.
    void ajouterTravailleur(const QString &id, const QString &groupeId, Travailleur::Options options = {})
    {
        test::await(db().insertTravailleur(Travailleur(id, QStringLiteral("Nom ") + id, QStringLiteral("Prénom"),
                                                       groupeId, std::nullopt, std::nullopt, std::move(options))));
    }
    // Reads the raw row. sans_description is computed in SQL so a NULL description can be told
    // apart from an empty one. value(0) gives an empty map when the row does not exist.
    QVariantMap ligneGroupe(const QString &id)
    {
        return test::lignes(
                   QStringLiteral("SELECT nom, description, description IS NULL AS sans_description, couleur, supprime "
                                  "FROM groupes_fonction WHERE id = ?"),
                   {id})
            .value(0);
    }

    // A shown stack holding a home whose first load has ended.
    GroupesPage *ouvrirAccueil(ScreenStack &pile)
    {
        auto *page = new GroupesPage;
        pile.push(page);
        pile.resize(1000, 700);
        pile.show();
        // The constructor starts a load as well. Awaiting one more load gives a point after which
        // groupes() is settled, since the load started last sets the state (see
        // chargementsChevauches).
        test::await(page->state()->chargerGroupes());
        return page;
    }

    // Opens the group dialog of the first group and gives it, with the dialog's task.
    DialogueGroupe *ouvrirDialogue(ScreenStack &pile, GroupesPage *page, std::optional<QCoro::Task<void>> &tache)
    {
        // The task is kept in the caller's optional, and the caller awaits it later to see the
        // reload after a save. The dialog is then looked up below the stack.
        tache.emplace(page->state()->afficherDialogueGroupe(page->state()->groupes().value(0)));
        return pile.findChild<DialogueGroupe *>();
    }

private Q_SLOTS:
    void initTestCase()
    {
        // No link: the background reminder sending stops at once, no mail server is called.
        m_reseau.setKinds({LinkKind::none});
        ConnectivityService::setShared(&m_reseau);
        SyncEngine::fabriqueServeur = nullptr;
    }
    void cleanupTestCase() { ConnectivityService::setShared(nullptr); }

    void init()
    {
        // A fresh temporary store for each test; the test stops here if it could not be created.
        QVERIFY(m_magasin.emplace().isValid());
        // A fresh local server; several tests stop it or count its requests, so each needs its
        // own.
        QVERIFY(m_server.emplace().isListening());
        // Only the groups of each test (the new store comes with its seeded ones).
        test::executer("DELETE FROM groupes_fonction");
        // The tour is opened only by the test that is about it.
        test::await(db().setParametre(TutorialOverlay::cleVue(), QStringLiteral("1")));
    }
    void cleanup()
    {
        // What a closed home left running (the load its constructor started, with its reminders
        // read from this store and written after) must end here, not write into the next test's
        // store: each round lets one more step of such a chain reach the store's queue and pass.
        for (int i = 0; i < 32; ++i) {
            // A harmless read used as a barrier: when it completes, the work queued on the store
            // before it has run. Processing events then lets the next step of a left-over chain be
            // queued.
            test::await(db().getParametre(QStringLiteral("fin_du_test")));
            QCoreApplication::processEvents();
        }
        // Both are destroyed after the drain; the next init creates new ones.
        m_server.reset();
        m_magasin.reset();
    }

    // The accounts of the server a sync set aside are named to an administrator as soon as a
    // cycle ends, and to him alone.
    void comptesEnConflitApresUnCycle_data()
    {
        QTest::addColumn<bool>("admin");
        QTest::newRow("administrateur") << true;
        QTest::newRow("autre compte") << false;
    }
    // The account is marked administrator or not by the data row; the same conflicting login is
    // then expected or absent.
    void comptesEnConflitApresUnCycle()
    {
        QFETCH(bool, admin);
        connecter({.estAdmin = admin});
        GroupesPageState state;
        test::await(state.chargerGroupes());
        QVERIFY(state.comptesEnConflit().isEmpty());
        // The conflicting account is written straight into the table. The state learns of it only
        // when the sync cycle ends.
        test::executer("INSERT INTO comptes_en_conflit (id, login) VALUES ('id-2', 'Émile')");
        test::await(SyncEngine::instance().syncNow());
        const QStringList attendus = admin ? QStringList{"Émile"} : QStringList{};
        QTRY_COMPARE(state.comptesEnConflit(), attendus);
        // After the retried compare passes, a zero wait lets further queued events run, and the
        // value must still hold, so no later event undoes it.
        QTest::qWait(0);
        QCOMPARE(state.comptesEnConflit(), attendus);
    }

    // Rows of the server that a sync could not read are told on the drawer's synchronisation
    // line as soon as the sync ends, and no longer once a sync reads everything.
    void lignesRefuseesSurLaLigneDeSynchronisation()
    {
        connecter({});
        GroupesPageState state;
        test::await(state.chargerGroupes());
        // Builds a fresh drawer from the state on each call and collects the non-empty labels of
        // its synchronisation button, so every call reflects the state at that moment. unique_ptr
        // deletes the drawer afterwards.
        const auto ligneDuTiroir = [&] {
            const std::unique_ptr<SideDrawer> tiroir(state.buildDrawer());
            QStringList textes;
            for (const QLabel *l : tiroir->findChild<AccueilDrawer *>()->bouton("synchronisation")->findChildren<QLabel *>())
                if (!l->text().isEmpty())
                    textes << l->text();
            return textes;
        };
        QCOMPARE(ligneDuTiroir(), QStringList{"Forcer la synchronisation"});
        // nom is a number here, so the worker row cannot be read. The group row below has an array
        // for nom and is unreadable too, which gives the two refused rows.
        const QJsonObject travailleur{{"id", "tx"}, {"nom", 12}, {"prenom", "P"}, {"groupeFonctionId", "g"},
                                      {"heuresHebdo", 38.0}, {"contratSigne", QJsonValue::Null}, {"supprime", false},
                                      {"archive", false}, {"updatedAt", "2025-05-01T10:00:00.000Z"}};
        m_server->putRow("travailleurs", travailleur);
        m_server->putRow("groupes", QJsonObject{{"id", "gx"}, {"nom", QJsonArray{"G"}}, {"description", QJsonValue::Null},
                                                {"couleur", "FF112233"}, {"supprime", false},
                                                {"updatedAt", "2025-05-01T10:00:00.000Z"}});
        QVERIFY(test::await(SyncEngine::instance().remplacerDepuisServeur())->ok());
        QCOMPARE(state.lignesServeurRefusees(), 2);
        QCOMPARE(ligneDuTiroir(), (QStringList{"Forcer la synchronisation",
                                                "2 lignes du serveur n'ont pas pu être lues : une version plus récente "
                                                "de Tavelin est peut-être nécessaire"}));
        // The same rows with string names: the next full replace reads both, the count drops to 0
        // and the extra drawer line goes away.
        QJsonObject lisible = travailleur;
        lisible.insert("nom", "N");
        m_server->putRow("travailleurs", lisible);
        m_server->putRow("groupes", QJsonObject{{"id", "gx"}, {"nom", "G"}, {"description", QJsonValue::Null},
                                                {"couleur", "FF112233"}, {"supprime", false},
                                                {"updatedAt", "2025-05-01T10:00:00.000Z"}});
        QVERIFY(test::await(SyncEngine::instance().remplacerDepuisServeur())->ok());
        QCOMPARE(state.lignesServeurRefusees(), 0);
        QCOMPARE(ligneDuTiroir(), QStringList{"Forcer la synchronisation"});
    }

    // g2 is hidden. An administrator sees all three groups whatever his list says. An account with
    // no list sees all but the hidden one, and a list naming g2 still does not show it. An empty
    // list, or no account at all, shows none.
    void groupesVisibles_data()
    {
        QTest::addColumn<Compte>("compte");
        QTest::addColumn<QStringList>("attendus");
        const QStringList tous{"g1", "g2", "g3"};
        QTest::newRow("administrateur, liste restreinte") << Compte(UtilisateurApp::Options{.estAdmin = true, .groupesVisibles = "g1"})
                                                          << tous;
        QTest::newRow("sans restriction") << Compte(UtilisateurApp::Options{}) << QStringList{"g1", "g3"};
        QTest::newRow("liste avec le groupe masqué") << Compte(UtilisateurApp::Options{.groupesVisibles = "g1;g2"}) << QStringList{"g1"};
        QTest::newRow("liste vide") << Compte(UtilisateurApp::Options{.groupesVisibles = ""}) << QStringList{};
        QTest::newRow("aucun compte") << Compte() << QStringList{};
    }
    void groupesVisibles()
    {
        QFETCH(Compte, compte);
        QFETCH(QStringList, attendus);
        ajouterGroupe("g1", "Traite");
        ajouterGroupe("g2", "Nuit", {.masque = true});
        ajouterGroupe("g3", "Atelier");
        if (compte)
            connecter(*compte);
        ScreenStack pile;
        GroupesPage *page = ouvrirAccueil(pile);
        QCOMPARE(ids(page->state()->groupes()), attendus);
        QVERIFY(!page->state()->chargement());
        QCOMPARE(cartes(page).size(), attendus.size());
        // No group: the text, not an empty grid.
        auto *corps = page->findChild<QStackedWidget *>();
        // The body is a QStackedWidget whose current page is named vide when there is no group and
        // grille otherwise.
        QCOMPARE(corps->currentWidget()->objectName(),
                 attendus.isEmpty() ? QStringLiteral("vide") : QStringLiteral("grille"));
        if (attendus.isEmpty())
            QCOMPARE(page->findChild<QLabel *>("texteVide")->text(),
                     QStringLiteral("Aucun groupe de fonction.\nAllez dans Gestion des groupes pour en ajouter."));
    }

    // The label is singular for 0 and 1 and plural from 2: "0 travailleur", "1 travailleur", "2
    // travailleurs".
    void libelleMembres_data()
    {
        QTest::addColumn<int>("membres");
        QTest::addColumn<QString>("libelle");
        QTest::newRow("aucun") << 0 << "0 travailleur";
        QTest::newRow("un") << 1 << "1 travailleur";
        QTest::newRow("deux") << 2 << "2 travailleurs";
    }
    void libelleMembres()
    {
        QFETCH(int, membres);
        QFETCH(QString, libelle);
        ajouterGroupe("g1", "Traite");
        for (int i = 0; i < membres; ++i)
            ajouterTravailleur(QStringLiteral("t%1").arg(i), "g1");
        // Not counted: a worker not in order.
        ajouterTravailleur("hors", "g1", {.enOrdre = false});
        connecter({});
        ScreenStack pile;
        GroupesPage *page = ouvrirAccueil(pile);
        // The worker created with enOrdre false is left out, so with membres = 2 the group holds
        // three workers but counts 2.
        QCOMPARE(page->state()->nombreTravailleursDe("g1"), membres);
        QWidget *c = carte(page, "g1");
        QVERIFY(c);
        QCOMPARE(c->findChild<QLabel *>("libelleMembres")->text(), libelle);
        // The badge shows the bare count, e.g. "2".
        QCOMPARE(c->findChild<QLabel *>("pastilleNombre")->text(), QString::number(membres));
    }

    // A reload keeps the cards whose group and count did not change (they enter again) and
    // rebuilds the others; the grid follows the store's order.
    void rechargementMetAJourLesCartes_data()
    {
        QTest::addColumn<QString>("changement");
        QTest::addColumn<bool>("g1Garde");
        QTest::addColumn<QString>("g1Libelle");
        QTest::addColumn<QString>("g1Nom");
        QTest::addColumn<QStringList>("ordre");
        QTest::newRow("rien ne change") << QString() << true << "1 travailleur" << "Traite" << QStringList{"g1", "g2"};
        // t2 is already in g2 and is linked to g1 through travailleur_groupes. A worker can
        // therefore count in several groups: g1 goes to 2 while g2 stays at 1 and keeps its card.
        QTest::newRow("un membre de plus")
            << "INSERT INTO travailleur_groupes (travailleur_id, groupe_id) VALUES ('t2', 'g1')" << false
            << "2 travailleurs" << "Traite" << QStringList{"g1", "g2"};
        QTest::newRow("renommé") << "UPDATE groupes_fonction SET nom = 'Traite B' WHERE id = 'g1'" << false
                                 << "1 travailleur" << "Traite B" << QStringList{"g1", "g2"};
        QTest::newRow("recoloré") << "UPDATE groupes_fonction SET couleur = 'FFF44336' WHERE id = 'g1'" << false
                                  << "1 travailleur" << "Traite" << QStringList{"g1", "g2"};
        QTest::newRow("supprimé") << "UPDATE groupes_fonction SET supprime = 1 WHERE id = 'g1'" << false << QString()
                                  << QString() << QStringList{"g2"};
        // Its record changed (the order is part of it): built again, at its new place.
        QTest::newRow("ordre inversé") << "UPDATE groupes_fonction SET ordre = 5 WHERE id = 'g1'" << false
                                       << "1 travailleur" << "Traite" << QStringList{"g2", "g1"};
    }
    // Every row changes only g1, so g2's card is expected to be the same object in each case.
    void rechargementMetAJourLesCartes()
    {
        QFETCH(QString, changement);
        QFETCH(bool, g1Garde);
        QFETCH(QString, g1Libelle);
        QFETCH(QString, g1Nom);
        QFETCH(QStringList, ordre);
        ajouterGroupe("g1", "Traite", {.ordre = 1});
        ajouterGroupe("g2", "Atelier", {.ordre = 2});
        ajouterTravailleur("t1", "g1");
        ajouterTravailleur("t2", "g2");
        connecter({});
        ScreenStack pile;
        GroupesPage *page = ouvrirAccueil(pile);
        // QPointer shows whether the old card object was deleted by the reload.
        const QPointer<QWidget> avantG1 = carte(page, "g1");
        const QPointer<QWidget> avantG2 = carte(page, "g2");
        QVERIFY(avantG1 && avantG2);
        if (!changement.isEmpty())
            test::executer(changement);
        test::await(page->state()->chargerGroupes());
        // Runs the pending deleteLater calls, so a replaced card is really gone and its QPointer
        // is null.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

        QCOMPARE(cartes(page).size(), ordre.size());
        QWidget *g2 = carte(page, "g2");
        QCOMPARE(g2, avantG2.data());
        // A kept card enters again, as a new one does.
        QVERIFY(g2->graphicsEffect());
        QWidget *g1 = carte(page, "g1");
        if (g1Libelle.isEmpty()) {
            QVERIFY(!g1);
            QVERIFY(!avantG1);
        } else {
            QVERIFY(g1);
            // The same object only in the "rien ne change" row; any change to g1's record or count
            // builds a new card.
            QCOMPARE(g1 == avantG1.data(), g1Garde);
            QVERIFY(g1->graphicsEffect());
            QCOMPARE(g1->findChild<QLabel *>("libelleMembres")->text(), g1Libelle);
            // The badge is the first word of the label, e.g. "2" from "2 travailleurs".
            QCOMPARE(g1->findChild<QLabel *>("pastilleNombre")->text(), g1Libelle.section(QLatin1Char(' '), 0, 0));
            QCOMPARE(g1->findChild<QWidget *>("nomGroupe")->accessibleName(), g1Nom);
        }
        // The grid is the layout of the cards' parent; its items must follow ordre, e.g. g2 before
        // g1 once g1 has ordre 5.
        QLayout *grille = g2->parentWidget()->layout();
        for (int i = 0; i < ordre.size(); ++i)
            QCOMPARE(grille->itemAt(i)->widget(), carte(page, ordre.at(i)));
        // The kept card still opens its group's roster.
        QTest::mouseClick(g2, Qt::LeftButton, {}, QPoint(20, 20));
        // The roster opened is the top screen of the stack, and it must be for g2.
        auto *roster = qobject_cast<TravaileursPage *>(pile.top());
        QVERIFY(roster);
        QCOMPARE(roster->groupe().id(), QStringLiteral("g2"));
    }

    // An override stored in a group's name ("txt.exe" shown as "exe.txt") is not honoured:
    // the card shows the characters in the order stored.
    void nomAvecControlesDeSens()
    {
        ajouterGroupe("g1", "Equipe \u202Etxt.exe\u202C");
        ajouterGroupe("g2", "\u2067Abattage\u2069 (nuit)");
        connecter({});
        ScreenStack pile;
        GroupesPage *page = ouvrirAccueil(pile);
        // Both the accessible name and the tooltip are checked, since either could carry the
        // controls.
        for (const auto &[id, affiche] : {std::pair{"g1", "Equipe txt.exe"}, std::pair{"g2", "Abattage (nuit)"}}) {
            QWidget *c = carte(page, QString::fromLatin1(id));
            QVERIFY(c);
            QWidget *nom = c->findChild<QWidget *>("nomGroupe");
            QCOMPARE(nom->accessibleName(), QString::fromLatin1(affiche));
            QCOMPARE(nom->toolTip(), QString::fromLatin1(affiche));
        }
    }

    // Back in front after a screen that wrote (a worker added, an import, a group created),
    // the home shows what the store holds, no reload asked for.
    void retourALAccueil_data()
    {
        QTest::addColumn<QString>("ecriture");
        QTest::addColumn<QStringList>("libelles");
        QTest::newRow("travailleur ajouté") << "travailleur" << QStringList{"2 travailleurs", "1 travailleur"};
        QTest::newRow("import") << "import" << QStringList{"3 travailleurs", "1 travailleur", "1 travailleur"};
        QTest::newRow("groupe créé") << "groupe" << QStringList{"1 travailleur", "1 travailleur", "0 travailleur"};
    }
    void retourALAccueil()
    {
        QFETCH(QString, ecriture);
        QFETCH(QStringList, libelles);
        ajouterGroupe("g1", "Traite", {.ordre = 1});
        ajouterGroupe("g2", "Atelier", {.ordre = 2});
        ajouterTravailleur("t1", "g1");
        ajouterTravailleur("t2", "g2");
        connecter({.estAdmin = true});
        ScreenStack pile;
        GroupesPage *page = ouvrirAccueil(pile);
        const QPointer<QWidget> avantG2 = carte(page, "g2");
        // Pushing a plain label puts the home behind another screen; the writes below happen while
        // it is not visible.
        pile.push(new QLabel(QStringLiteral("Gestion")));
        QTRY_VERIFY(!page->isVisible());
        if (ecriture == "travailleur") {
            ajouterTravailleur("t3", "g1");
        } else if (ecriture == "import") {
            // The import names its groups by text. The expected labels show that "traite" matches
            // Traite, which goes from 1 to 3. Atelier stays at 1, and Désossage appears as a third
            // card with 1.
            MagasinPersonnel::ImportPersonnel import;
            for (const QString &id : {QStringLiteral("i1"), QStringLiteral("i2")})
                import.ajouts.append({Travailleur(id, QStringLiteral("Nom ") + id, QStringLiteral("Prénom"), QString(),
                                                  std::nullopt, std::nullopt),
                                      {QStringLiteral("traite")}, std::nullopt});
            import.ajouts.append({Travailleur(QStringLiteral("i3"), QStringLiteral("Nom"), QStringLiteral("Prénom"),
                                              QString(), std::nullopt, std::nullopt),
                                  {QStringLiteral("Désossage")}, std::nullopt});
            test::await(db().appliquerImportPersonnel(import));
        } else {
            ajouterGroupe("g3", "Nuit", {.ordre = 3});
        }
        // Popping brings the home back to the front; the test asks for no reload.
        QVERIFY(pile.pop());
        // Reads the labels in grid layout order, so both order and counts are compared.
        const auto vus = [page] {
            QStringList textes;
            QLayout *grille = carte(page, "g1")->parentWidget()->layout();
            for (int i = 0; i < grille->count(); ++i)
                textes << grille->itemAt(i)->widget()->findChild<QLabel *>("libelleMembres")->text();
            return textes;
        };
        QTRY_COMPARE(vus(), libelles);
        // Updated in place: the card that did not change is the same.
        QCOMPARE(carte(page, "g2"), avantG2.data());
    }

    // The cards from the keyboard: the grid is one Tab stop (the card, then its "Pointage
    // manuel" button), the one with the focus draws its ring, the arrows move in the grid,
    // Enter and Space open the group as a tap does.
    void grilleAuClavier_data()
    {
        QTest::addColumn<int>("touche");
        QTest::newRow("Entrée") << int(Qt::Key_Return);
        QTest::newRow("Espace") << int(Qt::Key_Space);
    }
    void grilleAuClavier()
    {
        QFETCH(int, touche);
        for (int i = 0; i < 5; ++i)
            ajouterGroupe(QStringLiteral("g%1").arg(i), QStringLiteral("Groupe %1").arg(i), {.ordre = i});
        connecter({});
        ScreenStack pile;
        GroupesPage *page = ouvrirAccueil(pile);
        // Two columns and five cards lay out as g0 g1 / g2 g3 / g4, which the arrow moves below
        // rely on.
        test::await(page->state()->setNbColonnes(2));
        QVERIFY(QTest::qWaitForWindowActive(&pile));
        QTRY_COMPARE(cartes(page).size(), 5);
        const auto focus = [] { return QApplication::focusWidget(); };
        // Keys go to the focused widget, or to the stack when nothing has focus yet.
        const auto taper = [&](int t) { QTest::keyClick(focus() ? focus() : static_cast<QWidget *>(&pile), Qt::Key(t)); };
        // Tabs from wherever the window put the focus until a card gets it, giving up after 40
        // presses.
        for (int i = 0; i < 40 && !cartes(page).contains(focus()); ++i)
            taper(Qt::Key_Tab);
        QCOMPARE(focus(), carte(page, "g0"));
        QTRY_VERIFY(carte(page, "g0")->findChild<QWidget *>("anneauFocus")->isVisible());
        taper(Qt::Key_Tab);
        QCOMPARE(focus(), carte(page, "g0")->findChild<QToolButton *>("pointageManuel"));
        // The grid is one Tab stop: the next Tab leaves it, Shift+Tab comes back.
        taper(Qt::Key_Tab);
        QVERIFY(!cartes(page).contains(focus()) && !carte(page, "g1")->isAncestorOf(focus()));
        // Two Shift+Tab presses: the first lands back on g0's Pointage manuel button, the second
        // on the card itself.
        QTest::keyClick(focus(), Qt::Key_Tab, Qt::ShiftModifier);
        QTest::keyClick(focus(), Qt::Key_Tab, Qt::ShiftModifier);
        QCOMPARE(focus(), carte(page, "g0"));
        taper(Qt::Key_Right);
        QCOMPARE(focus(), carte(page, "g1"));
        // The ring follows the focus: g0 hides its ring once g1 has the focus.
        QVERIFY(!carte(page, "g0")->findChild<QWidget *>("anneauFocus")->isVisible());
        // Down moves one row in the same column: g1 to g3, then g2 to g4 below.
        taper(Qt::Key_Down);
        QCOMPARE(focus(), carte(page, "g3"));
        taper(Qt::Key_Left);
        QCOMPARE(focus(), carte(page, "g2"));
        taper(Qt::Key_Down);
        QCOMPARE(focus(), carte(page, "g4"));
        taper(Qt::Key_Down); // no row below: stays
        QCOMPARE(focus(), carte(page, "g4"));
        taper(Qt::Key_Up);
        QCOMPARE(focus(), carte(page, "g2"));
        // The row's key, Enter or Space, opens g2, the card with the focus, as a tap would.
        taper(touche);
        auto *roster = qobject_cast<TravaileursPage *>(pile.top());
        QVERIFY(roster);
        QCOMPARE(roster->groupe().id(), QStringLiteral("g2"));
    }

    // Enter on a card far down the grid, then Escape back from the screen it opened: the
    // grid stays shown through the reload (no wait in its place), and the focus is on that
    // group's card again, in sight, with its ring, the arrows going on from it; also when the
    // card was built anew (its count changed meanwhile), and from manual clocking.
    void focusRenduAuRetour_data()
    {
        QTest::addColumn<QString>("changement");
        QTest::addColumn<bool>("manuel");
        QTest::newRow("pointage, rien ne change") << QString() << false;
        QTest::newRow("pointage, un membre de plus")
            << "INSERT INTO travailleur_groupes (travailleur_id, groupe_id) VALUES ('t2', 'g13')" << false;
        QTest::newRow("pointage manuel, un membre de plus")
            << "INSERT INTO travailleur_groupes (travailleur_id, groupe_id) VALUES ('t2', 'g13')" << true;
    }
    void focusRenduAuRetour()
    {
        QFETCH(QString, changement);
        QFETCH(bool, manuel);
        // Sixteen groups in two columns make eight rows. g13 is in the seventh row, out of view at
        // this window height, as the check below confirms.
        for (int i = 0; i < 16; ++i)
            ajouterGroupe(QStringLiteral("g%1").arg(i), QStringLiteral("Groupe %1").arg(i), {.ordre = i});
        // t1 gives g13 one member. t2 starts in g0 and is the worker the changement rows also link
        // to g13.
        ajouterTravailleur("t1", "g13");
        ajouterTravailleur("t2", "g0");
        connecter({.estAdmin = true});
        ScreenStack pile;
        GroupesPage *page = ouvrirAccueil(pile);
        test::await(page->state()->setNbColonnes(2));
        QVERIFY(QTest::qWaitForWindowActive(&pile));
        QTRY_COMPARE(cartes(page).size(), 16);
        auto *zone = page->findChild<QScrollArea *>(QStringLiteral("grille"));
        // A card is in view when its whole rectangle, mapped into the scroll area's viewport, lies
        // inside that viewport.
        const auto enVue = [zone](QWidget *w) {
            const QRect r(w->mapTo(zone->viewport(), QPoint(0, 0)), w->size());
            return zone->viewport()->rect().contains(r);
        };
        QVERIFY(!enVue(carte(page, "g13")));
        // Focus starts on g12 and moves right, so g13 gets the focus through the arrows, as it
        // would from the keyboard.
        carte(page, "g12")->setFocus(Qt::TabFocusReason);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right);
        QCOMPARE(QApplication::focusWidget(), carte(page, "g13"));
        const QPointer<QWidget> avant = carte(page, "g13");
        auto *corps = qobject_cast<QStackedWidget *>(zone->parentWidget());
        QVERIFY(corps);
        // Counts page switches of the body. Zero at the end means the grid was never replaced by a
        // waiting page during the reload.
        QSignalSpy pagesMontrees(corps, &QStackedWidget::currentChanged);
        if (manuel) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QCOMPARE(QApplication::focusWidget(), avant->findChild<QToolButton *>("pointageManuel"));
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
            QTRY_VERIFY(qobject_cast<PointageManuelPage *>(pile.top()));
        } else {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
            QTRY_VERIFY(qobject_cast<TravaileursPage *>(pile.top()));
        }
        if (!changement.isEmpty())
            test::executer(changement);
        // Waits until the opened screen holds the focus, so that Escape goes to it.
        QTRY_VERIFY(QApplication::focusWidget() && pile.top()->isAncestorOf(QApplication::focusWidget()));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QTRY_COMPARE(pile.top(), page);
        const QString attendu = changement.isEmpty() ? QStringLiteral("1 travailleur") : QStringLiteral("2 travailleurs");
        QTRY_COMPARE(carte(page, "g13")->findChild<QLabel *>("libelleMembres")->text(), attendu);
        QWidget *g13 = carte(page, "g13");
        // The card is the same object only when nothing changed; after the change it was rebuilt,
        // yet it still gets the focus.
        QCOMPARE(g13 == avant.data(), changement.isEmpty());
        QTRY_VERIFY(QApplication::focusWidget() == g13 || g13->isAncestorOf(QApplication::focusWidget()));
        QTRY_VERIFY(enVue(g13));
        QVERIFY(g13->findChild<QWidget *>("anneauFocus")->isVisible());
        QCOMPARE(pagesMontrees.count(), 0);
        // The focus may be on the card's button rather than the card; one Shift+Tab brings it back
        // to the card before Down.
        if (QApplication::focusWidget() != g13)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, Qt::ShiftModifier);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
        // g13 is in the right column, so Down goes to g15.
        QCOMPARE(QApplication::focusWidget(), carte(page, "g15"));
    }

    // The column menu opened from the keyboard draws the entry the arrows are on apart from
    // the others.
    void menuColonnesAuClavier()
    {
        ajouterGroupe("g1", "Traite");
        connecter({});
        ScreenStack pile;
        GroupesPage *page = ouvrirAccueil(pile);
        QVERIFY(QTest::qWaitForWindowActive(&pile));
        auto *colonnes = page->findChild<QComboBox *>("colonnes");
        QVERIFY(colonnes->count() >= 3);
        // The popup is opened from a focused combo with index 0, so the first Down makes row 1
        // current.
        colonnes->setFocus();
        colonnes->setCurrentIndex(0);
        colonnes->showPopup();
        QAbstractItemView *vue = colonnes->view();
        QTRY_VERIFY(vue->isVisible());
        QTest::keyClick(vue, Qt::Key_Down);
        QTRY_COMPARE(vue->currentIndex().row(), 1);
        // Grabs the popup's viewport and samples the background two pixels inside each row's left
        // edge, away from the text.
        const QImage image = vue->viewport()->grab().toImage();
        const auto fond = [&](int ligne) {
            const QRect r = vue->visualRect(vue->model()->index(ligne, 0));
            return image.pixelColor(r.left() + 2, r.center().y());
        };
        // The current row's lightness must differ from its neighbour's by more than 60 on QColor's
        // 0 to 255 scale.
        QVERIFY2(qAbs(fond(1).lightness() - fond(2).lightness()) > 60,
                 qPrintable(fond(1).name() + QStringLiteral(" / ") + fond(2).name()));
        colonnes->hidePopup();
    }

    // Keywords are checked in a fixed order: a name holding two keywords gets the icon of the one
    // checked first, as the first two rows show. Capital accented letters and parts of words still
    // match.
    void icones_data()
    {
        QTest::addColumn<QString>("nom");
        QTest::addColumn<QString>("icone");
        QTest::newRow("nuit avant chauffeur") << "Chauffeurs de nuit" << "nightlight_round";
        QTest::newRow("abattoir avant admin") << "Admin abattoir" << "factory";
        QTest::newRow("É majuscule") << "Électricité" << "electrical_services";
        QTest::newRow("Ç majuscule") << "MAÇONS" << "construction";
        QTest::newRow("pat dans le mot") << "Pâtisserie et PATES" << "restaurant";
        QTest::newRow("sanitaire") << "Sanitaires" << "plumbing";
        QTest::newRow("bois") << "Atelier bois" << "carpenter";
        QTest::newRow("aucun mot-clé") << "Traite" << "group";
    }
    void icones()
    {
        QFETCH(QString, nom);
        QFETCH(QString, icone);
        QCOMPARE(GroupesPageState::iconePourGroupe(nom), icone);
    }

    void couleurs_data()
    {
        QTest::addColumn<QString>("texte");
        QTest::addColumn<QRgb>("argb");
        // Eight hex digits are read as ARGB, and the alpha is kept, as the 80 in the second row
        // shows.
        QTest::newRow("bleu opaque") << "FF2196F3" << QRgb(0xFF2196F3);
        QTest::newRow("transparent") << "802196F3" << QRgb(0x802196F3);
        // The reading of the roster (GroupeFonction::couleurDepuisHex); junk gives the default blue.
        QTest::newRow("préfixe 0x") << "0xFF4CAF50" << QRgb(0xFF4CAF50);
        QTest::newRow("préfixe #") << "#FF4CAF50" << QRgb(0xFF4CAF50);
        // With more than eight digits only the last eight are kept: "1FF4CAF50" reads as FF4CAF50.
        QTest::newRow("plus de 8 chiffres") << "1FF4CAF50" << QRgb(0xFF4CAF50);
        QTest::newRow("pas hexadécimal") << "vert" << QRgb(0xFF2196F3);
        QTest::newRow("vide") << "" << QRgb(0xFF2196F3);
        // A minus sign is not a hex digit, so the default blue applies.
        QTest::newRow("signe") << "-1" << QRgb(0xFF2196F3);
    }
    void couleurs()
    {
        QFETCH(QString, texte);
        QFETCH(QRgb, argb);
        QCOMPARE(GroupesPageState::couleurGroupe(GroupeFonction("g", "G", texte)).rgba(), argb);
    }

    // A stored value is used only when it is a plain number from 2 to 8. 1, 9, a word, an empty
    // text or no row all give 2.
    void colonnesStockees_data()
    {
        QTest::addColumn<std::optional<QString>>("stocke");
        QTest::addColumn<int>("colonnes");
        QTest::newRow("absent") << std::optional<QString>() << 2;
        QTest::newRow("1") << std::optional<QString>("1") << 2;
        QTest::newRow("9") << std::optional<QString>("9") << 2;
        QTest::newRow("deux") << std::optional<QString>("deux") << 2;
        QTest::newRow("vide") << std::optional<QString>("") << 2;
        QTest::newRow("8") << std::optional<QString>("8") << 8;
        QTest::newRow("2") << std::optional<QString>("2") << 2;
    }
    void colonnesStockees()
    {
        QFETCH(std::optional<QString>, stocke);
        QFETCH(int, colonnes);
        if (stocke)
            test::await(db().setParametre(GroupesPageState::cleColonnes(), *stocke));
        GroupesPageState state;
        test::await(state.chargerColonnes());
        QCOMPARE(state.nbColonnes(), colonnes);
        // Read only: an unusable value is not written back.
        QCOMPARE(test::await(db().getParametre(GroupesPageState::cleColonnes())), stocke);
    }

    void choixColonnesStocke()
    {
        ajouterGroupe("g1", "Traite");
        connecter({});
        ScreenStack pile;
        GroupesPage *page = ouvrirAccueil(pile);
        // Wide enough for every count.
        pile.resize(1700, 700);
        auto *liste = page->findChild<QComboBox *>("colonnes");
        // Seven entries, "2 col." to "8 col.", once the window is wide enough for every count.
        QTRY_COMPARE(liste->count(), 7);
        QCOMPARE(liste->itemText(0), QStringLiteral("2 col."));
        QCOMPARE(liste->currentText(), QStringLiteral("2 col."));
        const int index = liste->findText(QStringLiteral("5 col."));
        liste->setCurrentIndex(index);
        // QComboBox emits activated only on user interaction, so the test emits it itself after
        // setting the index.
        Q_EMIT liste->activated(index);
        // Shown at once, stored behind it.
        QCOMPARE(page->state()->nbColonnes(), 5);
        QCOMPARE(test::await(db().getParametre(GroupesPageState::cleColonnes())), std::optional<QString>("5"));

        // Out of range: nothing changes, nothing is stored.
        test::await(page->state()->setNbColonnes(9));
        test::await(page->state()->setNbColonnes(1));
        QCOMPARE(page->state()->nbColonnes(), 5);
        QCOMPARE(test::await(db().getParametre(GroupesPageState::cleColonnes())), std::optional<QString>("5"));

        // The next home starts with the stored choice.
        GroupesPageState suivant;
        test::await(suivant.chargerColonnes());
        QCOMPARE(suivant.nbColonnes(), 5);
    }

    // n columns need n × 170 + (n + 1) × 12 pixels: 3 need 558, so 557 gives 2. 1000 gives 5 (922
    // ≤ 1000 < 1104), and 1280 gives 6. The result never goes below 2 or above 8, as the narrow
    // and very wide rows show.
    void colonnesQuiTiennent_data()
    {
        QTest::addColumn<int>("largeur");
        QTest::addColumn<int>("colonnes");
        QTest::newRow("étroit") << 300 << 2;
        QTest::newRow("trois justes") << 3 * 170 + 4 * 12 << 3;
        QTest::newRow("un pixel de moins") << 3 * 170 + 4 * 12 - 1 << 2;
        QTest::newRow("1000") << 1000 << 5;
        QTest::newRow("1280") << 1280 << 6;
        QTest::newRow("très large") << 4000 << 8;
    }

    void colonnesQuiTiennent()
    {
        QFETCH(int, largeur);
        QFETCH(int, colonnes);
        QCOMPARE(GroupesPageState::colonnesQuiTiennent(largeur), colonnes);
    }

    // A stored 8 on a narrow window: only the counts that fit are offered and shown, the
    // cards keep their minimum width, and the choice comes back when the window widens.
    void colonnesLimiteesALaLargeur()
    {
        ajouterGroupe("g1", "Traite");
        ajouterGroupe("g2", "Découpe");
        test::await(db().setParametre(GroupesPageState::cleColonnes(), QStringLiteral("8")));
        connecter({});
        ScreenStack pile;
        GroupesPage *page = ouvrirAccueil(pile);
        test::await(page->state()->chargerColonnes());
        pile.resize(1000, 700);
        auto *liste = page->findChild<QComboBox *>("colonnes");
        auto *vue = page->findChild<QScrollArea *>("grille");
        // The entries offered run from 2 to the count that fits, hence a combo size of possibles −
        // 1.
        const int possibles = GroupesPageState::colonnesQuiTiennent(vue->viewport()->width());
        QTRY_COMPARE(liste->count(), possibles - 1);
        QVERIFY(possibles < 8);
        // The stored choice stays 8 while the shown count is limited to what fits.
        QCOMPARE(page->state()->nbColonnes(), 8);
        QCOMPARE(page->state()->nbColonnesAffichees(), possibles);
        QCOMPARE(liste->currentData().toInt(), possibles);
        QTRY_VERIFY(page->findChild<QWidget *>("carteGroupe")->width() >= GroupesPageState::largeurMinCarte);
        // Nothing stored behind the user's back.
        QCOMPARE(test::await(db().getParametre(GroupesPageState::cleColonnes())), std::optional<QString>("8"));

        pile.resize(1700, 700);
        QTRY_COMPARE(page->state()->nbColonnesAffichees(), 8);
        QCOMPARE(liste->currentText(), QStringLiteral("8 col."));
    }

    void congesEnAttente_data()
    {
        QTest::addColumn<bool>("admin");
        QTest::addColumn<bool>("approbateur");
        QTest::addColumn<bool>("sansTableAbsences");
        QTest::addColumn<std::optional<QString>>("groupesVisibles");
        QTest::addColumn<int>("attendu");
        // An empty optional: no visible-groups list is set for the account.
        const std::optional<QString> tous;
        QTest::newRow("ni approbateur ni administrateur") << false << false << false << tous << 0;
        // The store is not asked at all: without the table the load still succeeds.
        QTest::newRow("ni l'un ni l'autre, table absente") << false << false << true << tous << 0;
        QTest::newRow("approbateur") << false << true << false << tous << 2;
        QTest::newRow("administrateur") << true << false << false << tous << 2;
        // The requests of workers the account does not see still wait for someone: counted.
        QTest::newRow("approbateur d'un autre groupe") << false << true << false << std::optional<QString>("g2") << 2;
        QTest::newRow("approbateur sans groupe") << false << true << false << std::optional<QString>("") << 2;
    }
    void congesEnAttente()
    {
        QFETCH(bool, admin);
        QFETCH(bool, approbateur);
        QFETCH(bool, sansTableAbsences);
        QFETCH(std::optional<QString>, groupesVisibles);
        QFETCH(int, attendu);
        ajouterGroupe("g1", "Traite");
        ajouterTravailleur("t1", "g1");
        // Two requests are pending and a3 has no pending status, so the count is 2 whenever it is
        // counted at all.
        const Absence::Options enAttente{.statut = Absence::statutEnAttente()};
        test::await(db().insertAbsence(Absence("a1", "t1", TypeAbsence::conge, "2026-12-20", "2026-12-21",
                                               std::nullopt, enAttente)));
        test::await(db().insertAbsence(Absence("a2", "t1", TypeAbsence::maladie, "2026-12-28", "2026-12-28",
                                               std::nullopt, enAttente)));
        test::await(db().insertAbsence(Absence("a3", "t1", TypeAbsence::conge, "2026-11-02", "2026-11-03",
                                               std::nullopt)));
        if (sansTableAbsences)
            test::executer("DROP TABLE absences");
        connecter({.estAdmin = admin, .estApprobateurConges = approbateur, .groupesVisibles = groupesVisibles});
        ScreenStack pile;
        GroupesPage *page = ouvrirAccueil(pile);
        QCOMPARE(page->state()->nbCongesEnAttente(), attendu);
        // With a list of g2 or an empty list, g1 is not shown, yet its worker's requests still
        // count.
        QCOMPARE(ids(page->state()->groupes()), groupesVisibles ? QStringList{} : QStringList{"g1"});
        // No snack bar appears, even in the row whose absences table was dropped.
        QCOMPARE(test::texteSnack(&pile), QString());
    }

    // A contract ending in 3 days writes one reminder; one ending in 200 days, or no end date,
    // writes none.
    void rappelsEtMoteur_data()
    {
        QTest::addColumn<std::optional<int>>("joursAvantFin");
        QTest::addColumn<int>("relances");
        QTest::newRow("aucun document") << std::optional<int>() << 0;
        QTest::newRow("contrat loin de sa fin") << std::optional<int>(200) << 0;
        QTest::newRow("contrat finissant dans 3 jours") << std::optional<int>(3) << 1;
    }
    void rappelsEtMoteur()
    {
        QFETCH(std::optional<int>, joursAvantFin);
        QFETCH(int, relances);
        ajouterGroupe("g1", "Traite");
        Travailleur::Options options;
        if (joursAvantFin)
            options.documents.dateFinContrat = QDate::currentDate().addDays(*joursAvantFin).toString("yyyy-MM-dd");
        ajouterTravailleur("t1", "g1", options);
        connecter({});
        GroupesPageState state;
        // localWrites counts the local writes seen by the sync engine; the difference shows how
        // many reminders the load wrote.
        const int avant = SyncEngine::instance().localWrites();
        test::await(state.chargerGroupes());
        QCOMPARE(SyncEngine::instance().localWrites() - avant, relances);
        QCOMPARE(state.nbNotificationsVisaNonLues(), relances);
        // The next load finds the reminder already there: no new nudge.
        test::await(state.chargerGroupes());
        QCOMPARE(SyncEngine::instance().localWrites() - avant, relances);
        QCOMPARE(state.nbNotificationsVisaNonLues(), relances);
    }

    void chargementEchoue()
    {
        ajouterGroupe("g1", "Traite");
        connecter({});
        ScreenStack pile;
        GroupesPage *page = ouvrirAccueil(pile);
        QCOMPARE(cartes(page).size(), 1);
        // Dropping the table makes the next load fail. The error text names the table, and the
        // groups of the last good load stay.
        test::executer("DROP TABLE groupes_fonction");
        test::await(page->state()->chargerGroupes());
        QVERIFY(!page->state()->chargement());
        QVERIFY(test::texteSnack(&pile).startsWith(QStringLiteral("Erreur de chargement : ")));
        QVERIFY(test::texteSnack(&pile).contains(QStringLiteral("groupes_fonction")));
        // The body leaves the progress ring; what the last good load found stays.
        QCOMPARE(page->findChild<QStackedWidget *>()->currentWidget()->objectName(), QStringLiteral("grille"));
        QCOMPARE(ids(page->state()->groupes()), QStringList{"g1"});
    }

    // Without a window: the load's failure goes to the host in red; the group dialog goes to
    // the host, and a save (the dialog closing with true) reloads the home.
    void etatAvecHoteFactice_data()
    {
        QTest::addColumn<QVariant>("resultatDialogue");
        QTest::addColumn<bool>("recharge");
        QTest::newRow("enregistré") << QVariant(true) << true;
        QTest::newRow("annulé") << QVariant() << false;
    }
    void etatAvecHoteFactice()
    {
        QFETCH(QVariant, resultatDialogue);
        QFETCH(bool, recharge);
        ajouterGroupe("g1", "Traite");
        connecter({});
        auto hote = std::make_shared<test::HoteFactice>();
        GroupesPageState state(hote);
        // A new state reports chargement as true before any load has ended.
        QVERIFY(state.chargement());
        test::await(state.chargerGroupes());
        QVERIFY(!state.chargement());
        QCOMPARE(ids(state.groupes()), QStringList{"g1"});
        QVERIFY(hote->messages.isEmpty());

        ajouterGroupe("g2", "Atelier");
        const QStringList attendus = recharge ? QStringList{"g1", "g2"} : QStringList{"g1"};
        // The fake host answers the next dialog with this value. true stands for a save and
        // triggers a reload; an invalid QVariant stands for a cancel and does not.
        hote->resultatsDialogues = {resultatDialogue};
        test::await(state.afficherDialogueGroupe(state.groupes().value(0)));
        QCOMPARE(hote->dialogues, QStringList{"DialogueGroupe"});
        QCOMPARE(ids(state.groupes()), attendus);

        test::executer("DROP TABLE groupes_fonction");
        test::await(state.chargerGroupes());
        QVERIFY(!state.chargement());
        // The host gets exactly one message, and it is of the Error kind; the groups from the
        // previous load stay as they were.
        QCOMPARE(hote->messages.size(), 1);
        QCOMPARE(hote->messages[0].genre, SnackKind::Error);
        QVERIFY(hote->messages[0].texte.startsWith(QStringLiteral("Erreur de chargement : ")));
        QCOMPARE(ids(state.groupes()), attendus);

        // The help form goes to the host too.
        test::await(state.ouvrirFormulaireContact());
        QCOMPARE(hote->dialogues, (QStringList{"DialogueGroupe", "FormulaireContactDialog"}));
    }

    // A group's card opens its screen by id through the host, with the group; when that screen
    // closes the home reads its groups again (their counts may have changed).
    void ouvrirEcranDuGroupe_data()
    {
        QTest::addColumn<bool>("pointageManuel");
        QTest::addColumn<Ecran>("ecran");
        QTest::newRow("liste du groupe") << false << Ecran::travailleursDuGroupe;
        QTest::newRow("pointage manuel") << true << Ecran::pointageManuel;
    }
    void ouvrirEcranDuGroupe()
    {
        QFETCH(bool, pointageManuel);
        QFETCH(Ecran, ecran);
        ajouterGroupe("g1", "Traite");
        connecter({});
        auto hote = std::make_shared<test::HoteFactice>();
        GroupesPageState state(hote);
        test::await(state.chargerGroupes());
        const GroupeFonction groupe = state.groupes().value(0);
        if (pointageManuel)
            state.ouvrirPointageManuel(groupe);
        else
            state.ouvrirGroupe(groupe);
        // The screen is asked for by id (ecransParId), together with the group; no built screen is
        // handed over (ecransOuverts stays empty).
        QCOMPARE(hote->ecransParId.size(), 1);
        const test::HoteFactice::EcranDemande demande = hote->ecransParId.first();
        QCOMPARE(demande.ecran, ecran);
        QVERIFY(demande.groupe);
        QCOMPARE(demande.groupe->id(), QStringLiteral("g1"));
        QVERIFY(hote->ecransOuverts.isEmpty());

        ajouterGroupe("g2", "Atelier");
        QVERIFY(demande.apres);
        // Calling the request's after-callback stands for the screen closing; the reload then
        // picks up g2, which was added meanwhile.
        demande.apres(QVariant());
        QTRY_COMPARE(ids(state.groupes()), (QStringList{"g1", "g2"}));
        QVERIFY(!state.chargement());
    }

    // The load started last sets the state even when an older one ends after it.
    void chargementsChevauches()
    {
        for (int i = 0; i < 20; ++i)
            ajouterGroupe(QStringLiteral("g%1").arg(i, 2, 10, QLatin1Char('0')), QStringLiteral("Groupe %1").arg(i));
        connecter({});
        // A raw database handle, so the update can be queued between the two loads without
        // awaiting it.
        Database *base = test::await(db().database());
        GroupesPageState state;
        auto ancien = state.chargerGroupes();   // reads 20 groups, counts each
        auto changement = base->execute("UPDATE groupes_fonction SET supprime = 1 WHERE id <> 'g00'");
        auto recent = state.chargerGroupes();   // reads one group
        // Awaited in reverse order of start. The older load reads 20 groups and counts each, and
        // it must not overwrite the newer load's single group.
        test::await(std::move(recent));
        test::await(std::move(changement));
        test::await(std::move(ancien));
        QCOMPARE(ids(state.groupes()), QStringList{"g00"});
        QVERIFY(!state.chargement());
    }

    void nomVideNeFaitRien_data()
    {
        QTest::addColumn<QString>("nom");
        QTest::newRow("vide") << "";
        QTest::newRow("espaces") << "   ";
    }
    void nomVideNeFaitRien()
    {
        QFETCH(QString, nom);
        ajouterGroupe("g1", "Traite", {.description = "Traite du matin"});
        connecterGestionnaire();
        ScreenStack pile;
        GroupesPage *page = ouvrirAccueil(pile);
        std::optional<QCoro::Task<void>> tache;
        QPointer<DialogueGroupe> dialogue = ouvrirDialogue(pile, page, tache);
        QVERIFY(dialogue);
        dialogue->champNom()->setText(nom);
        // The click starts a save, and awaiting enregistrer() once more gives a point after which
        // it has ended. With a blank name the dialog stays open and no /api/health request is
        // sent. The row keeps its name.
        bouton(dialogue, "Enregistrer")->click();
        test::await(dialogue->enregistrer());
        QVERIFY(dialogue && dialogue->isOpen());
        QVERIFY(m_server->requests("/api/health").isEmpty());
        QCOMPARE(ligneGroupe("g1").value("nom").toString(), QStringLiteral("Traite"));
    }

    void enregistrer_data()
    {
        QTest::addColumn<QString>("description");
        QTest::addColumn<QVariant>("stockee");
        QTest::newRow("description vidée") << "   " << QVariant();
        QTest::newRow("description rognée") << "  Découpe du soir " << QVariant("Découpe du soir");
    }
    void enregistrer()
    {
        QFETCH(QString, description);
        QFETCH(QVariant, stockee);
        ajouterGroupe("g1", "Traite", {.description = "Traite du matin"});
        connecterGestionnaire();
        ScreenStack pile;
        GroupesPage *page = ouvrirAccueil(pile);
        std::optional<QCoro::Task<void>> tache;
        QPointer<DialogueGroupe> dialogue = ouvrirDialogue(pile, page, tache);
        QCOMPARE(dialogue->title(), QStringLiteral("Modifier \"Traite\""));
        QCOMPARE(dialogue->champDescription()->text(), QStringLiteral("Traite du matin"));
        // The name is trimmed on save: "  Découpe  " is stored as "Découpe".
        dialogue->champNom()->setText("  Découpe  ");
        dialogue->champDescription()->setText(description);
        // Swatches are named pastille_ followed by their colour text; the chosen one carries the
        // property choisie true, and the others false.
        auto *violet = dialogue->findChild<QPushButton *>("pastille_FF9C27B0");
        QTest::mouseClick(violet, Qt::LeftButton);
        QVERIFY(violet->property("choisie").toBool());
        QVERIFY(!dialogue->findChild<QPushButton *>("pastille_FF2196F3")->property("choisie").toBool());
        test::await(dialogue->enregistrer());
        // Closed reporting a change: the home reloads.
        test::await(std::move(*tache));
        QVERIFY(!dialogue || !dialogue->isOpen());
        const QVariantMap ligne = ligneGroupe("g1");
        QCOMPARE(ligne.value("nom").toString(), QStringLiteral("Découpe"));
        QCOMPARE(ligne.value("couleur").toString(), QStringLiteral("FF9C27B0"));
        // A description of spaces only is stored as NULL, not as an empty text.
        QCOMPARE(ligne.value("sans_description").toInt(), stockee.isNull() ? 1 : 0);
        if (!stockee.isNull())
            QCOMPARE(ligne.value("description").toString(), stockee.toString());
        QCOMPARE(page->state()->groupes().value(0).nom(), QStringLiteral("Découpe"));
        // A save sends one /api/health request, which the tests for the unreachable server and for
        // rights count against.
        QCOMPARE(m_server->requests("/api/health").size(), 1);
    }

    // The home's dialog offers its eight colours, all in sight; Enter saves, Tab goes from the
    // name to the description, then to the swatches as one stop, where the arrows choose and
    // Enter still saves.
    void dialogueAuClavier()
    {
        ajouterGroupe("g1", "Traite");
        connecterGestionnaire();
        ScreenStack pile;
        GroupesPage *page = ouvrirAccueil(pile);
        QVERIFY(QTest::qWaitForWindowActive(&pile));
        std::optional<QCoro::Task<void>> tache;
        QPointer<DialogueGroupe> dialogue = ouvrirDialogue(pile, page, tache);
        QVERIFY(dialogue);
        QCOMPARE(DialogueGroupe::palette().size(), 8);
        QVERIFY(!dialogue->findChild<QScrollArea *>());
        const QList<QPushButton *> pastilles = dialogue->findChildren<QPushButton *>(QRegularExpression("^pastille_"));
        QCOMPARE(pastilles.size(), 8);
        // Each swatch must lie wholly inside the dialog panel, so none is cut off.
        for (QPushButton *p : pastilles)
            QVERIFY2(dialogue->panel()->rect().contains(QRect(p->mapTo(dialogue->panel(), QPoint(0, 0)), p->size())),
                     qPrintable(p->objectName()));
        QTRY_COMPARE(QApplication::focusWidget(), dialogue->champNom());
        // Ctrl+A selects the existing name so the typed text replaces it.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(QApplication::focusWidget(), "Decoupe");
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), dialogue->champDescription());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget()->objectName(), QStringLiteral("pastilles"));
        // Bleu, then on to Vert and back past the first to Vert clair, the last.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right);
        QVERIFY(dialogue->findChild<QPushButton *>("pastille_FF009688")->property("choisie").toBool());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Home);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Left);
        QVERIFY(dialogue->findChild<QPushButton *>("pastille_FF4CAF50")->property("choisie").toBool());
        // One stop for the whole row: the next Tab leaves it.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QVERIFY(QApplication::focusWidget()->objectName() != QStringLiteral("pastilles"));
        QVERIFY(!QApplication::focusWidget()->objectName().startsWith(QStringLiteral("pastille_")));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
        QCOMPARE(QApplication::focusWidget()->objectName(), QStringLiteral("pastilles"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        test::await(std::move(*tache));
        QVERIFY(!dialogue || !dialogue->isOpen());
        QCOMPARE(ligneGroupe("g1").value("nom").toString(), QStringLiteral("Decoupe"));
        QCOMPARE(ligneGroupe("g1").value("couleur").toString(), QStringLiteral("FF4CAF50"));
    }

    // The import's grey is among the home's swatches, drawn chosen with its ring and glow; a
    // colour of no swatch shows as a swatch of its own, chosen, and can be chosen again after
    // another; a lower-case text is not the same swatch's text.
    void couleurStockee_data()
    {
        QTest::addColumn<QString>("stockee");
        QTest::addColumn<int>("pastilles");
        QTest::newRow("gris de l'import") << "FF607D8B" << 8;
        QTest::newRow("bleu") << "FF2196F3" << 8;
        QTest::newRow("hors palette") << "FF123456" << 9;
        // A stored text is compared as written: lower-case hex matches no swatch's text, so it
        // gets a ninth swatch.
        QTest::newRow("bleu en minuscules") << "ff2196f3" << 9;
    }
    void couleurStockee()
    {
        QFETCH(QString, stockee);
        QFETCH(int, pastilles);
        test::await(db().insertGroupe(GroupeFonction("g1", "Traite", stockee)));
        connecterGestionnaire();
        ScreenStack pile;
        GroupesPage *page = ouvrirAccueil(pile);
        std::optional<QCoro::Task<void>> tache;
        QPointer<DialogueGroupe> dialogue = ouvrirDialogue(pile, page, tache);
        QVERIFY(dialogue);
        const auto choisies = [&] {
            QStringList c;
            for (QPushButton *p : dialogue->findChildren<QPushButton *>(QRegularExpression("^pastille_")))
                if (p->property("choisie").toBool())
                    c << p->property("couleur").toString();
            return c;
        };
        QCOMPARE(dialogue->findChildren<QPushButton *>(QRegularExpression("^pastille_")).size(), pastilles);
        QCOMPARE(choisies(), QStringList{stockee});
        auto *sienne = dialogue->findChild<QPushButton *>("pastille_" + stockee);
        // The chosen swatch is drawn with a glow effect and a 3px black border, and no icon.
        QVERIFY(sienne->graphicsEffect());
        QVERIFY(sienne->styleSheet().contains("3px solid black"));
        QVERIFY(sienne->icon().isNull());
        QTest::mouseClick(dialogue->findChild<QPushButton *>("pastille_FF795548"), Qt::LeftButton);
        QCOMPARE(choisies(), QStringList{"FF795548"});
        // Choosing another swatch takes the glow away from the stored one; clicking it again makes
        // it the only chosen one.
        QVERIFY(!sienne->graphicsEffect());
        QTest::mouseClick(sienne, Qt::LeftButton);
        QCOMPARE(choisies(), QStringList{stockee});
        bouton(dialogue, "Enregistrer")->click();
        test::await(std::move(*tache));
        QCOMPARE(ligneGroupe("g1").value("couleur").toString(), stockee);
    }

    void enregistrerServeurInjoignable()
    {
        ajouterGroupe("g1", "Traite");
        connecterGestionnaire();
        ScreenStack pile;
        GroupesPage *page = ouvrirAccueil(pile);
        std::optional<QCoro::Task<void>> tache;
        QPointer<DialogueGroupe> dialogue = ouvrirDialogue(pile, page, tache);
        dialogue->champNom()->setText("Découpe");
        dialogue->choisirCouleur("FFF44336");
        // Stopping the server makes the save fail. The dialog keeps the typed name and the chosen
        // colour, and the row is untouched.
        m_server->stop();
        test::await(dialogue->enregistrer());
        QVERIFY(dialogue && dialogue->isOpen());
        QCOMPARE(dialogue->champNom()->text(), QStringLiteral("Découpe"));
        QCOMPARE(dialogue->couleurChoisie(), QStringLiteral("FFF44336"));
        QCOMPARE(test::texteSnack(&pile),
                 QStringLiteral("Impossible : aucune connexion au serveur. Les modifications doivent passer par PostgreSQL."));
        const QVariantMap ligne = ligneGroupe("g1");
        QCOMPARE(ligne.value("nom").toString(), QStringLiteral("Traite"));
        QCOMPARE(ligne.value("couleur").toString(), QStringLiteral("FF2196F3"));
    }

    void supprimer_data()
    {
        QTest::addColumn<bool>("serveur");
        QTest::addColumn<bool>("confirme");
        QTest::addColumn<bool>("supprime");
        QTest::addColumn<QString>("snack");
        QTest::newRow("serveur joignable") << true << true << true << "";
        QTest::newRow("serveur injoignable") << false << true << false << "Impossible : aucune connexion au serveur.";
        QTest::newRow("confirmation annulée") << true << false << false << "";
    }
    void supprimer()
    {
        QFETCH(bool, serveur);
        QFETCH(bool, confirme);
        QFETCH(bool, supprime);
        QFETCH(QString, snack);
        ajouterGroupe("g1", "Traite");
        ajouterTravailleur("t1", "g1");
        connecterGestionnaire();
        ScreenStack pile;
        GroupesPage *page = ouvrirAccueil(pile);
        std::optional<QCoro::Task<void>> tache;
        QPointer<DialogueGroupe> dialogue = ouvrirDialogue(pile, page, tache);
        if (!serveur)
            m_server->stop();
        // supprimer() first asks for confirmation. The question is open before its task is
        // awaited, so the test can answer it here.
        auto suppression = dialogue->supprimer();
        ModalDialog *question = confirmation(pile);
        QVERIFY(question);
        QCOMPARE(question->title(), QStringLiteral("Confirmer la suppression"));
        bool texteTrouve = false;
        for (QLabel *l : question->findChildren<QLabel *>())
            texteTrouve |= l->text() == QStringLiteral("Supprimer le groupe \"Traite\" et tous ses travailleurs ?");
        QVERIFY(texteTrouve);
        bouton(question, confirme ? "Supprimer" : "Annuler")->click();
        test::await(std::move(suppression));

        QCOMPARE(ligneGroupe("g1").value("supprime").toInt(), supprime ? 1 : 0);
        QCOMPARE(bool(dialogue && dialogue->isOpen()), !supprime);
        QCOMPARE(test::texteSnack(&pile), snack);
        // A /api/health request is recorded only when the deletion was confirmed and the server
        // was still running.
        QCOMPARE(m_server->requests("/api/health").size(), confirme && serveur ? 1 : 0);
        if (supprime) {
            test::await(std::move(*tache));
            // Its only member went to the fallback group, now shown in its place.
            QCOMPARE(ids(page->state()->groupes()), QStringList{DatabaseHelper::idSansGroupe()});
            QCOMPARE(test::await(db().getTravailleur("t1"))->groupeFonctionId(), DatabaseHelper::idSansGroupe());
        }
    }

    void droitsReverifies_data()
    {
        QTest::addColumn<bool>("suppression");
        QTest::newRow("enregistrer") << false;
        QTest::newRow("supprimer") << true;
    }
    void droitsReverifies()
    {
        QFETCH(bool, suppression);
        ajouterGroupe("g1", "Traite");
        connecterGestionnaire();
        ScreenStack pile;
        GroupesPage *page = ouvrirAccueil(pile);
        std::optional<QCoro::Task<void>> tache;
        QPointer<DialogueGroupe> dialogue = ouvrirDialogue(pile, page, tache);
        dialogue->champNom()->setText("Découpe");
        // The account changes while the dialog is open.
        connecter({.ongletsVisibles = QStringLiteral("dashboard")});
        if (suppression) {
            auto t = dialogue->supprimer();
            bouton(confirmation(pile), "Supprimer")->click();
            test::await(std::move(t));
        } else {
            test::await(dialogue->enregistrer());
        }
        // Rights are checked again when the action runs. Save and delete are both refused, nothing
        // reaches the server and the row is unchanged.
        QVERIFY(dialogue && dialogue->isOpen());
        QVERIFY(test::texteSnack(&pile).startsWith(QStringLiteral("Action non autorisée")));
        QVERIFY(m_server->requests("/api/health").isEmpty());
        const QVariantMap ligne = ligneGroupe("g1");
        QCOMPARE(ligne.value("nom").toString(), QStringLiteral("Traite"));
        QCOMPARE(ligne.value("supprime").toInt(), 0);
    }

    // A right click or a held press opens the group dialog only for an account with
    // gestion_groupes; the other rows have other tabs or none.
    void appuiLong_data()
    {
        QTest::addColumn<QString>("onglets");
        QTest::addColumn<bool>("maintenu");
        QTest::addColumn<bool>("ouvert");
        QTest::newRow("clic droit, gestion des groupes") << "gestion_groupes" << false << true;
        QTest::newRow("clic droit, sans le droit") << "dashboard;visa" << false << false;
        QTest::newRow("appui maintenu, gestion des groupes") << "gestion_groupes" << true << true;
        QTest::newRow("appui maintenu, sans le droit") << "" << true << false;
    }
    void appuiLong()
    {
        QFETCH(QString, onglets);
        QFETCH(bool, maintenu);
        QFETCH(bool, ouvert);
        ajouterGroupe("g1", "Traite");
        connecter({.ongletsVisibles = onglets});
        ScreenStack pile;
        GroupesPage *page = ouvrirAccueil(pile);
        QWidget *c = carte(page, "g1");
        QVERIFY(c);
        if (maintenu) {
            QTest::mousePress(c, Qt::LeftButton, {}, QPoint(20, 20));
            // The card's long-press timer, named appuiLong, starts on the press. The release is
            // sent only after the timer has stopped, so the press counts as held.
            auto *maintien = c->findChild<QTimer *>("appuiLong");
            QVERIFY(maintien->isActive());
            QTRY_VERIFY(!maintien->isActive());
            QTest::mouseRelease(c, Qt::LeftButton, {}, QPoint(20, 20));
        } else {
            // A context-menu event sent straight to the card, as a right click would send it.
            QContextMenuEvent clic(QContextMenuEvent::Mouse, QPoint(20, 20), c->mapToGlobal(QPoint(20, 20)));
            QApplication::sendEvent(c, &clic);
        }
        QCOMPARE(pile.findChild<DialogueGroupe *>() != nullptr, ouvert);
        // Never a tap as well: the roster is not opened.
        QCOMPARE(pile.count(), 1);
    }

    void ouvertureEtRechargement_data()
    {
        QTest::addColumn<bool>("pointageManuel");
        QTest::newRow("tap sur la carte") << false;
        QTest::newRow("bouton Pointage manuel") << true;
    }
    void ouvertureEtRechargement()
    {
        QFETCH(bool, pointageManuel);
        ajouterGroupe("g1", "Traite");
        connecter({});
        ScreenStack pile;
        GroupesPage *page = ouvrirAccueil(pile);
        QWidget *c = carte(page, "g1");
        if (pointageManuel) {
            auto *b = c->findChild<QToolButton *>("pointageManuel");
            QCOMPARE(b->toolTip(), QStringLiteral("Pointage manuel"));
            QTest::mouseClick(b, Qt::LeftButton);
            QVERIFY(qobject_cast<PointageManuelPage *>(pile.top()));
        } else {
            QTest::mouseClick(c, Qt::LeftButton, {}, QPoint(20, 20));
            QVERIFY(qobject_cast<TravaileursPage *>(pile.top()));
        }
        QCOMPARE(pile.count(), 2);
        ajouterGroupe("g2", "Atelier");
        // The spy is attached before the pop so it records the reload that closing the screen
        // starts.
        QSignalSpy changements(page->state(), &GroupesPageState::changed);
        QVERIFY(pile.pop());
        // Closing the opened screen reloads the home.
        QTRY_COMPARE(ids(page->state()->groupes()), (QStringList{"g1", "g2"}));
        // Back in front, the home reads again too: the newest load may still be on its way.
        QTRY_VERIFY(!page->state()->chargement());
        QCOMPARE(ids(page->state()->groupes()), (QStringList{"g1", "g2"}));
        QVERIFY(changements.count() >= 2);
    }

    void menuOuvreLeTiroir()
    {
        connecter({});
        ScreenStack pile;
        GroupesPage *page = ouvrirAccueil(pile);
        QTest::mouseClick(page->findChild<QToolButton *>("menu"), Qt::LeftButton);
        QPointer<SideDrawer> tiroir = pile.findChild<SideDrawer *>();
        QVERIFY(tiroir && tiroir->isOpen());
        auto *contenu = tiroir->findChild<AccueilDrawer *>();
        QVERIFY(contenu);
        // Emitting fermer from the drawer's content closes the drawer.
        Q_EMIT contenu->fermer();
        QVERIFY(!tiroir || !tiroir->isOpen());
    }

    // The drawer shows the counters of the last load as badges.
    void tiroirMontreLesCompteurs()
    {
        ajouterGroupe("g1", "Traite");
        Travailleur::Options options;
        // A contract ending in 3 days gives one visa reminder, as in rappelsEtMoteur.
        options.documents.dateFinContrat = QDate::currentDate().addDays(3).toString("yyyy-MM-dd");
        ajouterTravailleur("t1", "g1", options);
        const Absence::Options enAttente{.statut = Absence::statutEnAttente()};
        test::await(db().insertAbsence(Absence("a1", "t1", TypeAbsence::conge, "2026-12-20", "2026-12-21",
                                               std::nullopt, enAttente)));
        // Two notification emails give nbNotificationsNonLues = 2.
        for (const QString id : {"n1", "n2"})
            test::await(db().insertNotificationEmail({id, "Prénom Nom t1", "20/12/2026", "rh@example.com"}));
        connecter({.estApprobateurConges = true});
        ScreenStack pile;
        GroupesPage *page = ouvrirAccueil(pile);
        QCOMPARE(page->state()->nbCongesEnAttente(), 1);
        QCOMPARE(page->state()->nbNotificationsNonLues(), 2);
        QCOMPARE(page->state()->nbNotificationsVisaNonLues(), 1);
        QTest::mouseClick(page->findChild<QToolButton *>("menu"), Qt::LeftButton);
        auto *contenu = pile.findChild<AccueilDrawer *>();
        QVERIFY(contenu);
        // Returns the text of the count badge under the drawer button with that key, or an empty
        // text when there is no button or no badge.
        auto badge = [contenu](const QString &cle) {
            QPushButton *b = contenu->bouton(cle);
            CountBadge *c = b ? b->findChild<CountBadge *>() : nullptr;
            return c ? c->text() : QString();
        };
        QCOMPARE(badge("approbation_conges"), QStringLiteral("1"));
        QCOMPARE(badge("notifications"), QStringLiteral("2"));
        QCOMPARE(badge("visa"), QStringLiteral("1"));
    }

    // The forced synchronisation (full replace from the reference server), then a reload.
    void synchroniserPuisRecharger()
    {
        ajouterGroupe("g1", "Traite");
        connecter({.estAdmin = true});
        ScreenStack pile;
        GroupesPage *page = ouvrirAccueil(pile);
        ajouterGroupe("g2", "Atelier"); // not shown until the next load
        QCOMPARE(ids(page->state()->groupes()), QStringList{"g1"});
        test::await(page->state()->synchroniser());
        QCOMPARE(test::texteSnack(&pile), QStringLiteral("Synchronisation exécutée (remplacement local complet)"));
        QCOMPARE(ids(page->state()->groupes()), (QStringList{"g1", "g2"}));
        // One pull request on the server shows that the forced synchronisation went through it.
        QCOMPARE(m_server->requests("/api/sync/pull").size(), 1);
    }

    void tirerPourRecharger_data()
    {
        QTest::addColumn<int>("descente");
        QTest::addColumn<bool>("recharge");
        QTest::newRow("tirée de 120") << 120 << true;
        QTest::newRow("tirée de 40") << 40 << false;
    }
    void tirerPourRecharger()
    {
        QFETCH(int, descente);
        QFETCH(bool, recharge);
        ajouterGroupe("g1", "Traite");
        connecter({});
        ScreenStack pile;
        GroupesPage *page = ouvrirAccueil(pile);
        QWidget *c = carte(page, "g1");
        QSignalSpy changements(page->state(), &GroupesPageState::changed);
        // Presses near the top of the card, moves down in two steps and releases. A 120-pixel pull
        // starts a reload and 40 does not; the spy counts state changes as the sign of a reload.
        QTest::mousePress(c, Qt::LeftButton, {}, QPoint(20, 10));
        QTest::mouseMove(c, QPoint(20, 10 + descente / 2));
        QTest::mouseMove(c, QPoint(20, 10 + descente));
        QTest::mouseRelease(c, Qt::LeftButton, {}, QPoint(20, 10 + descente));
        QCoreApplication::processEvents();
        QCOMPARE(changements.count() > 0, recharge);
        // A drag is not a tap: the roster stays closed.
        QCOMPARE(pile.count(), 1);
        QTRY_VERIFY(!page->state()->chargement());
    }

    void boutonsDeLaBarre_data()
    {
        QTest::addColumn<QString>("bouton");
        QTest::addColumn<QString>("infobulle");
        QTest::newRow("tutoriel, même déjà vu") << "tutoriel" << "Tutoriel";
        QTest::newRow("aide et contact") << "aide" << "Aide & contact";
    }
    void boutonsDeLaBarre()
    {
        QFETCH(QString, bouton);
        QFETCH(QString, infobulle);
        connecter({});
        ScreenStack pile;
        GroupesPage *page = ouvrirAccueil(pile);
        auto *b = page->findChild<QToolButton *>(bouton);
        QCOMPARE(b->toolTip(), infobulle);
        QTest::mouseClick(b, Qt::LeftButton);
        if (bouton == QStringLiteral("tutoriel"))
            QTRY_VERIFY(pile.findChild<TutorialOverlay *>());
        else
            QTRY_VERIFY(pile.findChild<FormulaireContactDialog *>());
    }

    // Only the value "1" counts as seen; another value or no row at all opens the tour.
    void tutorielApresPremiereImage_data()
    {
        QTest::addColumn<std::optional<QString>>("vu");
        QTest::addColumn<bool>("ouvert");
        QTest::newRow("jamais vu") << std::optional<QString>() << true;
        QTest::newRow("autre valeur") << std::optional<QString>("0") << true;
        QTest::newRow("déjà vu") << std::optional<QString>("1") << false;
    }
    void tutorielApresPremiereImage()
    {
        QFETCH(std::optional<QString>, vu);
        QFETCH(bool, ouvert);
        if (vu)
            test::await(db().setParametre(TutorialOverlay::cleVue(), *vu));
        else
            test::executer("DELETE FROM parametres WHERE cle = 'tutorial_seen_v1'");
        connecter({});
        ScreenStack pile;
        auto *page = new GroupesPage;
        pile.push(page);
        // Nothing is open before the first show: the tour waits for the window to appear.
        QVERIFY(!pile.findChild<TutorialOverlay *>());
        pile.show();
        if (ouvert) {
            QTRY_VERIFY(pile.findChild<TutorialOverlay *>());
        } else {
            QCoreApplication::processEvents();
            // The home's own read of the setting was queued before this one.
            test::await(db().getParametre(TutorialOverlay::cleVue()));
            test::await(page->state()->chargerGroupes());
            QVERIFY(!pile.findChild<TutorialOverlay *>());
        }
        // Once only: hiding and showing again opens nothing more.
        pile.hide();
        pile.show();
        QCoreApplication::processEvents();
        QCOMPARE(int(pile.findChildren<TutorialOverlay *>().size()), ouvert ? 1 : 0);
    }
};

// Creates the QApplication the widget tests need and runs each private slot, once per data row
// where a _data function exists.
QTEST_MAIN(TestGroupesPage)
#include "tst_groupes_page.moc"
