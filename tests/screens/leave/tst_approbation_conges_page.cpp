#include "database/database_helper.h"
#include "models/absence.h"
#include "models/groupe_fonction.h"
#include "models/travailleur.h"
#include "platform/partage.h"
#include "screens/leave/approbation_conges_page.h"
#include "services/export_service.h"
#include "services/auth_service.h"
#include "widgets/overlay.h"
#include "widgets/screen_stack.h"
#include "widgets/snack_bar.h"

#include "support/await.h"
#include "support/cartes_test.h"
#include "support/environnement_test.h"
#include "support/hote_factice.h"
#include "support/zip_lu.h"

#include <QApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QFileInfo>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>

#include <ctime>
#include <optional>

namespace {

using OptTexte = std::optional<QString>;

QStringList ids(const QList<AbsenceAvecTravailleur> &lignes)
{
    QStringList liste;
    for (const AbsenceAvecTravailleur &l : lignes)
        liste << l.absence.id();
    return liste;
}

} // namespace

class TestApprobationCongesPage : public QObject
{
    Q_OBJECT

private:
    std::optional<test::MagasinTemporaire> m_magasin;

    DatabaseHelper &db() { return DatabaseHelper::instance(); }

    void ajouterTravailleur(const QString &id, const QString &groupe, Travailleur::Options options = {})
    {
        if (test::lignes("SELECT id FROM groupes_fonction WHERE id = ?", {groupe}).isEmpty())
            test::await(db().insertGroupe(GroupeFonction(groupe, groupe, QStringLiteral("FF2196F3"))));
        test::await(db().insertTravailleur(Travailleur(id, QStringLiteral("Nom") + id, QStringLiteral("Prénom") + id,
                                                       groupe, std::nullopt, std::nullopt, options),
                                           QStringList{groupe}));
    }
    void ajouterAbsence(const QString &id, const QString &travailleur, const QString &debut, const QString &fin,
                        const QString &statut, OptTexte demandePar = QStringLiteral("u1"),
                        OptTexte commentaire = std::nullopt)
    {
        test::await(db().insertAbsence(Absence(id, travailleur, TypeAbsence::conge, debut, fin, commentaire,
                                               {.statut = statut, .demandePar = demandePar})));
    }
    // The page alone on the stack, shown at 800 × 600.
    static ApprobationCongesPage *afficher(ScreenStack &pile)
    {
        auto *page = new ApprobationCongesPage;
        pile.push(page);
        pile.resize(800, 600);
        pile.show();
        return page;
    }
    // The same once its first load has ended.
    static ApprobationCongesPage *afficherCharge(ScreenStack &pile)
    {
        ApprobationCongesPage *page = afficher(pile);
        test::await(page->state()->chargerDonnees());
        return page;
    }
    QVariantMap ligne(const QString &id)
    {
        return test::lignes("SELECT statut, commentaire, supprime FROM absences WHERE id = ?", {id}).value(0);
    }

private Q_SLOTS:
    void init()
    {
        QVERIFY(m_magasin.emplace().isValid());
        SnackBar::setDefaultDurationMs(60000);
    }
    void cleanup() { m_magasin.reset(); }

    void classement_data()
    {
        QTest::addColumn<QString>("statut");
        QTest::addColumn<OptTexte>("demandePar");
        QTest::addColumn<QString>("liste");  // "attente", "traitees" or ""
        QTest::newRow("en attente sans demandeur") << "en_attente" << OptTexte() << "attente";
        QTest::newRow("en attente, demandeur vide") << "en_attente" << OptTexte("") << "attente";
        QTest::newRow("en attente, demandeur") << "en_attente" << OptTexte("u1") << "attente";
        QTest::newRow("approuvé sans demandeur (planifié)") << "approuve" << OptTexte() << "";
        QTest::newRow("approuvé, demandeur vide") << "approuve" << OptTexte("") << "traitees";
        QTest::newRow("approuvé, demandeur") << "approuve" << OptTexte("u1") << "traitees";
        QTest::newRow("refusé sans demandeur") << "refuse" << OptTexte() << "traitees";
        QTest::newRow("refusé, demandeur vide") << "refuse" << OptTexte("") << "traitees";
        QTest::newRow("refusé, demandeur") << "refuse" << OptTexte("u1") << "traitees";
        QTest::newRow("code inconnu") << "annule" << OptTexte("u1") << "";
    }
    void classement()
    {
        QFETCH(QString, statut);
        QFETCH(OptTexte, demandePar);
        QFETCH(QString, liste);
        test::connecterCompte({.estApprobateurConges = true});
        ajouterTravailleur("t1", "g1");
        ajouterAbsence("a", "t1", "2026-05-04", "2026-05-08", statut, demandePar);
        ApprobationCongesPageState etat;
        test::await(etat.chargerDonnees());
        QVERIFY(!etat.chargement());
        QCOMPARE(ids(etat.enAttente()), liste == "attente" ? QStringList{"a"} : QStringList{});
        QCOMPARE(ids(etat.traitees()), liste == "traitees" ? QStringList{"a"} : QStringList{});
        QCOMPARE(test::await(ApprobationCongesPageState::nombreDemandesEnAttente()), liste == "attente" ? 1 : 0);
    }

