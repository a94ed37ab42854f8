#include "database/database_helper.h"
#include "models/groupe_fonction.h"
#include "models/travailleur.h"
#include "platform/connectivity.h"
#include "screens/leave/visa_notifications_page.h"
#include "services/sync_engine.h"
#include "widgets/badge.h"
#include "widgets/overlay.h"
#include "widgets/progress_indicator.h"
#include "widgets/screen_stack.h"
#include "widgets/snack_bar.h"
#include "widgets/theme.h"

#include "support/await.h"
#include "support/cartes_test.h"
#include "support/hote_factice.h"
#include "support/connectivite_test.h"
#include "support/environnement_test.h"

#include <QApplication>
#include <QLabel>
#include <QComboBox>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include <optional>

namespace {

DatabaseHelper &db() { return DatabaseHelper::instance(); }

QStringList ids(const QList<QVariantMap> &l)
{
    QStringList r;
    for (const QVariantMap &m : l)
        r << m.value("id").toString();
    return r;
}

} // namespace

class TestVisaNotificationsPage : public QObject
{
    Q_OBJECT

private:
    std::optional<test::MagasinTemporaire> m_magasin;
    std::optional<ScreenStack> m_pile;
    test::ConnectiviteReglable m_liens;

    VisaNotificationsPage *ouvrir()
    {
        auto *page = new VisaNotificationsPage;
        m_pile->push(page);
        m_pile->resize(800, 700);
        m_pile->show();
        // The whole opening, not only its first list: its generation, send and reread would
        // otherwise cross what the test does and counts next.
        if (!QTest::qWaitFor([page] { return !page->state()->ouvertureEnCours(); }, 60000))
            QTest::qFail("the opening did not end", __FILE__, __LINE__);
        return page;
    }
    void rappel(const QString &id, const QString &travailleur, std::optional<QString> societe,
                const QString &type = QStringLiteral("limosa"), const QString &periode = QStringLiteral("1_mois"),
                const QString &echeance = QStringLiteral("2030-06-30"))
    {
        QVERIFY(test::await(db().insertNotificationVisa(
                    {id, travailleur, QStringLiteral("Nom ") + travailleur, societe, type, echeance, periode,
                     QStringLiteral("2030-05-30"), QString()}))
                > 0);
    }

