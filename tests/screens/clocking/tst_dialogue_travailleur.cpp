/*
 * Qt Test suite for the worker dialog: the state behind it (`DialogueTravailleurState`) and its
 * widget (`DialogueTravailleur`). `init` gives each test function a fresh temporary store, a
 * listening local sync server, an admin sign-in and groups A, B and C, and `cleanup` discards them
 * in reverse. State tests build a state with `etat()`, which awaits `chargerListes()`. They then
 * set fields, await `enregistrer()` or `supprimer()`, and check the returned `Resultat`, the
 * message, the table rows and the server's request log. Widget tests either push a roster onto a
 * real `ScreenStack` and click through the dialog, or give it a `test::HoteFactice` host whose
 * answers are scripted and whose dialogs, questions and messages are recorded.
 */
#include "database/database_helper.h"
#include "models/utilisateur_app.h"
#include "screens/clocking/dialogue_travailleur.h"
#include "services/auth_service.h"
#include "services/configuration.h"
#include "services/sync_service.h"
#include "widgets/overlay.h"
#include "widgets/screen_stack.h"
#include "widgets/snack_bar.h"

#include "support/await.h"
#include "support/environnement_test.h"
#include "support/hote_factice.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <memory>
#include <optional>

using Resultat = DialogueTravailleurState::Resultat;
// Registers the result enum with Qt's meta-type system so data tables can hold it in
// `addColumn<Resultat>` and `QFETCH(Resultat, ...)` can read it back.
Q_DECLARE_METATYPE(Resultat)

namespace {

// Shorthand for the helper singleton that every test uses to read and write the store.
DatabaseHelper &db()
{
    return DatabaseHelper::instance();
}

// Counts every row of `travailleurs`, with no filter on any flag, so a result of zero proves no
// row at all was written.
int nombreTravailleurs()
{
    return test::lignes(QStringLiteral("SELECT id FROM travailleurs")).size();
}

// Builds group `id` with name "Groupe " + id and one fixed colour, so `init` and `etat()` describe
// the same group for the same id.
GroupeFonction groupe(const QString &id)
{
    return GroupeFonction(id, QStringLiteral("Groupe ") + id, QStringLiteral("FF2196F3"));
}

} // namespace

class TestDialogueTravailleur : public QObject
{
    Q_OBJECT

private:
    // Temporary store. It is emplaced in `init` and reset in `cleanup`, so each test function
    // starts with an empty database.
    std::optional<test::MagasinTemporaire> m_magasin;
    // Local sync server. Tests stop it or script its replies, and read `requests()` to prove
    // whether the code under test contacted it.
    std::optional<test::ServeurSyncLocal> m_server;

    // Signs in the account "chef" with the given options. Calling it again mid-test replaces the
    // current rights, which `droitRetire` relies on.
    static void connecterCompte(UtilisateurApp::Options options)
    {
        test::connecterCompte(std::move(options), QStringLiteral("chef"), QStringLiteral("x"));
    }

    // A worker "w" (Jean Dupont) in the given groups, the first being his main group.
    static Travailleur ajouterTravailleur(QStringList groupes, std::optional<QString> societe = std::nullopt,
                                          std::optional<QString> statut = std::nullopt)
    {
        // The first entry of `groupes` becomes the main group, so the list must not be empty.
        // Hours are 40.0 so an existing worker is distinguishable from the 38.0 default of a new
        // one.
        const Travailleur t(QStringLiteral("w"), QStringLiteral("Dupont"), QStringLiteral("Jean"), groupes.first(),
                            societe, statut, {.heuresHebdo = 40.0});
        test::await(db().insertTravailleur(t, groupes));
        // Returns the worker as read back from the store, in the form the dialog would receive
        // him, rather than the locally built value. The dereference assumes the insert succeeded.
        return *test::await(db().getTravailleur(QStringLiteral("w")));
    }

    // The context group defaults to "A". `chargerListes()` is awaited before returning, so the
    // companies and group memberships that tests read are already loaded.
    static std::unique_ptr<DialogueTravailleurState> etat(std::optional<Travailleur> travailleur,
                                                          const QString &groupeId = QStringLiteral("A"))
    {
        auto s = std::make_unique<DialogueTravailleurState>(groupe(groupeId), std::move(travailleur));
        test::await(s->chargerListes());
        return s;
    }

    // Yields the sole worker only when exactly one exists, and `nullopt` for zero or several.
    // `QVERIFY` on its result therefore also rules out duplicates. It is used after edits as well
    // as after adds.
    static std::optional<Travailleur> seulNouveau()
    {
        const auto liste = test::await(db().getAllTravailleurs(true));
        if (liste.size() != 1)
            return std::nullopt;
        return liste.first();
    }

