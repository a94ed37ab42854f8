/*
 * Converts an application account between its immutable value and a table row, and builds copies
 * with a new login or password hash. fromMap reads the three required texts and the optional
 * fields through the shared column helpers and passes them to the full constructor, which stamps
 * updatedAt with the current UTC time only when none was read.
 */
#include "models/utilisateur_app.h"

#include "models/colonnes.h"
#include "models/horodatage.h"

#include <utility>

// Delegates with default Options: no rights, no linked worker, no visibility restriction and a
// fresh stamp.
UtilisateurApp::UtilisateurApp(QString id, QString login, QString motDePasseHash)
    : UtilisateurApp(std::move(id), std::move(login), std::move(motDePasseHash), Options())
{
}

// A stamp given in Options, stampIntegre included, is kept as is; only nullopt takes the current
// time.
UtilisateurApp::UtilisateurApp(QString id, QString login, QString motDePasseHash,
                               Options options)
    : m_id(std::move(id)),
      m_login(std::move(login)),
      m_motDePasseHash(std::move(motDePasseHash)),
      m_estAdmin(options.estAdmin),
      m_estApprobateurConges(options.estApprobateurConges),
      m_estComptePersonnel(options.estComptePersonnel),
      m_travailleurId(std::move(options.travailleurId)),
      m_groupesVisibles(std::move(options.groupesVisibles)),
      m_ongletsVisibles(std::move(options.ongletsVisibles)),
      m_updatedAt(options.updatedAt ? std::move(*options.updatedAt) : maintenantUtcIso())
{
}

const QStringList &UtilisateurApp::colonnes()
{
    // Built once on first call; one name for each of the ten keys toMap writes.
    static const QStringList liste = {
        QStringLiteral("id"),
        QStringLiteral("login"),
        QStringLiteral("mot_de_passe_hash"),
        QStringLiteral("est_admin"),
        QStringLiteral("est_approbateur_conges"),
        QStringLiteral("est_compte_personnel"),
        QStringLiteral("travailleur_id"),
        QStringLiteral("groupes_visibles"),
        QStringLiteral("onglets_visibles"),
        QStringLiteral("updated_at"),
    };
    return liste;
}

UtilisateurApp UtilisateurApp::fromMap(const QVariantMap &ligne)
{
    using namespace colonnes;
    // Three required texts; a NULL or wrong-kind value throws RecordTypeException, per the header.
    QString id = texte(ligne, QStringLiteral("id"));
    QString login = texte(ligne, QStringLiteral("login"));
    QString hash = texte(ligne, QStringLiteral("mot_de_passe_hash"));
    Options options;
    options.estAdmin = drapeau(ligne, QStringLiteral("est_admin"));
    options.estApprobateurConges = drapeau(ligne, QStringLiteral("est_approbateur_conges"));
    options.estComptePersonnel = drapeau(ligne, QStringLiteral("est_compte_personnel"));
    options.travailleurId = texteOuNull(ligne, QStringLiteral("travailleur_id"));
    // NULL gives nullopt (no restriction) while an empty text stays "" (nothing visible), so the
    // two meanings survive the read.
    options.groupesVisibles = texteOuNull(ligne, QStringLiteral("groupes_visibles"));
    options.ongletsVisibles = texteOuNull(ligne, QStringLiteral("onglets_visibles"));
    // A NULL stamp makes the constructor take the current time.
    options.updatedAt = texteOuNull(ligne, QStringLiteral("updated_at"));
    return UtilisateurApp(std::move(id), std::move(login), std::move(hash), std::move(options));
}

QVariantMap UtilisateurApp::toMap() const
{
    QVariantMap ligne;
    ligne.insert(QStringLiteral("id"), m_id);
    ligne.insert(QStringLiteral("login"), m_login);
    ligne.insert(QStringLiteral("mot_de_passe_hash"), m_motDePasseHash);
    ligne.insert(QStringLiteral("est_admin"), colonnes::depuisBooleen(m_estAdmin));
    ligne.insert(QStringLiteral("est_approbateur_conges"), colonnes::depuisBooleen(m_estApprobateurConges));
    ligne.insert(QStringLiteral("est_compte_personnel"), colonnes::depuisBooleen(m_estComptePersonnel));
    ligne.insert(QStringLiteral("travailleur_id"), colonnes::depuisTexte(m_travailleurId));
    ligne.insert(QStringLiteral("groupes_visibles"), colonnes::depuisTexte(m_groupesVisibles));
    ligne.insert(QStringLiteral("onglets_visibles"), colonnes::depuisTexte(m_ongletsVisibles));
    // The stamp is written as held; toMap never takes a new one.
    ligne.insert(QStringLiteral("updated_at"), m_updatedAt);
    return ligne;
}

UtilisateurApp UtilisateurApp::copyWith(const Modifications &m) const
{
    // Each given field is assigned, so passing both changes login and hash in one copy; loginPlie
    // is not applied, the login is stored as given.
    UtilisateurApp copie = *this;
    if (m.login)
        copie.m_login = *m.login;
    if (m.motDePasseHash)
        copie.m_motDePasseHash = *m.motDePasseHash;
    return copie;
}
