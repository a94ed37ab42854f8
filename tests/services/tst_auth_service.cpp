/*
 * Tests AuthService in several areas: the password digest, and the tab labels. The visibility
 * rules for tabs, groups and workers, driven by the admin, approver and personal flags and by
 * ';'-separated lists. Login, where the login ignores case but the password must match exactly,
 * and the debug-mode signal, tied to the superadmin id. The first-start creation of the default
 * administrator and superadmin, with generated passwords appended to an accounts file readable by
 * its owner only. Every test gets a new test::MagasinTemporaire from init, destroyed in cleanup,
 * and relies on starting with no accounts and no accounts file.
 */
#include "database/database_helper.h"
#include "models/utilisateur_app.h"
#include "services/auth_service.h"
#include "services/configuration.h"

#include "support/await.h"
#include "support/environnement_test.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

#include <memory>
#include <optional>

Q_DECLARE_METATYPE(std::optional<QString>)

namespace {

// Stores the digest of the plain password, so a test can then log in with the plain password it
// passed here.
UtilisateurApp compte(QString id, QString login, QString motDePasse, UtilisateurApp::Options options = {})
{
    return UtilisateurApp(std::move(id), std::move(login), AuthService::hashMotDePasse(motDePasse),
                          std::move(options));
}

// A linear search by id that returns nullopt when no account has it. QVERIFY(!parId(...))
// therefore checks that an account is absent.
std::optional<UtilisateurApp> parId(const QList<UtilisateurApp> &comptes, const QString &id)
{
    for (const auto &u : comptes) {
        if (u.id() == id)
            return u;
    }
    return std::nullopt;
}

// login -> password, as written in the initial accounts file.
QHash<QString, QString> lireComptesInitiaux()
{
    // A missing or unreadable file gives an empty hash, so notes.size() is 0 in that case.
    QFile f(AuthService::comptesInitiauxChemin());
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QString texte = QString::fromUtf8(f.readAll());
    QHash<QString, QString> resultat;
    // Each account takes two consecutive lines, "login=..." then "mot_de_passe=...". With
    // MultilineOption, ^ and $ match at line breaks, and (.*) cannot cross a newline.
    // "login=chef\nmot_de_passe=abc" yields chef -> abc.
    const QRegularExpression re(QStringLiteral("^login=(.*)\\nmot_de_passe=(.*)$"),
                                QRegularExpression::MultilineOption);
    for (auto it = re.globalMatch(texte); it.hasNext();) {
        const auto m = it.next();
        // QHash::insert replaces an existing key, so a login written twice in the file keeps the
        // password from its later lines.
        resultat.insert(m.captured(1), m.captured(2));
    }
    return resultat;
}

} // namespace

class TestAuthService : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void hashMotDePasse_data();
    void hashMotDePasse();
    void libellesOnglets();

    void canSeeOnglet_data();
    void canSeeOnglet();
    void canSeeGroupe_data();
    void canSeeGroupe();
    void canSeeTravailleur_data();
    void canSeeTravailleur();
    void personneConnecteNeVoitRien();

    void connecter_data();
    void connecter();
    void echecGardeLeCompteConnecte();
    void superAdminEtModeDebug();
    void superAdminReconnuParSonIdentifiant();

    void initialiserAvecMotsDePasseConfigures();
    void initialiserSansMotDePasseGenereUnFichierPrive();
    void initialiserApresSuppressions();
    void superAdminRenommeNestPasRecree();
    void fichierImpossibleAEcrireArreteLaCreation();
    void compteNonEnregistreNeLaisseAucunMotDePasse_data();
    void compteNonEnregistreNeLaisseAucunMotDePasse();
    void fichierExistantRestreintAuProprietaire();

private:
    // Makes the account current directly, with no password check and no database row needed.
    void seConnecterComme(const UtilisateurApp &u) { AuthService::instance().setUtilisateurCourant(u); }

    // Kept in an optional so that init can emplace a new store for each test and cleanup can
    // destroy it before the next one.
    std::optional<test::MagasinTemporaire> m_magasin;
};

void TestAuthService::init()
{
    // A store that fails to set up fails init, and the test it precedes does not run.
    QVERIFY(m_magasin.emplace().isValid());
}

