/*
 * Exercises the worker form, both its state object FormulaireTravailleurState and its widget
 * FormulaireTravailleur, against a temporary store and a local sync server that init recreates
 * before each test function. A typical test builds a state with the offered groups and an optional
 * worker id, awaits charger() before touching it, and sets fields through the setters. It then
 * awaits enregistrer() and compares the returned bilan (resultat, message, genre) with rows read
 * back by raw SQL. Widget tests open the form on a shown ScreenStack and drive it with key presses
 * and clicks. Data-driven tests pair a _data function, which fills the rows, with a body that
 * fetches them.
 */
#include "database/database_helper.h"
#include "database/sync_lignes.h"
#include "models/utilisateur_app.h"
#include "screens/staff/formulaire_travailleur.h"
#include "services/auth_service.h"
#include "services/configuration.h"
#include "widgets/screen_stack.h"

#include "support/await.h"
#include "support/environnement_test.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QLabel>
#include <QApplication>
#include <QPointer>
#include <QTest>

#include <memory>
#include <optional>

using Resultat = FormulaireTravailleurState::Resultat;
using Document = FormulaireTravailleurState::Document;
// Registering Resultat as a metatype lets refus_data use it as a QTest column type and lets refus
// read it back with QFETCH.
Q_DECLARE_METATYPE(Resultat)

namespace {

// Every insert, read and merge in the tests goes through this one shared instance.
DatabaseHelper &db()
{
    return DatabaseHelper::instance();
}

GroupeFonction groupe(const QString &id)
{
    // The name is "Groupe " followed by the id, so groupe("A") is named "Groupe A"; the third
    // argument is the same for every group.
    return GroupeFonction(id, QStringLiteral("Groupe ") + id, QStringLiteral("FF2196F3"));
}

QList<GroupeFonction> groupes(const QStringList &ids)
{
    // The result keeps the order of the ids, which matters because a new worker starts with the
    // first offered group ticked.
    QList<GroupeFonction> liste;
    for (const QString &id : ids)
        liste << groupe(id);
    return liste;
}

int nombreTravailleurs()
{
    // The query has no filter, so rows flagged supprime or archive are counted too.
    return test::lignes(QStringLiteral("SELECT id FROM travailleurs")).size();
}

QVariantMap ligneTravailleur(const QString &id)
{
    // value(0) yields an empty map when no row matches, so later value() lookups give invalid
    // QVariants rather than failing.
    return test::lignes(QStringLiteral("SELECT * FROM travailleurs WHERE id = ?"), {id}).value(0);
}

void configurerMotDePasse(std::optional<QString> motDePasse)
{
    // Only the default password is set; every other setting keeps its default-constructed value
    // when this configuration is installed.
    Configuration config;
    config.comptes.motDePasseComptePersonnel = std::move(motDePasse);
    // std::nullopt leaves the personal account without a default password, the case
    // compteSansMotDePasse checks.
    Configuration::installer(config);
}

} // namespace

// Qt Test runs init before and cleanup after each private slot, so no test sees rows written by
// another.
class TestFormulaireTravailleur : public QObject
{
    Q_OBJECT

private:
    // Held in std::optional so that init can emplace a fresh store and cleanup can destroy it.
    std::optional<test::MagasinTemporaire> m_magasin;
    // Local sync server that doubleAjouter scripts to slow down the push.
    std::optional<test::ServeurSyncLocal> m_server;

    // "w", Jean Dupont, in the given groups (the first his main group).
    static Travailleur ajouterTravailleur(const QStringList &ids, Travailleur::Options options = {})
    {
        // ids.first() becomes the main group and the whole list becomes the memberships, so ids
        // must not be empty.
        test::await(db().insertTravailleur(Travailleur(QStringLiteral("w"), QStringLiteral("Dupont"),
                                                       QStringLiteral("Jean"), ids.first(), std::nullopt,
                                                       std::nullopt, options),
                                           ids));
        // Reading back gives the caller the stored values, such as updatedAt, that
        // champsVidesEtColonnesGardees compares against.
        return *test::await(db().getTravailleur(QStringLiteral("w")));
    }

    // Without a worker the state is a new worker; the default offered groups are A, B and C, which
    // leaves H out.
    static std::unique_ptr<FormulaireTravailleurState> ouvrir(std::optional<Travailleur> travailleur,
                                                              const QStringList &offerts = {"A", "B", "C"})
    {
        auto s = std::make_unique<FormulaireTravailleurState>(
            groupes(offerts), travailleur ? std::optional<QString>(travailleur->id()) : std::nullopt);
        // A failed load yields nullptr, which supprimeParUnPull relies on to show that a deleted
        // worker no longer opens.
        if (!test::await(s->charger()))
            return nullptr;
        return s;
    }

