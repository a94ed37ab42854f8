#include "database/magasin.h"
#include "services/auth_service.h"