    // Pending oldest first, processed newest first; archived and not-in-order workers are
    // listed, deleted workers and deleted rows are not.
    void ordreEtTravailleurs()
    {
        test::connecterCompte({.estApprobateurConges = true});
        ajouterTravailleur("t1", "g1");
        ajouterTravailleur("archive", "g1", {.archive = true});
        ajouterTravailleur("hors", "g1", {.enOrdre = false});
        ajouterTravailleur("parti", "g1", {.supprime = true});
        ajouterAbsence("p2", "t1", "2026-06-01", "2026-06-02", "en_attente");
        ajouterAbsence("p1", "archive", "2026-05-01", "2026-05-02", "en_attente");
        ajouterAbsence("p3", "hors", "2026-07-01", "2026-07-02", "en_attente");
        ajouterAbsence("px", "parti", "2026-04-01", "2026-04-02", "en_attente");
        ajouterAbsence("ps", "t1", "2026-03-01", "2026-03-02", "en_attente");
        test::await(db().supprimerAbsence("ps"));
        ajouterAbsence("r1", "t1", "2026-01-05", "2026-01-06", "refuse");
        ajouterAbsence("r2", "t1", "2026-02-05", "2026-02-06", "approuve");
        ApprobationCongesPageState etat;
        test::await(etat.chargerDonnees());
        QCOMPARE(ids(etat.enAttente()), (QStringList{"p1", "p2", "p3"}));
        QCOMPARE(ids(etat.traitees()), (QStringList{"r2", "r1"}));
        QCOMPARE(test::await(ApprobationCongesPageState::nombreDemandesEnAttente()), 3);
    }

    // An approver limited to some groups (or to none) still lists, counts, exports and decides
    // on every live worker's requests: a request no approver is shown would wait for ever.
    void approbateurRestreint_data()
    {
        QTest::addColumn<QString>("groupesVisibles");
        QTest::newRow("un autre groupe") << "g1";
        QTest::newRow("aucun groupe") << "";
    }
    void approbateurRestreint()
    {
        QFETCH(QString, groupesVisibles);
        ajouterTravailleur("t1", "g1");
        ajouterTravailleur("t2", "g2");
        ajouterAbsence("a1", "t1", "2026-05-04", "2026-05-08", "en_attente");
        ajouterAbsence("a2", "t2", "2026-05-11", "2026-05-12", "en_attente");
        ajouterAbsence("r2", "t2", "2026-04-04", "2026-04-08", "refuse");
        test::connecterCompte({.estApprobateurConges = true, .groupesVisibles = groupesVisibles});
        ApprobationCongesPageState etat;
        test::await(etat.chargerDonnees());
        QCOMPARE(ids(etat.enAttente()), (QStringList{"a1", "a2"}));
        QCOMPARE(ids(etat.traitees()), QStringList{"r2"});
        QCOMPARE(test::await(ApprobationCongesPageState::nombreDemandesEnAttente()), 2);

        // The export holds them all, the hidden group's worker included.
        ExportService::setDossierSortie(m_magasin->filePath(QStringLiteral("Documents")));
        QSignalSpy exports(&etat, &ApprobationCongesPageState::exporte);
        test::await(etat.exporterExcel());
        ExportService::setDossierSortie(std::nullopt);
        QCOMPARE(exports.size(), 1);
        QCOMPARE(exports.first().at(1).toInt(), 4);
        // Inline strings: the sheet holds the texts.
        const QByteArray feuille =
            test::entreeZip(exports.first().at(0).toString(), QStringLiteral("xl/worksheets/sheet1.xml"));
        QCOMPARE(feuille.count(QStringLiteral("Prénomt2 Nomt2").toUtf8()), 2);
        QCOMPARE(feuille.count(QStringLiteral("Prénomt1 Nomt1").toUtf8()), 1);

        test::await(etat.approuver(etat.enAttente().at(1).absence));
        QCOMPARE(ligne("a2").value("statut").toString(), QStringLiteral("approuve"));
        QCOMPARE(test::await(ApprobationCongesPageState::nombreDemandesEnAttente()), 1);

        // Without the right at the time of the decision, nothing is written.
        test::connecterCompte({.ongletsVisibles = QStringLiteral("accueil")});
        test::await(etat.approuver(etat.enAttente().first().absence));
        QCOMPARE(ligne("a1").value("statut").toString(), QStringLiteral("en_attente"));
    }

