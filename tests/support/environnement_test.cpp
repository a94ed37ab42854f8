/*
 * Implements the per-test environment. MagasinTemporaire moves the working directory into a
 * temporary folder so the store reopens there, and undoes this when destroyed. ServeurSyncLocal
 * points SyncService at a local test server while it lives. Free functions run raw SQL through the
 * awaited database handle, block the store from opening, sign in or store accounts, and find
 * buttons and snack bar text.
 */
#include "support/environnement_test.h"

#include "database/database.h"
#include "database/database_helper.h"
#include "services/auth_service.h"
#include "services/configuration.h"
#include "services/sync_service.h"
#include "support/await.h"
#include "widgets/snack_bar.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QEvent>
#include <QPointer>
#include <QPushButton>
#include <QWidget>

namespace test {

MagasinTemporaire::MagasinTemporaire()
{
    if (!m_dossier.isValid())
        return;
    m_ancienDossier = QDir::currentPath();
    // If the directory cannot be changed, m_actif stays false and the destructor undoes nothing.
    if (!QDir::setCurrent(m_dossier.path()))
        return;
    m_actif = true;
    // The reset happens after the directory change, so the next open creates the store in the
    // temporary folder.
    DatabaseHelper::resetForTesting();
    Configuration::installer(Configuration{});
    AuthService::instance().deconnecter();
}

MagasinTemporaire::~MagasinTemporaire()
{
    if (!m_actif)
        return;
    AuthService::instance().deconnecter();
    // Deferred deletions are flushed before the configuration and store are reset, so the widgets
    // still go while both exist.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    Configuration::resetForTesting();
    DatabaseHelper::resetForTesting();
    QDir::setCurrent(m_ancienDossier);
}

ServeurSyncLocal::ServeurSyncLocal(Jeton jeton)
{
    // Jeton::aucun clears the token before start, so the server checks none and SyncService is
    // given an empty token.
    if (jeton == Jeton::aucun)
        setToken(QString());
    // When start fails, SyncService keeps its previous address and token; the test sees this
    // through isListening.
    if (!start())
        return;
    SyncService::apiBaseUrl = apiBaseUrl();
    SyncService::apiToken = token();
}

ServeurSyncLocal::~ServeurSyncLocal()
{
    SyncService::apiBaseUrl.reset();
    SyncService::apiToken.clear();
}

QList<QVariantMap> lignes(const QString &sql, const QVariantList &args)
{
    // The handle is awaited first and then the query, both in nested event loops, so the call
    // returns the rows directly and rethrows a failure.
    Database *base = test::await(DatabaseHelper::instance().database());
    return test::await(base->rawQuery(sql, args));
}

void executer(const QString &sql, const QVariantList &args)
{
    Database *base = test::await(DatabaseHelper::instance().database());
    test::await(base->execute(sql, args));
}

bool empecherOuverture(const QString &dossier)
{
    // The store is closed first, so the next use has to reopen it under the new working directory.
    DatabaseHelper::resetForTesting();
    if (!QDir().mkpath(dossier) || !QDir::setCurrent(dossier))
        return false;
    // A plain file named "databases" occupies the path the store's folder needs.
    QFile bloquant(QDir(dossier).filePath(QStringLiteral("databases")));
    return bloquant.open(QIODevice::WriteOnly);
}

void connecterCompte(UtilisateurApp::Options options, const QString &login, const QString &hashMotDePasse)
{
    AuthService::instance().setUtilisateurCourant(
        UtilisateurApp(QStringLiteral("u1"), login, hashMotDePasse, std::move(options)));
}

void enregistrerCompte(const QString &id, const QString &login, const QString &motDePasse,
                       UtilisateurApp::Options options)
{
    test::await(DatabaseHelper::instance().insertUtilisateur(
        UtilisateurApp(id, login, AuthService::hashMotDePasse(motDePasse), std::move(options))));
}

QPushButton *bouton(const QWidget *dans, const QString &texte, bool visibleSeulement)
{
    for (QPushButton *b : dans->findChildren<QPushButton *>())
        if (b->text() == texte && (!visibleSeulement || b->isVisible()))
            return b;
    return nullptr;
}

QString texteSnack(QWidget *hote)
{
    QPointer<SnackBar> barre = SnackBar::current(hote);
    return barre ? barre->text() : QString();
}

QString texteSnack(QWidget *hote, SnackKind genre)
{
    QPointer<SnackBar> barre = SnackBar::current(hote);
    // The kind is matched by finding its colour, written as #AARRGGBB, in the bar's style sheet.
    return barre && barre->styleSheet().contains(SnackBar::colourFor(genre).name(QColor::HexArgb)) ? barre->text()
                                                                                                   : QString();
}

} // namespace test
