#pragma once

#include "widgets/etiquette.h"

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QWidget>

#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;
class QAction;
class ProgressIndicator;

// State of the sign-in screen: the two field texts, busy, the error line and the password
// visibility. Testable without a window.
class LoginPageState : public QObject
{
    Q_OBJECT

public:
    explicit LoginPageState(QObject *parent = nullptr);

    QString login() const { return m_login; }
    void setLogin(const QString &login);
    QString motDePasse() const { return m_motDePasse; }
    void setMotDePasse(const QString &motDePasse);

    bool busy() const { return m_busy; }
    const std::optional<QString> &error() const { return m_error; }
    bool motDePasseMasque() const { return m_motDePasseMasque; }
    void basculerMotDePasseMasque();
    // Where the replace after a good sign-in stands ("Réception des données : 12 Mo"), while it runs.
    const std::optional<QString> &progression() const { return m_progression; }
    // Why the replace after the sign-in did not happen, for the next screen to show; nothing
    // when it did or when the server is simply out of reach.
    const std::optional<QString> &avertissement() const { return m_avertissement; }
    // What the replace left out (rows refused, accounts set aside), in the drawer's words, for
    // the next screen to show; nothing when it took everything or did not happen.
    const std::optional<QString> &reserves() const { return m_reserves; }

    // Signs in, replaces the local data from the server when it answers (the engine's one
    // full replace, so after a cycle under way), all within one deadline
    // (SyncService::delaiRemplacementConnexionMs), then emits connexionReussie. Does nothing
    // while a sign-in is in progress. Never throws.
    QCoro::Task<> connecter();
    // Asks the update feed; emits miseAJourProposee when a newer build has an installer.
    // Never throws.
    QCoro::Task<> verifierMiseAJour();

Q_SIGNALS:
    void changed();
    // The account has signed in; the screen must give way to the next one.
    void connexionReussie(bool comptePersonnel);
    void miseAJourProposee(const QString &version, const QString &changelog, const QString &url);

private:
    // The replace after a sign-in; sets the warning or the reserves for the next screen.
    QCoro::Task<> remplacerApresConnexion();
    void setBusy(bool busy);
    void setError(std::optional<QString> error);
    void setProgression(std::optional<QString> progression);

    QString m_login;
    QString m_motDePasse;
    bool m_busy = false;
    std::optional<QString> m_error;
    bool m_motDePasseMasque = true;
    std::optional<QString> m_progression;
    std::optional<QString> m_avertissement;
    std::optional<QString> m_reserves;
};

// The first screen of the window and the one every sign-out returns to.
class LoginPage : public QWidget
{
    Q_OBJECT

public:
    explicit LoginPage(QWidget *parent = nullptr);

    LoginPageState *state() const { return m_state; }

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void actualiser();
    void ouvrirEcranSuivant(bool comptePersonnel);
    void ouvrirMiseAJour(const QString &version, const QString &changelog, const QString &url);
    void lancerConnexion();

    LoginPageState *m_state;
    QLineEdit *m_login;
    QLineEdit *m_motDePasse;
    QAction *m_oeil;
    Etiquette *m_erreur;
    QPushButton *m_bouton;
    Etiquette *m_progression;
    ProgressIndicator *m_attente;
    bool m_verificationPlanifiee = false;
};