    static std::unique_ptr<FormulaireTravailleurState> nouveau(const QString &prenom = QStringLiteral("Marie"),
                                                               const QString &nom = QStringLiteral("Curie"))
    {
        // The result of ouvrir is used without a null check here, since loading a new worker is
        // expected to succeed.
        auto s = ouvrir(std::nullopt);
        s->setPrenom(prenom);
        s->setNom(nom);
        return s;
    }

    // The form of `s` open over a shown stack.
    static FormulaireTravailleur *afficher(ScreenStack &pile, FormulaireTravailleurState *s)
    {
        // The stack is sized and shown before the form opens over it, so the widget tests see
        // visible children.
        pile.resize(800, 900);
        pile.show();
        auto *f = new FormulaireTravailleur(&pile, s);
        f->open(&pile);
        return f;
    }

    static std::optional<Travailleur> seulTravailleur()
    {
        const auto liste = test::await(db().getAllTravailleurs(true));
        // Zero or several workers both give nullopt, so a test that expects exactly one saved
        // worker catches a duplicate.
        if (liste.size() != 1)
            return std::nullopt;
        return liste.first();
    }

private Q_SLOTS:
    void init()
    {
        // emplace builds a new store; isValid() confirms it is usable before any insert.
        QVERIFY(m_magasin.emplace().isValid());
        QVERIFY(m_server.emplace().isListening());
        // Connecting as admin places no group or tab limit on the account; groupesCoches
        // reconnects with limits.
        test::connecterCompte({.estAdmin = true});
        // H is stored but not offered by default, which makes it usable as a group the account may
        // not see.
        for (const QString &id : {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C"), QStringLiteral("H")})
            test::await(db().insertGroupe(groupe(id)));
        // The expected subtitles such as "Login: De smet.J  — MDP: 12345" depend on this password.
        configurerMotDePasse(QStringLiteral("12345"));
    }
    void cleanup()
    {
        // The server is reset before the store, the reverse of the order in which init creates
        // them.
        m_server.reset();
        m_magasin.reset();
    }

    // What a save refuses, and that nothing is stored then.
    void refus_data()
    {
        QTest::addColumn<QStringList>("offerts");
        QTest::addColumn<QString>("societes");
        QTest::addColumn<QString>("nom");
        QTest::addColumn<Resultat>("attendu");
        QTest::addColumn<QString>("message");
        // With an empty offered list no group can be ticked, so the save stops with
        // GroupeManquant.
        QTest::newRow("aucun groupe visible") << QStringList() << QString() << "Curie" << Resultat::GroupeManquant
                                              << "Sélectionnez au moins un groupe.";
        // Once a company list exists, a save with no company chosen is refused.
        QTest::newRow("société non choisie") << QStringList{"A"} << "Nord;Sud" << "Curie"
                                             << Resultat::SocieteManquante << "Sélectionnez une société.";
        // A name made only of blanks counts as missing, and that refusal carries an empty message.
        QTest::newRow("nom blanc, sans message") << QStringList{"A"} << QString() << "   " << Resultat::NomsManquants
                                                 << QString();
    }
    void refus()
    {
        QFETCH(QStringList, offerts);
        QFETCH(QString, societes);
        QFETCH(QString, nom);
        QFETCH(Resultat, attendu);
        QFETCH(QString, message);
        // The company list is written only for rows that give one; without it, as in heures, a
        // save does not ask for a company.
        if (!societes.isEmpty())
            test::await(db().setParametre(QStringLiteral("societes"), societes));
        auto s = ouvrir(std::nullopt, offerts);
        s->setPrenom(QStringLiteral("Marie"));
        s->setNom(nom);
        const auto bilan = test::await(s->enregistrer());
        QCOMPARE(bilan.resultat, attendu);
        QCOMPARE(bilan.message, message);
        // Each refusal leaves the travailleurs table empty.
        QCOMPARE(nombreTravailleurs(), 0);
    }

    // The roster's reading of the hours.
    void heures_data()
    {
        QTest::addColumn<QString>("texte");
        QTest::addColumn<std::optional<double>>("stocke");
        // A decimal comma and a decimal point with surrounding spaces both give 37.5.
        QTest::newRow("virgule") << "37,5" << std::optional<double>(37.5);
        QTest::newRow("point") << " 37.5 " << std::optional<double>(37.5);
        // Empty text is not refused: the stored value is 38.0.
        QTest::newRow("vide") << "" << std::optional<double>(38.0);
        // 0 and 168 are the accepted bounds, so 168,5 just above them is refused.
        QTest::newRow("zéro") << "0" << std::optional<double>(0.0);
        QTest::newRow("168") << "168" << std::optional<double>(168.0);
        // An empty optional in the row means a refusal is expected.
        QTest::newRow("nan") << "nan" << std::optional<double>();
        QTest::newRow("inf") << "inf" << std::optional<double>();
        QTest::newRow("négatif") << "-5" << std::optional<double>();
        QTest::newRow("au-delà") << "168,5" << std::optional<double>();
        QTest::newRow("texte") << "trente" << std::optional<double>();
    }
    void heures()
    {
        QFETCH(QString, texte);
        QFETCH(std::optional<double>, stocke);
        auto s = nouveau();
        s->setHeures(texte);
        const auto bilan = test::await(s->enregistrer());
        // A refused value must give the fixed message, the Error genre and no stored row.
        if (!stocke) {
            QCOMPARE(bilan.resultat, Resultat::HeuresInvalides);
            QCOMPARE(bilan.message, QStringLiteral("Heures/semaine invalides : entrez un nombre entre 0 et 168."));
            QCOMPARE(bilan.genre, SnackKind::Error);
            QCOMPARE(nombreTravailleurs(), 0);
            return;
        }
        QCOMPARE(bilan.resultat, Resultat::Enregistre);
        // seulTravailleur is dereferenced because an accepted value must leave exactly one worker.
        QCOMPARE(seulTravailleur()->heuresHebdo(), *stocke);
    }

    // Ticks follow the choice order; a group the account may not see stays a membership.
    void groupesCoches()
    {
        // This account sees only A, B and C, so H is hidden from it.
        test::connecterCompte({.groupesVisibles = QStringLiteral("A;B;C"),
                               .ongletsVisibles = QStringLiteral("gestion_travailleurs")});
        // The main group is A, and H is a membership the account cannot see.
        auto s = ouvrir(ajouterTravailleur({"A", "B", "H"}));
        // The stored memberships come back in their stored order, hidden H included.
        QCOMPARE(s->groupeIdsChoisis(), (QStringList{"A", "B", "H"}));
        s->basculerGroupe(QStringLiteral("A"));
        // Unticking A removes it and ticking C appends it, so the choice goes from A, B, H to B,
        // H, C.
        s->basculerGroupe(QStringLiteral("C"));
        QCOMPARE(s->groupeIdsChoisis(), (QStringList{"B", "H", "C"}));
        QCOMPARE(test::await(s->enregistrer()).resultat, Resultat::Enregistre);
        // The store reads the memberships back as B, C, H, not in the choice order, and H is kept.
        QCOMPARE(test::await(db().getGroupeIdsTravailleur(QStringLiteral("w"))), (QStringList{"B", "C", "H"}));
        // With A removed, the first ticked group B becomes the main group.
        QCOMPARE(ligneTravailleur("w").value("groupe_fonction_id").toString(), QStringLiteral("B"));

        // A new worker starts with the first offered group ticked.
        auto n = ouvrir(std::nullopt, {"C", "A"});
        // For a new worker offered C then A, only C is ticked.
        QCOMPARE(n->groupeIdsChoisis(), QStringList{"C"});
    }

    // Fields emptied in the form are stored as NULL; the row's other columns stay as stored
    // now, even when changed after the list was drawn.
    void champsVidesEtColonnesGardees_data()
    {
        QTest::addColumn<QString>("colonne");
        // Each row clears a different column, each through its own setter.
        QTest::newRow("statut « Aucun »") << "statut_particulier";
        QTest::newRow("date effacée") << "date_fin_contrat";
        QTest::newRow("numéro LIMOSA effacé") << "numero_limosa";
        QTest::newRow("contrat « Non renseigné »") << "contrat_signe";
    }
    // Statuses come from a parameter, so Flexi must be listed before the form loads it.
    void champsVidesEtColonnesGardees()
    {
        QFETCH(QString, colonne);
        test::await(db().setParametre(QStringLiteral("statuts_particuliers"), QStringLiteral("Étudiant;Flexi")));
        Travailleur::DocumentsAdministratifs docs;
        docs.dateFinContrat = QStringLiteral("2026-12-31");
        docs.numeroLimosa = QStringLiteral("L-42");
        docs.contratSigne = true;
        // The status is written by SQL afterwards because ajouterTravailleur passes no status.
        const Travailleur liste = ajouterTravailleur({"A"}, {.documents = docs});
        test::executer("UPDATE travailleurs SET statut_particulier = 'Flexi' WHERE id = 'w'");
        auto s = ouvrir(liste);
        QCOMPARE(s->statut(), std::optional<QString>("Flexi"));
        QCOMPARE(s->document(Document::finContrat), QStringLiteral("2026-12-31"));
        // A stored true contract shows in the state as "oui".
        QCOMPARE(s->contratSigne(), QStringLiteral("oui"));
        // Written elsewhere while the form is open.
        test::executer("UPDATE travailleurs SET archive = 1, en_ordre = 0, photo_url = 'p.jpg' WHERE id = 'w'");

        // Each branch clears one field; LIMOSA is set to spaces to show that blank text is stored
        // as NULL too.
        if (colonne == "statut_particulier")
            s->setStatut(std::nullopt);
        else if (colonne == "date_fin_contrat")
            s->setDocument(Document::finContrat, QString());
        else if (colonne == "numero_limosa")
            s->setDocument(Document::numeroLimosa, QStringLiteral("   "));
        else
            s->setContratSigne(QString());
        QCOMPARE(test::await(s->enregistrer()).resultat, Resultat::Enregistre);
        const QVariantMap l = ligneTravailleur("w");
        // The cleared column must be NULL rather than an empty string.
        QVERIFY2(l.value(colonne).isNull(), qPrintable(colonne));
        // archive, en_ordre and photo_url keep the values written after the load, so the save does
        // not write the loaded copies back over them.
        QCOMPARE(l.value("archive").toInt(), 1);
        QCOMPARE(l.value("en_ordre").toInt(), 0);
        QCOMPARE(l.value("supprime").toInt(), 0);
        QCOMPARE(l.value("photo_url").toString(), QStringLiteral("p.jpg"));
        // updated_at is compared as text with the value read when the worker was created, and must
        // have moved forward.
        QVERIFY(l.value("updated_at").toString() > liste.updatedAt());
    }

    // The fields are one-line texts: a pasted tab or line break is a space, NUL and the other
    // control characters are dropped, so none reaches the store (nor the exports, the cards
    // or the server).
    void caracteresDeControle()
    {
        // Tracing the input: "\tMarie\r\nAnne " turns tab, CR and LF into spaces and is then
        // trimmed to "Marie  Anne"; in the last name NUL, ESC, DEL and 0x01 are dropped and U+2028
        // becomes a space, giving "Curie Sk".
        auto s = nouveau(QStringLiteral("\tMarie\r\nAnne "), QStringLiteral("Cu") + QChar(0) + QStringLiteral("ri") + QChar(0x1B)
                                                                 + QChar(0x7F) + u'e' + QChar(0x2028) + QStringLiteral("Sk")
                                                                 + QChar(1));
        // "L-\t42\n" becomes "L- 42 " and is trimmed to "L- 42".
        s->setDocument(Document::numeroLimosa, QStringLiteral("L-\t42\n"));
        QCOMPARE(test::await(s->enregistrer()).resultat, Resultat::Enregistre);
        const QVariantMap l = ligneTravailleur(seulTravailleur()->id());
        // The two spaces from CR LF are kept, not merged into one.
        QCOMPARE(l.value("prenom").toString(), QStringLiteral("Marie  Anne"));
        QCOMPARE(l.value("nom").toString(), QStringLiteral("Curie Sk"));
        QCOMPARE(l.value("numero_limosa").toString(), QStringLiteral("L- 42"));

        // Nothing but control characters is no name at all.
        auto vide = nouveau(QStringLiteral("Marie"), QStringLiteral("\t\n\x01"));
        // Tab and LF become spaces and 0x01 is dropped, leaving only blanks, which is refused like
        // an empty name.
        QCOMPARE(test::await(vide->enregistrer()).resultat, Resultat::NomsManquants);
    }

    // The personal account made with the worker.
    void compte_data()
    {
        QTest::addColumn<QString>("loginPris");
        QTest::addColumn<bool>("cree");
        QTest::addColumn<QString>("message");
        // A free login creates the account with no message and the Info genre.
        QTest::newRow("login libre") << QString() << true << QString();
        // The taken login differs from "De smet.J" only in case, yet still blocks creation; the
        // message quotes the login the form computed.
        QTest::newRow("login pris, autre casse")
            << "DE SMET.j" << false << "Compte non créé : le login « De smet.J » est déjà utilisé.";
    }
    void compte()
    {
        QFETCH(QString, loginPris);
        QFETCH(bool, cree);
        QFETCH(QString, message);
        if (!loginPris.isEmpty())
            test::enregistrerCompte(QStringLiteral("autre"), loginPris, QStringLiteral("x"));
        // " Jean " and "de Smet" give the login "De smet.J": the last name with its first letter
        // capitalised and the rest lower case, a dot, then the trimmed first name's initial.
        auto s = nouveau(QStringLiteral(" Jean "), QStringLiteral("de Smet"));
        QVERIFY(s->offreCreationCompte());
        QCOMPARE(s->sousTitreCompte(), QStringLiteral("Login: De smet.J  — MDP: 12345"));
        s->setCreerCompte(true);
        const auto bilan = test::await(s->enregistrer());
        // The worker is saved even when its account is not, and only the genre and message show
        // the difference.
        QCOMPARE(bilan.resultat, Resultat::Enregistre);
        QCOMPARE(bilan.message, message);
        QCOMPARE(bilan.genre, cree ? SnackKind::Info : SnackKind::Warning);
        const auto t = seulTravailleur();
        QVERIFY(t);
        // After a successful save the state no longer counts as a new worker.
        QVERIFY(!s->estNouveau());
        const auto personnel = test::await(db().getComptePersonnelParTravailleur(t->id()));
        QCOMPARE(personnel.has_value(), cree);
        if (cree) {
            QCOMPARE(personnel->login(), QStringLiteral("De smet.J"));
            QCOMPARE(personnel->motDePasseHash(), AuthService::hashMotDePasse(QStringLiteral("12345")));
            QVERIFY(personnel->estComptePersonnel());
            QVERIFY(!personnel->estAdmin());
            // The personal account is not admin and has no group or tab limits set.
            QVERIFY(!personnel->groupesVisibles() && !personnel->ongletsVisibles());
        }
        // Exactly one account matches the login ignoring case in both rows: the new one when it
        // was free, the earlier one when taken, so no duplicate is made.
        QCOMPARE(test::lignes("SELECT id FROM utilisateurs_app WHERE login = 'De smet.J' COLLATE NOCASE").size(), 1);
    }

    // Without a default password the box is disabled: the account could never sign in.
    void compteSansMotDePasse()
    {
        configurerMotDePasse(std::nullopt);
        // Created with new because afficher takes a raw pointer.
        auto *s = new FormulaireTravailleurState(groupes({"A"}), std::nullopt);
        QVERIFY(test::await(s->charger()));
        QCOMPARE(s->sousTitreCompte(), QStringLiteral("Mot de passe par défaut non configuré"));
        ScreenStack pile;
        auto *f = afficher(pile, s);
        QVERIFY(f->caseCompte());
        // The box is present but disabled.
        QVERIFY(!f->caseCompte()->isEnabled());
        // A forced tick still creates nothing, and says so.
        s->setPrenom(QStringLiteral("Jean"));
        s->setNom(QStringLiteral("Dupont"));
        // Ticking through the state bypasses the disabled box.
        s->setCreerCompte(true);
        const auto bilan = test::await(s->enregistrer());
        QCOMPARE(bilan.resultat, Resultat::Enregistre);
        // The save still succeeds, but the Warning genre reports that no account was made and no
        // personal account row exists.
        QCOMPARE(bilan.genre, SnackKind::Warning);
        QCOMPARE(test::lignes("SELECT id FROM utilisateurs_app WHERE est_compte_personnel = 1").size(), 0);
        // done(false) closes the form without saving.
        f->done(false);
    }

    // A first name of blanks is text: the preview gives its "?" initial, as the login would.
    void apercuPrenomBlanc()
    {
        auto s = nouveau(QStringLiteral("   "), QStringLiteral("Dupont"));
        // Three blanks still count as a first name, so the preview shows Dupont.? with "?" as the
        // initial.
        QCOMPARE(s->sousTitreCompte(), QStringLiteral("Login: Dupont.?  — MDP: 12345"));
        s->setPrenom(QString());
        // Once the first name is empty the preview asks for both names instead of showing a login.
        QCOMPARE(s->sousTitreCompte(), QStringLiteral("Remplissez nom et prénom pour voir le login"));
    }

    // A stored company (or status) the list no longer holds shows as an entry of its own and
    // is kept; one it holds is chosen among them. Each drop-down has its icon, the LIMOSA
    // number its label.
    void societeEtIcones_data()
    {
        QTest::addColumn<QString>("stockee");
        QTest::addColumn<QStringList>("entrees");
        QTest::addColumn<QString>("statut");
        QTest::addColumn<int>("statuts");
        // "Ancienne" is not in Nord;Sud, so it is appended as a third entry; status Saisonnier,
        // also outside the list, raises the status count to 3.
        QTest::newRow("hors liste") << "Ancienne" << QStringList{"Nord", "Sud", "Ancienne"} << "Saisonnier" << 3;
        // "Sud" is already listed, so no entry is added and the status count stays at 2.
        QTest::newRow("dans la liste") << "Sud" << QStringList{"Nord", "Sud"} << "Étudiant" << 2;
    }
    void societeEtIcones()
    {
        QFETCH(QString, stockee);
        QFETCH(QStringList, entrees);
        QFETCH(QString, statut);
        QFETCH(int, statuts);
        test::await(db().setParametre(QStringLiteral("societes"), QStringLiteral("Nord;Sud")));
        test::await(db().setParametre(QStringLiteral("statuts_particuliers"), QStringLiteral("Étudiant")));
        test::await(db().insertTravailleur(Travailleur(QStringLiteral("w"), QStringLiteral("Dupont"), QStringLiteral("Jean"),
                                                       QStringLiteral("A"), stockee, statut),
                                           QStringList{QStringLiteral("A")}));
        // The state opens stored worker "w".
        auto *s = new FormulaireTravailleurState(groupes({"A"}), QStringLiteral("w"));
        QVERIFY(test::await(s->charger()));
        ScreenStack pile;
        auto *f = afficher(pile, s);
        // The drop-downs and their icons are found by object name.
        auto *societe = f->findChild<QComboBox *>(QStringLiteral("societe"));
        QStringList vues;
        for (int i = 0; i < societe->count(); ++i)
            vues << societe->itemText(i);
        QCOMPARE(vues, entrees);
        QCOMPARE(societe->currentText(), stockee);
        auto *listeStatuts = f->findChild<QComboBox *>(QStringLiteral("statut"));
        QCOMPARE(listeStatuts->count(), statuts);
        QCOMPARE(listeStatuts->currentText(), statut);
        // Each icon label is named icone_ plus its drop-down's name, carries its icon name in the
        // "icone" property and must have a non-null pixmap.
        for (const auto &[liste, icone] : {std::pair{"societe", "business"}, std::pair{"statut", "label"}}) {
            auto *image = f->findChild<QLabel *>(QStringLiteral("icone_") + QLatin1String(liste));
            QVERIFY2(image && image->property("icone").toString() == QLatin1String(icone), liste);
            QVERIFY(!image->pixmap().isNull());
        }
        QLabel *libelleLimosa = nullptr;
        // The LIMOSA label is found by its exact text inside the documents block.
        for (QLabel *l : f->blocDocuments()->findChildren<QLabel *>())
            if (l->text() == QStringLiteral("Numéro LIMOSA"))
                libelleLimosa = l;
        QVERIFY(libelleLimosa);
        // Because the field has a label, its placeholder stays empty.
        QVERIFY(f->blocDocuments()->findChild<QLineEdit *>(QStringLiteral("numeroLimosa"))->placeholderText().isEmpty());
        // QPointer turns null if the form deletes itself after closing, so the check below reads
        // no freed widget.
        QPointer<FormulaireTravailleur> garde(f);
        // Validating without changes must keep an out-of-list company and status, as the reread
        // checks.
        f->boutonValider()->click();
        QTRY_VERIFY(!garde || !garde->isOpen());
        const std::optional<Travailleur> relu = test::await(db().getTravailleur(QStringLiteral("w")));
        QCOMPARE(relu->societe().value_or(QString()), stockee);
        QCOMPARE(relu->statutParticulier().value_or(QString()), statut);
    }

    // Each field is named once: a field with a label above it has no placeholder repeating it.
    void libellesUneFois()
    {
        auto *s = new FormulaireTravailleurState(groupes({"A"}), std::nullopt);
        QVERIFY(test::await(s->charger()));
        ScreenStack pile;
        auto *f = afficher(pile, s);
        QStringList libelles;
        for (QLabel *l : f->findChildren<QLabel *>())
            if (l->isVisible())
                libelles << l->text();
        // Checking for "Prénom *" confirms the label list was actually filled before it is
        // compared.
        QVERIFY(libelles.contains(QStringLiteral("Prénom *")));
        for (QLineEdit *champ : f->findChildren<QLineEdit *>())
            if (champ->isVisible() && !champ->placeholderText().isEmpty())
                QVERIFY2(!libelles.contains(champ->placeholderText()), qPrintable(champ->placeholderText()));
        f->done(false);
    }

    // A document date from the keyboard: typed as jj/mm/aaaa, or picked with Enter, Space or
    // F4 and the arrows; a key in the field never saves the form; a date that is no date is
    // refused at save with nothing written. The filled field keeps its label.
    void dateAuClavier_data()
    {
        QTest::addColumn<QString>("saisie");
        QTest::addColumn<int>("touche");
        QTest::addColumn<QString>("attendu");
        // Rows with key 0 type their text; the others press that key to open the calendar.
        QTest::newRow("saisie jj/mm/aaaa") << "28/02/2027" << 0 << "2027-02-28";
        QTest::newRow("saisie j.m.aaaa") << "3.4.2027" << 0 << "2027-04-03";
        // Clearing the text stores NULL, which the final check maps to an empty string.
        QTest::newRow("saisie effacée") << "" << 0 << "";
        // February has no 31st, so the save is refused and the stored date stays 2030-05-01.
        QTest::newRow("date impossible") << "31/02/2027" << 0 << "2030-05-01";
        // The calendar opens on 01/05/2030; Right moves to 2 May and Down a week later, so the
        // picked date is 2030-05-09.
        QTest::newRow("Entrée") << "" << int(Qt::Key_Return) << "2030-05-09";
        QTest::newRow("Espace") << "" << int(Qt::Key_Space) << "2030-05-09";
        QTest::newRow("F4") << "" << int(Qt::Key_F4) << "2030-05-09";
    }
    void dateAuClavier()
    {
        QFETCH(QString, saisie);
        QFETCH(int, touche);
        QFETCH(QString, attendu);
        Travailleur::DocumentsAdministratifs docs;
        docs.dateValiditeCarteIdentite = QStringLiteral("2030-05-01");
        // The stored card validity gives the calendar its starting date.
        auto *s = new FormulaireTravailleurState(groupes({"A"}), ajouterTravailleur({"A"}, {.documents = docs}).id());
        QVERIFY(test::await(s->charger()));
        ScreenStack pile;
        pile.resize(800, 900);
        pile.show();
        // Waiting for an active window lets the focus and key events below reach the field.
        QVERIFY(QTest::qWaitForWindowActive(&pile));
        auto *f = new FormulaireTravailleur(&pile, s);
        QPointer<FormulaireTravailleur> garde(f);
        f->open(&pile);
        // The documents block starts closed, so it is shown before its field is used.
        f->blocDocuments()->show();
        QLineEdit *champ = f->champDocument(Document::validiteCarteIdentite);
        champ->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(champ->hasFocus());
        if (touche == 0) {
            // Select all and Backspace empty the field before typing, so the typed text replaces
            // the stored date.
            champ->selectAll();
            QTest::keyClick(champ, Qt::Key_Backspace);
            QTest::keyClicks(champ, saisie);
            // Enter in the field opens the picker, never the save behind.
            QTest::keyClick(champ, Qt::Key_Return);
            ModalDialog *calendrier = nullptr;
            // The assignment inside QTRY_VERIFY keeps the topmost overlay; it must exist and be
            // something other than the form, which means the calendar.
            QTRY_VERIFY((calendrier = test::overlayOuvert<ModalDialog>(pile)) != f && calendrier);
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
            // Escape closes the calendar and leaves the form as the top overlay again.
            QTRY_COMPARE(test::overlayOuvert<ModalDialog>(pile), f);
        } else {
            QTest::keyClick(champ, Qt::Key(touche));
            ModalDialog *calendrier = nullptr;
            QTRY_VERIFY((calendrier = test::overlayOuvert<ModalDialog>(pile)) != f && calendrier);
            QCOMPARE(calendrier->title(), QStringLiteral("Sélectionner une date"));
            // Focus must land on a child of the calendar rather than on the dialog itself, or the
            // arrow keys would not move the date.
            QTRY_VERIFY(QApplication::focusWidget() != calendrier && calendrier->isAncestorOf(QApplication::focusWidget()));
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right);
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
            // The picked date shows in the field as dd/mm/yyyy.
            QTRY_COMPARE(champ->text(), QStringLiteral("09/05/2030"));
        }
        // Neither Enter nor the other keys may close or save the form: it is still open and the
        // stored date is unchanged.
        QVERIFY(garde && f->isOpen());
        QCOMPARE(ligneTravailleur("w").value("date_validite_carte_identite").toString(), QStringLiteral("2030-05-01"));
        bool libelle = false;
        // The label stays visible even though the field now holds text.
        for (QLabel *l : champ->parentWidget()->findChildren<QLabel *>())
            libelle = libelle || (l->isVisible() && l->text() == QStringLiteral("Validité carte d’identité"));
        QVERIFY(libelle);

        QTest::mouseClick(f->boutonValider(), Qt::LeftButton);
        // Only the impossible date is refused; there the snack starts with "Date invalide" and the
        // form stays open.
        const bool refusee = saisie == QStringLiteral("31/02/2027");
        if (refusee) {
            QTRY_VERIFY(test::texteSnack(&pile).startsWith(QStringLiteral("Date invalide")));
            QVERIFY(garde && f->isOpen());
        } else {
            // Every other row saves and closes the form.
            QTRY_VERIFY(!garde || !f->isOpen());
        }
        const QVariant stockee = ligneTravailleur("w").value("date_validite_carte_identite");
        // NULL is compared as an empty string so the cleared row can expect "".
        QCOMPARE(stockee.isNull() ? QString() : stockee.toString(), attendu);
    }

    // A second "Ajouter" while the first one's push runs adds nothing.
    void doubleAjouter()
    {
        // The first push answer is delayed so the first save is still running when the second one
        // is tried.
        m_server->script(QStringLiteral("/api/sync/push"), test::Reply::normal().after(800), 1);
        ScreenStack pile;
        pile.resize(800, 900);
        pile.show();
        auto *s = new FormulaireTravailleurState(groupes({"A"}), std::nullopt);
        QVERIFY(test::await(s->charger()));
        auto *f = new FormulaireTravailleur(&pile, s);
        QPointer<FormulaireTravailleur> garde(f);
        f->open(&pile);
        s->setPrenom(QStringLiteral("Marie"));
        s->setNom(QStringLiteral("Curie"));
        // The first save starts without being awaited, so the state stays busy.
        auto premier = f->lancerEnregistrement();
        QVERIFY(s->occupe());
        // While busy the validate button is disabled.
        QVERIFY(!f->boutonValider()->isEnabled());
        // A direct second enregistrer returns EnCours instead of saving again.
        QCOMPARE(test::await(s->enregistrer()).resultat, Resultat::EnCours);
        // Clicking the disabled button starts nothing.
        f->boutonValider()->click();
        test::await(std::move(premier));
        // Once the first save ends, exactly one worker exists.
        QCOMPARE(nombreTravailleurs(), 1);
        QTRY_VERIFY(!garde || !garde->isOpen());
    }

    // A worker deleted by a pull after the form opened is refused and stays deleted.
    void supprimeParUnPull()
    {
        const Travailleur t = ajouterTravailleur({"A"});
        auto s = ouvrir(t);
        QVERIFY(s);
        synchro::Snapshot snapshot;
        // The snapshot copy is flagged supprime and carries an updatedAt later than the local
        // row's, so the merge applies the deletion.
        snapshot.travailleurs << Travailleur(t.id(), t.nom(), t.prenom(), t.groupeFonctionId(), std::nullopt,
                                             std::nullopt,
                                             {.supprime = true, .updatedAt = QStringLiteral("2999-01-01T00:00:00.000Z")});
        test::await(db().fusionnerDepuisSync(snapshot));
        // The pull has marked the row deleted while the form was still open.
        QCOMPARE(ligneTravailleur("w").value("supprime").toInt(), 1);
        s->setNom(QStringLiteral("Durand"));
        const auto bilan = test::await(s->enregistrer());
        // The save is refused with Supprime and the Error genre.
        QCOMPARE(bilan.resultat, Resultat::Supprime);
        QCOMPARE(bilan.genre, SnackKind::Error);
        const QVariantMap l = ligneTravailleur("w");
        QCOMPARE(l.value("supprime").toInt(), 1);
        // The name stays Dupont, so the refused save wrote nothing.
        QCOMPARE(l.value("nom").toString(), QStringLiteral("Dupont"));
        // And a form opened afterwards does not open.
        QVERIFY(!ouvrir(t));
    }

    // The form's own fields: documents closed at first, a date cleared at once.
    void formulaire()
    {
        Travailleur::DocumentsAdministratifs docs;
        docs.dateValiditeCarteIdentite = QStringLiteral("2030-05-01");
        auto *s = new FormulaireTravailleurState(groupes({"A", "B"}), ajouterTravailleur({"A"}, {.documents = docs}).id());
        QVERIFY(test::await(s->charger()));
        ScreenStack pile;
        auto *f = afficher(pile, s);
        // For an existing worker the title quotes first and last name, and the button reads
        // Enregistrer.
        QCOMPARE(f->title(), QStringLiteral("Modifier \"Jean Dupont\""));
        QCOMPARE(f->boutonValider()->text(), QStringLiteral("Enregistrer"));
        // The documents block is hidden when the form opens.
        QVERIFY(!f->blocDocuments()->isVisible());
        QLineEdit *champ = f->champDocument(Document::validiteCarteIdentite);
        // The stored ISO date 2030-05-01 is shown as 01/05/2030.
        QCOMPARE(champ->text(), QStringLiteral("01/05/2030"));
        QAction *effacer = champ->findChild<QAction *>(QStringLiteral("effacer"));
        QVERIFY(effacer);
        // The field's "effacer" action empties both the field and the state's value at once,
        // without waiting for a save.
        effacer->trigger();
        QCOMPARE(champ->text(), QString());
        QCOMPARE(s->document(Document::validiteCarteIdentite), QString());
        f->done(false);
    }
};

// QTEST_MAIN builds the application and runs each private slot; the .moc include is needed because
// the Q_OBJECT class is defined in this .cpp.
QTEST_MAIN(TestFormulaireTravailleur)
#include "tst_formulaire_travailleur.moc"