    // Memberships are sorted here, and callers compare them with a sorted expectation, so the
    // store's row order never matters.
    QStringList groupesStockes(const QString &id)
    {
        QStringList ids = test::await(db().getGroupeIdsTravailleur(id));
        ids.sort();
        return ids;
    }

private Q_SLOTS:
    // Each helper reports failure through its own check, so a bad store or a server that is not
    // listening stops the test before any group is inserted.
    void init()
    {
        QVERIFY(m_magasin.emplace().isValid());
        QVERIFY(m_server.emplace().isListening());
        connecterCompte({.estAdmin = true});
        for (const QString &id : {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")})
            test::await(db().insertGroupe(groupe(id)));
    }
    // The server is released before the store, the reverse of the order `init` created them in.
    void cleanup()
    {
        m_server.reset();
        m_magasin.reset();
    }

    // A new worker opened from group A starts with [A] chosen and the default hours "38.0", and
    // saving trims the surrounding blanks from both names.
    void nouveauDepuisLeGroupe()
    {
        auto s = etat(std::nullopt);
        QVERIFY(s->estNouveau());
        QCOMPARE(s->titre(), QStringLiteral("Nouveau travailleur"));
        QCOMPARE(s->groupeIdsChoisis(), QStringList{"A"});
        QCOMPARE(s->heures(), QStringLiteral("38.0"));
        s->setPrenom(QStringLiteral("  Marie "));
        s->setNom(QStringLiteral(" Curie"));
        const auto bilan = test::await(s->enregistrer());
        QCOMPARE(bilan.resultat, Resultat::Enregistre);
        const auto t = seulNouveau();
        QVERIFY(t);
        // 36 characters with '4' at index 14 matches the canonical text form of a version-4 UUID
        // (8-4-4-4-12 hex digits, version digit first in the third block).
        QCOMPARE(t->id().size(), 36);
        QCOMPARE(t->id().at(14), QLatin1Char('4'));
        QCOMPARE(t->prenom(), QStringLiteral("Marie"));
        QCOMPARE(t->nom(), QStringLiteral("Curie"));
        QCOMPARE(t->groupeFonctionId(), QStringLiteral("A"));
        // Hours never touched in the state are saved as the default 38.0.
        QCOMPARE(t->heuresHebdo(), 38.0);
        QVERIFY(!t->societe());
        QVERIFY(!t->statutParticulier());
        // A freshly added worker is neither deleted nor archived, and `enOrdre` is true.
        QVERIFY(!t->supprime() && !t->archive() && t->enOrdre());
        QCOMPARE(groupesStockes(t->id()), QStringList{"A"});
    }

    // Ticking appends, unticking removes; the first chosen group is the main one.
    void choixDesGroupes_data()
    {
        // `existant` decides whether worker "w" already exists in A. `bascules` lists the groups
        // toggled, in order. `choisis` is the expected chosen list. Last row traced: [A]; C → [A,
        // C]; A unticked → [C]; A ticked again is appended → [C, A], so C becomes the main group.
        QTest::addColumn<bool>("existant");
        QTest::addColumn<QStringList>("bascules");
        QTest::addColumn<QStringList>("choisis");
        QTest::newRow("nouveau: A décoché, B coché") << false << QStringList{"A", "B"} << QStringList{"B"};
        QTest::newRow("existant dans A: B puis C") << true << QStringList{"B", "C"} << QStringList{"A", "B", "C"};
        QTest::newRow("existant: B, C puis A décoché") << true << QStringList{"B", "C", "A"} << QStringList{"B", "C"};
        QTest::newRow("existant: C, A décoché, A recoché") << true << QStringList{"C", "A", "A"} << QStringList{"C", "A"};
    }
    void choixDesGroupes()
    {
        QFETCH(bool, existant);
        QFETCH(QStringList, bascules);
        QFETCH(QStringList, choisis);
        std::optional<Travailleur> t;
        if (existant)
            t = ajouterTravailleur({QStringLiteral("A")});
        auto s = etat(t);
        // Both cases start from [A]: a new worker from the context group, an existing one from his
        // stored membership.
        QCOMPARE(s->groupeIdsChoisis(), QStringList{"A"});
        s->setPrenom(QStringLiteral("Jean"));
        s->setNom(QStringLiteral("Dupont"));
        for (const QString &id : bascules)
            s->basculerGroupe(id);
        QCOMPARE(s->groupeIdsChoisis(), choisis);
        QCOMPARE(test::await(s->enregistrer()).resultat, Resultat::Enregistre);
        const auto stocke = seulNouveau();
        QVERIFY(stocke);
        // The stored main group follows the first chosen group, not alphabetical order. In the
        // first row it is B.
        QCOMPARE(stocke->groupeFonctionId(), choisis.first());
        QStringList attendus = choisis;
        attendus.sort();
        QCOMPARE(groupesStockes(stocke->id()), attendus);
    }

    void aucunGroupe()
    {
        // Worker "w" is in A and B; unticking both leaves no group chosen.
        auto s = etat(ajouterTravailleur({QStringLiteral("A"), QStringLiteral("B")}));
        s->basculerGroupe(QStringLiteral("A"));
        s->basculerGroupe(QStringLiteral("B"));
        const auto bilan = test::await(s->enregistrer());
        // The save is refused with `GroupeManquant` and this message.
        QCOMPARE(bilan.resultat, Resultat::GroupeManquant);
        QCOMPARE(bilan.message, QStringLiteral("Sélectionnez au moins un groupe."));
        // The memberships in the store are unchanged.
        QCOMPARE(groupesStockes(QStringLiteral("w")), (QStringList{"A", "B"}));
        // No request reached the server, so the group check runs before the server is contacted.
        QVERIFY(m_server->requests().isEmpty());
    }

    void societes_data()
    {
        // Columns: whether the "societes" setting is stored and its raw value; whether the worker
        // exists and his company; the company picked; the list the state should offer; the
        // expected result; and the stored company.
        QTest::addColumn<bool>("parametre");   // the setting is stored
        QTest::addColumn<QString>("valeur");
        QTest::addColumn<bool>("existant");    // worker already has a company
        QTest::addColumn<QString>("sienne");   // his company (existing worker)
        QTest::addColumn<QString>("choix");    // picked in the list ("" = none)
        QTest::addColumn<QStringList>("offertes");
        QTest::addColumn<Resultat>("resultat");
        QTest::addColumn<QString>("stockee");  // "" = none
        const QStringList aucune;
        QTest::newRow("absent, nouveau") << false << "" << false << "" << "" << aucune << Resultat::Enregistre << "";
        QTest::newRow("vide, nouveau") << true << "" << false << "" << "" << aucune << Resultat::Enregistre << "";
        // Each part is trimmed and empty parts are dropped: " ; ;" yields an empty list, so no
        // company is required.
        QTest::newRow("blancs et ;") << true << " ; ;" << false << "" << "" << aucune << Resultat::Enregistre << "";
        QTest::newRow("absent, existant garde la sienne")
            << false << "" << true << "Agri" << "" << aucune << Resultat::Enregistre << "Agri";
        // A worker keeps a company that is not in the configured list when nothing new is picked.
        QTest::newRow("hors liste gardée")
            << true << "Alpha;Beta" << true << "Ancienne" << "" << QStringList{"Alpha", "Beta"}
            << Resultat::Enregistre << "Ancienne";
        // Once companies are configured, a new worker without one is refused with
        // `SocieteManquante`.
        QTest::newRow("configurées, aucune choisie")
            << true << "Alpha;Beta" << false << "" << "" << QStringList{"Alpha", "Beta"}
            << Resultat::SocieteManquante << "";
        // " Alpha ; Beta;" trims to ["Alpha", "Beta"]; the trailing separator adds nothing.
        QTest::newRow("rognées, choisie")
            << true << " Alpha ; Beta;" << false << "" << "Beta" << QStringList{"Alpha", "Beta"}
            << Resultat::Enregistre << "Beta";
        QTest::newRow("existant change")
            << true << "Alpha;Beta" << true << "Alpha" << "Beta" << QStringList{"Alpha", "Beta"}
            << Resultat::Enregistre << "Beta";
    }
    void societes()
    {
        QFETCH(bool, parametre);
        QFETCH(QString, valeur);
        QFETCH(bool, existant);
        QFETCH(QString, sienne);
        QFETCH(QString, choix);
        QFETCH(QStringList, offertes);
        QFETCH(Resultat, resultat);
        QFETCH(QString, stockee);
        if (parametre)
            test::await(db().setParametre(QStringLiteral("societes"), valeur));
        std::optional<Travailleur> t;
        if (existant)
            t = ajouterTravailleur({QStringLiteral("A")}, sienne);
        auto s = etat(t);
        QCOMPARE(s->societes(), offertes);
        s->setPrenom(QStringLiteral("Jean"));
        s->setNom(QStringLiteral("Dupont"));
        // An empty `choix` leaves the company untouched rather than setting an empty string.
        if (!choix.isEmpty())
            s->setSociete(choix);
        const auto bilan = test::await(s->enregistrer());
        QCOMPARE(bilan.resultat, resultat);
        // On refusal the message is checked and the table must stay empty.
        if (resultat == Resultat::SocieteManquante) {
            QCOMPARE(bilan.message, QStringLiteral("Sélectionnez une société."));
            QCOMPARE(nombreTravailleurs(), 0);
            return;
        }
        const auto stocke = seulNouveau();
        QVERIFY(stocke);
        QCOMPARE(stocke->societe().value_or(QString()), stockee);
        // Checking presence as well as value shows that "no company" is stored as absent, never as
        // an empty string.
        QCOMPARE(stocke->societe().has_value(), !stockee.isEmpty());
    }

    void regime_data()
    {
        QTest::addColumn<bool>("existant");
        QTest::addColumn<QString>("saisi");
        QTest::addColumn<QString>("stocke"); // "" = none
        // For an existing worker, an empty or blank régime keeps his stored status. Otherwise the
        // input is trimmed. For a new worker, blanks store no status.
        QTest::newRow("existant, vidé: garde") << true << "" << "Saisonnier";
        QTest::newRow("existant, blancs: garde") << true << "   " << "Saisonnier";
        QTest::newRow("existant, changé") << true << " Étudiant " << "Étudiant";
        QTest::newRow("nouveau, blancs: aucun") << false << "  " << "";
        QTest::newRow("nouveau, rogné") << false << " Étudiant " << "Étudiant";
    }
    void regime()
    {
        QFETCH(bool, existant);
        QFETCH(QString, saisi);
        QFETCH(QString, stocke);
        std::optional<Travailleur> t;
        if (existant)
            t = ajouterTravailleur({QStringLiteral("A")}, std::nullopt, QStringLiteral("Saisonnier"));
        auto s = etat(t);
        // An existing worker's status is preloaded into `regime()`; a new worker starts with an
        // empty string.
        QCOMPARE(s->regime(), existant ? QStringLiteral("Saisonnier") : QString());
        s->setPrenom(QStringLiteral("Jean"));
        s->setNom(QStringLiteral("Dupont"));
        s->setRegime(saisi);
        QCOMPARE(test::await(s->enregistrer()).resultat, Resultat::Enregistre);
        const auto lu = seulNouveau();
        QVERIFY(lu);
        QCOMPARE(lu->statutParticulier().value_or(QString()), stocke);
        // As with companies, an empty status must be stored as absent.
        QCOMPARE(lu->statutParticulier().has_value(), !stocke.isEmpty());
    }

    void heures_data()
    {
        // Accepted: comma or dot decimals, surrounding blanks, and 0 to 168 inclusive. Blank input
        // falls back to the default 38.0. `valeur` is read only when `accepte` is true.
        QTest::addColumn<QString>("texte");
        QTest::addColumn<bool>("accepte");
        QTest::addColumn<double>("valeur");
        QTest::newRow("virgule") << "37,5" << true << 37.5;
        QTest::newRow("point") << "37.5" << true << 37.5;
        QTest::newRow("entier") << "38" << true << 38.0;
        QTest::newRow("vide") << "" << true << 38.0;
        QTest::newRow("blancs") << "   " << true << 38.0;
        QTest::newRow("rogné") << " 40,25 " << true << 40.25;
        QTest::newRow("zéro") << "0" << true << 0.0;
        QTest::newRow("borne haute") << "168" << true << 168.0;
        // Rejected: negatives, "nan", "inf", letters, two separators, a trailing unit, and
        // anything above 168. For example "168,01" reads as 168.01 and exceeds the upper bound.
        QTest::newRow("négatif") << "-1" << false << 0.0;
        QTest::newRow("nan") << "nan" << false << 0.0;
        QTest::newRow("inf") << "inf" << false << 0.0;
        QTest::newRow("lettres") << "abc" << false << 0.0;
        QTest::newRow("trop grand") << "200" << false << 0.0;
        QTest::newRow("juste au-dessus") << "168,01" << false << 0.0;
        QTest::newRow("deux séparateurs") << "37,5.1" << false << 0.0;
        QTest::newRow("unité collée") << "38h" << false << 0.0;
    }
    void heures()
    {
        QFETCH(QString, texte);
        QFETCH(bool, accepte);
        QFETCH(double, valeur);
        auto s = etat(std::nullopt);
        s->setPrenom(QStringLiteral("Jean"));
        s->setNom(QStringLiteral("Dupont"));
        s->setHeures(texte);
        const auto bilan = test::await(s->enregistrer());
        if (!accepte) {
            QCOMPARE(bilan.resultat, Resultat::HeuresInvalides);
            QCOMPARE(bilan.message, QStringLiteral("Heures/semaine invalides : entrez un nombre entre 0 et 168."));
            // The refusal is flagged as an error.
            QVERIFY(bilan.erreur);
            QCOMPARE(nombreTravailleurs(), 0);
            // The state keeps the rejected text exactly as typed, so the field is not reset.
            QCOMPARE(s->heures(), texte);
            // No request was made, so the hours check runs before the server is contacted.
            QVERIFY(m_server->requests().isEmpty());
            return;
        }
        QCOMPARE(bilan.resultat, Resultat::Enregistre);
        const auto t = seulNouveau();
        QVERIFY(t);
        QCOMPARE(t->heuresHebdo(), valeur);
    }

    void heuresAffichees_data()
    {
        // `texteHeures` always shows at least one decimal: 40.0 → "40.0" and 0.0 → "0.0", while
        // 0.1 stays "0.1".
        QTest::addColumn<double>("heures");
        QTest::addColumn<QString>("texte");
        QTest::newRow("entier") << 40.0 << "40.0";
        QTest::newRow("décimal") << 37.5 << "37.5";
        QTest::newRow("zéro") << 0.0 << "0.0";
        QTest::newRow("plus court") << 0.1 << "0.1";
    }
    void heuresAffichees()
    {
        QFETCH(double, heures);
        QFETCH(QString, texte);
        QCOMPARE(DialogueTravailleurState::texteHeures(heures), texte);
    }

    void nomsVides_data()
    {
        QTest::addColumn<QString>("prenom");
        QTest::addColumn<QString>("nom");
        // A name made only of blanks, tabs included, counts as missing just like an empty one.
        QTest::newRow("prénom vide") << "" << "Dupont";
        QTest::newRow("nom d'espaces") << "Jean" << "   ";
        QTest::newRow("tous deux d'espaces") << "  " << " \t";
    }
    void nomsVides()
    {
        QFETCH(QString, prenom);
        QFETCH(QString, nom);
        // An existing worker is edited, so the test can show that his stored row is left alone.
        auto s = etat(ajouterTravailleur({QStringLiteral("A")}));
        // Captures the row's `updated_at` so the test can show later that the refused save did not
        // touch the row.
        const QString avant = test::lignes(QStringLiteral("SELECT updated_at FROM travailleurs")).first().value("updated_at").toString();
        s->setPrenom(prenom);
        s->setNom(nom);
        const auto bilan = test::await(s->enregistrer());
        QCOMPARE(bilan.resultat, Resultat::NomsManquants);
        // Unlike the other refusals, `NomsManquants` carries an empty message.
        QVERIFY(bilan.message.isEmpty());
        const auto t = seulNouveau();
        QCOMPARE(t->nom(), QStringLiteral("Dupont"));
        QCOMPARE(t->updatedAt(), avant);
        // The name check also runs before any server contact.
        QVERIFY(m_server->requests().isEmpty());
    }

    // Without the server nothing is written and the input stays.
    void serveurAbsent_data()
    {
        // Two ways of being offline: the server stopped, or its `/api/health` route answering 503.
        // Each is crossed with the three operations, giving six rows.
        QTest::addColumn<QString>("operation");
        QTest::addColumn<bool>("arrete"); // stopped, or answering 503
        for (const char *op : {"ajout", "modification", "suppression"}) {
            QTest::addRow("%s, serveur arrêté", op) << QString::fromLatin1(op) << true;
            QTest::addRow("%s, santé 503", op) << QString::fromLatin1(op) << false;
        }
    }
    void serveurAbsent()
    {
        QFETCH(QString, operation);
        QFETCH(bool, arrete);
        std::optional<Travailleur> t;
        if (operation != QLatin1String("ajout")) {
            // For an edit or a deletion, worker "w" and one punch of his are seeded, so a cascade
            // onto `pointages` would be detected.
            t = ajouterTravailleur({QStringLiteral("A")});
            test::executer(QStringLiteral("INSERT INTO pointages (id, travailleur_id, type, horodatage, synced, supprime, "
                                    "updated_at) VALUES ('p1', 'w', 'arrivee', '2026-12-14T08:00:00.000', 1, 0, '')"));
        }
        // Whole-table snapshots, compared after the failure to prove no row changed.
        const auto avant = test::lignes(QStringLiteral("SELECT * FROM travailleurs"));
        const auto pointagesAvant = test::lignes(QStringLiteral("SELECT * FROM pointages"));
        auto s = etat(t);
        s->setPrenom(QStringLiteral("Paul"));
        s->setNom(QStringLiteral("Martin"));
        s->basculerGroupe(QStringLiteral("B"));
        // The outage is set up only after the state and its input are ready, so only the save or
        // deletion meets it.
        if (arrete)
            m_server->stop();
        else
            m_server->script(QStringLiteral("/api/health"), test::Reply::answer(503));

        const auto bilan = operation == QLatin1String("suppression") ? test::await(s->supprimer())
                                                                     : test::await(s->enregistrer());
        QCOMPARE(bilan.resultat, Resultat::HorsLigne);
        QVERIFY(bilan.erreur);
        // The save's message has a second sentence about how changes must be made; the deletion's
        // message does not.
        QCOMPARE(bilan.message, operation == QLatin1String("suppression")
                                    ? QStringLiteral("Impossible : aucune connexion au serveur.")
                                    : QStringLiteral("Impossible : aucune connexion au serveur. Les modifications "
                                                     "doivent passer par PostgreSQL."));
        QCOMPARE(test::lignes(QStringLiteral("SELECT * FROM travailleurs")), avant);
        QCOMPARE(test::lignes(QStringLiteral("SELECT * FROM pointages")), pointagesAvant);
        if (t)
            QCOMPARE(groupesStockes(QStringLiteral("w")), QStringList{"A"});
        // The typed names and the added group B survive the failure, so the user can retry.
        // `occupe()` is false again afterwards.
        QCOMPARE(s->prenom(), QStringLiteral("Paul"));
        QCOMPARE(s->nom(), QStringLiteral("Martin"));
        QCOMPARE(s->groupeIdsChoisis(), (QStringList{"A", "B"}));
        QVERIFY(!s->occupe());
    }

    // A second press while the first save runs adds nobody more.
    void doubleAppui()
    {
        auto s = etat(std::nullopt);
        s->setPrenom(QStringLiteral("Jean"));
        s->setNom(QStringLiteral("Dupont"));
        // Both saves start before either is awaited. The second finds the state busy and returns
        // `EnCours` without writing anything.
        auto premier = s->enregistrer();
        auto second = s->enregistrer();
        QCOMPARE(test::await(std::move(second)).resultat, Resultat::EnCours);
        QCOMPARE(test::await(std::move(premier)).resultat, Resultat::Enregistre);
        QCOMPARE(nombreTravailleurs(), 1);
        // The busy flag is cleared once the first save completes.
        QVERIFY(!s->occupe());
    }

    // The dialog gone while the server is asked: nothing is written.
    void fermeAvantReponse()
    {
        auto s = etat(std::nullopt);
        s->setPrenom(QStringLiteral("Jean"));
        s->setNom(QStringLiteral("Dupont"));
        auto tache = s->enregistrer();
        // The state is destroyed while its save is pending. The task must still resolve, to
        // `Echec`, and write nothing.
        s.reset();
        QCOMPARE(test::await(std::move(tache)).resultat, Resultat::Echec);
        QCOMPARE(nombreTravailleurs(), 0);
    }

    void modificationComplete()
    {
        // Companies are configured so that switching from Alpha to Beta is a valid choice.
        test::await(db().setParametre(QStringLiteral("societes"), QStringLiteral("Alpha;Beta")));
        const Travailleur t = ajouterTravailleur({QStringLiteral("A"), QStringLiteral("C")}, QStringLiteral("Alpha"));
        // Forces an old stamp so the check below can prove the save refreshed `updated_at`. The
        // comparison is between strings, which works because the stamps share one sortable text
        // format.
        test::executer(QStringLiteral("UPDATE travailleurs SET updated_at = '2020-01-01T00:00:00.000Z'"));
        // Re-read after the UPDATE, so the state holds the forced stamp.
        auto s = etat(*test::await(db().getTravailleur(QStringLiteral("w"))));
        QCOMPARE(s->titre(), QStringLiteral("Modifier \"Jean Dupont\""));
        QCOMPARE(s->heures(), QStringLiteral("40.0"));
        QCOMPARE(s->groupeIdsChoisis(), (QStringList{"A", "C"}));
        s->setNom(QStringLiteral("Durand"));
        s->setHeures(QStringLiteral("32,5"));
        s->setSociete(QStringLiteral("Beta"));
        // Unticking A leaves [C], so the main group moves from A to C and the A membership is
        // removed.
        s->basculerGroupe(QStringLiteral("A"));
        QCOMPARE(test::await(s->enregistrer()).resultat, Resultat::Enregistre);
        const auto lu = *test::await(db().getTravailleur(QStringLiteral("w")));
        QCOMPARE(lu.nom(), QStringLiteral("Durand"));
        // The first name, never set on the state, keeps its stored value.
        QCOMPARE(lu.prenom(), QStringLiteral("Jean"));
        QCOMPARE(lu.heuresHebdo(), 32.5);
        QCOMPARE(lu.societe(), std::optional<QString>(QStringLiteral("Beta")));
        QCOMPARE(lu.groupeFonctionId(), QStringLiteral("C"));
        QCOMPARE(groupesStockes(QStringLiteral("w")), QStringList{"C"});
        QVERIFY(lu.updatedAt() > QStringLiteral("2020-01-01T00:00:00.000Z"));
        // The edit updates the existing row instead of adding one.
        QCOMPARE(nombreTravailleurs(), 1);
    }

    void suppression()
    {
        ajouterTravailleur({QStringLiteral("A"), QStringLiteral("B")});
        // A second worker, "autre", with one punch of his own shows that the deletion is limited
        // to "w".
        test::await(db().insertTravailleur(Travailleur(QStringLiteral("autre"), QStringLiteral("Autre"),
                                                       QStringLiteral("Anne"), QStringLiteral("A"), std::nullopt,
                                                       std::nullopt)));
        // p1 and p2 belong to "w", p3 to "autre". All three start synced and not deleted.
        for (const auto &[id, qui] : {std::pair{"p1", "w"}, std::pair{"p2", "w"}, std::pair{"p3", "autre"}})
            test::executer(QStringLiteral("INSERT INTO pointages (id, travailleur_id, type, horodatage, synced, supprime, "
                                    "updated_at) VALUES (?, ?, 'arrivee', '2026-12-14T08:00:00.000', 1, 0, '')"),
                     {QString::fromLatin1(id), QString::fromLatin1(qui)});
        auto s = etat(*test::await(db().getTravailleur(QStringLiteral("w"))));
        const auto bilan = test::await(s->supprimer());
        QCOMPARE(bilan.resultat, Resultat::Supprime);
        // The deletion is a soft delete: the row stays, with `supprime` set to 1.
        const auto w = test::lignes(QStringLiteral("SELECT supprime FROM travailleurs WHERE id = 'w'")).first();
        QCOMPARE(w.value("supprime").toLongLong(), 1);
        const auto pointages = test::lignes(QStringLiteral("SELECT id, supprime, synced FROM pointages ORDER BY id"));
        QCOMPARE(pointages.size(), 3);
        // Ordered by id, indexes 0 and 1 are the punches of "w". They are marked deleted and their
        // `synced` flag is reset to 0.
        for (int i = 0; i < 2; ++i) {
            QCOMPARE(pointages.at(i).value("supprime").toLongLong(), 1);
            QCOMPARE(pointages.at(i).value("synced").toLongLong(), 0);
        }
        // p3 of "autre" is untouched.
        QCOMPARE(pointages.at(2).value("supprime").toLongLong(), 0);
        // All memberships of the deleted worker are removed.
        QVERIFY(test::await(db().getGroupeIdsTravailleur(QStringLiteral("w"))).isEmpty());
    }

    // The right is asked again when the save or the deletion runs.
    void droitRetire_data()
    {
        QTest::addColumn<QString>("operation");
        // Three moments: "avant" re-signs in with visible tabs lacking worker management;
        // "deconnecte" signs out beforehand; "pendant" signs out when the first server request
        // arrives.
        QTest::addColumn<QString>("moment"); // "avant" (no right) or "pendant" (sign-out while the server is asked)
        for (const char *op : {"ajout", "modification", "suppression"}) {
            QTest::addRow("%s, sans le droit", op) << QString::fromLatin1(op) << "avant";
            QTest::addRow("%s, déconnecté", op) << QString::fromLatin1(op) << "deconnecte";
            QTest::addRow("%s, déconnecté pendant la vérification", op) << QString::fromLatin1(op) << "pendant";
        }
    }
    void droitRetire()
    {
        QFETCH(QString, operation);
        QFETCH(QString, moment);
        std::optional<Travailleur> t;
        if (operation != QLatin1String("ajout"))
            t = ajouterTravailleur({QStringLiteral("A")});
        const auto avant = test::lignes(QStringLiteral("SELECT * FROM travailleurs"));
        auto s = etat(t);
        s->setPrenom(QStringLiteral("Paul"));
        s->setNom(QStringLiteral("Martin"));
        if (moment == QLatin1String("avant"))
            connecterCompte({.ongletsVisibles = QStringLiteral("accueil;historique")});
        else if (moment == QLatin1String("deconnecte"))
            AuthService::instance().deconnecter();
        else
            connect(&*m_server, &test::SyncTestServer::requestReceived, this,
                    []() { AuthService::instance().deconnecter(); });
        const auto bilan = operation == QLatin1String("suppression") ? test::await(s->supprimer())
                                                                     : test::await(s->enregistrer());
        QCOMPARE(bilan.resultat, Resultat::NonAutorise);
        QVERIFY(bilan.erreur);
        QVERIFY(!bilan.message.isEmpty());
        // The table is unchanged in every row, deletions included.
        QCOMPARE(test::lignes(QStringLiteral("SELECT * FROM travailleurs")), avant);
        // One request in the "pendant" case and none otherwise: a right that is already missing
        // stops the operation before any server contact.
        QCOMPARE(m_server->requests().size(), moment == QLatin1String("pendant") ? 1 : 0);
    }

    void droitParOnglet()
    {
        // A non-admin account whose visible tabs include "gestion_travailleurs" may still save.
        connecterCompte({.ongletsVisibles = QStringLiteral("accueil;gestion_travailleurs")});
        auto s = etat(std::nullopt);
        s->setPrenom(QStringLiteral("Jean"));
        s->setNom(QStringLiteral("Dupont"));
        QCOMPARE(test::await(s->enregistrer()).resultat, Resultat::Enregistre);
    }

    void majusculesMots_data()
    {
        QTest::addColumn<QString>("texte");
        QTest::addColumn<QString>("attendu");
        // Only the first letter of each word after a blank is uppercased, accented letters
        // included. A letter after a hyphen stays lower case. The rest of each word, and every
        // blank, is kept as is.
        QTest::newRow("deux mots") << "jean pierre" << "Jean Pierre";
        QTest::newRow("trait d'union") << "jean-pierre" << "Jean-pierre";
        QTest::newRow("accent et blancs") << "  élodie  marie " << "  Élodie  Marie ";
        QTest::newRow("reste gardé") << "mcDONALD de la" << "McDONALD De La";
        QTest::newRow("vide") << "" << "";
    }
    void majusculesMots()
    {
        QFETCH(QString, texte);
        QFETCH(QString, attendu);
        QCOMPARE(DialogueTravailleurState::majusculesMots(texte), attendu);
    }

    // ---- The dialog over a roster ----

    void dialogueNouveau()
    {
        test::await(db().setParametre(QStringLiteral("societes"), QStringLiteral("Alpha;Beta")));
        // A real screen stack with the roster pushed as its page. The dialog opens over the
        // roster, and snacks are read from it.
        ScreenStack pile;
        auto *roster = new QWidget;
        pile.push(roster);
        pile.resize(900, 800);
        pile.show();
        // Focus goes to the active window only.
        pile.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&pile));
        // The state's `unique_ptr` is released, and its raw pointer is handed to the dialog.
        auto *dialogue = new DialogueTravailleur(roster, etat(std::nullopt).release());
        // The task resolves when the dialog closes. It is awaited at the end, where a successful
        // add yields true.
        auto tache = dialogue->executer();
        QCOMPARE(dialogue->title(), QStringLiteral("Nouveau travailleur"));
        QVERIFY(test::bouton(dialogue, QStringLiteral("Ajouter")));
        QVERIFY(test::bouton(dialogue, QStringLiteral("Annuler")));
        QVERIFY(!test::bouton(dialogue, QStringLiteral("Supprimer ce travailleur")));
        auto *prenom = dialogue->findChild<QLineEdit *>("prenom");
        // `QTRY_COMPARE` retries until the first-name field has taken focus.
        QTRY_COMPARE(QApplication::focusWidget(), prenom);
        QStringList libelles;
        for (QLabel *l : dialogue->findChildren<QLabel *>())
            libelles << l->text();
        for (const char *attendu : {"Prénom *", "Nom *", "Société *", "Régime", "Heures/semaine", "h", "Groupes :"})
            QVERIFY2(libelles.contains(QString::fromUtf8(attendu)), attendu);
        auto *societe = dialogue->findChild<QComboBox *>("societe");
        QCOMPARE(societe->placeholderText(), QStringLiteral("Sélectionner une société"));
        // No company is preselected: the index is -1 and the placeholder is shown.
        QCOMPARE(societe->currentIndex(), -1);
        // The hours field shows the state's default text for a new worker.
        QCOMPARE(dialogue->findChild<QLineEdit *>("heures")->text(), QStringLiteral("38.0"));
        auto *caseA = dialogue->findChild<QCheckBox *>("groupe_A");
        auto *caseB = dialogue->findChild<QCheckBox *>("groupe_B");
        QVERIFY(caseA->isChecked());
        QVERIFY(!caseB->isChecked());

        // Each word takes its capital as it is typed.
        QTest::keyClicks(prenom, "jean pierre");
        QCOMPARE(prenom->text(), QStringLiteral("Jean Pierre"));
        QTest::keyClicks(dialogue->findChild<QLineEdit *>("nom"), "van damme");
        QTest::keyClicks(dialogue->findChild<QLineEdit *>("regime"), "temps partiel");
        // The régime typed in the widget reaches the state already capitalised word by word.
        QCOMPARE(dialogue->state()->regime(), QStringLiteral("Temps Partiel"));

        // No company chosen: the roster shows why, the dialog stays.
        QTest::mouseClick(test::bouton(dialogue, QStringLiteral("Ajouter")), Qt::LeftButton);
        // The refusal appears as a snack on the roster while the dialog stays open.
        QCOMPARE(test::texteSnack(roster), QStringLiteral("Sélectionnez une société."));
        QVERIFY(dialogue->isOpen());

        societe->setCurrentIndex(1);
        // `setCurrentIndex` does not emit `activated`, so the signal is emitted by hand to mimic a
        // user pick. Index 1 is "Beta".
        emit societe->activated(1);
        // On the box itself: the row is wider than its text.
        QTest::mouseClick(caseB, Qt::LeftButton, {}, QPoint(6, caseB->height() / 2));
        QTest::mouseClick(caseA, Qt::LeftButton, {}, QPoint(6, caseA->height() / 2));
        // Ticking B and then unticking A leaves B alone, so B becomes the main group.
        QVERIFY(!caseA->isChecked());
        QCOMPARE(dialogue->state()->groupeIdsChoisis(), QStringList{"B"});
        auto *heures = dialogue->findChild<QLineEdit *>("heures");
        heures->clear();
        QTest::keyClicks(heures, "abc");
        QTest::mouseClick(test::bouton(dialogue, QStringLiteral("Ajouter")), Qt::LeftButton);
        QCOMPARE(test::texteSnack(roster), QStringLiteral("Heures/semaine invalides : entrez un nombre entre 0 et 168."));
        // The snack's style sheet holds the error colour given here.
        QCOMPARE(SnackBar::current(roster)->styleSheet().contains(QColor(0xFFF44336).name(QColor::HexArgb)), true);
        QVERIFY(dialogue->isOpen());
        // The invalid hours wrote no worker.
        QCOMPARE(nombreTravailleurs(), 0);

        heures->clear();
        QTest::keyClicks(heures, "37,5");
        QTest::mouseClick(test::bouton(dialogue, QStringLiteral("Ajouter")), Qt::LeftButton);
        // The valid add closes the dialog, and the task yields true.
        QCOMPARE(test::await(std::move(tache)).toBool(), true);
        const auto t = seulNouveau();
        QVERIFY(t);
        QCOMPARE(t->prenom(), QStringLiteral("Jean Pierre"));
        // Typed in lower case, the names are stored capitalised.
        QCOMPARE(t->nom(), QStringLiteral("Van Damme"));
        QCOMPARE(t->statutParticulier(), std::optional<QString>(QStringLiteral("Temps Partiel")));
        QCOMPARE(t->societe(), std::optional<QString>(QStringLiteral("Beta")));
        QCOMPARE(t->heuresHebdo(), 37.5);
        QCOMPARE(t->groupeFonctionId(), QStringLiteral("B"));
    }

