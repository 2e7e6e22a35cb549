// Files the editor keeps between sessions are outside input too: a damaged one must not stop a start.
#include <gtest/gtest.h>

#include <QtCore/QFile>

#include <algorithm>

#include "KG_Comps/PaletteGrid.h"
#include "MainWindowFixture.h"
#include "base/Globals.h"

TEST_F(MainWindowTest, ADamagedLastPaletteStartsEmptyAndIsLogged) {
  struct TCase {
    const char* Name;
    QByteArray Bytes;
  };
  const TCase cases[] = {{"blank line", QByteArray("255\r\n\r\n65280\r\n")}, {"not a number", QByteArray("red\r\n")}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    ErrorLogFile = Temp.File(QStringLiteral("errors.txt"));
    QFile::remove(ErrorLogFile);
    for (const QString& name : {G_LastPalette1File, G_LastPalette2File}) {
      QFile f(name);
      ASSERT_TRUE(f.open(QIODevice::WriteOnly));
      f.write(c.Bytes);
    }
    std::unique_ptr<TTestMainForm> form;
    ASSERT_NO_THROW(form = NewForm());
    // The custom palette keeps the cell count of the layout settings, all blank; the recent
    // colours start empty. No colour of the damaged file is shown.
    const tcolorarray& custom = form->PaletteGrid1->Colors;
    EXPECT_TRUE(std::all_of(custom.begin(), custom.end(), [&](TColor v) { return v == custom.front(); }));
    EXPECT_EQ(std::count(custom.begin(), custom.end(), TColor(255)), 0);
    EXPECT_TRUE(form->PaletteGrid2->Colors.empty());
    QFile log(ErrorLogFile);
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_EQ(log.readAll().count(ErrorLogProgramLine.latin1()), 2);
    form.reset();
    ErrorLogFile.clear();
  }
}