    void commentaireDeRefus_data()
    {
        QTest::addColumn<OptTexte>("avant");
        QTest::addColumn<QString>("motif");
        QTest::addColumn<OptTexte>("apres");
        QTest::newRow("motif vide, pas de commentaire") << OptTexte() << "   " << OptTexte();
        QTest::newRow("motif vide, commentaire gardé") << OptTexte("Vacances") << "" << OptTexte("Vacances");
        QTest::newRow("motif sur commentaire nul") << OptTexte() << " Période chargée "
                                                  << OptTexte("Refusé car: Période chargée");
        QTest::newRow("motif sur commentaire vide") << OptTexte("") << "Trop tard" << OptTexte("Refusé car: Trop tard");
        QTest::newRow("motif ajouté au commentaire") << OptTexte("Vacances") << "Trop tard"
                                                     << OptTexte("Vacances\nRefusé car: Trop tard");
        QTest::newRow("second refus ajoute une ligne") << OptTexte("Refusé car: A") << "B"
                                                       << OptTexte("Refusé car: A\nRefusé car: B");
    }
    void commentaireDeRefus()
    {
        QFETCH(OptTexte, avant);
        QFETCH(QString, motif);
        QFETCH(OptTexte, apres);
        test::connecterCompte({.estApprobateurConges = true});
        ajouterTravailleur("t1", "g1");
        ajouterAbsence("a", "t1", "2026-05-04", "2026-05-08", "en_attente", QStringLiteral("u1"), avant);
        ApprobationCongesPageState etat;
        test::await(etat.chargerDonnees());
        test::await(etat.refuserAvecMotif(etat.enAttente().first().absence, motif));
        const QVariantMap l = ligne("a");
        QCOMPARE(l.value("statut").toString(), QStringLiteral("refuse"));
        QCOMPARE(l.value("commentaire").isNull(), !apres.has_value());
        if (apres)
            QCOMPARE(l.value("commentaire").toString(), *apres);
        QCOMPARE(ids(etat.traitees()), QStringList{"a"});

        // Approving again leaves the comment as it is.
        test::await(etat.approuver(etat.traitees().first().absence));
        QCOMPARE(ligne("a").value("statut").toString(), QStringLiteral("approuve"));
        QCOMPARE(ligne("a").value("commentaire"), l.value("commentaire"));
    }

    // Without a window: "Refuser" asks its host for the reason's dialog; the answer decides
    // what is written and said, and a dismissed dialog writes nothing.
    void refusParLHote_data()
    {
        QTest::addColumn<QVariant>("reponse");
        QTest::addColumn<QString>("statut");
        QTest::addColumn<OptTexte>("commentaire");
        QTest::addColumn<QStringList>("messages");
        QTest::newRow("motif") << QVariant(" Trop tard ") << "refuse" << OptTexte("Refusé car: Trop tard")
                               << QStringList{"Congé refusé"};
        QTest::newRow("motif vide") << QVariant("  ") << "refuse" << OptTexte() << QStringList{"Congé refusé"};
        QTest::newRow("fermé") << QVariant() << "en_attente" << OptTexte() << QStringList{};
    }
    void refusParLHote()
    {
        QFETCH(QVariant, reponse);
        QFETCH(QString, statut);
        QFETCH(OptTexte, commentaire);
        QFETCH(QStringList, messages);
        test::connecterCompte({.estApprobateurConges = true});
        ajouterTravailleur("t1", "g1");
        ajouterAbsence("a1", "t1", "2026-05-04", "2026-05-04", "en_attente");
        ajouterAbsence("a2", "t1", "2026-05-11", "2026-05-11", "en_attente");
        auto hote = std::make_shared<test::HoteFactice>();
        hote->resultatsDialogues = {reponse};
        ApprobationCongesPageState etat(hote);
        test::await(etat.chargerDonnees());
        test::await(etat.refuser(etat.enAttente().first().absence));
        QCOMPARE(hote->dialogues, QStringList{"ModalDialog"});
        QCOMPARE(hote->textes(), messages);
        QCOMPARE(ligne("a1").value("statut").toString(), statut);
        const QVariant stocke = ligne("a1").value("commentaire");
        QCOMPARE(stocke.isNull() ? OptTexte() : OptTexte(stocke.toString()), commentaire);
        QCOMPARE(ids(etat.enAttente()), statut == "refuse" ? QStringList{"a2"} : (QStringList{"a1", "a2"}));
        QCOMPARE(ids(etat.traitees()), statut == "refuse" ? QStringList{"a1"} : QStringList{});
        QVERIFY(!etat.decisionEnCours("a1"));
        if (!messages.isEmpty())
            QCOMPARE(hote->messages.first().genre, SnackKind::Error);
    }

