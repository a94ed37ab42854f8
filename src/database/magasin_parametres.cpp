#include "database/magasin_parametres.h"

#include "models/horodatage.h"

// Settings screen: the signed-in account's own password.

QCoro::Task<std::optional<UtilisateurApp>> MagasinParametres::changerMotDePasseHash(QString utilisateurId, QString hash)
{
    const QString maintenant = maintenantUtcIso();
    // Only the hash and the stamp: rights changed on the row since the sign-in stay as stored.
    co_return co_await handle().transaction([=](SqlConnection &c) -> std::optional<UtilisateurApp> {
        const int modifiees = c.execute(QStringLiteral("UPDATE utilisateurs_app SET mot_de_passe_hash = ?, "
                                                       "updated_at = stamp_local(updated_at, ?) WHERE id = ?"),
                                        {hash, maintenant, utilisateurId});
        if (modifiees == 0)
            return std::nullopt;
        const auto ligne =
            c.selectOne(QStringLiteral("SELECT * FROM utilisateurs_app WHERE id = ?"), {utilisateurId});
        if (!ligne)
            return std::nullopt;
        return UtilisateurApp::fromMap(*ligne);
    });
}