void TestAuthService::cleanup()
{
    m_magasin.reset();
}

void TestAuthService::hashMotDePasse_data()
{
    QTest::addColumn<QString>("motDePasse");
    QTest::addColumn<QString>("hash");
    // The expected digests are fixed hex strings. The null QString row pins the result for empty
    // input, and the "utf-8" row pins how non-ASCII characters are turned into bytes.
    QTest::newRow("vide") << QString() << "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";
    QTest::newRow("abc") << "abc" << "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";
    QTest::newRow("utf-8") << QStringLiteral("Mot de passe é€")
                           << "431861b43170f0755961bb8ba47dce52d66be6491b87e5a29e21a2b14d838a82";
}

void TestAuthService::hashMotDePasse()
{
    QFETCH(QString, motDePasse);
    QFETCH(QString, hash);
    QCOMPARE(AuthService::hashMotDePasse(motDePasse), hash);
}

void TestAuthService::libellesOnglets()
{
    const auto &onglets = AuthService::ongletsDisponibles();
    // Exactly 17 tabs are offered, and 7 of them are flagged sousParametres.
    QCOMPARE(onglets.size(), 17);
    QCOMPARE(AuthService::libelleOnglet(QStringLiteral("parametres_incidents")),
             QStringLiteral("Types d'incidents bovins"));
    QCOMPARE(AuthService::libelleOnglet(QStringLiteral("historique")), QStringLiteral("Historique & Export"));
    QCOMPARE(std::count_if(onglets.cbegin(), onglets.cend(), [](const auto &o) { return o.sousParametres; }), 7);
    // The keys answered by the rule itself are not offered.
    QCOMPARE(AuthService::libelleOnglet(QStringLiteral("accueil")), QString());
    QCOMPARE(AuthService::libelleOnglet(QStringLiteral("mes_conges")), QString());
}

void TestAuthService::canSeeOnglet_data()
{
    QTest::addColumn<bool>("admin");
    QTest::addColumn<bool>("approbateur");
    QTest::addColumn<bool>("personnel");
    QTest::addColumn<std::optional<QString>>("onglets");
    QTest::addColumn<QString>("cle");
    QTest::addColumn<bool>("attendu");

    // nul means the account has no list and so no restriction; vide means a list with nothing in
    // it. The rows show the rules. With a null list every ordinary tab is visible. With an empty
    // list only accueil is. The list is split on ';', empty pieces are skipped, and entries are
    // not trimmed and are compared case-sensitively. An admin sees every tab. approbation_conges
    // needs admin or approver even when listed. mes_conges and changement_mdp follow the personal
    // flag (mes_conges also shows for admin), never the list.
    const std::optional<QString> nul;
    const std::optional<QString> vide = QString();
    const std::optional<QString> deux = QStringLiteral("dashboard;historique");
    const std::optional<QString> videsAutour = QStringLiteral(";;dashboard;");
    const std::optional<QString> espace = QStringLiteral(" dashboard");

    QTest::newRow("null: tout") << false << false << false << nul << "bovins" << true;
    QTest::newRow("null: parametres_db") << false << false << false << nul << "parametres_db" << true;
    QTest::newRow("vide: rien") << false << false << false << vide << "dashboard" << false;
    QTest::newRow("vide: accueil") << false << false << false << vide << "accueil" << true;
    QTest::newRow("liste: dashboard") << false << false << false << deux << "dashboard" << true;
    QTest::newRow("liste: historique") << false << false << false << deux << "historique" << true;
    QTest::newRow("liste: bovins") << false << false << false << deux << "bovins" << false;
    QTest::newRow("vides autour: dashboard") << false << false << false << videsAutour << "dashboard" << true;
    QTest::newRow("vides autour: historique") << false << false << false << videsAutour << "historique" << false;
    QTest::newRow("vides autour: clé vide") << false << false << false << videsAutour << "" << false;
    QTest::newRow("espace: pas rogné") << false << false << false << espace << "dashboard" << false;
    QTest::newRow("casse exacte") << false << false << false << deux << "Dashboard" << false;
    QTest::newRow("admin: liste vide ignorée") << true << false << false << vide << "parametres_db" << true;
    QTest::newRow("admin: approbation") << true << false << false << vide << "approbation_conges" << true;
    QTest::newRow("admin: mes_conges") << true << false << false << vide << "mes_conges" << true;
    QTest::newRow("approbateur") << false << true << false << vide << "approbation_conges" << true;
    QTest::newRow("non approbateur, liste null") << false << false << false << nul << "approbation_conges" << false;
    QTest::newRow("non approbateur, clé listée")
        << false << false << false << std::optional<QString>(QStringLiteral("approbation_conges"))
        << "approbation_conges" << false;
    QTest::newRow("personnel: mes_conges") << false << false << true << vide << "mes_conges" << true;
    QTest::newRow("personnel: changement_mdp") << false << false << true << vide << "changement_mdp" << true;
    QTest::newRow("personnel: autre onglet") << false << false << true << vide << "dashboard" << false;
    QTest::newRow("non personnel: mes_conges listé")
        << false << false << false << std::optional<QString>(QStringLiteral("mes_conges;changement_mdp"))
        << "mes_conges" << false;
    QTest::newRow("non personnel, null: changement_mdp") << false << false << false << nul << "changement_mdp" << false;
}

