#include "database/database_helper.h"
#include "models/utilisateur_app.h"
#include "screens/staff/formulaire_travailleur.h"
#include "screens/staff/gestion_travailleurs_page.h"
#include "screens/staff/liste_progressive.h"
#include "services/auth_service.h"
#include "services/configuration.h"
#include "widgets/avatar.h"
#include "widgets/chip.h"
#include "widgets/overlay.h"
#include "widgets/screen_stack.h"
#include "widgets/snack_bar.h"

#include "support/await.h"
#include "support/environnement_test.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTest>
#include <QToolButton>

#include <optional>

using Compte = UtilisateurApp::Options;

namespace {

DatabaseHelper &db()
{
    return DatabaseHelper::instance();
}

QStringList ids(const QList<Travailleur> &travailleurs)
{
    QStringList liste;
    for (const Travailleur &t : travailleurs)
        liste << t.id();
    return liste;
}

QString couleurSnack(QWidget *hote, SnackKind kind)
{
    QPointer<SnackBar> barre = SnackBar::current(hote);
    return barre && barre->styleSheet().contains(SnackBar::colourFor(kind).name(QColor::HexArgb)) ? barre->text()
                                                                                                : QString();
}

} // namespace

class TestGestionTravailleursPage : public QObject
{
    Q_OBJECT

private:
    std::optional<test::MagasinTemporaire> m_magasin;
    std::optional<test::ServeurSyncLocal> m_server;
    QPointer<GestionTravaileursPage> m_page;

    static void ajouterGroupe(const QString &id, const QString &nom, int ordre, const QString &couleur)
    {
        test::await(db().insertGroupe(GroupeFonction(id, nom, couleur)));
        test::executer("UPDATE groupes_fonction SET ordre = ? WHERE id = ?", {ordre, id});
    }
    // A worker "<id>" (prénom P<id>, nom N<id>) in the given groups; none leaves him without any.
    static void ajouterTravailleur(const QString &id, const QStringList &groupes, Travailleur::Options options = {},
                                   std::optional<QString> societe = std::nullopt)
    {
        test::await(db().insertTravailleur(Travailleur(id, QStringLiteral("N") + id, QStringLiteral("P") + id,
                                                       groupes.value(0, QStringLiteral("A")), societe, std::nullopt,
                                                       options),
                                           groupes));
    }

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
    static QWidget *carte(GestionTravaileursPage *page, const QString &id)
    {
        page->liste()->construireJusqua(page->liste()->nombre());
        for (QWidget *w : page->liste()->cartes())
            if (w->property("travailleurId").toString() == id)
                return w;
        return nullptr;
    }
    static QStringList puces(QWidget *carte)
    {
        QStringList noms;
        for (Chip *c : carte->findChildren<Chip *>(QStringLiteral("puceGroupe")))
            noms << c->text();
        return noms;
    }
    static ModalDialog *question(ScreenStack &pile) { return test::overlayOuvert<ModalDialog>(pile); }

private Q_SLOTS:
    void init()
    {
        QVERIFY(m_magasin.emplace().isValid());
        QVERIFY(m_server.emplace().isListening());
        test::executer("DELETE FROM groupes_fonction");
        ajouterGroupe("A", "Abattage", 0, "FFF44336");
        ajouterGroupe("B", "Boyauderie", 1, "FF4CAF50");
        ajouterGroupe("C", "Découpe", 2, "FF2196F3");
    }
    void cleanup()
    {
        if (m_page)
            QTRY_COMPARE_WITH_TIMEOUT(m_page->state()->travauxEnCours(), 0, 15000);
        m_server.reset();
        m_magasin.reset();
    }

    // Who sees whom, and which chips a card shows.
    void visibilite_data()
    {
        QTest::addColumn<Compte>("compte");
        QTest::addColumn<QStringList>("visibles");
        QTest::addColumn<QStringList>("pucesMixte");
        QTest::addColumn<QRgb>("avatarMixte");
        QTest::newRow("administrateur") << Compte{.estAdmin = true} << QStringList{"mixte", "sans", "wa", "wc"}
                                        << QStringList{"Abattage", "Découpe"} << QRgb(0xFFF44336);
        QTest::newRow("sans restriction") << Compte{} << QStringList{"mixte", "sans", "wa", "wc"}
                                          << QStringList{"Abattage", "Découpe"} << QRgb(0xFFF44336);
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
        QStringList triees = ids(page->state()->travailleurs());
        QCOMPARE(triees, visibles);
        QCOMPARE(page->compteur()->text(), GestionTravaileursPageState::texteNombre(int(visibles.size())));
        if (visibles.isEmpty()) {
            QCOMPARE(page->findChild<QStackedWidget *>()->currentWidget()->objectName(), QStringLiteral("vide"));
            return;
        }
        QWidget *mixte = carte(page, "mixte");
        QVERIFY(mixte);
        QCOMPARE(puces(mixte), pucesMixte);
        const QColor attendu = QColor::fromRgba(avatarMixte);
        QCOMPARE(page->state()->groupesDe(page->state()->travailleurs().at(0)).first().argb(), attendu.rgba());
        if (QWidget *sans = carte(page, "sans")) {
            QVERIFY(sans->findChild<QLabel *>(QStringLiteral("sansGroupe")));
            QVERIFY(puces(sans).isEmpty());
        }
    }

