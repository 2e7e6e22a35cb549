/*
 * Holds the version check's results, initially this build with nothing newer found, and reads
 * addresses from the settings.
 */
#include "base/VersionCheck.h"

#include "base/RegistryRevisions.h"
#include "base/RegistrySettings.h"

bool G_NewVersionFound = false;
int32_t G_LatestVersion = ProgramBuild;
QString G_LatestVersionText;

QString VersionCheck_Address(const QString& Key) { return RegReadString(WebAddressesSection, Key, QString()).trimmed(); }