void TestAuthService::canSeeOnglet()
{
    QFETCH(bool, admin);
    QFETCH(bool, approbateur);
    QFETCH(bool, personnel);
    QFETCH(std::optional<QString>, onglets);
    QFETCH(QString, cle);
    QFETCH(bool, attendu);
    // The login and password do not matter here: only the flags and the list decide canSeeOnglet.
    seConnecterComme(compte(QStringLiteral("u1"), QStringLiteral("marie"), QStringLiteral("x"),
                            {.estAdmin = admin, .estApprobateurConges = approbateur,
                             .estComptePersonnel = personnel, .ongletsVisibles = onglets}));
    QCOMPARE(AuthService::instance().canSeeOnglet(cle), attendu);
}

void TestAuthService::canSeeGroupe_data()
{
    QTest::addColumn<bool>("admin");
    QTest::addColumn<std::optional<QString>>("groupes");
    QTest::addColumn<QString>("groupe");
    QTest::addColumn<bool>("attendu");
    const std::optional<QString> nul;
    const std::optional<QString> vide = QString();
    // The list has empty pieces around and between its entries. "g-" is not visible because each
    // entry is compared whole, not searched for as a substring.
    const std::optional<QString> ab = QStringLiteral(";g-a;;g-b;");
    QTest::newRow("null") << false << nul << "g-x" << true;
    QTest::newRow("vide") << false << vide << "g-a" << false;
    QTest::newRow("listé") << false << ab << "g-b" << true;
    QTest::newRow("non listé") << false << ab << "g-c" << false;
    QTest::newRow("pas de sous-chaîne") << false << ab << "g-" << false;
    QTest::newRow("admin") << true << vide << "g-c" << true;
}

void TestAuthService::canSeeGroupe()
{
    QFETCH(bool, admin);
    QFETCH(std::optional<QString>, groupes);
    QFETCH(QString, groupe);
    QFETCH(bool, attendu);
    seConnecterComme(compte(QStringLiteral("u1"), QStringLiteral("marie"), QStringLiteral("x"),
                            {.estAdmin = admin, .groupesVisibles = groupes}));
    QCOMPARE(AuthService::instance().canSeeGroupe(groupe), attendu);
    // The shortcut the lists take holds only when no group is hidden.
    QCOMPARE(AuthService::instance().voitTousLesGroupes(), admin || !groupes);
    // Whenever the shortcut holds, the per-group answer must also be true, so a list using
    // voitTousLesGroupes never shows fewer groups than canSeeGroupe would.
    if (AuthService::instance().voitTousLesGroupes())
        QVERIFY(attendu);
}

