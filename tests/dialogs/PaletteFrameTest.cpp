/*
 * Checks how the tool palettes roll up, resize, drag and announce themselves, and how the splash
 * form reads a version page. Palettes store their state in the registry under their class name, so
 * the fixture backs the current user's hive with a file in a temporary folder. The version results
 * are globals that outlive a form, which is why each case sets them before it reads a page.
 */
#include <gtest/gtest.h>

#include "dialogs/FormLayers.h"
#include "dialogs/FormSplash.h"
#include "dialogs/FormTools.h"
#include "dialogs/HtmlForms.h"
#include "base/RegistrySettings.h"
#include "base/VersionCheck.h"
#include "platform/win/Registry.h"
#include "support/TempFolder.h"

namespace {

// Each test gets a new fixture and so a new folder and hive file, which keeps a rolled state
// stored by one test from reaching the next. TearDown moves the hive off that file before Temp is
// destroyed.
class PaletteTest : public ::testing::Test {
 protected:
  void SetUp() override { Registry_SetHiveFile(HKEY_CURRENT_USER, Temp.File(QStringLiteral("hkcu.reg"))); }
  void TearDown() override { Registry_SetHiveFile(HKEY_CURRENT_USER, QString()); }
  TempFolder Temp;
};

}  // namespace

TEST_F(PaletteTest, RollingUpAndDownRestoresTheHeightAndStoresTheState) {
  TFormLayers layers;
  layers.show();
  layers.resize(layers.width(), 400);
  layers.RollUp();
  EXPECT_EQ(layers.height(), layers.RolledUpHeight());
  // The default passed is the opposite of the expected value, here and after RollDown, so a value
  // that was never stored fails the check.
  EXPECT_FALSE(RegReadBool(QStringLiteral("TFormLayers"), QStringLiteral("rolled_down"), true));
  layers.RollDown();
  EXPECT_EQ(layers.height(), 400);
  EXPECT_TRUE(RegReadBool(QStringLiteral("TFormLayers"), QStringLiteral("rolled_down"), false));
  // The grip cannot make the palette shorter than 11.5 title bars.
  layers.GripMouseDown(QPoint(0, 500));
  // The drag asks for 500 less than the height of 400, so the lower limit decides. Halves round to
  // the even number: a title of 23 gives 264.5 and so 264.
  layers.GripMouseMove(QPoint(0, 0));
  layers.GripMouseUp();
  EXPECT_EQ(layers.height(), int(std::nearbyint(layers.Panel_Top->height() * 11.5)));
}

TEST_F(PaletteTest, ATitleDragMovesWithThePointerAndAsksTheMovingEventFirst) {
  TFormTools tools;
  tools.move(100, 100);
  tools.TitleMouseDown(QPoint(10, 10));
  // The pointer has moved by 20, 5 since the press, so the window goes from 100, 100 to 120, 105.
  tools.TitleMouseMove(QPoint(30, 15));
  EXPECT_EQ(tools.pos(), QPoint(120, 105));
  int moved = 0;
  // The handler gets the proposed corner by reference, and what it writes there replaces the
  // pointer's position.
  tools.OnMoving = [](QObject*, int32_t& left, int32_t& top) {
    left = 0;
    top = 7;
  };
  tools.OnMoved = [&](QObject*) { ++moved; };
  tools.TitleMouseMove(QPoint(40, 40));
  EXPECT_EQ(tools.pos(), QPoint(0, 7));
  EXPECT_EQ(moved, 1);
  tools.TitleMouseUp();
  // After the release a move must do nothing, neither shift the window nor raise an event.
  tools.TitleMouseMove(QPoint(90, 90));
  EXPECT_EQ(tools.pos(), QPoint(0, 7));
}

TEST_F(PaletteTest, ShownAndHiddenNameTheirSection) {
  TFormTools tools;
  QStringList events;
  tools.OnShown = [&](QObject*, const QString& s) { events << QStringLiteral("shown ") + s; };
  tools.OnHidden = [&](QObject*, const QString& s) { events << QStringLiteral("hidden ") + s; };
  tools.show();
  tools.close();
  EXPECT_EQ(events, (QStringList{QStringLiteral("shown TFormTools"), QStringLiteral("hidden TFormTools")}));
}

TEST_F(PaletteTest, TheVersionPageSetsTheResultsOnlyForANewerBuild) {
  struct Case {
    const char* Version;
    bool Found;
    int Latest;
    const char* Text;
  } cases[] = {{"659", true, 659, "6.6.0"}, {"658", false, 658, "old"}, {"letters", false, 658, "old"}};
  for (const Case& c : cases) {
    G_NewVersionFound = false;
    G_LatestVersion = 658;
    G_LatestVersionText = QStringLiteral("old");
    const QString page = QStringLiteral("<form name=\"version_form\"><input name=\"i_version\" value=\"%1\">"
                                        "<input name=\"s_version\" value=\"6.6.0\"></form>")
                             .arg(QLatin1String(c.Version));
    TFormSplash splash;
    splash.ReadVersionPage(THtmlDocument::Parse(page));
    // On this second read G_LatestVersion is already 659, yet the found flag must stay true.
    splash.ReadVersionPage(THtmlDocument::Parse(page));  // both completion events give the same
    EXPECT_EQ(G_NewVersionFound, c.Found) << c.Version;
    EXPECT_EQ(G_LatestVersion, c.Latest) << c.Version;
    EXPECT_EQ(G_LatestVersionText, QLatin1String(c.Text)) << c.Version;
  }
  // A check box in place of the number reads "checked", which is no number.
  TFormSplash splash;
  // The globals are not set again here: the last case left the flag false and the number 658, and
  // this page must not change either.
  splash.ReadVersionPage(THtmlDocument::Parse(
      QStringLiteral("<form name=version_form><input type=checkbox name=i_version checked></form>")));
  EXPECT_FALSE(G_NewVersionFound);
  EXPECT_EQ(G_LatestVersion, 658);
}
