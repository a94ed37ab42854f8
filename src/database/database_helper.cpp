/*
 * Builds the single DatabaseHelper on first use and makes each area's instance() return that same
 * object, so every area shares one object and its connection.
 */
#include "database/database_helper.h"

DatabaseHelper &DatabaseHelper::instance()
{
    static DatabaseHelper helper;
    return helper;
}

// Each area's accessor gives the same object, so that a caller includes its area alone.
MagasinPointages &MagasinPointages::instance()
{
    // The reference converts to this area's base subobject of the one helper.
    return DatabaseHelper::instance();
}

MagasinPersonnel &MagasinPersonnel::instance()
{
    return DatabaseHelper::instance();
}

MagasinConges &MagasinConges::instance()
{
    return DatabaseHelper::instance();
}

MagasinNotifications &MagasinNotifications::instance()
{
    return DatabaseHelper::instance();
}

MagasinParametres &MagasinParametres::instance()
{
    return DatabaseHelper::instance();
}

MagasinConsole &MagasinConsole::instance()
{
    return DatabaseHelper::instance();
}

MagasinSync &MagasinSync::instance()
{
    return DatabaseHelper::instance();
}