    // The group filter and the count in memory; the archived toggle reloads.
    void filtreEtArchives()
    {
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
        page->state()->setGroupeFiltre(QStringLiteral("B"));
        QCOMPARE(ids(page->state()->travailleursFiltres()), (QStringList{"w2", "w3"}));
        QCOMPARE(page->compteur()->text(), QStringLiteral("2 travailleurs"));
        page->state()->setGroupeFiltre(QStringLiteral("C"));
        QCOMPARE(page->compteur()->text(), QStringLiteral("0 travailleur"));
        QCOMPARE(page->findChild<QStackedWidget *>()->currentWidget()->objectName(), QStringLiteral("vide"));
        page->state()->setGroupeFiltre(std::nullopt);

        QCOMPARE(page->boutonArchives()->toolTip(), QStringLiteral("Afficher les archivés"));
        page->boutonArchives()->click();
        QTRY_VERIFY(!page->state()->chargement());
        QCOMPARE(page->boutonArchives()->toolTip(), QStringLiteral("Masquer les archivés"));
        QCOMPARE(ids(page->state()->travailleurs()), (QStringList{"archive", "horsOrdre", "w1", "w2", "w3"}));
        QVERIFY(carte(page, "archive")->findChild<QToolButton *>(QStringLiteral("restaurer")));
        QVERIFY(carte(page, "horsOrdre")->findChild<QToolButton *>(QStringLiteral("archiver")));
        // The filter stays through the reload.
        page->state()->setGroupeFiltre(QStringLiteral("B"));
        test::await(page->state()->chargerDonnees());
        QCOMPARE(page->filtre()->currentText(), QStringLiteral("Boyauderie"));
        QCOMPARE(page->compteur()->text(), QStringLiteral("2 travailleurs"));
    }