    void dialogueServeurAbsent()
    {
        // The worker's company "Ancienne" lies outside the configured list ["Alpha"].
        ajouterTravailleur({QStringLiteral("A")}, QStringLiteral("Ancienne"));
        test::await(db().setParametre(QStringLiteral("societes"), QStringLiteral("Alpha")));
        ScreenStack pile;
        auto *roster = new QWidget;
        pile.push(roster);
        pile.resize(900, 800);
        pile.show();
        auto *dialogue = new DialogueTravailleur(roster, etat(*test::await(db().getTravailleur("w"))).release());
        // `QPointer` turns null if the dialog is deleted, so the later checks can tell a
        // closed-and-freed dialog from an open one.
        QPointer<DialogueTravailleur> garde(dialogue);
        auto tache = dialogue->executer();
        QCOMPARE(dialogue->title(), QStringLiteral("Modifier \"Jean Dupont\""));
        // The combo box still shows the worker's company that is outside the list.
        QCOMPARE(dialogue->findChild<QComboBox *>("societe")->currentText(), QStringLiteral("Ancienne"));
        auto *nom = dialogue->findChild<QLineEdit *>("nom");
        nom->clear();
        QTest::keyClicks(nom, "martin");
        m_server->stop();
        // The save is started directly and awaited, so its outcome is checked without a click.
        test::await(dialogue->lancerEnregistrement());
        QCOMPARE(test::texteSnack(roster), QStringLiteral("Impossible : aucune connexion au serveur. Les modifications "
                                                    "doivent passer par PostgreSQL."));
        QVERIFY(garde && dialogue->isOpen());
        // The field keeps the capitalised input after the failed save, and the store keeps the old
        // name.
        QCOMPARE(nom->text(), QStringLiteral("Martin"));
        QCOMPARE(test::await(db().getTravailleur("w"))->nom(), QStringLiteral("Dupont"));

        // Deletion confirmed, server still down: nothing deleted, dialog open.
        auto suppression = dialogue->lancerSuppression();
        auto overlays = pile.overlays();
        // Two overlays: the dialog itself and, on top of it, the deletion's confirmation.
        QCOMPARE(overlays.size(), 2);
        auto *confirmation = qobject_cast<ModalDialog *>(overlays.last());
        QCOMPARE(confirmation->title(), QStringLiteral("Confirmer la suppression"));
        QStringList textes;
        for (QLabel *l : confirmation->findChildren<QLabel *>())
            textes << l->text();
        // The confirmation text names the worker and mentions his punches.
        QVERIFY(textes.contains(QStringLiteral("Supprimer \"Jean Dupont\" et tous ses pointages ?")));
        QTest::mouseClick(test::bouton(confirmation, QStringLiteral("Supprimer")), Qt::LeftButton);
        test::await(std::move(suppression));
        QCOMPARE(test::texteSnack(roster), QStringLiteral("Impossible : aucune connexion au serveur."));
        QVERIFY(garde && dialogue->isOpen());
        // With the server down, the confirmed deletion deletes nothing and the dialog stays open.
        QCOMPARE(test::await(db().getTravailleur("w"))->supprime(), false);

        QTest::mouseClick(test::bouton(dialogue, QStringLiteral("Annuler")), Qt::LeftButton);
        // Closing with "Annuler" resolves the task to false.
        QCOMPARE(test::await(std::move(tache)).toBool(), false);
    }