    // More rows than a page in each tab: one due day and one name run across the first page's
    // end (ties broken by rowid), and every third row is of t1, whom a g2 account does not see.
    void plusieursPages(int nombre = 800)
    {
        test::executer(QStringLiteral(
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
            "INSERT INTO notifications_visa (id, travailleur_id, travailleur_nom, document_type, date_echeance, "
            "periode_rappel, date_rappel, envoye, lu, date_creation) "
            "SELECT 'p' || i, CASE WHEN i % 3 = 0 THEN 't1' ELSE 't2' END, 'Nom ' || (i % 4 / 3), 'limosa', "
            "'2030-06-' || (10 + i % 2), '1_mois', '2030-05-30', 1, i % 5 / 3, '2026-01-01' FROM n").arg(nombre));
        // A pulled row may carry any number as its flag: anything but 1 is still to handle.
        test::executer(QStringLiteral(
            "INSERT INTO notifications_visa (id, travailleur_id, travailleur_nom, document_type, date_echeance, "
            "periode_rappel, date_rappel, envoye, lu, date_creation) "
            "VALUES ('deux', 't2', 'Nom 0', 'limosa', '2030-06-10', '1_mois', '2030-05-30', 1, 2, '2026-01-01')"));
    }
    // The rows of a tab the store gives, in the inbox's order.
    static QStringList attendus(bool lu, bool tous)
    {
        QStringList r;
        for (const QVariantMap &l : test::lignes(
                 QStringLiteral("SELECT id FROM notifications_visa WHERE (lu = 1) = ? AND (? OR travailleur_id = 't2') "
                                "ORDER BY date_echeance, travailleur_nom, rowid"),
                 {lu ? 1 : 0, tous ? 1 : 0}))
            r << l.value("id").toString();
        return r;
    }
    // What each tab holds is the start of its rows in the store; the rows to handle are counted.
    static void conforme(const VisaNotificationsPageState &etat, bool tous)
    {
        const QList<QVariantMap> tenus[2] = {etat.aTraiter(), etat.traitees()};
        for (int onglet = 0; onglet < 2; ++onglet) {
            const QStringList tout = attendus(onglet == 1, tous);
            QCOMPARE(ids(tenus[onglet]), tout.mid(0, tenus[onglet].size()));
            QCOMPARE(etat.modele(onglet)->nombre(), int(tenus[onglet].size()));
            if (onglet == 0)
                QCOMPARE(etat.nombreATraiter(), int(tout.size()));
        }
    }
    static void toutPrendre(VisaNotificationsPageState &etat, int onglet)
    {
        for (int garde = 0; etat.resteAPrendre(onglet) && garde < 100; ++garde)
            test::await(etat.chargerSuite(onglet));
        QVERIFY(!etat.resteAPrendre(onglet));
    }

private Q_SLOTS:
    void init()
    {
        QVERIFY(m_magasin.emplace().isValid());
        m_liens.setKinds({LinkKind::wifi});
        ConnectivityService::setShared(&m_liens);
        test::await(db().insertGroupe(GroupeFonction("g1", "Abattage", "FF00FF00")));
        test::await(db().insertGroupe(GroupeFonction("g2", "Découpe", "FF0000FF")));
        test::await(db().insertTravailleur(Travailleur("t1", "Un", "T", "g1", std::nullopt, std::nullopt)));
        test::await(db().insertTravailleur(Travailleur("t2", "Deux", "T", "g2", std::nullopt, std::nullopt)));
        test::connecterCompte({.estAdmin = true});
        m_pile.emplace();
    }
    void cleanup()
    {
        m_pile.reset();
        ConnectivityService::setShared(nullptr);
        m_magasin.reset();
    }

