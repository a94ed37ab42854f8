#pragma once

#include "database/magasin.h"
#include "models/utilisateur_app.h"

#include <QCoroTask>
#include <QString>

#include <optional>

// The store's settings: keys and values, and the signed-in account's password.
class MagasinParametres : public Magasin
{
public:
    // The store's one object (DatabaseHelper) seen as this area: what a caller of the area holds.
    static MagasinParametres &instance();

    // Value of a settings key, or nullopt when the key is not stored.
    QCoro::Task<std::optional<QString>> getParametre(QString cle);
    // Upsert by key, stamped.
    QCoro::Task<> setParametre(QString cle, QString valeur);

    // ---- Settings screen ----

    // Writes the account's password hash and stamp only, then reads the row back in the same
    // transaction; nullopt when no row has this id.
    QCoro::Task<std::optional<UtilisateurApp>> changerMotDePasseHash(QString utilisateurId, QString hash);

protected:
    MagasinParametres() = default;
};