    // ouvrir: reads the lists, shows the dialog; a confirmed deletion closes it with true.
    void ouvrirPuisSupprimer_data()
    {
        QTest::addColumn<bool>("confirme");
        QTest::newRow("confirmée") << true;
        QTest::newRow("annulée") << false;
    }
    void ouvrirPuisSupprimer()
    {
        QFETCH(bool, confirme);
        // B is listed first, so B is the stored main group. The state still reports memberships in
        // the store's ascending order.
        ajouterTravailleur({QStringLiteral("B"), QStringLiteral("A")});
        ScreenStack pile;
        auto *roster = new QWidget;
        pile.push(roster);
        pile.resize(900, 800);
        pile.show();
        auto tache = DialogueTravailleur::ouvrir(roster, groupe("A"), *test::await(db().getTravailleur("w")));
        // `ouvrir` loads the lists before showing the dialog, so the test waits until the dialog
        // exists.
        QTRY_VERIFY(pile.findChild<DialogueTravailleur *>());
        auto *dialogue = pile.findChild<DialogueTravailleur *>();
        // Memberships as the store gives them: ascending.
        QCOMPARE(dialogue->state()->groupeIdsChoisis(), (QStringList{"A", "B"}));
        QVERIFY(dialogue->findChild<QCheckBox *>("groupe_B")->isChecked());
        QVERIFY(!dialogue->findChild<QCheckBox *>("groupe_C")->isChecked());
        QTest::mouseClick(test::bouton(dialogue, QStringLiteral("Supprimer ce travailleur")), Qt::LeftButton);
        auto *confirmation = qobject_cast<ModalDialog *>(pile.overlays().last());
        // The confirmation is a separate overlay, distinct from the dialog.
        QVERIFY(confirmation != dialogue);
        QTest::mouseClick(test::bouton(confirmation, confirme ? QStringLiteral("Supprimer") : QStringLiteral("Annuler")),
                          Qt::LeftButton);
        if (!confirme) {
            // A cancelled confirmation leaves the dialog open; it is then closed with "Annuler",
            // which yields false.
            QVERIFY(dialogue->isOpen());
            QTest::mouseClick(test::bouton(dialogue, QStringLiteral("Annuler")), Qt::LeftButton);
        }
        // The task's result matches the choice, and so does the stored deletion flag.
        QCOMPARE(test::await(std::move(tache)), confirme);
        QCOMPARE(test::await(db().getTravailleur("w"))->supprime(), confirme);
    }