    // Archive, restore and delete, confirmed or cancelled.
    void actions_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("reponse");
        QTest::addColumn<QString>("snack");
        QTest::addColumn<int>("archive");
        QTest::addColumn<int>("supprime");
        QTest::newRow("archiver") << "archiver" << "Archiver" << "Pw1 Nw1 archivé" << 1 << 0;
        QTest::newRow("archiver annulé") << "archiver" << "Annuler" << QString() << 0 << 0;
        QTest::newRow("supprimer") << "supprimer" << "Supprimer" << "Pw1 Nw1 supprimé" << 0 << 1;
        QTest::newRow("supprimer annulé") << "supprimer" << "Annuler" << QString() << 0 << 0;
        QTest::newRow("supprimer, tap dehors") << "supprimer" << QString() << QString() << 0 << 0;
        QTest::newRow("restaurer") << "restaurer" << QString() << "Pw1 Nw1 restauré" << 0 << 0;
    }
    void actions()
    {
        QFETCH(QString, action);
        QFETCH(QString, reponse);
        QFETCH(QString, snack);
        QFETCH(int, archive);
        QFETCH(int, supprime);
        ajouterTravailleur("w1", {"A", "B"}, {.archive = action == "restaurer"});
        test::executer("INSERT INTO pointages (id, travailleur_id, type, horodatage, synced, supprime, updated_at) "
                       "VALUES ('p1', 'w1', 'arrivee', '2026-03-02T07:00:00', 1, 0, 'x')");
        // The server refuses the push: what the delete wrote stays to be sent.
        m_server->script(QStringLiteral("/api/sync/push"), test::Reply::answer(503));
        test::connecterCompte({.estAdmin = true});
        ScreenStack pile;
        GestionTravaileursPage *page = ouvrir(pile);
        if (action == "restaurer") {
            page->boutonArchives()->click();
            QTRY_VERIFY(!page->state()->chargement());
        }
        QWidget *c = carte(page, "w1");
        QToolButton *b = c->findChild<QToolButton *>(action);
        QVERIFY(b);
        b->click();
        if (action != "restaurer") {
            ModalDialog *d = question(pile);
            QVERIFY(d);
            // The card is held while its action runs.
            QVERIFY(!c->findChild<QToolButton *>(QStringLiteral("modifier"))->isEnabled());
            QVERIFY(page->state()->actionEnCours("w1"));
            if (reponse.isEmpty())
                d->dismiss();
            else
                test::bouton(d, reponse, true)->click();
        }
        QTRY_VERIFY(!page->state()->actionEnCours("w1"));
        const QVariantMap l = test::lignes("SELECT archive, supprime FROM travailleurs WHERE id = 'w1'").value(0);
        QCOMPARE(l.value("archive").toInt(), archive);
        QCOMPARE(l.value("supprime").toInt(), supprime);
        const QVariantMap p = test::lignes("SELECT synced, supprime FROM pointages WHERE id = 'p1'").value(0);
        QCOMPARE(p.value("supprime").toInt(), supprime);
        QCOMPARE(p.value("synced").toInt(), supprime ? 0 : 1);
        if (supprime)
            QVERIFY(test::lignes("SELECT * FROM travailleur_groupes WHERE travailleur_id = 'w1'").isEmpty());
        QCOMPARE(test::texteSnack(&pile), snack);
        if (!snack.isEmpty()) {
            QCOMPARE(m_server->requests("/api/sync/push").size(), 1);
            QTRY_VERIFY(!page->state()->chargement());
            QCOMPARE(page->state()->travailleurs().isEmpty(), action != "restaurer");
        } else {
            QVERIFY(m_server->requests("/api/sync/push").isEmpty());
            QVERIFY(c->findChild<QToolButton *>(QStringLiteral("modifier"))->isEnabled());
        }
    }

    // The rights are asked when the action runs, not only when the card was drawn.
    void droitsAuMomentDeLAction()
    {
        ajouterTravailleur("w1", {"A"});
        test::connecterCompte({.estAdmin = true});
        ScreenStack pile;
        GestionTravaileursPage *page = ouvrir(pile);
        carte(page, "w1")->findChild<QToolButton *>(QStringLiteral("supprimer"))->click();
        ModalDialog *d = question(pile);
        QVERIFY(d);
        test::connecterCompte({.ongletsVisibles = QStringLiteral("gestion_travailleurs")});
        test::bouton(d, QStringLiteral("Supprimer"), true)->click();
        QTRY_VERIFY(!page->state()->actionEnCours("w1"));
        QCOMPARE(couleurSnack(&pile, SnackKind::Error), QStringLiteral("Action non autorisée pour ce compte."));
        QCOMPARE(test::lignes("SELECT supprime FROM travailleurs WHERE id = 'w1'").value(0).value("supprime").toInt(), 0);
        // Drawn again for this account: no delete button.
        test::await(page->state()->chargerDonnees());
        QVERIFY(!carte(page, "w1")->findChild<QToolButton *>(QStringLiteral("supprimer")));
        QVERIFY(carte(page, "w1")->findChild<QToolButton *>(QStringLiteral("archiver")));
    }

    // A save from the form reloads the list; the account's message is shown on the screen.
    void formulaireRecharge()
    {
        test::await(db().insertUtilisateur(UtilisateurApp(QStringLiteral("x"), QStringLiteral("Curie.M"), QStringLiteral("h"))));
        Configuration config;
        config.comptes.motDePasseComptePersonnel = QStringLiteral("12345");
        Configuration::installer(config);
        test::connecterCompte({.estAdmin = true});
        ScreenStack pile;
        GestionTravaileursPage *page = ouvrir(pile);
        page->findChild<QToolButton *>(QStringLiteral("ajouterTravailleur"))->click();
        QPointer<FormulaireTravailleur> f;
        QTRY_VERIFY((f = test::overlayOuvert<FormulaireTravailleur>(pile)));
        QCOMPARE(f->state()->groupeIdsChoisis(), QStringList{"A"});
        f->state()->setPrenom(QStringLiteral("Marie"));
        f->state()->setNom(QStringLiteral("Curie"));
        f->caseCompte()->setChecked(true);
        test::await(f->lancerEnregistrement());
        QTRY_COMPARE(page->state()->travailleurs().size(), 1);
        QCOMPARE(couleurSnack(&pile, SnackKind::Warning),
                 QStringLiteral("Compte non créé : le login « Curie.M » est déjà utilisé."));
    }

    // A load that fails clears the loading state and says so in red; the newest load wins.
    void chargementEnEchec()
    {
        ajouterTravailleur("w1", {"A"});
        test::connecterCompte({.estAdmin = true});
        ScreenStack pile;
        GestionTravaileursPage *page = ouvrir(pile);
        auto ancien = page->state()->chargerDonnees();
        auto recent = page->state()->chargerDonnees();
        test::await(std::move(ancien));
        test::await(std::move(recent));
        QCOMPARE(ids(page->state()->travailleurs()), QStringList{"w1"});
        test::executer("DROP TABLE travailleur_groupes");
        test::await(page->state()->chargerDonnees());
        QVERIFY(!page->state()->chargement());
        QVERIFY(couleurSnack(&pile, SnackKind::Error).startsWith(QStringLiteral("Erreur de chargement : ")));
    }

    // Cards are built as they come into view.
    void cartesAuDefilement()
    {
        test::await(db().insertGroupe(GroupeFonction("Z", "Z", "FF000000")));
        for (int i = 0; i < 300; ++i)
            ajouterTravailleur(QStringLiteral("w%1").arg(i, 3, 10, QLatin1Char('0')), {"A"});
        test::connecterCompte({.estAdmin = true});
        ScreenStack pile;
        GestionTravaileursPage *page = ouvrir(pile);
        QCOMPARE(page->liste()->nombre(), 300);
        const int premieres = page->liste()->nombreConstruites();
        QVERIFY2(premieres > 0 && premieres < 100, qPrintable(QString::number(premieres)));
        QScrollBar *barre = page->liste()->verticalScrollBar();
        barre->setValue(barre->maximum());
        QVERIFY(page->liste()->nombreConstruites() > premieres);
    }
};

QTEST_MAIN(TestGestionTravailleursPage)
#include "tst_gestion_travailleurs_page.moc"
