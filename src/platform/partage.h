#pragma once

#include <QString>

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

void partagerFichier(const QString &chemin, const QString &typeMime, const QString &sujet);

// Tests receive the request instead of the desktop (an empty function restores it).
void setInterceptionPourTests(std::function<void(const Demande &)> interception);

} // namespace Partage
