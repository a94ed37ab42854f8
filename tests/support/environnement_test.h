#pragma once

#include "models/utilisateur_app.h"
#include "support/sync_server.h"
#include "widgets/overlay.h"
#include "widgets/screen_stack.h"
#include "widgets/snack_bar.h"

#include <QList>
#include <QString>
#include <QTemporaryDir>
#include <QVariantList>
#include <QVariantMap>

class QPushButton;
class QWidget;

namespace test {

// A store of its own for one test, made in init() and dropped in cleanup(): a temporary
// folder made the working directory, so that the next use of DatabaseHelper opens a new
// databases/tavelin.db there; an empty configuration installed; nobody signed in. Going, it
// signs out, deletes the widgets left to deleteLater (screens may still read the store),
// drops the configuration and the store handle and comes back to the previous folder.
// Check isValid() with QVERIFY: nothing is changed when the folder could not be made.
class MagasinTemporaire
{
public:
    MagasinTemporaire();
    ~MagasinTemporaire();
    MagasinTemporaire(const MagasinTemporaire &) = delete;
    MagasinTemporaire &operator=(const MagasinTemporaire &) = delete;

    bool isValid() const { return m_actif; }
    QString path() const { return m_dossier.path(); }
    QString filePath(const QString &nom) const { return m_dossier.filePath(nom); }

private:
    QTemporaryDir m_dossier;
    QString m_ancienDossier;
    bool m_actif = false;
};

// A SyncTestServer on 127.0.0.1 that SyncService talks to while this object lives. Without
// a token (the default) the server checks none and the client sends none; with the server's
// token both sides use it. Going, SyncService has no server address nor token again.
// Check isListening() with QVERIFY. An HTTPS server or one set up by hand stays in its test.
class ServeurSyncLocal : public SyncTestServer
{
public:
    enum class Jeton { aucun, duServeur };

    explicit ServeurSyncLocal(Jeton jeton = Jeton::aucun);
    ~ServeurSyncLocal() override;
};

// SQL run as it is on the store of the moment: to read or set up what the access object
// does not offer (or to break the store on purpose).
QList<QVariantMap> lignes(const QString &sql, const QVariantList &args = {});
void executer(const QString &sql, const QVariantList &args = {});
// Closes the store and puts a file where its "databases" folder would be under `dossier`
// (made if missing), which becomes the working directory: the next use cannot open the store.
// False when the file could not be made.
bool empecherOuverture(const QString &dossier);

// Signs in, without storing it, the account "u1" with these rights.
void connecterCompte(UtilisateurApp::Options options, const QString &login = QStringLiteral("chef"),
                     const QString &hashMotDePasse = QString());

// Stores an account whose password is motDePasse (hashed as the sign-in expects).
void enregistrerCompte(const QString &id, const QString &login, const QString &motDePasse,
                       UtilisateurApp::Options options = {});

// The first push button under dans with exactly this text (the visible ones only when asked:
// a closed dialog may keep its buttons).
QPushButton *bouton(const QWidget *dans, const QString &texte, bool visibleSeulement = false);

// The text of the snack bar shown over hote; empty when there is none.
QString texteSnack(QWidget *hote);
// The same when the bar has the colour of this kind; empty otherwise.
QString texteSnack(QWidget *hote, SnackKind genre);

// The topmost open overlay of type T on the stack.
template<typename T>
T *overlayOuvert(const ScreenStack &pile)
{
    const QList<OverlayPanel *> ouverts = pile.overlays();
    for (auto it = ouverts.rbegin(); it != ouverts.rend(); ++it)
        if (auto *o = qobject_cast<T *>(*it); o && o->isOpen())
            return o;
    return nullptr;
}

} // namespace test
