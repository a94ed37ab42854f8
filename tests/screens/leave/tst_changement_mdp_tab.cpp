/*
 * Tests the password-change tab, both through its widgets and through its state object alone.
 * Before each test function and each data row, init builds a fresh temporary store, sets the
 * personal-account default password to "12345" and registers one personal account with the
 * password "ancien". cleanup destroys that store afterwards. Each test fills the three fields,
 * runs one change to completion and then checks the last message, the saving flag and the stored
 * hash.
 */
#include "database/database.h"
#include "database/database_helper.h"
#include "screens/leave/changement_mdp_tab.h"
#include "services/auth_service.h"
#include "services/configuration.h"
#include "widgets/screen_stack.h"

#include "support/await.h"
#include "support/environnement_test.h"
#include "support/hote_factice.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QSemaphore>
#include <QTest>

#include <memory>
#include <optional>

namespace {

// The only account init registers. Rows that pass another id test failed lookups, while this
// account's record is compared before and after.
const QString kId = QStringLiteral("u-perso");

// Awaits the full account list from the store and returns the one with a matching id, or nullopt.
// Callers dereference the result directly, so they rely on init having registered kId.
std::optional<UtilisateurApp> compte(const QString &id)
{
    for (const UtilisateurApp &u : test::await(DatabaseHelper::instance().getAllUtilisateurs()))
        if (u.id() == id)
            return u;
    return std::nullopt;
}

} // namespace

class TestChangementMdpTab : public QObject
{
    Q_OBJECT

private:
    // Kept optional so init can build a new store for every run and cleanup can drop it. Emplacing
    // it inside QVERIFY fails the run if the store is invalid.
    std::optional<test::MagasinTemporaire> m_magasin;

private Q_SLOTS:
    // Runs before every test function and every data row, so each row starts with the password
    // "ancien" and the default "12345".
    void init()
    {
        QVERIFY(m_magasin.emplace().isValid());
        Configuration c;
        c.comptes.motDePasseComptePersonnel = QStringLiteral("12345");
        Configuration::installer(c);
        test::enregistrerCompte(kId, "jdupont", "ancien", {.estComptePersonnel = true, .travailleurId = "t1"});
    }
    // Dropping the store also discards the refus trigger and any changed rights, so no later run
    // sees them.
    void cleanup() { m_magasin.reset(); }

