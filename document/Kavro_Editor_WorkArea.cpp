#include "document/Kavro_Editor_WorkArea.h"

#include <QtCore/QUrl>
#include <QtGui/QDesktopServices>

#include <cmath>
#include <cstdlib>

#include "dialogs/MessageQueries.h"
#include "document/Kavro_Editor_Notifications.h"
#include "document/Kavro_Editor_ViewCoords.h"
#include "document/base/RegistrySettings.h"
#include "document/base/VersionCheck.h"

TWorkArea G_WorkArea;
TFloatingWindowsVisible G_FloatingWindowsVisible;

namespace {

constexpr int32_t OwnBuild = 658;
constexpr QLatin1String LayoutSectionName("Options_Layout");

struct TFloatingWindowKey {
  const char* Key;
  bool TFloatingWindowsVisible::*Flag;
};
constexpr TFloatingWindowKey FloatingWindowKeys[] = {
    {"FloatingWindows_Visible_Tools", &TFloatingWindowsVisible::Tools},
    {"FloatingWindows_Visible_Layers", &TFloatingWindowsVisible::Layers},
    {"FloatingWindows_Visible_Histogram", &TFloatingWindowsVisible::Histogram},
    {"FloatingWindows_Visible_Gradients", &TFloatingWindowsVisible::Gradients},
    {"FloatingWindows_Visible_Textures", &TFloatingWindowsVisible::Textures},
};

}  // namespace

int32_t WorkArea_HitTest(int32_t WithInside, int32_t X, int32_t Y) {
  if (!Project_IsOpen() || View_Zoom <= 0) return 0;
  // Round half to even, as the platform's Round does.
  const int32_t t = int32_t(std::nearbyint(7.0 / double(View_Zoom))) + 1;
  const TWorkArea& a = G_WorkArea;
  const bool nearLeft = std::abs(X - a.WorkArea_Left) < t;
  const bool nearRight = std::abs(X - a.WorkArea_Right) < t;
  const bool nearTop = std::abs(Y - a.WorkArea_Top) < t;
  const bool nearBottom = std::abs(Y - a.WorkArea_Bottom) < t;
  const bool betweenY = a.WorkArea_Top < Y && Y < a.WorkArea_Bottom;
  const bool betweenX = a.WorkArea_Left < X && X < a.WorkArea_Right;
  if (nearRight && nearBottom) return 12;
  if (nearLeft && nearTop) return 9;
  if (nearRight && nearTop) return 10;
  if (nearLeft && nearBottom) return 11;
  if (betweenY && nearLeft) return 3;
  if (betweenY && nearRight) return 4;
  if (betweenX && nearTop) return 1;
  if (betweenX && nearBottom) return 2;
  if (WithInside == 1 && betweenX && betweenY) return 13;
  return 0;
}

void Layout_ReadFloatingWindows() {
  for (const TFloatingWindowKey& k : FloatingWindowKeys) {
    bool& flag = G_FloatingWindowsVisible.*k.Flag;
    flag = RegReadBool(LayoutSectionName, QLatin1String(k.Key), flag);
  }
}

void Layout_WriteFloatingWindows() {
  for (const TFloatingWindowKey& k : FloatingWindowKeys)
    RegWriteBool(LayoutSectionName, QLatin1String(k.Key), G_FloatingWindowsVisible.*k.Flag);
}

int32_t Editor_AskNewVersion() {
  if (!G_NewVersionFound) return OwnBuild;
  int32_t choice = 1;
  const QStringList choices{QStringLiteral("No Thanks"), QStringLiteral("Yes, Download It Now!"),
                            QStringLiteral("Ask me again other time..")};
  if (!InputQuery_ChooseOption(choice, choices, QStringLiteral("Version Checker"),
                               QStringLiteral("A New Version of Kavro Glimmerpane is Available(") + G_LatestVersionText +
                                   QStringLiteral(")")))
    return OwnBuild;
  if (choice == 0) return G_LatestVersion;
  if (choice == 1) {
    // The download page is a setting; with none set there is nowhere to go.
    const QString address = VersionCheck_Address(DownloadPageAddressKey);
    if (!address.isEmpty()) QDesktopServices::openUrl(QUrl(address));
  }
  return OwnBuild;
}