    // A row deleted since the load is not reported as decided, and is not revived.
    void decisionSurLigneSupprimee_data()
    {
        QTest::addColumn<bool>("approuver");
        QTest::newRow("approuver") << true;
        QTest::newRow("refuser") << false;
    }
    void decisionSurLigneSupprimee()
    {
        QFETCH(bool, approuver);
        test::connecterCompte({.estApprobateurConges = true});
        ajouterTravailleur("t1", "g1");
        ajouterAbsence("a", "t1", "2026-05-04", "2026-05-08", "en_attente");
        ScreenStack pile;
        ApprobationCongesPage *page = afficherCharge(pile);
        const Absence absence = page->state()->enAttente().first().absence;
        test::await(db().supprimerAbsence("a"));
        if (approuver)
            test::await(page->state()->approuver(absence));
        else
            test::await(page->state()->refuserAvecMotif(absence, QStringLiteral("Non")));
        QCOMPARE(test::texteSnack(page, SnackKind::Warning), QStringLiteral("Cette demande n'existe plus"));
        const QVariantMap l = ligne("a");
        QCOMPARE(l.value("statut").toString(), QStringLiteral("en_attente"));
        QVERIFY(l.value("commentaire").isNull());
        QCOMPARE(l.value("supprime").toInt(), 1);
        QVERIFY(page->state()->enAttente().isEmpty());
        QCOMPARE(page->onglets()->tabText(0), QStringLiteral("En attente (0)"));
    }

    // Two taps on "Refuser" before the first ends: one dialog, one reason.
    void doubleRefus()
    {
        test::connecterCompte({.estApprobateurConges = true});
        ajouterTravailleur("t1", "g1");
        ajouterAbsence("a", "t1", "2026-05-04", "2026-05-08", "en_attente", QStringLiteral("u1"),
                       QStringLiteral("Mariage"));
        ScreenStack pile;
        ApprobationCongesPage *page = afficherCharge(pile);
        VueCartes *liste = page->liste(0);
        QCOMPARE(liste->nombre(), 1);
        const QRect refuser = liste->rectBouton(0, QStringLiteral("refuser"));
        QVERIFY(!refuser.isEmpty());
        QTest::mouseClick(liste->viewport(), Qt::LeftButton, {}, refuser.center());
        QVERIFY(!liste->carte(0).boutons.value(0).actif);
        QTest::mouseClick(liste->viewport(), Qt::LeftButton, {}, refuser.center());
        QCOMPARE(pile.overlays().size(), 1);
        auto *dialogue = test::overlayOuvert<ModalDialog>(pile);
        QVERIFY(dialogue);
        dialogue->findChild<QPlainTextEdit *>("motifRefus")->setPlainText(QStringLiteral("Période chargée"));
        QPushButton *confirmer = test::bouton(dialogue, QStringLiteral("Refuser"));
        confirmer->click();
        confirmer->click();
        QTRY_COMPARE(test::texteSnack(page, SnackKind::Error), QStringLiteral("Congé refusé"));
        // And the processed card's "Refuser" is gone with the reload.
        QCOMPARE(ligne("a").value("commentaire").toString(), QStringLiteral("Mariage\nRefusé car: Période chargée"));

        // Two decisions started at once on the same request write once.
        test::await(db().approuverAbsence("a"));
        test::await(page->state()->chargerDonnees());
        const Absence absence = page->state()->traitees().first().absence;
        auto premiere = page->state()->refuserAvecMotif(absence, QStringLiteral("X"));
        auto seconde = page->state()->refuserAvecMotif(absence, QStringLiteral("X"));
        test::await(std::move(premiere));
        test::await(std::move(seconde));
        QCOMPARE(ligne("a").value("commentaire").toString(),
                 QStringLiteral("Mariage\nRefusé car: Période chargée\nRefusé car: X"));
    }