void TestAuthService::canSeeTravailleur_data()
{
    QTest::addColumn<bool>("admin");
    QTest::addColumn<std::optional<QString>>("groupes");
    QTest::addColumn<QStringList>("groupesTravailleur");
    QTest::addColumn<bool>("attendu");
    const std::optional<QString> nul;
    const std::optional<QString> ab = QStringLiteral("g-a;g-b");
    // A worker is visible when any of its groups is in the list. A worker with no group is visible
    // only to an admin or to an account whose list is null, and an empty list hides everyone.
    QTest::newRow("un en commun") << false << ab << QStringList{"g-z", "g-b"} << true;
    QTest::newRow("aucun en commun") << false << ab << QStringList{"g-z"} << false;
    QTest::newRow("sans groupe, restreint") << false << ab << QStringList{} << false;
    QTest::newRow("sans groupe, null") << false << nul << QStringList{} << true;
    QTest::newRow("sans groupe, admin") << true << ab << QStringList{} << true;
    QTest::newRow("liste vide") << false << std::optional<QString>(QString()) << QStringList{"g-a"} << false;
}

void TestAuthService::canSeeTravailleur()
{
    QFETCH(bool, admin);
    QFETCH(std::optional<QString>, groupes);
    QFETCH(QStringList, groupesTravailleur);
    QFETCH(bool, attendu);
    seConnecterComme(compte(QStringLiteral("u1"), QStringLiteral("marie"), QStringLiteral("x"),
                            {.estAdmin = admin, .groupesVisibles = groupes}));
    QCOMPARE(AuthService::instance().canSeeTravailleur(groupesTravailleur), attendu);
    QCOMPARE(AuthService::instance().voitTousLesGroupes(), admin || !groupes);
    if (AuthService::instance().voitTousLesGroupes())
        QVERIFY(attendu);
}

void TestAuthService::personneConnecteNeVoitRien()
{
    // With no current user every answer is false, including accueil, which the rules otherwise
    // always grant.
    auto &auth = AuthService::instance();
    QVERIFY(!auth.utilisateurCourant());
    QVERIFY(!auth.canSeeOnglet(QStringLiteral("accueil")));
    QVERIFY(!auth.canSeeOnglet(QStringLiteral("dashboard")));
    QVERIFY(!auth.canSeeGroupe(QStringLiteral("g-a")));
    QVERIFY(!auth.canSeeTravailleur({}));
    QVERIFY(!auth.voitTousLesGroupes());
    QVERIFY(!auth.estSuperAdmin());
    QVERIFY(!auth.modeDebugActif());
}

void TestAuthService::connecter_data()
{
    QTest::addColumn<QString>("login");
    QTest::addColumn<QString>("motDePasse");
    QTest::addColumn<bool>("attendu");
    // The login matches whatever its case, but it is not trimmed. The password must match exactly:
    // a change in case or a trailing space fails.
    QTest::newRow("exact") << "Marie.Dupont" << "S3cret!" << true;
    QTest::newRow("login minuscules") << "marie.dupont" << "S3cret!" << true;
    QTest::newRow("login majuscules") << "MARIE.DUPONT" << "S3cret!" << true;
    QTest::newRow("mot de passe casse") << "Marie.Dupont" << "s3cret!" << false;
    QTest::newRow("mot de passe non rogné") << "Marie.Dupont" << "S3cret! " << false;
    QTest::newRow("mauvais mot de passe") << "Marie.Dupont" << "autre" << false;
    QTest::newRow("mot de passe vide") << "Marie.Dupont" << "" << false;
    QTest::newRow("login inconnu") << "jean" << "S3cret!" << false;
    QTest::newRow("login non rogné") << " Marie.Dupont" << "S3cret!" << false;
}

void TestAuthService::connecter()
{
    QFETCH(QString, login);
    QFETCH(QString, motDePasse);
    QFETCH(bool, attendu);
    auto &db = DatabaseHelper::instance();
    // The account may see only dashboard, so a successful login is also checked to carry the
    // stored row's tab list.
    const auto marie = compte(QStringLiteral("id-marie"), QStringLiteral("Marie.Dupont"), QStringLiteral("S3cret!"),
                              {.ongletsVisibles = QStringLiteral("dashboard")});
    test::await(db.insertUtilisateur(marie));
    auto &auth = AuthService::instance();
    // An ordinary account's login, whether it succeeds or fails, must never emit
    // modeDebugActifChanged.
    QSignalSpy spy(&auth, &AuthService::modeDebugActifChanged);
    QCOMPARE(test::await(auth.connecter(login, motDePasse)), attendu);
    QCOMPARE(auth.utilisateurCourant().has_value(), attendu);
    if (attendu) {
        QCOMPARE(auth.utilisateurCourant()->id(), marie.id());
        QCOMPARE(auth.utilisateurCourant()->login(), marie.login());
        QVERIFY(auth.canSeeOnglet(QStringLiteral("dashboard")));
        QVERIFY(!auth.canSeeOnglet(QStringLiteral("bovins")));
    }
    QVERIFY(!auth.modeDebugActif());
    QCOMPARE(spy.count(), 0);
}

