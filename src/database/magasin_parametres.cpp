#include "database/magasin_parametres.h"

#include "models/horodatage.h"
#include "models/identifiant.h"

// ---- Settings ----

QCoro::Task<std::optional<QString>> MagasinParametres::getParametre(QString cle)
{
    co_return co_await handle().run([=](SqlConnection &c) -> std::optional<QString> {
        const QVariant valeur =
            c.scalar(QStringLiteral("SELECT valeur FROM parametres WHERE cle = ? LIMIT 1"), {cle});
        if (!valeur.isValid() || valeur.isNull())
            return std::nullopt;
        return valeur.toString();
    });
}

QCoro::Task<> MagasinParametres::setParametre(QString cle, QString valeur)
{
    // An empty list joined is a null text, which would bind as NULL.
    if (valeur.isNull())
        valeur = QStringLiteral("");
    const QString maintenant = maintenantUtcIso();
    const QString id = nouvelIdentifiant();
    // One statement: two writers of a new key cannot both insert.
    co_return co_await handle().run([=](SqlConnection &c) {
        c.execute(QStringLiteral("INSERT INTO parametres (id, cle, valeur, updated_at) VALUES (?, ?, ?, ?) "
                                 "ON CONFLICT(cle) DO UPDATE SET valeur = excluded.valeur, "
                                 "updated_at = stamp_local(parametres.updated_at, excluded.updated_at)"),
                  {id, cle, valeur, maintenant});
    });
}

// ---- Settings screen: the signed-in account's own password ----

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