    // ouvrir through a host with no window: the lists' read, then the host's dialog.
    void ouvrirHoteFactice_data()
    {
        QTest::addColumn<bool>("listesLisibles");
        // An empty `QVariant` stands for a dialog dismissed by tapping outside it, which counts as
        // no change.
        QTest::addColumn<QVariant>("fermeture"); // what the dialog closes with
        QTest::addColumn<bool>("change");
        QTest::newRow("enregistré") << true << QVariant(true) << true;
        QTest::newRow("annulé") << true << QVariant(false) << false;
        QTest::newRow("tapé dehors") << true << QVariant() << false;
        // The lists cannot be read: the dialog is never shown, and `ouvrir` yields false.
        QTest::newRow("listes illisibles") << false << QVariant(true) << false;
    }
    void ouvrirHoteFactice()
    {
        QFETCH(bool, listesLisibles);
        QFETCH(QVariant, fermeture);
        QFETCH(bool, change);

        auto hote = std::make_shared<test::HoteFactice>();
        // The host closes its next dialog with this value.
        hote->resultatsDialogues = {fermeture};
        Database *base = test::await(db().database());
        if (!listesLisibles)
            test::await(base->execute("ALTER TABLE groupes_fonction RENAME TO groupes_caches"));
        QCOMPARE(test::await(DialogueTravailleur::ouvrir(hote, groupe("A"), std::nullopt)), change);
        if (!listesLisibles)
            test::await(base->execute("ALTER TABLE groupes_caches RENAME TO groupes_fonction"));
        // The host records a dialog only when the lists loaded.
        QCOMPARE(hote->dialogues, listesLisibles ? QStringList{"DialogueTravailleur"} : QStringList{});
        // `ouvrir` never asks the host a question.
        QVERIFY(hote->questions.isEmpty());
        if (listesLisibles) {
            QVERIFY(hote->messages.isEmpty());
        } else {
            // Shown once, in red, with the store's reason.
            QCOMPARE(hote->messages.size(), 1);
            QCOMPARE(hote->messages.first().genre, SnackKind::Error);
            const QString prefixe = QStringLiteral("Erreur lors du chargement : ");
            QVERIFY2(hote->messages.first().texte.startsWith(prefixe)
                         && hote->messages.first().texte.size() > prefixe.size(),
                     qPrintable(hote->messages.first().texte));
        }
        // Even when `ouvrir` yields true, no worker exists, because the scripted close runs no
        // save.
        QCOMPARE(nombreTravailleurs(), 0);
    }