void TestAuthService::echecGardeLeCompteConnecte()
{
    auto &db = DatabaseHelper::instance();
    test::await(db.insertUtilisateur(compte(QStringLiteral("id-a"), QStringLiteral("a"), QStringLiteral("pa"))));
    test::await(db.insertUtilisateur(compte(QStringLiteral("id-b"), QStringLiteral("b"), QStringLiteral("pb"))));
    auto &auth = AuthService::instance();
    QVERIFY(test::await(auth.connecter(QStringLiteral("a"), QStringLiteral("pa"))));
    // The right login with another account's password fails, and the account already connected
    // stays current.
    QVERIFY(!test::await(auth.connecter(QStringLiteral("b"), QStringLiteral("pa"))));
    QCOMPARE(auth.utilisateurCourant()->id(), QStringLiteral("id-a"));
    auth.deconnecter();
    QVERIFY(!auth.utilisateurCourant());
}

void TestAuthService::superAdminEtModeDebug()
{
    auto &db = DatabaseHelper::instance();
    // The superadmin is recognised by AuthService::idSuperAdmin. "ROOT" matching "root" shows that
    // its login also ignores case.
    test::await(db.insertUtilisateur(compte(AuthService::idSuperAdmin, QStringLiteral("root"), QStringLiteral("ps"),
                                            {.estAdmin = true})));
    test::await(db.insertUtilisateur(compte(QStringLiteral("id-b"), QStringLiteral("b"), QStringLiteral("pb"),
                                            {.estAdmin = true})));
    auto &auth = AuthService::instance();
    QSignalSpy spy(&auth, &AuthService::modeDebugActifChanged);
    QVERIFY(test::await(auth.connecter(QStringLiteral("ROOT"), QStringLiteral("ps"))));
    // The signal fires only when the value changes. The count goes to 1 when it first becomes
    // true, stays there for the same login again and for a failed login, goes to 2 when b logs in,
    // 3 when root logs in again, and 4 at logout. A second logout changes nothing.
    QCOMPARE(spy.count(), 1);
    QVERIFY(auth.modeDebugActif());
    // The value can also be read through the meta-object property, as a QML binding would read it.
    QVERIFY(auth.property("modeDebugActif").toBool());
    QVERIFY(auth.estSuperAdmin());

    QVERIFY(test::await(auth.connecter(QStringLiteral("root"), QStringLiteral("ps"))));
    QCOMPARE(spy.count(), 1); // same value: nobody notified
    QVERIFY(!test::await(auth.connecter(QStringLiteral("b"), QStringLiteral("mauvais"))));
    QCOMPARE(spy.count(), 1);
    QVERIFY(auth.modeDebugActif());

    QVERIFY(test::await(auth.connecter(QStringLiteral("b"), QStringLiteral("pb"))));
    QCOMPARE(spy.count(), 2);
    QVERIFY(!auth.modeDebugActif());
    QVERIFY(!auth.estSuperAdmin());

    QVERIFY(test::await(auth.connecter(QStringLiteral("root"), QStringLiteral("ps"))));
    QCOMPARE(spy.count(), 3);
    auth.deconnecter();
    QCOMPARE(spy.count(), 4);
    QVERIFY(!auth.modeDebugActif());
    auth.deconnecter();
    QCOMPARE(spy.count(), 4);
}