    void presentation_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("libelle");
        QTest::addColumn<QColor>("couleur");
        QTest::newRow("demande") << "demande_a1" << "Demande A1" << QColor(0xFF2196F3);
        QTest::newRow("document") << "document_a1" << "Document A1" << QColor(0xFF009688);
        QTest::newRow("limosa") << "limosa" << "LIMOSA" << QColor(0xFFFF5722);
        QTest::newRow("contrat") << "contrat" << "Contrat" << QColor(0xFF3F51B5);
        QTest::newRow("inconnu") << "passeport" << "Demande A1" << QColor(0xFF9E9E9E);
        QTest::newRow("vide") << "" << "Demande A1" << QColor(0xFF9E9E9E);
    }
    void presentation()
    {
        QFETCH(QString, code);
        QFETCH(QString, libelle);
        QFETCH(QColor, couleur);
        QCOMPARE(VisaNotificationsPageState::libelleDocument(code), libelle);
        QCOMPARE(VisaNotificationsPageState::couleurDocument(code), couleur);
    }

    void periodes_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("libelle");
        QTest::newRow("jour") << "1_jour" << "1 jour";
        QTest::newRow("trois mois") << "3_mois" << "3 mois";
        QTest::newRow("inconnu") << "6_mois" << "1 mois";
    }
    void periodes()
    {
        QFETCH(QString, code);
        QFETCH(QString, libelle);
        QCOMPARE(VisaNotificationsPageState::libellePeriode(code), libelle);
    }

    void carteEtDetail()
    {
        rappel("r1", "t1", std::nullopt, "passeport", "6_mois", "2030-06-30");
        rappel("r2", "t2", QString("ACME"), "contrat", "1_semaine", "pas une date");
        VisaNotificationsPage *page = ouvrir();
        QCOMPARE(page->vue(0)->nombre(), 2);
        QCOMPARE(page->badge()->count(), 2);
        const CartePeinte c1 = page->vue(0)->carte(0);
        QCOMPARE(c1.lignes.value(0).texte, QString("Société non renseignée"));
        QCOMPARE(c1.lignes.value(1).texte, QString("Demande A1 · 30/06/2030"));
        QCOMPARE(c1.couleurIcone, QColor(0xFF9E9E9E));
        QCOMPARE(page->vue(0)->carte(1).lignes.value(1).texte, QString("Contrat · pas une date"));

        auto tache = page->state()->ouvrirDetail(page->state()->aTraiter().first());
        ModalDialog *d = test::overlayOuvert<ModalDialog>(*m_pile);
        QVERIFY(d);
        QCOMPARE(d->findChild<QLabel *>("societe")->text(), QString("Non renseignée"));
        QCOMPARE(d->findChild<QLabel *>("rappel")->text(), QString("1 mois"));
        QCOMPARE(d->findChild<QLabel *>("email")->text(), QString("En attente"));
        test::bouton(d, "Fermer")->click();
        test::await(std::move(tache));
    }

    // Handled flags move rows between the tabs and leave the sent flag; each nudges the engine.
    void basculements()
    {
        rappel("r1", "t1", QString("ACME"));
        rappel("r2", "t2", QString("ACME"));
        test::await(db().noterEnvoi(QStringLiteral("notifications_visa"), QStringLiteral("r1"), {}, true, QStringLiteral("rh@x.be")));
        VisaNotificationsPage *page = ouvrir();
        const int ecritures = SyncEngine::instance().localWrites();

        auto tache = page->state()->ouvrirDetail(page->state()->aTraiter().first());
        test::bouton(test::overlayOuvert<ModalDialog>(*m_pile), "Traité")->click();
        test::await(std::move(tache));
        QCOMPARE(ids(page->state()->traitees()), QStringList{"r1"});
        QCOMPARE(page->vue(1)->nombre(), 1);
        QCOMPARE(SyncEngine::instance().localWrites(), ecritures + 1);

        auto retour = page->state()->ouvrirDetail(page->state()->traitees().first());
        test::bouton(test::overlayOuvert<ModalDialog>(*m_pile), "À traiter")->click();
        test::await(std::move(retour));
        QCOMPARE(ids(page->state()->aTraiter()), (QStringList{"r1", "r2"}));
        QCOMPARE(test::lignes("SELECT envoye FROM notifications_visa WHERE id = 'r1'").value(0).value("envoye").toInt(), 1);

        QCOMPARE(page->menu()->actions().size(), 2);
        test::await(page->state()->toutMarquerCommeLu());
        QCOMPARE(page->state()->aTraiter().size(), 0);
        QCOMPARE(page->badge()->count(), 0);
        QCOMPARE(page->menu()->actions().size(), 1);
        QCOMPARE(SyncEngine::instance().localWrites(), ecritures + 3);
        QCOMPARE(test::lignes("SELECT envoye FROM notifications_visa WHERE id = 'r2'").value(0).value("envoye").toInt(), 0);
    }

    // Offline, or a reminder that neither the row nor the setting gives an address to.
    void envoiNonAbouti_data()
    {
        QTest::addColumn<bool>("enLigne");
        QTest::newRow("hors ligne") << false;
        QTest::newRow("sans destinataire") << true;
    }
    void envoiNonAbouti()
    {
        QFETCH(bool, enLigne);
        rappel("r1", "t1", QString("ACME"));
        VisaNotificationsPage *page = ouvrir();
        m_liens.setKinds({enLigne ? LinkKind::wifi : LinkKind::none});
        auto *anneau = page->boutonEnvoyer()->findChild<ProgressIndicator *>(QStringLiteral("kitButtonProgress"));
        QVERIFY(anneau && anneau->isHidden());
        // The store is held busy while the send reads: on a busy machine a read may end before
        // it is awaited, and the whole send would run before the checks below.
        Database *base = test::await(DatabaseHelper::instance().database());
        auto libre = std::make_shared<QSemaphore>();
        auto retenue = base->run([libre](SqlConnection &) {
            libre->acquire();
            return 0;
        });
        auto envoi = page->state()->envoyerEnAttente();
        // While it runs (offline it ends at once): disabled, a progress ring in place of its icon.
        if (enLigne) {
            QVERIFY(page->state()->envoiEnCours());
            QVERIFY(!page->boutonEnvoyer()->isEnabled());
            QVERIFY(!anneau->isHidden());
            QVERIFY(page->boutonEnvoyer()->icon().isNull());
        }
        libre->release();
        test::await(std::move(retenue));
        test::await(std::move(envoi));
        QCOMPARE(test::texteSnack(page, SnackKind::Warning), QString("Certains rappels restent en attente."));
        QVERIFY(!page->state()->envoiEnCours());
        QVERIFY(page->boutonEnvoyer()->isEnabled());
        QVERIFY(anneau->isHidden());
        QVERIFY(!page->boutonEnvoyer()->icon().isNull());
        QCOMPARE(test::lignes("SELECT envoye FROM notifications_visa").value(0).value("envoye").toInt(), 0);
    }

    void delais()
    {
        VisaNotificationsPage *page = ouvrir();
        const int ecritures = SyncEngine::instance().localWrites();
        QMap<TypeDocumentVisa, PeriodeRappelVisa> p{{TypeDocumentVisa::limosa, PeriodeRappelVisa::troisMois}};
        test::await(page->state()->enregistrerPeriodes(p));
        QStringList lignes;
        for (const QVariantMap &r : test::lignes("SELECT cle, valeur FROM parametres WHERE cle LIKE 'visa_rappel_%' ORDER BY cle"))
            lignes << r.value("cle").toString() + "=" + r.value("valeur").toString();
        QCOMPARE(lignes, (QStringList{"visa_rappel_contrat=1_mois", "visa_rappel_demande_a1=1_mois",
                                      "visa_rappel_document_a1=1_mois", "visa_rappel_limosa=3_mois"}));
        QVERIFY(SyncEngine::instance().localWrites() > ecritures);
        QVERIFY(!page->state()->chargement());

        // The dialog shows what is stored.
        auto tache = page->state()->ouvrirGestion();
        QTRY_VERIFY(test::overlayOuvert<ModalDialog>(*m_pile));
        ModalDialog *d = test::overlayOuvert<ModalDialog>(*m_pile);
        QCOMPARE(d->findChild<QComboBox *>("periode_limosa")->currentText(), QString("3 mois"));
        test::bouton(d, "Annuler")->click();
        test::await(std::move(tache));
    }

    // A click on a card opens its detail; "Traité" moves that row alone to the other tab (no
    // reset of either list), and the badge and menu follow.
    void actionSurUneLigne()
    {
        rappel("r1", "t1", QString("ACME"), "limosa", "1_mois", "2030-06-01");
        rappel("r2", "t2", QString("ACME"), "contrat", "1_mois", "2030-06-02");
        rappel("r3", "t1", QString("ACME"), "limosa", "1_mois", "2030-06-03");
        rappel("r4", "t2", QString("ACME"), "limosa", "1_mois", "2030-06-04");
        test::await(db().marquerNotificationVisaLue("r4", true));
        VisaNotificationsPage *page = ouvrir();
        QCOMPARE(page->vue(0)->nombre(), 3);
        QCOMPARE(page->vue(1)->nombre(), 1);
        QSignalSpy remisesA(page->state()->modele(0), &QAbstractItemModel::modelReset);
        QSignalSpy remisesT(page->state()->modele(1), &QAbstractItemModel::modelReset);
        QSignalSpy retirees(page->state()->modele(0), &QAbstractItemModel::rowsRemoved);
        QSignalSpy ajoutees(page->state()->modele(1), &QAbstractItemModel::rowsInserted);

        VueCartes *vue = page->vue(0);
        QTest::mouseClick(vue->viewport(), Qt::LeftButton, {}, vue->rectCarte(1).center());
        QTRY_VERIFY(test::overlayOuvert<ModalDialog>(*m_pile));
        test::bouton(test::overlayOuvert<ModalDialog>(*m_pile), "Traité")->click();
        QTRY_COMPARE(page->vue(1)->nombre(), 2);
        QCOMPARE(ids(page->state()->aTraiter()), (QStringList{"r1", "r3"}));
        QCOMPARE(ids(page->state()->traitees()), (QStringList{"r2", "r4"}));
        QCOMPARE(page->vue(0)->carte(1).lignes.value(1).texte, QString("LIMOSA · 03/06/2030"));
        QCOMPARE(page->vue(1)->carte(0).lignes.value(1).texte, QString("Contrat · 02/06/2030"));
        QCOMPARE(page->badge()->count(), 2);
        QCOMPARE(test::hauteursFausses(page->vue(0)), QStringList{});
        QCOMPARE(test::hauteursFausses(page->vue(1)), QStringList{});
        QCOMPARE(remisesA.count() + remisesT.count(), 0);
        QCOMPARE(retirees.count(), 1);
        QCOMPARE(ajoutees.count(), 1);
        QCOMPARE(test::lignes("SELECT lu FROM notifications_visa WHERE id = 'r2'").value(0).value("lu").toInt(), 1);

        // Back to handle: it takes its place again among the others.
        test::await(page->state()->marquerLue("r4", false));
        QCOMPARE(ids(page->state()->aTraiter()), (QStringList{"r1", "r3", "r4"}));
        QCOMPARE(page->vue(0)->carte(2).titre.texte, QString("Nom t2"));
        QCOMPARE(page->badge()->count(), 3);
        QCOMPARE(remisesA.count() + remisesT.count(), 0);
    }

    // Without a window: the detail goes to the host as a dialog; "Traité" moves the row, the
    // dialog closed leaves it.
    void detailParLHote_data()
    {
        QTest::addColumn<QVariant>("reponse");
        QTest::addColumn<QStringList>("aTraiter");
        QTest::addColumn<int>("lu");
        QTest::newRow("traité") << QVariant(true) << QStringList{"r2"} << 1;
        QTest::newRow("fermé") << QVariant() << (QStringList{"r1", "r2"}) << 0;
    }
    void detailParLHote()
    {
        QFETCH(QVariant, reponse);
        QFETCH(QStringList, aTraiter);
        QFETCH(int, lu);
        rappel("r1", "t1", QString("ACME"), "limosa", "1_mois", "2030-06-01");
        rappel("r2", "t2", QString("ACME"), "contrat", "1_mois", "2030-06-02");
        auto hote = std::make_shared<test::HoteFactice>();
        hote->resultatsDialogues = {reponse};
        VisaNotificationsPageState etat(hote);
        test::await(etat.chargerSansGeneration());
        QVERIFY(!etat.chargement());
        test::await(etat.ouvrirDetail(etat.aTraiter().first()));
        QCOMPARE(hote->dialogues, QStringList{"ModalDialog"});
        QCOMPARE(ids(etat.aTraiter()), aTraiter);
        QCOMPARE(etat.nombreATraiter(), int(aTraiter.size()));
        QCOMPARE(test::lignes("SELECT lu FROM notifications_visa WHERE id = 'r1'").value(0).value("lu").toInt(), lu);
        QCOMPARE(hote->textes(), QStringList{});
    }

    // The opening shows the stored reminders first; the due ones generated then take their
    // place among them (rows inserted, no reset), with the badge and their texts.
    void generesApresOuverture()
    {
        rappel("r1", "t2", QString("ACME"), "contrat", "1_mois", "2030-06-02");
        const QString fin = QDate::currentDate().addDays(10).toString(QStringLiteral("yyyy-MM-dd"));
        test::executer(QStringLiteral("UPDATE travailleurs SET date_fin_limosa = ? WHERE id = 't1'"), {fin});
        // The store is held busy while the page is built: a read that finished before the page's
        // first suspension would resume at once, inside the constructor, before the spies below.
        Database *base = test::await(DatabaseHelper::instance().database());
        auto libre = std::make_shared<QSemaphore>();
        auto retenue = base->run([libre](SqlConnection &) {
            libre->acquire();
            return 0;
        });
        auto *page = new VisaNotificationsPage;
        QList<int> montrees; // rows to handle at each change, once loaded
        connect(page->state(), &VisaNotificationsPageState::changed, page, [&montrees, page] {
            if (!page->state()->chargement())
                montrees << page->state()->nombreATraiter();
        });
        QSignalSpy remises(page->state()->modele(0), &QAbstractItemModel::modelReset);
        QSignalSpy ajoutees(page->state()->modele(0), &QAbstractItemModel::rowsInserted);
        libre->release();
        test::await(std::move(retenue));
        m_pile->push(page);
        m_pile->resize(800, 700);
        m_pile->show();
        QTRY_COMPARE(page->vue(0)->nombre(), 2);
        QCOMPARE(montrees.value(0), 1);
        QCOMPARE(remises.count(), 1);
        QCOMPARE(ajoutees.count(), 1);
        QCOMPARE(ajoutees.first().at(1).toInt(), 0);
        QCOMPARE(page->state()->aTraiter().value(0).value("travailleur_id").toString(), QString("t1"));
        QCOMPARE(page->state()->aTraiter().value(1).value("id").toString(), QString("r1"));
        QCOMPARE(page->vue(0)->carte(0).lignes.value(1).texte,
                 "LIMOSA · " + QDate::fromString(fin, "yyyy-MM-dd").toString("dd/MM/yyyy"));
        QCOMPARE(page->badge()->count(), 2);
        QCOMPARE(test::lignes("SELECT id FROM notifications_visa").size(), 2);
        QCOMPARE(test::hauteursFausses(page->vue(0)), QStringList{});
    }

    // A year of reminders opens with a page of each tab and the full counts; scrolling brings
    // the rest, in order, and one row marked moves alone.
    void vingtMilleRappels()
    {
        test::executer(QStringLiteral(
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 20000) "
            "INSERT INTO notifications_visa (id, travailleur_id, travailleur_nom, document_type, date_echeance, "
            "periode_rappel, date_rappel, envoye, lu, date_creation) "
            "SELECT 'v' || i, 't1', printf('Nom %05d', i), 'limosa', '2030-06-30', '1_mois', '2030-05-30', 1, i % 2, "
            "'2026-01-01' FROM n"));
        VisaNotificationsPage *page = ouvrir();
        QCOMPARE(page->vue(0)->nombre(), VisaNotificationsPageState::taillePage);
        QCOMPARE(page->state()->nombreATraiter(), 10000);
        QCOMPARE(page->badge()->count(), 10000);
        VueCartes *vue = page->vue(0);
        QCOMPARE(vue->indexAt(vue->rectCarte(0).center()).row(), 0);
        QCOMPARE(vue->carte(0).titre.texte, QString("Nom 00002"));
        QVERIFY(QTest::qWaitFor([&] {
            vue->scrollToBottom();
            return vue->nombre() == 10000;
        }, 20000));
        QCOMPARE(vue->carte(9999).titre.texte, QString("Nom 20000"));
        QVERIFY(!page->state()->resteAPrendre(0));
        QCOMPARE(test::hauteursFausses(vue), QStringList{});

        test::await(page->state()->marquerLue("v2", true));
        QCOMPARE(page->vue(0)->nombre(), 9999);
        QCOMPARE(page->vue(0)->carte(0).titre.texte, QString("Nom 00004"));
        // Before the handled tab's last row read: in place there.
        QCOMPARE(page->vue(1)->carte(1).titre.texte, QString("Nom 00002"));
        QCOMPARE(page->vue(1)->nombre(), VisaNotificationsPageState::taillePage + 1);
        QCOMPARE(page->badge()->count(), 9999);
        delete page;
    }

    // Page after page, every row the account may see comes once, in order; the counts are
    // right from the start and leave the hidden workers out.
    void pages_data()
    {
        QTest::addColumn<bool>("tous");
        QTest::newRow("administrateur") << true;
        QTest::newRow("groupe g2") << false;
    }
    void pages()
    {
        QFETCH(bool, tous);
        plusieursPages();
        if (!tous)
            test::connecterCompte({.groupesVisibles = QStringLiteral("g2"), .ongletsVisibles = QStringLiteral("visa")});
        VisaNotificationsPageState etat(std::make_shared<test::HoteFactice>());
        test::await(etat.chargerSansGeneration());
        for (int onglet = 0; onglet < 2; ++onglet) {
            const QStringList tout = attendus(onglet == 1, tous);
            QVERIFY(tout.size() > VisaNotificationsPageState::taillePage);
            QCOMPARE(etat.modele(onglet)->nombre(), VisaNotificationsPageState::taillePage);
            if (onglet == 0)
                QCOMPARE(etat.nombreATraiter(), int(tout.size()));
            toutPrendre(etat, onglet);
            QCOMPARE(ids(onglet == 0 ? etat.aTraiter() : etat.traitees()), tout);
            QCOMPARE(etat.modele(onglet)->nombre(), int(tout.size()));
        }
        QCOMPARE(etat.rappels().size(), attendus(false, tous).size() + attendus(true, tous).size());
    }

    // Marks move one row: into the other tab where it sorts inside the part read, else only
    // its count; generated rows take their place. The rows held stay the start of each tab.
    void actionsSurPlusieursPages_data() { pages_data(); }
    void actionsSurPlusieursPages()
    {
        QFETCH(bool, tous);
        plusieursPages();
        if (!tous)
            test::connecterCompte({.groupesVisibles = QStringLiteral("g2"), .ongletsVisibles = QStringLiteral("visa")});
        // Due last of all: past what the handled tab has read.
        rappel("tard", "t2", QString("ACME"), "contrat", "1_mois", "2031-01-01");
        auto hote = std::make_shared<test::HoteFactice>();
        VisaNotificationsPageState etat(hote);
        test::await(etat.chargerSansGeneration());
        conforme(etat, tous);
        QSignalSpy remises(etat.modele(1), &QAbstractItemModel::modelReset);

        const QString premier = etat.ligneA(0, 0).id;
        test::await(etat.marquerLue(premier, true));
        conforme(etat, tous);
        QCOMPARE(etat.traitees().first().value("id").toString(), premier);
        test::await(etat.marquerLue(premier, false));
        conforme(etat, tous);
        QCOMPARE(etat.aTraiter().first().value("id").toString(), premier);

        toutPrendre(etat, 0);
        const int tenusTraites = etat.modele(1)->nombre();
        test::await(etat.marquerLue("tard", true));
        conforme(etat, tous);
        QCOMPARE(etat.modele(1)->nombre(), tenusTraites);
        QCOMPARE(remises.count(), 0);
        toutPrendre(etat, 1);
        QCOMPARE(etat.traitees().last().value("id").toString(), QString("tard"));
        conforme(etat, tous);

        // The opening's generation: a LIMOSA ending in ten days is due before every stored row.
        const QString fin = QDate::currentDate().addDays(10).toString(QStringLiteral("yyyy-MM-dd"));
        test::executer(QStringLiteral("UPDATE travailleurs SET date_fin_limosa = ? WHERE id = 't2'"), {fin});
        test::await(etat.ouvrir());
        QCOMPARE(etat.aTraiter().first().value("date_echeance").toString(), fin);
        conforme(etat, tous);
        QCOMPARE(hote->textes(), QStringList{});
    }

    // A page that cannot be read says so in red and keeps the rows held; the next try goes on
    // from where the list stands.
    void pageEnEchec()
    {
        plusieursPages();
        auto hote = std::make_shared<test::HoteFactice>();
        VisaNotificationsPageState etat(hote);
        test::await(etat.chargerSansGeneration());
        test::executer(QStringLiteral("ALTER TABLE notifications_visa RENAME TO ailleurs"));
        test::await(etat.chargerSuite(0));
        QCOMPARE(hote->textes().size(), 1);
        QVERIFY(hote->textes().first().startsWith("Erreur : "));
        QCOMPARE(etat.modele(0)->nombre(), VisaNotificationsPageState::taillePage);
        QVERIFY(etat.resteAPrendre(0));
        QVERIFY(!etat.pageEnCours(0));
        test::executer(QStringLiteral("ALTER TABLE ailleurs RENAME TO notifications_visa"));
        toutPrendre(etat, 0);
        QCOMPARE(ids(etat.aTraiter()), attendus(false, true));
    }

    // A reload started while a page is on its way: the page, read for rows replaced since,
    // is dropped; the list is the first page again and goes on from there.
    void rechargementPendantUnePage()
    {
        plusieursPages();
        VisaNotificationsPageState etat(std::make_shared<test::HoteFactice>());
        test::await(etat.chargerSansGeneration());
        Database *base = test::await(DatabaseHelper::instance().database());
        auto libre = std::make_shared<QSemaphore>();
        auto retenue = base->run([libre](SqlConnection &) {
            libre->acquire();
            return 0;
        });
        auto page = etat.chargerSuite(0);
        QVERIFY(etat.pageEnCours(0));
        QVERIFY(!etat.modele(0)->canFetchMore({}));
        auto rechargement = etat.chargerSansGeneration();
        libre->release();
        test::await(std::move(retenue));
        test::await(std::move(page));
        test::await(std::move(rechargement));
        QCOMPARE(etat.modele(0)->nombre(), VisaNotificationsPageState::taillePage);
        conforme(etat, true);
        toutPrendre(etat, 0);
        QCOMPARE(ids(etat.aTraiter()), attendus(false, true));
    }

    // A reminder follows its worker's groups, as the other HR lists do; each of a worker's
    // reminders is kept or left as he is, in the loaded order.
    void droits()
    {
        rappel("r1", "t1", QString("ACME"), "limosa", "1_mois", "2030-06-01");
        rappel("r2", "t2", QString("ACME"), "limosa", "1_mois", "2030-06-02");
        rappel("r3", "t1", std::nullopt, "contrat", "1_mois", "2030-06-03");
        rappel("r4", "t2", std::nullopt, "contrat", "1_mois", "2030-06-04");
        test::connecterCompte({.groupesVisibles = QStringLiteral("g2"), .ongletsVisibles = QStringLiteral("visa")});
        VisaNotificationsPage *page = ouvrir();
        QCOMPARE(ids(page->state()->rappels()), (QStringList{"r2", "r4"}));
        QCOMPARE(page->badge()->count(), 2);
        QCOMPARE(page->vue(0)->carte(1).lignes.value(0).texte, QString("Société non renseignée"));
    }
};

int main(int argc, char **argv)
{
    qputenv("TZ", "Europe/Brussels");
    tzset();
    QApplication app(argc, argv);
    Theme::apply(app);
    TestVisaNotificationsPage test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_visa_notifications_page.moc"
