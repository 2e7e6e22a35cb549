#pragma once
// What the version check found, and where it looks. The splash window sets the three results;
// the new-version question reads them. The addresses are settings, empty unless the user sets
// them: with an empty version page nothing is fetched and the program's own build is assumed.
#include <QtCore/QString>
#include <cstdint>

extern bool G_NewVersionFound;
extern int32_t G_LatestVersion;
extern QString G_LatestVersionText;

// Section and keys of the addresses in the settings store.
inline constexpr QLatin1String WebAddressesSection("Settings_WebAddresses");
inline constexpr QLatin1String VersionPageAddressKey("Version_Page");
inline constexpr QLatin1String DownloadPageAddressKey("Download_Page");
inline constexpr QLatin1String WebSiteAddressKey("Web_Site");
inline constexpr QLatin1String DailyPageAddressKey("Daily_Page");
// Where the feedback mail goes.
inline constexpr QLatin1String FeedbackAddressKey("Feedback_Mail");

QString VersionCheck_Address(const QString& Key);
