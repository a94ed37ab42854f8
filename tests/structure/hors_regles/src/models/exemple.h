#include "database/magasin_pointages.h"
#include "database/sync_lignes.h"