    // Cards: the status chip, the period, the day count; only visible rows are built.
    void cartes()
    {
        test::connecterCompte({.estApprobateurConges = true});
        ajouterTravailleur("t1", "g1");
        ajouterAbsence("a", "t1", "2026-03-23", "2026-04-03", "en_attente");
        ajouterAbsence("b", "t1", "2026-13-40", "2026-04-03", "refuse", QStringLiteral("u1"), QStringLiteral("Non"));
        for (int i = 0; i < 300; ++i)
            ajouterAbsence(QStringLiteral("m%1").arg(i), "t1", "2027-01-01", "2027-01-01", "en_attente");
        ScreenStack pile;
        ApprobationCongesPage *page = afficherCharge(pile);
        QCOMPARE(page->onglets()->tabText(0), QStringLiteral("En attente (301)"));
        QCOMPARE(page->onglets()->tabText(1), QStringLiteral("Traitées (1)"));
        QCOMPARE(page->liste(0)->nombre(), 301);

        const CartePeinte attente = page->liste(0)->carte(0);
        QCOMPARE(attente.etiquettesFin.value(0).texte, QStringLiteral("En attente"));
        QCOMPARE(attente.lignes.value(1).texte, QStringLiteral("23/03/2026 → 03/04/2026"));
        QCOMPARE(attente.lignes.value(1).etiquettesApres.value(0).texte, QStringLiteral("12 j"));
        QCOMPARE(attente.boutons.size(), 2);
        const CartePeinte refusee = page->liste(1)->carte(0);
        QCOMPARE(refusee.etiquettesFin.value(0).texte, QStringLiteral("Refusé"));
        QCOMPARE(refusee.lignes.value(1).texte, QStringLiteral("2026-13-40 → 03/04/2026"));
        QCOMPARE(refusee.lignes.value(1).etiquettesApres.value(0).texte, QStringLiteral("0 j"));
        QCOMPARE(refusee.lignes.value(2).texte, QStringLiteral("Non"));
        QCOMPARE(refusee.texteAvantBoutons, QStringLiteral("Changer la décision :"));
        QCOMPARE(refusee.boutons.size(), 1);
        QCOMPARE(refusee.boutons.value(0).texte, QStringLiteral("Approuver"));
    }

