/*
 * Returns the version text that the build compiles in as TAVELIN_VERSION.
 */
#include "platform/app_version.h"

QString appVersion()
{
    return QStringLiteral(TAVELIN_VERSION);
}
