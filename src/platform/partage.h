#pragma once

#include <QString>

#include <functional>

// Hands a file to the platform's share facility (Windows' share); elsewhere the folder that
// holds it is opened in the file explorer.
namespace Partage {

struct Demande
{
    QString chemin;
    QString typeMime;
    QString sujet;
};

// Throws std::runtime_error when the facility could not be started.
void partagerFichier(const QString &chemin, const QString &typeMime, const QString &sujet);

// Tests: requests go to `interception` instead of the platform. An empty function restores it.
void setInterceptionPourTests(std::function<void(const Demande &)> interception);

} // namespace Partage