    // A decision moves that row alone to its place among the processed ones, or redraws it
    // there; the tabs' counts follow and neither list is rebuilt.
    void actionSurUneLigne()
    {
        test::connecterCompte({.estApprobateurConges = true});
        ajouterTravailleur("t1", "g1");
        ajouterAbsence("a1", "t1", "2026-05-04", "2026-05-04", "en_attente");
        ajouterAbsence("a2", "t1", "2026-05-10", "2026-05-11", "en_attente");
        ajouterAbsence("p1", "t1", "2026-06-01", "2026-06-01", "approuve");
        ajouterAbsence("p2", "t1", "2026-04-01", "2026-04-01", "refuse", QStringLiteral("u1"), QStringLiteral("Mariage"));
        ajouterAbsence("p3", "t1", "2026-03-01", "2026-03-01", "approuve", QStringLiteral("u1"),
                       QStringLiteral("Deux\nlignes"));
        ScreenStack pile;
        ApprobationCongesPage *page = afficherCharge(pile);
        // Each row at its own card's height (the lists measure one card per shape).
        QCOMPARE(test::hauteursFausses(page->liste(0)), QStringList{});
        QCOMPARE(test::hauteursFausses(page->liste(1)), QStringList{});
        QSignalSpy remises0(page->state()->modele(0), &QAbstractItemModel::modelReset);
        QSignalSpy remises1(page->state()->modele(1), &QAbstractItemModel::modelReset);
        QSignalSpy ajoutees(page->state()->modele(1), &QAbstractItemModel::rowsInserted);

        VueCartes *attente = page->liste(0);
        QTest::mouseClick(attente->viewport(), Qt::LeftButton, {}, attente->rectBouton(1, "approuver").center());
        QTRY_COMPARE(page->onglets()->tabText(0), QStringLiteral("En attente (1)"));
        QCOMPARE(page->onglets()->tabText(1), QStringLiteral("Traitées (4)"));
        QCOMPARE(ids(page->state()->enAttente()), QStringList{"a1"});
        QCOMPARE(ids(page->state()->traitees()), (QStringList{"p1", "a2", "p2", "p3"}));
        QCOMPARE(test::hauteursFausses(page->liste(0)), QStringList{});
        QCOMPARE(ajoutees.count(), 1);
        QCOMPARE(ajoutees.first().at(1).toInt(), 1);
        const CartePeinte a2 = page->liste(1)->carte(1);
        QCOMPARE(a2.etiquettesFin.value(0).texte, QStringLiteral("Approuvé"));
        QCOMPARE(a2.boutons.size(), 1);
        QCOMPARE(a2.boutons.value(0).texte, QStringLiteral("Refuser"));
        QCOMPARE(ligne("a2").value("statut").toString(), QStringLiteral("approuve"));

        // A reversed decision stays in its row, with the reason under the comment.
        test::await(page->state()->refuserAvecMotif(page->state()->traitees().at(2).absence, QStringLiteral("Non")));
        QCOMPARE(ids(page->state()->traitees()), (QStringList{"p1", "a2", "p2", "p3"}));
        // The reason's line makes the row taller.
        QCOMPARE(test::hauteursFausses(page->liste(1)), QStringList{});
        const CartePeinte p2 = page->liste(1)->carte(2);
        QCOMPARE(p2.etiquettesFin.value(0).texte, QStringLiteral("Refusé"));
        QCOMPARE(p2.lignes.value(2).texte, QStringLiteral("Mariage"));
        QCOMPARE(p2.lignes.value(3).texte, QStringLiteral("Refusé car: Non"));
        QCOMPARE(ligne("p2").value("commentaire").toString(), QStringLiteral("Mariage\nRefusé car: Non"));
        test::await(page->state()->approuver(page->state()->traitees().at(2).absence));
        QCOMPARE(page->liste(1)->carte(2).etiquettesFin.value(0).texte, QStringLiteral("Approuvé"));
        QCOMPARE(page->liste(1)->carte(2).boutons.value(0).texte, QStringLiteral("Refuser"));
        QCOMPARE(remises0.count() + remises1.count(), 0);
        QCOMPARE(page->onglets()->tabText(1), QStringLiteral("Traitées (4)"));
        QCOMPARE(test::hauteursFausses(page->liste(1)), QStringList{});
    }

    // From the keyboard: Right chooses the card's buttons in turn, Enter presses the chosen one;
    // the list says so (its tooltip and what a screen reader reads).
    void clavier()
    {
        test::connecterCompte({.estApprobateurConges = true});
        ajouterTravailleur("t1", "g1");
        ajouterAbsence("a1", "t1", "2026-05-04", "2026-05-04", "en_attente");
        ScreenStack pile;
        ApprobationCongesPage *page = afficherCharge(pile);
        VueCartes *vue = page->liste(0);
        for (const QString &dit : {vue->accessibleDescription(), vue->toolTip()})
            for (const char *mot : {"Gauche, Droite", "« Approuver »", "« Refuser »", "Entrée"})
                QVERIFY2(dit.contains(QString::fromUtf8(mot)), mot);
        vue->setCurrentIndex(vue->model()->index(0, 0));
        QCOMPARE(vue->boutonClavier(), -1);
        QTest::keyClick(vue, Qt::Key_Right);
        QTest::keyClick(vue, Qt::Key_Right);
        QTest::keyClick(vue, Qt::Key_Right);
        QCOMPARE(vue->boutonClavier(), 1);
        QCOMPARE(vue->carte(0).boutons.value(1).cle, QStringLiteral("approuver"));
        QTest::keyClick(vue, Qt::Key_Return);
        QTRY_COMPARE(ligne("a1").value("statut").toString(), QStringLiteral("approuve"));
        QTRY_COMPARE(page->liste(1)->nombre(), 1);
        QCOMPARE(page->liste(0)->nombre(), 0);
    }

