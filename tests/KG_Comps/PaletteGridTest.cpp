/*
 * Checks how TPaletteGrid lays out its cells, keeps its colours, follows the selection and reads
 * and writes palette files. The colour list is the shared state: its length and the control's size
 * decide the cell size, and a click is turned back into an index through that same layout.
 * LayoutCells is called after a change of size or count, before the layout is read.
 */
#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtGui/QImage>

#include "KG_Comps/PaletteGrid.h"
#include "platform/vcl/SysUtils.h"
#include "platform/vcl/SystemColors.h"
#include "support/TempFolder.h"
#include "support/WidgetInput.h"

namespace {
// A file that cannot be opened gives the same empty array as an empty file.
QByteArray ReadAll(const QString& file) {
  QFile f(file);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
// A separate void function because ASSERT_TRUE returns from the function it stands in; a failure
// here ends the helper, not the calling test.
void WriteAll(const QString& file, const QByteArray& bytes) {
  QFile f(file);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(bytes);
}
}  // namespace

TEST(PaletteGrid, LayoutFillsTheControlWithSquareCells) {
  // The cell is the largest square with room for the colours. For 100 x 100 and 32 colours a side
  // of 17 gives 5 x 5 = 25 cells, too few, while 16 gives 6 x 6 = 36; the 4 pixels left over are
  // halved into offsets of 2.
  const struct {
    int W, H, N;
    int Cell, Across, Down, OffsetX, OffsetY;
    bool RowMajor;
  } cases[] = {
      {200, 40, 16, 20, 10, 2, 0, 0, true},
      {200, 100, 1, 100, 1, 1, 50, 0, true},
      {40, 200, 16, 20, 2, 10, 0, 0, false},
      {100, 100, 32, 16, 6, 6, 2, 2, false},  // square: column-major, 6 columns of up to 6 cells
  };
  for (const auto& c : cases) {
    TPaletteGrid g;
    g.resize(c.W, c.H);
    g.SetNumberOfColors(c.N);
    g.LayoutCells();
    EXPECT_EQ(g.CellSize(), c.Cell) << c.W << "x" << c.H << " " << c.N;
    EXPECT_EQ(g.CellsAcross(), c.Across) << c.W << "x" << c.H;
    EXPECT_EQ(g.CellsDown(), c.Down) << c.W << "x" << c.H;
    EXPECT_EQ(g.OffsetX(), c.OffsetX) << c.W << "x" << c.H;
    EXPECT_EQ(g.OffsetY(), c.OffsetY) << c.W << "x" << c.H;
    EXPECT_EQ(g.RowMajor(), c.RowMajor);
  }
}

TEST(PaletteGrid, MoreCellsThanPixelsStopAtCellsOfOnePixel) {
  TPaletteGrid g;
  g.resize(20, 10);
  g.SetNumberOfColors(1000);
  // Red and green together encode the index, so each cell has its own colour and a shifted one
  // would show.
  for (int i = 0; i < 1000; ++i) g.Colors[size_t(i)] = RGB(Byte(i % 256), Byte(i / 256), 7);
  g.LayoutCells();  // used to loop for ever
  EXPECT_EQ(g.CellSize(), 1);
  // Each pixel shows one cell, row by row from the first colour; what does not fit is left out.
  const QImage shown = g.grab().toImage();
  ASSERT_EQ(shown.size(), QSize(20, 10));
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 20; ++x)
      ASSERT_EQ(QColorToTColor(shown.pixelColor(x, y)), g.Colors[size_t(y * 20 + x)]) << x << "," << y;
  // The last pixel is 9 * 20 + 19 = 199, the last of the 200 colours that fit.
  SendClick(&g, QPoint(19, 9));
  EXPECT_EQ(g.SelectedIndex, 199);
}

TEST(PaletteGrid, CountChangesKeepTheFirstColours) {
  TPaletteGrid g;
  for (int i = 0; i < 12; ++i) g.AddColor(RGB(Byte(i), 0, 0));
  g.SetNumberOfColors(16);
  ASSERT_EQ(g.NumberOfColors(), 16);
  EXPECT_EQ(g.Colors[11], RGB(11, 0, 0));
  // Added cells start in the default blank colour, a middle grey.
  for (int i = 12; i < 16; ++i) EXPECT_EQ(g.Colors[size_t(i)], RGB(127, 127, 127));
  g.SetNumberOfColors(4);
  EXPECT_EQ(g.NumberOfColors(), 4);
  EXPECT_EQ(g.Colors[3], RGB(3, 0, 0));
  // A negative count is ignored and the list stays as it is.
  g.SetNumberOfColors(-1);
  EXPECT_EQ(g.NumberOfColors(), 4);
  g.SetBlankcolor(clWhite);
  // Clearing repaints the cells with the blank colour but keeps their number.
  g.ClearColors();
  EXPECT_EQ(g.Colors, tcolorarray(4, clWhite));
}

