#pragma once

#include <QCoroTask>
#include <QString>

#include <optional>

// Awaits a job and gives the text of the standard exception it threw (as texteErreur shows
// it), or nothing when it went through; any other exception goes on to the caller.
QCoro::Task<std::optional<QString>> panneDe(QCoro::Task<void> tache);
