#pragma once

#include "models/utilisateur_app.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <optional>

// Holds the signed-in account for the life of the process and answers the rights questions
// of the screens. Nothing of a sign-in is stored. UI thread only.
class AuthService : public QObject
{
    Q_OBJECT
    // True while the built-in superadmin is signed in; changes notify once, non-changes never.
    Q_PROPERTY(bool modeDebugActif READ modeDebugActif NOTIFY modeDebugActifChanged)
    Q_PROPERTY(bool estSuperAdmin READ estSuperAdmin)

public:
    static inline const QString idAdminParDefaut = QStringLiteral("admin-default");
    static inline const QString idSuperAdmin = QStringLiteral("superadmin-builtin");

    // Tab keys of canSeeOnglet.
    static inline const QString ongletAccueil = QStringLiteral("accueil");
    static inline const QString ongletApprobationConges = QStringLiteral("approbation_conges");
    static inline const QString ongletChangementMdp = QStringLiteral("changement_mdp");
    static inline const QString ongletMesConges = QStringLiteral("mes_conges");

    // A tab key that the account dialog offers, with its label.
    struct Onglet
    {
        QString cle;
        QString libelle;
        // One of the seven settings sections, shown under "parametres".
        bool sousParametres = false;
    };
    // The keys that the account dialog offers, in the dialog's order.
    static const QList<Onglet> &ongletsDisponibles();
    // The label of an offered key; the empty text for any other key.
    static QString libelleOnglet(const QString &cle);

    static AuthService &instance();

    // SHA-256 of the UTF-8 bytes as 64 lower-case hex digits, unsalted: the hash travels to
    // the server and to other installations, so its form must not change.
    static QString hashMotDePasse(const QString &motDePasse);

    // Signs in when the login (matched without case by the store) exists and the password's
    // hash equals the stored one. A failure changes nothing. Store errors reach the caller.
    QCoro::Task<bool> connecter(QString login, QString motDePasse);
    // Forgets the account, then emits deconnecte (the root window returns to the sign-in).
    void deconnecter();

    const std::optional<UtilisateurApp> &utilisateurCourant() const { return m_utilisateur; }
    // For screens that rewrite the signed-in account's own row (new password or login).
    void setUtilisateurCourant(std::optional<UtilisateurApp> utilisateur);

    bool modeDebugActif() const { return m_modeDebugActif; }
    bool estSuperAdmin() const;

    bool canSeeOnglet(const QString &cle) const;
    bool canSeeGroupe(const QString &groupeId) const;
    bool canSeeTravailleur(const QStringList &groupeIds) const;
    // Signed in and no group is hidden from the account: every canSeeGroupe and
    // canSeeTravailleur answers yes.
    bool voitTousLesGroupes() const;

    // Start-up: creates the default administrator on an empty account table and the built-in
    // superadmin when no account has its login. A password that the configuration does not
    // give is generated and written once to comptesInitiauxChemin() (owner-only file).
    QCoro::Task<> initialiserAdminParDefaut();

    // "databases/comptes-initiaux.txt", beside the store's file.
    static QString comptesInitiauxChemin();

Q_SIGNALS:
    void modeDebugActifChanged();
    // Every sign-out, once the account is forgotten.
    void deconnecte();

private:
    AuthService() = default;
    void setModeDebugActif(bool actif);

    std::optional<UtilisateurApp> m_utilisateur;
    bool m_modeDebugActif = false;
};