TEST(PaletteGrid, SelectionByCodeAndByClick) {
  TPaletteGrid g;
  g.SetNumberOfColors(32);
  g.SetCellColor(31, clRed, true);
  // An index past the end selects the last cell, while a negative one clears the selection and
  // keeps the current colour.
  g.SelectCell(100);
  EXPECT_EQ(g.SelectedIndex, 31);
  EXPECT_EQ(g.CurrentColor, clRed);
  EXPECT_EQ(g.CurrentColorText, QStringLiteral("#FF0000"));
  g.SelectCell(-5);
  EXPECT_EQ(g.SelectedIndex, -1);
  EXPECT_EQ(g.CurrentColor, clRed);
  g.SetSelectedCellColor(clBlue);  // no cell selected: only the current colour
  EXPECT_EQ(g.CurrentColor, clBlue);
  EXPECT_EQ(g.Colors[31], clRed);

  // 200 x 40 with 15 colours: 10 to a row; a click right of the short last row picks the last cell.
  TPaletteGrid h;
  h.resize(200, 40);
  for (int i = 0; i < 15; ++i) h.AddColor(RGB(0, Byte(i), 0));
  h.LayoutCells();
  int ups = 0;
  h.OnMouseUp = [&](QObject*, Qt::MouseButton, int32_t, int32_t) { ++ups; };
  // With cells of 20 pixels this is column 9 of row 1, index 19, which is brought down to 14.
  SendClick(&h, QPoint(190, 30));
  EXPECT_EQ(h.SelectedIndex, 14);
  EXPECT_EQ(h.CurrentColor, RGB(0, 14, 0));
  SendClick(&h, QPoint(45, 5));
  EXPECT_EQ(h.SelectedIndex, 2);
  EXPECT_EQ(ups, 2);
  GrabToPng(&h, QStringLiteral("palettegrid"));
}

TEST(PaletteGrid, PaletteFilesRoundTripAndBadFilesChangeNothing) {
  TempFolder dir;
  TPaletteGrid g;
  g.AssignColors({clWhite, clBlack});
  const QString file = dir.File(QStringLiteral("two.kpl"));
  // One decimal TColor per line, each line ended by CR and LF; white is 16777215.
  g.SaveToFile(file);
  EXPECT_EQ(ReadAll(file), QByteArray("16777215\r\n0\r\n"));

  TPaletteGrid h;
  h.LoadFromFile(file);
  EXPECT_EQ(h.Colors, (tcolorarray{clWhite, clBlack}));
  // A missing file raises nothing and leaves the colours alone.
  h.LoadFromFile(dir.File(QStringLiteral("missing.kpl")));
  EXPECT_EQ(h.NumberOfColors(), 2);

  // Hexadecimal with "$", negative values and a last line without its break are read.
  WriteAll(file, "$FF\n-1\r\n255");
  h.LoadFromFile(file);
  EXPECT_EQ(h.Colors, (tcolorarray{255, -1, 255}));

  // In turn: a word, an empty line between numbers, a number too large for 32 bits, and one line
  // more than PaletteGrid_MaxColors.
  const QByteArray bad[] = {QByteArray("1\r\nred\r\n"), QByteArray("1\r\n\r\n2\r\n"),
                            QByteArray("99999999999\r\n"),
                            QByteArray(PaletteGrid_MaxColors + 1, '1').replace('1', "1\n")};
  for (const QByteArray& b : bad) {
    WriteAll(file, b);
    EXPECT_THROW(h.LoadFromFile(file), EConvertError);
    // The first bad file starts with a valid line, so the colours may be replaced only after the
    // whole file has been read.
    EXPECT_EQ(h.Colors, (tcolorarray{255, -1, 255}));
  }
  // An empty file, by contrast, is valid and empties the palette.
  WriteAll(file, "");
  h.LoadFromFile(file);
  EXPECT_EQ(h.NumberOfColors(), 0);
}