    // The deletion's question goes to the host: a no leaves the worker as he was.
    void suppressionHoteFactice_data()
    {
        QTest::addColumn<bool>("confirme");
        QTest::newRow("confirmée") << true;
        QTest::newRow("refusée") << false;
    }
    void suppressionHoteFactice()
    {
        QFETCH(bool, confirme);

        ajouterTravailleur({QStringLiteral("A"), QStringLiteral("B")});
        auto hote = std::make_shared<test::HoteFactice>();
        // The host's scripted answer to the confirmation question.
        hote->reponse = confirme;
        // The dialog is built on the host instead of a widget, so the confirmation goes through
        // the host.
        auto *dialogue = new DialogueTravailleur(hote, etat(*test::await(db().getTravailleur("w"))).release());
        QPointer<DialogueTravailleur> garde(dialogue);
        // Records every `closed` emission, with its argument.
        QSignalSpy fermetures(dialogue, &DialogueTravailleur::closed);
        test::await(dialogue->lancerSuppression());
        QCOMPARE(hote->questions.size(), 1);
        QCOMPARE(hote->questions.first().titre, QStringLiteral("Confirmer la suppression"));
        QCOMPARE(hote->questions.first().texte, QStringLiteral("Supprimer \"Jean Dupont\" et tous ses pointages ?"));
        QCOMPARE(hote->questions.first().libelleOui, QStringLiteral("Supprimer"));
        // The question is flagged as dangerous, and no message is shown either way.
        QVERIFY(hote->questions.first().danger);
        QVERIFY(hote->messages.isEmpty());
        const std::optional<Travailleur> lu = test::await(db().getTravailleur("w"));
        QVERIFY(lu);
        // The stored deletion flag follows the answer.
        QCOMPARE(lu->supprime(), confirme);
        // Closed with true only after the deletion.
        QCOMPARE(fermetures.size(), confirme ? 1 : 0);
        if (confirme)
            QCOMPARE(fermetures.first().first(), QVariant(true));
        // Deletes the dialog only if it still exists. Deleting a null pointer does nothing.
        delete garde.data();
    }

    void ouvrirSansHote()
    {
        // With no host at all, `ouvrir` resolves to false.
        QCOMPARE(test::await(DialogueTravailleur::ouvrir(nullptr, groupe("A"), std::nullopt)), false);
    }
};

// `QTEST_MAIN` creates the application object the widget tests need and runs each private slot,
// with `init` before it and `cleanup` after it.
QTEST_MAIN(TestDialogueTravailleur)
#include "tst_dialogue_travailleur.moc"
