#include "database/sync_lignes.h"
#include "database/magasin_sync.h"
