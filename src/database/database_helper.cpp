#include "database/database_helper.h"

#include "database/database_schema.h"

#include <QDir>

namespace {
std::unique_ptr<Database> &handleSlot()
{
    static std::unique_ptr<Database> slot;
    return slot;
}
} // namespace

DatabaseHelper &DatabaseHelper::instance()
{
    static DatabaseHelper helper;
    return helper;
}

QString DatabaseHelper::defaultFilePath()
{
    return QDir::current().absoluteFilePath(QStringLiteral("databases/tavelin.db"));
}

Database &DatabaseHelper::handle()
{
    auto &slot = handleSlot();
    if (!slot)
        slot = std::make_unique<Database>(defaultFilePath(), [](SqlConnection &c) {
            DatabaseSchema::initialiser(c);
            // Local bookkeeping outside the versioned schema.
            creerTableSuppressions(c);
        });
    return *slot;
}

QCoro::Task<Database *> DatabaseHelper::database()
{
    Database &db = handle();
    co_await db.ensureOpen();
    co_return &db;
}

void DatabaseHelper::resetForTesting()
{
    handleSlot().reset();
}
