/*
 * Checks Droits::autorise against a table of account kinds. Each data row installs one account, or
 * none, as AuthService's current user. The test then builds a string of '1' and '0' over the
 * actions in the order of the actions list and compares it with the row's expected string. cleanup
 * clears the current user after every row, so no account carries over into the next row or test.
 */
#include "models/utilisateur_app.h"
#include "services/auth_service.h"
#include "services/droits.h"

#include <QTest>

#include <optional>

// Lets QTest::addColumn and QFETCH carry an optional account in a data column, since test data
// travels as QVariant.
Q_DECLARE_METATYPE(std::optional<UtilisateurApp>)

namespace {

// The actions in the order of the expected columns below.
const QList<Action> actions{
    Action::GererTravailleurs, Action::SupprimerTravailleurs, Action::GererNonEnOrdre, Action::GererGroupes,
    Action::MasquerGroupes,    Action::SupprimerGroupes,      Action::AdministrerComptes, Action::ImporterPersonnel,
    Action::DeciderConges,     Action::PlanifierAbsences,
};

// Builds an account from an id and options alone. The other two constructor arguments are fixed,
// so rows differ only where the table says.
UtilisateurApp compte(QString id, UtilisateurApp::Options options)
{
    return UtilisateurApp(std::move(id), QStringLiteral("chef"), QString(), std::move(options));
}

} // namespace

class TestDroits : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Runs after each data row. Without it, the last row's account would stay current for the
    // refus test and any later run.
    void cleanup() { AuthService::instance().setUtilisateurCourant(std::nullopt); }

    // Kinds of account × actions: "1" where the account may.
    void parCompte_data()
    {
        QTest::addColumn<std::optional<UtilisateurApp>>("utilisateur");
        QTest::addColumn<QString>("attendu");
        //                                                                 GT ST NO GG MG SG AC IP DC PA
        QTest::newRow("personne") << std::optional<UtilisateurApp>() << "0000000000";
        QTest::newRow("administrateur")
            << std::optional(compte("a", {.estAdmin = true, .groupesVisibles = "A", .ongletsVisibles = ""}))
            << "1111111111";
        // Compared with the administrator row, the built-in id alone loses column 5
        // (MasquerGroupes), column 7 (AdministrerComptes) and column 9 (DeciderConges), giving
        // 1111010101 instead of 1111111111.
        QTest::newRow("superadmin intégré, non administrateur")
            << std::optional(compte(AuthService::idSuperAdmin, {})) << "1111010101";
        QTest::newRow("sans restriction") << std::optional(compte("u", {})) << "1011000101";
        // Restricting visible groups costs only ImporterPersonnel, the eighth column: 1011000101
        // becomes 1011000001.
        QTest::newRow("restreint à des groupes") << std::optional(compte("u", {.groupesVisibles = "A"}))
                                                 << "1011000001";
        QTest::newRow("onglets : non en ordre et absences")
            << std::optional(compte("u", {.ongletsVisibles = "non_en_ordre;absences"})) << "0010000101";
        QTest::newRow("onglets : gestion des travailleurs et des groupes")
            << std::optional(compte("u", {.groupesVisibles = "", .ongletsVisibles = "gestion_travailleurs;gestion_groupes"}))
            << "1001000000";
        QTest::newRow("approbateur sans onglet")
            << std::optional(compte("u", {.estApprobateurConges = true, .ongletsVisibles = ""})) << "0000000110";
        QTest::newRow("compte personnel sans onglet")
            << std::optional(compte("u", {.estComptePersonnel = true, .groupesVisibles = "", .ongletsVisibles = ""}))
            << "0000000000";
    }
    void parCompte()
    {
        QFETCH(std::optional<UtilisateurApp>, utilisateur);
        QFETCH(QString, attendu);
        AuthService::instance().setUtilisateurCourant(utilisateur);
        QString obtenu;
        // Columns follow the actions list order, so reordering or extending that list means
        // rewriting every expected string in parCompte_data.
        for (const Action a : actions)
            obtenu += Droits::autorise(a) ? QLatin1Char('1') : QLatin1Char('0');
        QCOMPARE(obtenu, attendu);
    }

    // The refusal stands once, in these words.
    void refus() { QCOMPARE(Droits::refus(), QStringLiteral("Action non autorisée pour ce compte.")); }
};

QTEST_GUILESS_MAIN(TestDroits)
#include "tst_droits.moc"
