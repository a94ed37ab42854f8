/*
 * Awaits the job and turns a thrown standard exception into its text; success gives nothing.
 */
#include "database/panne.h"

#include "database/raison_sqlite.h"

#include <exception>

QCoro::Task<std::optional<QString>> panneDe(QCoro::Task<void> tache)
{
    try {
        co_await tache;
    } catch (const std::exception &e) {
        co_return texteErreur(e);
    }
    co_return std::nullopt;
}