    // Each refusal, with its colour; the stored hash stays the old one.
    void refus_data()
    {
        QTest::addColumn<QString>("utilisateurId");
        QTest::addColumn<QString>("ancien");
        QTest::addColumn<QString>("nouveau");
        QTest::addColumn<QString>("confirmation");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("genre");
        // The genre column holds an int, so the SnackKind values are converted here and compared
        // as ints in refus.
        const int orange = int(SnackKind::Warning);
        const int rouge = int(SnackKind::Error);
        const QString remplir = QStringLiteral("Veuillez remplir tous les champs");
        // Any empty field gives the fill message in orange before any other check, even when the
        // other two fields disagree.
        QTest::newRow("trois vides") << kId << "" << "" << "" << remplir << orange;
        QTest::newRow("confirmation vide") << kId << "ancien" << "nouveau" << "" << remplir << orange;
        QTest::newRow("ancien vide") << kId << "" << "nouveau" << "nouveau" << remplir << orange;
        // "abc" matches its confirmation but has only 3 characters, under the minimum of 4.
        QTest::newRow("trois caractères identiques") << kId << "ancien" << "abc" << "abc"
                                                     << "Le mot de passe doit contenir au moins 4 caractères" << orange;
        // The mismatch is checked before the length.
        QTest::newRow("trois caractères différents") << kId << "ancien" << "abc" << "abd"
                                                     << "Les nouveaux mots de passe ne correspondent pas" << rouge;
        // The two entries differ only in case and are still refused, so the comparison is
        // case-sensitive.
        QTest::newRow("casse différente") << kId << "ancien" << "Secret" << "secret"
                                          << "Les nouveaux mots de passe ne correspondent pas" << rouge;
        // "12345" passes the 4-character minimum but equals the configured default set in init, so
        // it is refused.
        QTest::newRow("mot de passe par défaut") << kId << "ancien" << "12345" << "12345"
                                                 << "Choisissez un mot de passe différent du mot de passe par défaut"
                                                 << orange;
        // The old password is checked case-sensitively: "ANCIEN" does not match "ancien".
        QTest::newRow("ancien faux") << kId << "ANCIEN" << "nouveau" << "nouveau" << "Ancien mot de passe incorrect"
                                     << rouge;
        // A trailing space is not trimmed: "ancien " fails against the stored "ancien".
        QTest::newRow("ancien sans son espace") << kId << "ancien " << "nouveau" << "nouveau"
                                                << "Ancien mot de passe incorrect" << rouge;
        // All three fields are valid here, so only the id fails: a null id and an id absent from
        // the store give the same red message.
        QTest::newRow("personne connecté") << QString() << "ancien" << "nouveau" << "nouveau"
                                           << "Utilisateur introuvable" << rouge;
        QTest::newRow("compte inconnu") << "u-absent" << "ancien" << "nouveau" << "nouveau"
                                        << "Utilisateur introuvable" << rouge;
    }
    void refus()
    {
        QFETCH(QString, utilisateurId);
        QFETCH(QString, ancien);
        QFETCH(QString, nouveau);
        QFETCH(QString, confirmation);
        QFETCH(QString, message);
        QFETCH(int, genre);
        // Taken before the tab exists, so the whole record, updatedAt included, can be compared
        // once the attempt ends.
        const UtilisateurApp avant = *compte(kId);
        ChangementMdpTab onglet(utilisateurId);
        ChangementMdpTabState *s = onglet.state();
        s->setTexte(ChangementMdpTabState::ancien, ancien);
        s->setTexte(ChangementMdpTabState::nouveau, nouveau);
        s->setTexte(ChangementMdpTabState::confirmation, confirmation);
        // Awaiting the returned task lets every check below see the finished attempt.
        test::await(s->changerMotDePasse());
        QVERIFY(s->dernierMessage());
        QCOMPARE(s->dernierMessage()->texte, message);
        QCOMPARE(int(s->dernierMessage()->genre), genre);
        // After a refusal the saving flag is down and the button is enabled again, so the user can
        // retry at once.
        QVERIFY(!s->enregistrement());
        QVERIFY(onglet.boutonEnregistrer()->isEnabled());
        // The entries stay as typed.
        QCOMPARE(s->texte(ChangementMdpTabState::nouveau), nouveau);
        QCOMPARE(onglet.champ(ChangementMdpTabState::confirmation)->text(), confirmation);
        // Whole-record equality shows that a refusal writes nothing at all.
        QCOMPARE(*compte(kId), avant);
    }