void TestAuthService::superAdminReconnuParSonIdentifiant()
{
    auto &db = DatabaseHelper::instance();
    // The login "superadmin" under another id is neither superadmin nor debug: only the id
    // decides.
    test::await(db.insertUtilisateur(compte(QStringLiteral("autre-id"), QStringLiteral("superadmin"),
                                            QStringLiteral("p"), {.estAdmin = true})));
    auto &auth = AuthService::instance();
    QSignalSpy spy(&auth, &AuthService::modeDebugActifChanged);
    QVERIFY(test::await(auth.connecter(QStringLiteral("superadmin"), QStringLiteral("p"))));
    QVERIFY(!auth.estSuperAdmin());
    QVERIFY(!auth.modeDebugActif());
    QCOMPARE(spy.count(), 0);
}

void TestAuthService::initialiserAvecMotsDePasseConfigures()
{
    Configuration config;
    config.comptes.adminLogin = QStringLiteral("chef");
    config.comptes.adminMotDePasse = QStringLiteral("mdp admin");
    config.comptes.superadminLogin = QStringLiteral("root");
    config.comptes.superadminMotDePasse = QStringLiteral("mdp root");
    // Both logins and passwords come from the installed configuration, so no password is generated
    // and no accounts file is written.
    Configuration::installer(config);

    auto &auth = AuthService::instance();
    test::await(auth.initialiserAdminParDefaut());
    auto comptes = test::await(DatabaseHelper::instance().getAllUtilisateurs());
    QCOMPARE(comptes.size(), 2);
    const auto admin = parId(comptes, AuthService::idAdminParDefaut);
    const auto sa = parId(comptes, AuthService::idSuperAdmin);
    QVERIFY(admin && sa);
    QCOMPARE(admin->login(), QStringLiteral("chef"));
    QCOMPARE(admin->motDePasseHash(), AuthService::hashMotDePasse(QStringLiteral("mdp admin")));
    QVERIFY(admin->estAdmin());
    QVERIFY(!admin->estApprobateurConges() && !admin->estComptePersonnel());
    // The created administrator has only estAdmin set: no lists (all null), no worker, and no
    // approver or personal flag.
    QVERIFY(!admin->groupesVisibles() && !admin->ongletsVisibles() && !admin->travailleurId());
    QCOMPARE(sa->login(), QStringLiteral("root"));
    QCOMPARE(sa->motDePasseHash(), AuthService::hashMotDePasse(QStringLiteral("mdp root")));
    QVERIFY(sa->estAdmin());
    QVERIFY(!QFile::exists(AuthService::comptesInitiauxChemin()));

    QVERIFY(test::await(auth.connecter(QStringLiteral("Root"), QStringLiteral("mdp root"))));
    QVERIFY(auth.modeDebugActif());

    // A second call finds both ids already present and adds no row.
    test::await(auth.initialiserAdminParDefaut());
    comptes = test::await(DatabaseHelper::instance().getAllUtilisateurs());
    QCOMPARE(comptes.size(), 2);
}

void TestAuthService::initialiserSansMotDePasseGenereUnFichierPrive()
{
    auto &auth = AuthService::instance();
    test::await(auth.initialiserAdminParDefaut());
    const auto comptes = test::await(DatabaseHelper::instance().getAllUtilisateurs());
    QCOMPARE(comptes.size(), 2);
    const auto admin = parId(comptes, AuthService::idAdminParDefaut);
    const auto sa = parId(comptes, AuthService::idSuperAdmin);
    QVERIFY(admin && sa);
    QCOMPARE(admin->login(), Configuration::loginAdminParDefaut);
    QCOMPARE(sa->login(), Configuration::loginSuperadminParDefaut);

    const QString chemin = AuthService::comptesInitiauxChemin();
    // The accounts file sits in the "databases" folder of the temporary store.
    QCOMPARE(QFileInfo(chemin).absolutePath(), QDir(m_magasin->path()).absoluteFilePath(QStringLiteral("databases")));
#ifdef Q_OS_UNIX
    // QFile reports the User flags for the current user, so they are masked out. What remains must
    // be exactly owner read and write, with no group or other bit set.
    QCOMPARE(QFile::permissions(chemin) & ~(QFileDevice::ReadUser | QFileDevice::WriteUser),
             QFileDevice::ReadOwner | QFileDevice::WriteOwner);
#endif
    const auto notes = lireComptesInitiaux();
    QCOMPARE(notes.size(), 2);
    const QString mdpAdmin = notes.value(admin->login());
    const QString mdpSa = notes.value(sa->login());
    // Each generated password is at least 16 characters, the two differ, and each matches its
    // stored digest.
    QVERIFY(mdpAdmin.size() >= 16);
    QVERIFY(mdpSa.size() >= 16);
    QVERIFY(mdpAdmin != mdpSa);
    QCOMPARE(admin->motDePasseHash(), AuthService::hashMotDePasse(mdpAdmin));
    QCOMPARE(sa->motDePasseHash(), AuthService::hashMotDePasse(mdpSa));
    QVERIFY(test::await(auth.connecter(admin->login(), mdpAdmin)));

    // A second start finds both accounts: the file is not written again.
    QFile f(chemin);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray avant = f.readAll();
    f.close();
    test::await(auth.initialiserAdminParDefaut());
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), avant);
}

