#pragma once

#include <QString>
#include <QUrl>

#include <functional>

// Stands for the system's share sheet, which takes one file by its path and MIME type with a
// subject. This machine has no such facility: the file is handed to the desktop's default
// handler for its folder, so the user can pick it up from there.
namespace Partage {

struct Demande
{
    QString chemin;
    QString typeMime;
    QString sujet;
};

// False when the file could not be handed over (no handler for its folder on this desktop).
[[nodiscard]] bool partagerFichier(const QString &chemin, const QString &typeMime, const QString &sujet);

// Tests receive the request instead of the desktop, which counts as handed over (an empty
// function restores it).
void setInterceptionPourTests(std::function<void(const Demande &)> interception);
// Tests: the desktop's opener receives the folder's URL; its answer stands for whether it
// opened it. An empty function restores the desktop.
void setOuvreurPourTests(std::function<bool(const QUrl &)> ouvreur);

} // namespace Partage