    // A change typed in the fields: stored hashed as typed (spaces kept), stamped, fields
    // emptied, the signed-in account refreshed; the next sign-in needs the new password.
    void changementReussi()
    {
        // Signs in and then sets the stored record as the current user, so the test can check that
        // this in-memory copy is refreshed after the save.
        test::connecterCompte({.estComptePersonnel = true}, "jdupont");
        AuthService::instance().setUtilisateurCourant(*compte(kId));
        const UtilisateurApp avant = *compte(kId);
        ScreenStack pile;
        auto *onglet = new ChangementMdpTab(kId);
        pile.push(onglet);
        QTest::keyClicks(onglet->champ(ChangementMdpTabState::ancien), "ancien");
        // Leading, inner and trailing spaces are typed on purpose. The hash check and the sign-in
        // attempts below show they are stored without trimming.
        QTest::keyClicks(onglet->champ(ChangementMdpTabState::nouveau), " neuf 1 ");
        QTest::keyClicks(onglet->champ(ChangementMdpTabState::confirmation), " neuf 1 ");
        QTest::qWait(2); // the stamp must be able to move
        onglet->boutonEnregistrer()->click();
        // The button turns disabled as soon as it is clicked, before the asynchronous save ends.
        // QTRY_VERIFY then polls until the saving flag drops.
        QVERIFY(!onglet->boutonEnregistrer()->isEnabled());
        QTRY_VERIFY(!onglet->state()->enregistrement());
        QCOMPARE(onglet->state()->dernierMessage()->texte, QStringLiteral("Mot de passe modifié avec succès"));
        QCOMPARE(onglet->state()->dernierMessage()->genre, SnackKind::Success);
        // The success text also appears as a snack shown by the stack that holds the tab.
        QCOMPARE(test::texteSnack(&pile), QStringLiteral("Mot de passe modifié avec succès"));
        const UtilisateurApp apres = *compte(kId);
        QCOMPARE(apres.motDePasseHash(), AuthService::hashMotDePasse(" neuf 1 "));
        QVERIFY(apres.updatedAt() > avant.updatedAt());
        QCOMPARE(apres.login(), avant.login());
        QCOMPARE(apres.travailleurId(), avant.travailleurId());
        // The fields are emptied only on success. The refusal rows show they are kept otherwise.
        for (auto champ : {ChangementMdpTabState::ancien, ChangementMdpTabState::nouveau,
                           ChangementMdpTabState::confirmation})
            QVERIFY(onglet->champ(champ)->text().isEmpty());
        // The current user's copy gets both the new hash and the new stamp, so it matches the
        // stored row.
        QCOMPARE(AuthService::instance().utilisateurCourant()->motDePasseHash(), apres.motDePasseHash());
        QCOMPARE(AuthService::instance().utilisateurCourant()->updatedAt(), apres.updatedAt());

        AuthService::instance().deconnecter();
        // After sign-out, the old password fails, the trimmed "neuf 1" fails, and only the exact
        // spaced text succeeds.
        QVERIFY(!test::await(AuthService::instance().connecter("jdupont", "ancien")));
        QVERIFY(!test::await(AuthService::instance().connecter("jdupont", "neuf 1")));
        QVERIFY(test::await(AuthService::instance().connecter("jdupont", " neuf 1 ")));
    }

    // Only the hash is written: rights given to the account while the old password was being
    // checked stay.
    void droitsChangesEntreTemps()
    {
        AuthService::instance().setUtilisateurCourant(*compte(kId));
        // Raw access to the store, used to queue a blocking job and a direct SQL update around the
        // change.
        Database *base = test::await(DatabaseHelper::instance().database());
        ChangementMdpTab onglet(kId);
        ChangementMdpTabState *s = onglet.state();
        s->setTexte(ChangementMdpTabState::ancien, "ancien");
        s->setTexte(ChangementMdpTabState::nouveau, "nouveau");
        s->setTexte(ChangementMdpTabState::confirmation, "nouveau");
        // The store is held busy so that the change's read surely waits in its queue.
        auto libre = std::make_shared<QSemaphore>();
        // The semaphore starts at zero, so this job blocks in acquire and holds the store's queue
        // until release below.
        auto retenue = base->run([libre](SqlConnection &) {
            libre->acquire();
            return 0;
        });
        // Started but not awaited: the flag is already up even though the change's read cannot run
        // yet.
        auto changement = s->changerMotDePasse();
        QVERIFY(s->enregistrement());
        // Queued behind the change's read, before its write.
        auto droits = base->execute(QStringLiteral("UPDATE utilisateurs_app SET est_approbateur_conges = 1,"
                                                   " groupes_visibles = 'g1' WHERE id = ?"),
                                    {kId});
        // Releasing lets the queued jobs run in order: the blocker, the change's read, the rights
        // update, then the change's write.
        libre->release();
        // Each task is awaited in the order it was queued, so all work has ended before the
        // checks.
        test::await(std::move(retenue));
        test::await(std::move(changement));
        test::await(std::move(droits));
        QCOMPARE(s->dernierMessage()->texte, QStringLiteral("Mot de passe modifié avec succès"));
        const UtilisateurApp apres = *compte(kId);
        QCOMPARE(apres.motDePasseHash(), AuthService::hashMotDePasse("nouveau"));
        // Both rights were set after the change read the account, so they survive only if its
        // write touches the hash alone.
        QVERIFY(apres.estApprobateurConges());
        QCOMPARE(apres.groupesVisibles(), std::optional<QString>("g1"));
        AuthService::instance().deconnecter();
    }