void TestAuthService::initialiserApresSuppressions()
{
    auto &auth = AuthService::instance();
    auto &helper = DatabaseHelper::instance();
    test::await(auth.initialiserAdminParDefaut());
    Database *db = test::await(helper.database());
    test::await(db->execute(QStringLiteral("DELETE FROM utilisateurs_app")));
    test::await(helper.insertUtilisateur(compte(QStringLiteral("id-b"), QStringLiteral("b"), QStringLiteral("pb"))));
    // Read after the first start. The later read returns the newer password, because new lines are
    // appended and the later entry replaces the earlier one in the hash.
    const QString ancienMdpSa = lireComptesInitiaux().value(Configuration::loginSuperadminParDefaut);

    // The table is not empty: only the superadmin comes back, with a new password.
    test::await(auth.initialiserAdminParDefaut());
    const auto comptes = test::await(helper.getAllUtilisateurs());
    QCOMPARE(comptes.size(), 2);
    // The default administrator is not recreated once the table holds any account.
    QVERIFY(!parId(comptes, AuthService::idAdminParDefaut));
    const auto sa = parId(comptes, AuthService::idSuperAdmin);
    QVERIFY(sa);
    const QString nouveauMdpSa = lireComptesInitiaux().value(Configuration::loginSuperadminParDefaut);
    QVERIFY(nouveauMdpSa != ancienMdpSa);
    QCOMPARE(sa->motDePasseHash(), AuthService::hashMotDePasse(nouveauMdpSa));
}

void TestAuthService::superAdminRenommeNestPasRecree()
{
    auto &auth = AuthService::instance();
    auto &helper = DatabaseHelper::instance();
    test::await(helper.insertUtilisateur(compte(AuthService::idSuperAdmin, QStringLiteral("ancien-root"),
                                                QStringLiteral("p"), {.estAdmin = true})));
    test::await(auth.initialiserAdminParDefaut());
    const auto comptes = test::await(helper.getAllUtilisateurs());
    QCOMPARE(comptes.size(), 1);
    QCOMPARE(comptes.first().login(), QStringLiteral("ancien-root"));
    QVERIFY(!QFile::exists(AuthService::comptesInitiauxChemin()));
}

void TestAuthService::fichierImpossibleAEcrireArreteLaCreation()
{
    // No account may be created with a password that nobody can read.
    QVERIFY(QDir().mkpath(AuthService::comptesInitiauxChemin())); // a folder in the file's place
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, test::await(AuthService::instance().initialiserAdminParDefaut()));
    QVERIFY(test::await(DatabaseHelper::instance().getAllUtilisateurs()).isEmpty());
}

void TestAuthService::compteNonEnregistreNeLaisseAucunMotDePasse_data()
{
    // Two axes: whether an accounts file existed beforehand, and whether the superadmin's row
    // fails at its insert or at the commit.
    QTest::addColumn<bool>("fichierExistant");
    QTest::addColumn<bool>("aLaValidation");
    QTest::newRow("insertion refusée") << false << false;
    QTest::newRow("insertion refusée, fichier existant") << true << false;
    // The row is in and the password written, then the commit fails: the lines go again.
    QTest::newRow("validation refusée") << false << true;
    QTest::newRow("validation refusée, fichier existant") << true << true;
}

