#pragma once

#include "services/resultat.h"

#include <QCoroTask>
#include <QString>
#include <QtGlobal>

#include <functional>
#include <utility>

// A job started on purpose without being awaited. QCoro's Task is not [[nodiscard]]: a
// dropped Task loses what it threw, so a forgotten co_await looks like an intended one. Every
// job left running goes through lancer(), which awaits it and hands a failure's reason to
// `siEchec` (without one, the reason goes to the log).
using SiEchec = std::function<void(const QString &raison)>;

namespace tache_lancee {

void journaliser(const QString &raison);

template<typename T>
QCoro::Task<void> garder(QCoro::Task<T> tache, SiEchec siEchec)
{
    const auto fin = co_await resultatDe(std::move(tache));
    if (fin)
        co_return;
    if (siEchec)
        siEchec(fin.erreur());
    else
        journaliser(fin.erreur());
}

} // namespace tache_lancee

// The job has already run up to its first suspension when it is handed here (QCoro's tasks
// start at once); its value, if any, is dropped.
template<typename T>
void lancer(QCoro::Task<T> tache, SiEchec siEchec = {})
{
    tache_lancee::garder(std::move(tache), std::move(siEchec));
}