    // The keyboard alone: Tab goes down the fields to the button, Enter in any field saves.
    void auClavier()
    {
        // A real, active window is needed so that focus moves and key events reach the focused
        // widget.
        ScreenStack pile;
        auto *onglet = new ChangementMdpTab(kId);
        pile.push(onglet);
        pile.resize(500, 600);
        pile.show();
        QVERIFY(QTest::qWaitForWindowActive(&pile));
        onglet->champ(ChangementMdpTabState::ancien)->setFocus();
        QTest::keyClicks(QApplication::focusWidget(), "ancien");
        // Each field's eye is the stop after it.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        // Each field's eye is looked up by its object name (oeil_ancien, oeil_nouveau,
        // oeil_confirmation).
        QCOMPARE(QApplication::focusWidget()->objectName(), QStringLiteral("oeil_ancien"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), onglet->champ(ChangementMdpTabState::nouveau));
        QTest::keyClicks(QApplication::focusWidget(), "nouveau");
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget()->objectName(), QStringLiteral("oeil_nouveau"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), onglet->champ(ChangementMdpTabState::confirmation));
        // Enter on an incomplete form reports what is missing.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QTRY_VERIFY(onglet->state()->dernierMessage());
        QCOMPARE(onglet->state()->dernierMessage()->texte, QStringLiteral("Veuillez remplir tous les champs"));
        QTest::keyClicks(QApplication::focusWidget(), "nouveau");
        // The keypad Enter, sent with KeypadModifier, also saves.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Enter, Qt::KeypadModifier);
        QTRY_COMPARE(onglet->state()->dernierMessage()->texte, QStringLiteral("Mot de passe modifié avec succès"));
        QCOMPARE(compte(kId)->motDePasseHash(), AuthService::hashMotDePasse("nouveau"));
        // Tabbing after a save shows the chain ends with the confirmation's eye and then the
        // button.
        QTest::keyClick(onglet->champ(ChangementMdpTabState::confirmation), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget()->objectName(), QStringLiteral("oeil_confirmation"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), onglet->boutonEnregistrer());
    }

    // The eye of each field shows and masks its own text only.
    void oeilParChamp()
    {
        ChangementMdpTab onglet(kId);
        // The three enum values 0 to 2 cover every field, and all of them start masked.
        for (int i = 0; i < 3; ++i) {
            const auto champ = static_cast<ChangementMdpTabState::Champ>(i);
            QCOMPARE(onglet.champ(champ)->echoMode(), QLineEdit::Password);
        }
        // Triggering the same eye twice toggles: the first trigger reveals only this field, the
        // second masks it again.
        onglet.oeil(ChangementMdpTabState::nouveau)->trigger();
        QCOMPARE(onglet.champ(ChangementMdpTabState::nouveau)->echoMode(), QLineEdit::Normal);
        QCOMPARE(onglet.champ(ChangementMdpTabState::ancien)->echoMode(), QLineEdit::Password);
        QCOMPARE(onglet.champ(ChangementMdpTabState::confirmation)->echoMode(), QLineEdit::Password);
        onglet.oeil(ChangementMdpTabState::nouveau)->trigger();
        QCOMPARE(onglet.champ(ChangementMdpTabState::nouveau)->echoMode(), QLineEdit::Password);
    }

    // A second press while the first change runs starts nothing.
    void doublePression()
    {
        ChangementMdpTab onglet(kId);
        ChangementMdpTabState *s = onglet.state();
        s->setTexte(ChangementMdpTabState::ancien, "ancien");
        s->setTexte(ChangementMdpTabState::nouveau, "nouveau");
        s->setTexte(ChangementMdpTabState::confirmation, "nouveau");
        // Left running on purpose, so the second call below happens while the flag is up.
        auto premier = s->changerMotDePasse();
        QVERIFY(s->enregistrement());
        // The second call finishes without ending the first: the flag is still up afterwards, and
        // the one change then succeeds.
        test::await(s->changerMotDePasse());
        QVERIFY(s->enregistrement());
        test::await(std::move(premier));
        QVERIFY(!s->enregistrement());
        QCOMPARE(s->dernierMessage()->texte, QStringLiteral("Mot de passe modifié avec succès"));
    }

    // Without a window: the host is told the outcome once; only a change that went through
    // moves the stored hash.
    void hoteSansFenetre_data()
    {
        QTest::addColumn<QString>("ancien");
        QTest::addColumn<bool>("ecritureRefusee");
        QTest::addColumn<QString>("message");
        QTest::addColumn<SnackKind>("genre");
        QTest::newRow("modifié") << "ancien" << false << "Mot de passe modifié avec succès" << SnackKind::Success;
        QTest::newRow("ancien faux") << "autre" << false << "Ancien mot de passe incorrect" << SnackKind::Error;
        QTest::newRow("écriture refusée") << "ancien" << true
                                          << "Le mot de passe n'a pas pu être enregistré. Réessayez."
                                          << SnackKind::Error;
    }
    // The state is built without a tab, with a fake host that records each message it is sent.
    void hoteSansFenetre()
    {
        QFETCH(QString, ancien);
        QFETCH(bool, ecritureRefusee);
        QFETCH(QString, message);
        QFETCH(SnackKind, genre);
        // The trigger aborts every UPDATE on utilisateurs_app, so the old-password check still
        // passes but the write fails.
        if (ecritureRefusee)
            test::executer(
                "CREATE TRIGGER refus BEFORE UPDATE ON utilisateurs_app BEGIN SELECT RAISE(ABORT, 'refus'); END");
        const QString hashAvant = compte(kId)->motDePasseHash();
        auto hote = std::make_shared<test::HoteFactice>();
        ChangementMdpTabState s(kId, hote);
        s.setTexte(ChangementMdpTabState::ancien, ancien);
        s.setTexte(ChangementMdpTabState::nouveau, "nouveau");
        s.setTexte(ChangementMdpTabState::confirmation, "nouveau");
        test::await(s.changerMotDePasse());
        // Exactly one message reaches the host, whatever the outcome.
        QCOMPARE(hote->textes(), QStringList{message});
        QCOMPARE(hote->messages.first().genre, genre);
        const bool change = genre == SnackKind::Success;
        QCOMPARE(compte(kId)->motDePasseHash(),
                 change ? AuthService::hashMotDePasse("nouveau") : hashAvant);
        // The new-password field is cleared only when the change succeeded.
        QCOMPARE(s.texte(ChangementMdpTabState::nouveau), change ? QString() : QStringLiteral("nouveau"));
    }

    // A store that cannot be written ends the saving state in red.
    void echecEcriture()
    {
        ChangementMdpTab onglet(kId);
        ChangementMdpTabState *s = onglet.state();
        // Created after the tab is built, so only the final write is refused.
        test::executer("CREATE TRIGGER refus BEFORE UPDATE ON utilisateurs_app BEGIN SELECT RAISE(ABORT, 'refus'); END");
        s->setTexte(ChangementMdpTabState::ancien, "ancien");
        s->setTexte(ChangementMdpTabState::nouveau, "nouveau");
        s->setTexte(ChangementMdpTabState::confirmation, "nouveau");
        test::await(s->changerMotDePasse());
        QVERIFY(!s->enregistrement());
        QCOMPARE(s->dernierMessage()->genre, SnackKind::Error);
        // After the failure the typed text is kept and the button is enabled again, so the user
        // can retry.
        QCOMPARE(s->texte(ChangementMdpTabState::nouveau), QStringLiteral("nouveau"));
        QVERIFY(onglet.boutonEnregistrer()->isEnabled());
    }
};

// QTEST_MAIN creates the application the widgets need and runs each private slot. The .moc include
// is needed because the Q_OBJECT class is declared in this file.
QTEST_MAIN(TestChangementMdpTab)
#include "tst_changement_mdp_tab.moc"
