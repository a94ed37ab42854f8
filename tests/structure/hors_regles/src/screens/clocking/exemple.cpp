#include "screens/clocking/exemple.h"

#include "database/database_helper.h"
