#pragma once

#include <QString>

// The running application's version text ("1.4.2"). On Windows it stands for the
// executable's version resource; every build carries it as TAVELIN_VERSION.
QString appVersion();
