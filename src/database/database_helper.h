#pragma once

#include "database/magasin_conges.h"
#include "database/magasin_console.h"
#include "database/magasin_notifications.h"
#include "database/magasin_parametres.h"
#include "database/magasin_personnel.h"
#include "database/magasin_pointages.h"
#include "database/magasin_sync.h"

// The single access object of the local store: every area's operations on one object. A class
// cannot be declared over several headers, so each area is a class of its own, declared in
// database/magasin_<area>.h (clockings, staff and groups, leave, notices, settings, console,
// sync) over what they share (database/magasin.h), and this one derives from them all. The
// areas name the sync and console rows without their definitions: a change to those rows
// rebuilds only the code that reads or builds them.
class DatabaseHelper final : public MagasinPointages,
                             public MagasinPersonnel,
                             public MagasinConges,
                             public MagasinNotifications,
                             public MagasinParametres,
                             public MagasinConsole,
                             public MagasinSync
{
public:
    static DatabaseHelper &instance();

private:
    DatabaseHelper() = default;
};