void TestAuthService::compteNonEnregistreNeLaisseAucunMotDePasse()
{
    QFETCH(bool, fichierExistant);
    QFETCH(bool, aLaValidation);
    const QString chemin = AuthService::comptesInitiauxChemin();
    QVERIFY(QDir().mkpath(QFileInfo(chemin).absolutePath()));
    if (fichierExistant) {
        QFile f(chemin);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("# ancien contenu\n");
    }
    // The default administrator goes in; the superadmin's row is refused.
    if (aLaValidation) {
        // A deferred reference broken by the insert: SQLite refuses the commit itself.
        test::executer(QStringLiteral("PRAGMA foreign_keys = ON"));
        // The reference is deferred, so the orphan row added by the trigger is only rejected when
        // the transaction commits.
        test::executer(QStringLiteral("CREATE TABLE parent (id TEXT PRIMARY KEY)"));
        test::executer(QStringLiteral("CREATE TABLE enfant (parent_id TEXT REFERENCES parent(id) "
                                      "DEFERRABLE INITIALLY DEFERRED)"));
        // Fires only for the row whose id the trigger names. After that row's insert it adds a
        // child pointing at a parent that does not exist.
        test::executer(QStringLiteral("CREATE TRIGGER refus AFTER INSERT ON utilisateurs_app "
                                      "WHEN NEW.id = 'superadmin-builtin' "
                                      "BEGIN INSERT INTO enfant VALUES ('absent'); END"));
    } else {
        // Makes the insert of that row fail at once, before it is written.
        test::executer(QStringLiteral("CREATE TRIGGER refus BEFORE INSERT ON utilisateurs_app "
                                      "WHEN NEW.id = 'superadmin-builtin' "
                                      "BEGIN SELECT RAISE(ABORT, 'compte refusé'); END"));
    }

    // The database error reaches the caller, yet the default administrator's row remains, so it is
    // committed separately from the superadmin's.
    QVERIFY_THROWS_EXCEPTION(DatabaseException, test::await(AuthService::instance().initialiserAdminParDefaut()));
    const auto comptes = test::await(DatabaseHelper::instance().getAllUtilisateurs());
    QCOMPARE(comptes.size(), 1);
    QCOMPARE(comptes.first().id(), AuthService::idAdminParDefaut);
    // Only the account that exists has its password in the file.
    const auto notes = lireComptesInitiaux();
    // The file holds only the administrator's login, and its password matches that account's
    // digest.
    QCOMPARE(notes.keys(), QStringList{Configuration::loginAdminParDefaut});
    QCOMPARE(comptes.first().motDePasseHash(), AuthService::hashMotDePasse(notes.value(Configuration::loginAdminParDefaut)));
    QFile f(chemin);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray contenu = f.readAll();
    // Old content stays at the start only when the file existed. Exactly one "login=" line is
    // present, and the remaining entry is followed by a blank line.
    QCOMPARE(contenu.startsWith("# ancien contenu\n"), fichierExistant);
    QCOMPARE(contenu.count("login="), 1);
    QVERIFY(contenu.endsWith("\n\n"));
}

void TestAuthService::fichierExistantRestreintAuProprietaire()
{
    const QString chemin = AuthService::comptesInitiauxChemin();
    QVERIFY(QDir().mkpath(QFileInfo(chemin).absolutePath()));
    {
        QFile f(chemin);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("# ancien contenu\n");
    }
    QVERIFY(QFile::setPermissions(chemin, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup
                                              | QFileDevice::ReadOther));
    test::await(AuthService::instance().initialiserAdminParDefaut());
#ifdef Q_OS_UNIX
    // Checked on Unix only, where these permission bits are reported.
    QCOMPARE(QFile::permissions(chemin) & (QFileDevice::ReadGroup | QFileDevice::ReadOther), QFileDevice::Permissions());
#endif
    QFile f(chemin);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QVERIFY(f.readAll().startsWith("# ancien contenu\n")); // appended, not replaced
    // Both new accounts were appended after the old content.
    QCOMPARE(lireComptesInitiaux().size(), 2);
}

QTEST_GUILESS_MAIN(TestAuthService)
#include "tst_auth_service.moc"
