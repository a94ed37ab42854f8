#pragma once
#include "database/magasin_pointages.h"