    // Five years of requests open with their rows; one decision moves one row.
    void vingtMilleDemandes()
    {
        test::connecterCompte({.estApprobateurConges = true});
        ajouterTravailleur("t1", "g1");
        test::executer(QStringLiteral(
            "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 19999) "
            "INSERT INTO absences (id, travailleur_id, type, date_debut, date_fin, statut, demande_par) "
            "SELECT printf('d%05d', i), 't1', 'conge', date('2022-01-01', printf('+%d days', i / 10)), "
            "date('2022-01-01', printf('+%d days', i / 10)), 'en_attente', 'u1' FROM n"));
        ScreenStack pile;
        ApprobationCongesPage *page = afficherCharge(pile);
        QCOMPARE(page->liste(0)->nombre(), 20000);
        QCOMPARE(page->onglets()->tabText(0), QStringLiteral("En attente (20000)"));
        VueCartes *vue = page->liste(0);
        QCOMPARE(vue->indexAt(vue->rectCarte(0).center()).row(), 0);
        vue->scrollToBottom();
        QVERIFY(vue->viewport()->rect().intersects(vue->rectCarte(19999)));
        test::await(page->state()->approuver(page->state()->enAttente().first().absence));
        QCOMPARE(page->liste(0)->nombre(), 19999);
        QCOMPARE(page->liste(1)->nombre(), 1);
        QCOMPARE(page->onglets()->tabText(0), QStringLiteral("En attente (19999)"));
        pile.pop();
    }

