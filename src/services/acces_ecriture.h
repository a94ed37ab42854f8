#pragma once

#include "services/droits.h"

#include <QCoroTask>

// Changes that must go through the company's server (groups, workers): the account's right to
// the action, then the server's answer, then the right again, since the account may sign out while the
// server is asked. The caller still checks that its screen is there after the await.
enum class AccesEcriture { autorise, nonAutorise, horsLigne };

QCoro::Task<AccesEcriture> verifierAccesEcriture(Action action);
