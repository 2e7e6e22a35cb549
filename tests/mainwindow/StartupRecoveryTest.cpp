// Files the editor keeps between sessions are outside input too: a damaged one must not stop a start.
#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QStandardPaths>

#include <algorithm>

#include "KG_Comps/PaletteGrid.h"
#include "UserPath.h"
#include "base/Globals.h"
#include "mainwindow/FormMain.h"

namespace {

struct TDamage {
  const char* Name;
  QByteArray Bytes;
};
const TDamage Damages[] = {{"blank line", QByteArray("255\r\n\r\n65280\r\n")}, {"not a number", QByteArray("red\r\n")}};

// Both kept palettes of the user's data folder hold Bytes.
void DamageLastPalettes(const QByteArray& Bytes) {
  const QString folder =
      QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QLatin1Char('/') + ProgramDataName;
  QDir().mkpath(folder);
  for (const char* name : {"/LastPalette1.kpl", "/LastPalette2.kpl"}) {
    QFile f(folder + QLatin1String(name));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(Bytes);
  }
}

class StartupRecoveryTest : public UserPathTest {
 protected:
  void BeforeStart() override { DamageLastPalettes(Damages[0].Bytes); }
};

}  // namespace

TEST_F(StartupRecoveryTest, ADamagedLastPaletteStartsEmptyAndIsLogged) {
  for (const TDamage& c : Damages) {
    SCOPED_TRACE(c.Name);
    if (&c != &Damages[0]) {
      const QString log = ErrorLogFile;
      StartAgain([&] {
        QFile::remove(log);
        DamageLastPalettes(c.Bytes);
      });
    }
    ASSERT_TRUE(Form);
    // The custom palette keeps the cell count of the layout settings, all blank; the recent
    // colours start empty. No colour of the damaged file is shown.
    const tcolorarray& custom = Form->PaletteGrid1->Colors;
    EXPECT_TRUE(std::all_of(custom.begin(), custom.end(), [&](TColor v) { return v == custom.front(); }));
    EXPECT_EQ(std::count(custom.begin(), custom.end(), TColor(255)), 0);
    EXPECT_TRUE(Form->PaletteGrid2->Colors.empty());
    QFile log(ErrorLogFile);
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_EQ(log.readAll().count(ErrorLogProgramLine.latin1()), 2);
  }
}
