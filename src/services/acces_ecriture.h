#pragma once

#include <QCoroTask>
#include <QString>

// Changes that must go through the company's server (groups, workers): the account's right,
// then the server's answer, then the right again, since the account may sign out while the
// server is asked. The caller still checks that its screen is there after the await.
enum class AccesEcriture { autorise, nonAutorise, horsLigne };

QCoro::Task<AccesEcriture> verifierAccesEcriture(QString onglet);
