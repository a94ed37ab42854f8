/*
 * Installs a statement trace on the store's own SQLite connection and keeps a process-wide tally
 * that the trace callback raises. Call installerTrace once the store is open; instructionsSql()
 * then gives the running count to any reader.
 */
#pragma once

#include "database/database.h"

#include <QSqlDriver>

#include <sqlite3.h>

#include <atomic>
#include <cstdio>

// Counts every statement that SQLite starts on the store's connection (its statement trace).
namespace bench {

inline std::atomic<long> &instructionsSql()
{
    static std::atomic<long> compte{0};
    return compte;
}

inline void installerTrace(Database &db)
{
    db.run([](SqlConnection &c) {
          const QVariant v = c.handle().driver()->handle();
          if (qstrcmp(v.typeName(), "sqlite3*") != 0) {
              std::fprintf(stderr, "no SQLite handle: statements not counted\n");
              return;
          }
          // The driver's handle wraps a sqlite3* value, so its bytes are read back as that
          // pointer; the type-name check above keeps any other driver from reaching this cast.
          sqlite3 *h = *static_cast<sqlite3 *const *>(v.constData());
          sqlite3_trace_v2(h, SQLITE_TRACE_STMT,
                           [](unsigned, void *, void *, void *) {
                               instructionsSql().fetch_add(1, std::memory_order_relaxed);
                               return 0;
                           },
                           nullptr);
      }).wait();
}

} // namespace bench
