#pragma once

#include <QString>
#include <QStringList>

#include <functional>

// The system's file explorer, started on a folder: "explorer" on Windows, "xdg-open"
// elsewhere, with the folder as its only argument, without a shell and without waiting.
namespace Explorateur {

// False when the program could not be started.
bool ouvrirDossier(const QString &dossier);

// Tests: the program and its arguments go to `lanceur` instead of being started; its answer
// stands for whether the start succeeded. An empty function starts programs again.
using Lanceur = std::function<bool(const QString &programme, const QStringList &arguments)>;
void setLanceurPourTests(Lanceur lanceur);

} // namespace Explorateur