    // The workbook read back by openpyxl: every live absence of a visible live worker, any
    // status, texts as text cells, a bad stored day as stored.
    void exportClasseur_data()
    {
        QTest::addColumn<int>("nombre");
        QTest::newRow("aucune absence") << 0;
        QTest::newRow("cinq absences") << 5;
    }
    void exportClasseur()
    {
        QFETCH(int, nombre);
        test::connecterCompte({.estApprobateurConges = true});
        ExportService::setDossierSortie(m_magasin->filePath(QStringLiteral("Documents")));
        ajouterTravailleur("t1", "g1");
        ajouterTravailleur("parti", "g1", {.supprime = true});
        ajouterAbsence("px", "parti", "2026-01-01", "2026-01-02", "en_attente");
        const QStringList statuts = {"en_attente", "approuve", "refuse", "approuve", "annule"};
        for (int i = 0; i < nombre; ++i)
            ajouterAbsence(QStringLiteral("a%1").arg(i), "t1", QStringLiteral("2026-0%1-10").arg(i + 1),
                           i == 4 ? QStringLiteral("2026-99-99") : QStringLiteral("2026-0%1-12").arg(i + 1),
                           statuts[i], i == 3 ? OptTexte() : OptTexte("u1"),
                           i == 2 ? OptTexte("=1+1") : OptTexte());
        ScreenStack pile;
        ApprobationCongesPage *page = afficher(pile);
        QString partage;
        Partage::setInterceptionPourTests([&](const Partage::Demande &d) { partage = d.chemin; });
        QSignalSpy exports(page->state(), &ApprobationCongesPageState::exporte);
        test::await(page->state()->exporterExcel());
        QCOMPARE(exports.size(), 1);
        const QString chemin = exports.first().at(0).toString();
        QCOMPARE(QFileInfo(chemin).fileName(),
                 QStringLiteral("conges_") + QDate::currentDate().toString("yyyyMMdd") + QStringLiteral(".xlsx"));
        QCOMPARE(test::texteSnack(page), QStringLiteral("Export: %1 ligne(s)").arg(nombre + 1));
        QPointer<SnackBar> barre = SnackBar::current(page);
        QVERIFY(barre);
        QPushButton *partager = test::bouton(barre, QStringLiteral("Partager"));
        QVERIFY(partager);
        partager->click();
        QCOMPARE(partage, chemin);
        Partage::setInterceptionPourTests({});
        // A desktop that cannot open it: said in orange.
        Partage::setOuvreurPourTests([](const QUrl &) { return false; });
        test::await(page->state()->exporterExcel());
        partager = test::bouton(SnackBar::current(page), QStringLiteral("Partager"));
        QVERIFY(partager);
        partager->click();
        QCOMPARE(test::texteSnack(page, SnackKind::Warning), QStringLiteral("Impossible de partager le fichier"));
        Partage::setOuvreurPourTests({});
        ExportService::setDossierSortie(std::nullopt);

        // Every row has its six cells, a comment left empty included: blank, in the text format.
        const QByteArray feuille = test::entreeZip(chemin, QStringLiteral("xl/worksheets/sheet1.xml"));
        for (int r = 2; r <= nombre + 1; ++r)
            for (const char colonne : {'A', 'F'})
                QVERIFY2(feuille.contains(QStringLiteral("r=\"%1%2\"").arg(QLatin1Char(colonne)).arg(r).toUtf8()),
                         qPrintable(QStringLiteral("%1%2").arg(QLatin1Char(colonne)).arg(r)));
        if (nombre > 0)
            QVERIFY(test::numeroFormatXlsx(chemin, QStringLiteral("F2")) == 49);

        QProcess python;
        python.start(QStringLiteral("/usr/bin/python3"),
                     {QStringLiteral("-c"),
                      QStringLiteral("import json,sys,openpyxl\n"
                                     "wb=openpyxl.load_workbook(sys.argv[1])\n"
                                     "ws=wb['Congés']\n"
                                     "print(json.dumps({'feuilles':wb.sheetnames,'lignes':[[c.value for c in r] for r in ws.iter_rows()],"
                                     "'types':[c.data_type for r in ws.iter_rows(min_row=2) for c in r if c.value is not None],"
                                     "'gras':ws['A1'].font.b,'largeurA':ws.column_dimensions['A'].width}))"),
                      chemin});
        QVERIFY(python.waitForFinished(30000));
        QCOMPARE(python.exitCode(), 0);
        const QJsonObject lu = QJsonDocument::fromJson(python.readAllStandardOutput()).object();
        QCOMPARE(lu.value("feuilles").toArray().size(), 1);
        const QJsonArray lignes = lu.value("lignes").toArray();
        QCOMPARE(lignes.size(), nombre + 1);
        QCOMPARE(lignes.at(0).toArray().at(0).toString(), QStringLiteral("Travailleur"));
        QCOMPARE(lignes.at(0).toArray().at(5).toString(), QStringLiteral("Commentaire"));
        QVERIFY(lu.value("gras").toBool());
        for (const QJsonValue &t : lu.value("types").toArray())
            QCOMPARE(t.toString(), QStringLiteral("s"));
        if (nombre == 0)
            return;
        // Latest first day first.
        QStringList attendus = {"10/05/2026|2026-99-99|annule|", "10/04/2026|12/04/2026|Approuvé|",
                                "10/03/2026|12/03/2026|Refusé|=1+1", "10/02/2026|12/02/2026|Approuvé|",
                                "10/01/2026|12/01/2026|En attente|"};
        for (int i = 0; i < nombre; ++i) {
            const QJsonArray r = lignes.at(i + 1).toArray();
            QCOMPARE(r.at(0).toString(), QStringLiteral("Prénomt1 Nomt1"));
            QCOMPARE(r.at(1).toString(), QStringLiteral("Congé"));
            QCOMPARE(QStringList({r.at(2).toString(), r.at(3).toString(), r.at(4).toString(), r.at(5).toString()})
                         .join('|'),
                     attendus[i]);
        }
    }

    void nombreJours_data()
    {
        QTest::addColumn<QString>("debut");
        QTest::addColumn<QString>("fin");
        QTest::addColumn<int>("jours");
        QTest::newRow("un jour") << "2026-05-04" << "2026-05-04" << 1;
        QTest::newRow("passage à l'heure d'été 2026") << "2026-03-23" << "2026-04-03" << 12;
        QTest::newRow("passage à l'heure d'été 2025") << "2025-03-23" << "2025-04-03" << 12;
        QTest::newRow("passage à l'heure d'hiver") << "2026-10-20" << "2026-10-31" << 12;
        QTest::newRow("fin avant début") << "2026-05-04" << "2026-05-03" << 0;
        QTest::newRow("jour invalide") << "2026-02-30" << "2026-03-03" << 0;
    }
    void nombreJours()
    {
        QFETCH(QString, debut);
        QFETCH(QString, fin);
        QFETCH(int, jours);
        QCOMPARE(ApprobationCongesPageState::nombreJours(debut, fin), jours);
    }
};

int main(int argc, char **argv)
{
    // Day counts across the clock changes need a zone that has them.
    qputenv("TZ", "Europe/Brussels");
    tzset();
    QApplication app(argc, argv);
    TestApprobationCongesPage test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_approbation_conges_page.moc"
