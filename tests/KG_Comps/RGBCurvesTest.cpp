/*
 * Checks TRGBCurves from the mouse to the finished pixels: editing the points, building the
 * 256-entry tables, applying them to bitmaps, counting histograms and storing curves in files.
 * There is one point list for the master curve (channel 0) and one each for red, green and blue;
 * WorkingPoints shows the active channel's list. Tables are derived from the points, and bitmaps
 * are changed through the tables. Rebuild comes before the plot geometry is read, since the helper
 * At needs it to place the mouse.
 */
#include <gtest/gtest.h>

#include <QtGui/QImage>

#include <array>

#include "KG_Comps/RGBCurvesdiagrammer.h"
#include "platform/vcl/Bitmap.h"
#include "platform/vcl/Numeric.h"
#include "platform/vcl/RowBands.h"
#include "platform/vcl/StringList.h"
#include "platform/vcl/SysUtils.h"
#include "platform/win/Dialogs.h"
#include "support/PictureCompare.h"
#include "support/TempFolder.h"
#include "support/WidgetInput.h"

namespace {
// The default control: 150 x 150 with a border of 50 gives a 100 x 100 plot from (25, 25).
QPoint At(const TRGBCurves& c, double x, double y) {
  // Turns curve units into a mouse position. The plot counts y from the bottom, the mouse from the
  // top, hence the subtraction from the height. One pixel is about 2.55 units, so rounding may
  // shift a point by nearly 1.3 units; the tests therefore compare with a tolerance of 1.5.
  const TCurveGraph& g = c.Graph();
  return QPoint(int(std::lround(x * c.XScale())) + g.PlotLeft, c.height() - (int(std::lround(y * c.YScale())) + g.PlotBase));
}

TStringList Lines(const QStringList& l) {
  TStringList list;
  for (const QString& s : l) list.Add(s);
  return list;
}

QStringList ResetFileLines() {
  QStringList l{QStringLiteral("Kavro Glimmerpane curves"), QStringLiteral("v.1.0")};
  for (const char* block : {"RGB", "RED", "GREEN", "BLUE"})
    l << QLatin1String(block) + QStringLiteral(" Points") << QStringLiteral("2") << QStringLiteral("0")
      << QStringLiteral("0") << QStringLiteral("255") << QStringLiteral("255");
  return l;
}
}  // namespace

TEST(RGBCurves, FreshControlGeometryGridAndCaptions) {
  TRGBCurves c;
  c.Rebuild();
  EXPECT_EQ(c.WorkingPoints().size(), 2u);
  const TCurveGraph& g = c.Graph();
  EXPECT_EQ(g.PlotLeft, 25);
  EXPECT_EQ(g.PlotBase, 25);
  EXPECT_EQ(g.PlotRight, 125);
  EXPECT_EQ(g.PlotTop, 125);
  const std::vector<int> bottomX = {25, 50, 75, 100, 125}, leftY = {25, 50, 75, 100, 125};
  ASSERT_EQ(c.BottomCaptions().size(), 5u);
  for (size_t i = 0; i < 5; ++i) {
    EXPECT_EQ(c.BottomCaptions()[i].X, bottomX[i]);
    EXPECT_EQ(c.LeftCaptions()[i].Y, leftY[i]);
  }
  // The diagonal runs from the bottom-left to the top-right corner of the plot on screen.
  const TBitmap& b = c.Buffer();
  // The middle of the diagonal; the row is mirrored because the buffer's rows run from the top.
  EXPECT_EQ(b.PixelColor(75, 150 - 1 - 75), clBlack);
  EXPECT_EQ(b.PixelColor(0, 0), clBlack);      // the frame
  EXPECT_EQ(b.PixelColor(140, 10), clWhite);   // the border band
  GrabToPng(&c, QStringLiteral("curves"));
}

TEST(RGBCurves, PropertyLimits) {
  TRGBCurves c;
  int changes = 0;
  c.OnChangeCurve = [&](QObject*) { ++changes; };
  // Values beyond the limits are clamped, 80 to 65, 150 to 100 and -3 to 0, and each of the three
  // calls still reports a change.
  c.SetInterpLinear_Min(80);
  EXPECT_EQ(c.InterpLinear_Min(), 65);
  c.SetInterpLinear_Max(150);
  EXPECT_EQ(c.InterpLinear_Max(), 100);
  c.SetInterpLinear_Min(-3);
  EXPECT_EQ(c.InterpLinear_Min(), 0);
  EXPECT_EQ(changes, 3);
  c.SetPointSize(0);
  EXPECT_EQ(c.PointSize(), 1);
  // Choosing the active channel also moves the viewed one, but ResetCurves takes only the active
  // channel back to 0.
  c.SetActiveChannel(2);
  EXPECT_EQ(c.ViewChannel(), 2);
  c.ResetCurves();
  EXPECT_EQ(c.ActiveChannel(), 0);
  EXPECT_EQ(c.ViewChannel(), 2);
}

TEST(RGBCurves, MouseAddsDragsAndDeletesPoints) {
  TRGBCurves c;
  c.Rebuild();
  int rgbModes = 0;
  c.OnChangeRGBMode = [&](QObject*) { ++rgbModes; };
  c.SetActiveChannel(1);
  EXPECT_EQ(rgbModes, 1);

  // Right-click on a point of a reset curve deletes nothing.
  SendClick(&c, At(c, 0, 0), Qt::RightButton);
  EXPECT_EQ(c.WorkingPoints().size(), 2u);

  // A left click away from the points adds one, in x order, to the red curve only.
  SendClick(&c, At(c, 130, 60));
  ASSERT_EQ(c.WorkingPoints().size(), 3u);
  EXPECT_EQ(c.CurrentPointIndex(), 1);
  // The click lands on pixel 51 of the plot in x and 24 in y, which read back as about 130 and 61.
  EXPECT_NEAR(c.WorkingPoints()[1].X, 130, 1.5);
  EXPECT_NEAR(c.WorkingPoints()[1].Y, 60, 1.5);
  EXPECT_EQ(c.ChannelPoints(1).size(), 3u);
  EXPECT_EQ(c.ChannelPoints(0).size(), 2u);

  // Dragging the middle point past its neighbour stops one unit short of it.
  int curveChanges = 0;
  c.OnChangeCurve = [&](QObject*) { ++curveChanges; };
  SendPress(&c, At(c, 132, 200));  // within 6 units in x: a hit, whatever the y
  EXPECT_EQ(c.DragState(), 1);
  // The mouse is right of the plot and above it. The end point at x = 255 limits x to 254, and y
  // is clamped to 255.
  SendMove(&c, QPoint(c.width() - 1, 10));
  EXPECT_EQ(c.WorkingPoints()[1].X, 254);
  EXPECT_EQ(c.WorkingPoints()[1].Y, 255);
  SendRelease(&c, QPoint(c.width() - 1, 10));
  EXPECT_EQ(c.DragState(), 0);
  // Press, move and release together report two changes.
  EXPECT_EQ(curveChanges, 2);

  // A constrained axis keeps the press position's value.
  c.OnMovePoint = [](QObject*, TPoint, int32_t idx, TCurveCanMoveType& can) {
    EXPECT_EQ(idx, 1);
    can = cmoHorizontal;
  };
  const QPoint press = At(c, 250, 100);
  SendPress(&c, press);
  SendMove(&c, At(c, 128, 20));
  SendRelease(&c, At(c, 128, 20));
  EXPECT_NEAR(c.WorkingPoints()[1].X, 128, 1.5);
  // The point stood at y = 255 before the press, so the 100 comes from where the mouse went down,
  // not from the point.
  EXPECT_NEAR(c.WorkingPoints()[1].Y, 100, 1.5);
  c.OnMovePoint = nullptr;

  // The point now lies at y = 100, yet the click at y = 20 deletes it, as a hit is judged by x
  // alone.
  SendClick(&c, At(c, 128, 20), Qt::RightButton);
  EXPECT_EQ(c.WorkingPoints().size(), 2u);
}

TEST(RGBCurves, ClicksLeftOfTheCurveKeepThePointsInOrder) {
  TRGBCurves c;
  c.Rebuild();
  // A first point moved right, then a click in the band left of the plot.
  c.MovePoint(0, 40, 10);
  SendClick(&c, QPoint(2, 75));
  for (size_t i = 1; i < c.WorkingPoints().size(); ++i)
    EXPECT_LT(c.WorkingPoints()[i - 1].X, c.WorkingPoints()[i].X);
  ASSERT_EQ(c.WorkingPoints().size(), 3u);
  EXPECT_EQ(c.WorkingPoints()[0].X, 0);  // clamped into the plot, before the old first point
  EXPECT_GE(c.WorkingPoints()[0].Y, 0);

  // A click in the band near an existing first point grabs it instead of adding one at x < 0.
  c.ResetCurves();
  // This pixel is left of the plot and below it; clamped to x = 0 it falls on the first point.
  SendPress(&c, QPoint(5, 140));
  EXPECT_EQ(c.DragState(), 1);
  SendRelease(&c, QPoint(5, 140));
  EXPECT_EQ(c.WorkingPoints().size(), 2u);

  // Programmatic points keep the order too, and a second point of the same x is refused.
  EXPECT_FALSE(c.AddPointXY(100, 30));
  EXPECT_TRUE(c.AddPointXY(100, 60));
  EXPECT_TRUE(c.AddPointXY(100, 30));
}

TEST(RGBCurves, AControlSmallerThanItsBorderIgnoresTheMouseAndDrawsItsFrame) {
  TRGBCurves c;
  // The border of 50 is larger than both sides, so no width or height is left for a plot and mouse
  // positions have no curve value.
  c.resize(40, 30);
  SendPress(&c, QPoint(10, 10));
  SendMove(&c, QPoint(20, 20));
  SendRelease(&c, QPoint(20, 20));
  EXPECT_EQ(c.WorkingPoints().size(), 2u);
  // Without a plot it still draws its black frame around the whole control.
  c.SetCurveMode(cmViewFunction);
  const QImage shown = c.grab().toImage();
  ASSERT_EQ(shown.size(), QSize(40, 30));
  for (int x = 0; x < 40; ++x) {
    EXPECT_EQ(shown.pixel(x, 0), qRgb(0, 0, 0)) << x;
    EXPECT_EQ(shown.pixel(x, 29), qRgb(0, 0, 0)) << x;
  }
  for (int y = 0; y < 30; ++y) {
    EXPECT_EQ(shown.pixel(0, y), qRgb(0, 0, 0)) << y;
    EXPECT_EQ(shown.pixel(39, y), qRgb(0, 0, 0)) << y;
  }
  EXPECT_EQ(shown.pixel(1, 1), qRgb(255, 255, 255));
}

TEST(RGBCurves, TablesByCurveMode) {
  TRGBCurves c;
  TCurveTable m{}, r{}, g{}, b{};
  c.BuildTables(m, r, g, b);
  // A reset curve maps each value to itself.
  for (int i = 0; i < 256; ++i) ASSERT_EQ(m[size_t(i)], i);
  c.MasterFunction = [](float x) { return 255.0L - x; };
  c.SetCurveMode(cmViewFunction);
  c.BuildTables(m, r, g, b);
  EXPECT_EQ(m[0], 255);
  EXPECT_EQ(m[255], 0);
  EXPECT_EQ(r[10], 10);  // no red callback: identity
  c.SetCurveMode(cmNoCurves);
  c.BuildTables(m, r, g, b);
  // Without curves the callback is no longer asked and the table is the identity again.
  EXPECT_EQ(m[0], 0);
}

TEST(RGBCurves, ResetCurvesLeaveEveryPixelAndTheAlphaAsTheyWere) {
  TRGBCurves c;
  for (TPixelFormat f : {pf24bit, pf32bit}) {
    TBitmap pic, copy;
    MakeTestPicture(pic, 17, 9, f);
    copy.Assign(pic);
    // The copy is not renewed between the rounds, so even a small rounding loss in one of them
    // would show in the later ones.
    for (int mix : {0, 50, 100}) {
      c.SetMixPercent(mix);
      c.ApplyToBitmap(&copy);
      EXPECT_TRUE(PicturesEqual(pic, copy));
    }
    TBitmap map(17, 9, pf8bit);
    // The values run from 1 to 16 * 15 + 1 = 241, so they fit a byte and avoid 0.
    for (int y = 0; y < 9; ++y)
      for (int x = 0; x < 17; ++x) map.ScanLine(y)[x] = uint8_t(x * 15 + 1);  // a map value of 0 gives K = 0
    c.ApplyToBitmapCopy(&copy, &map);
    EXPECT_TRUE(PicturesEqual(pic, copy));
  }
}

TEST(RGBCurves, AppliedCurvesFollowTheirFormulas) {
  TRGBCurves c;
  c.SetActiveChannel(0);
  c.AddPointXY(100, 160);
  TCurveTable master{};
  c.BuildEditTable(master, 0);
  // Makes sure that the curve really bends; with an identity table the comparisons below would
  // hold even if nothing were applied.
  ASSERT_GT(master[100], 100);

  TBitmap pic(3, 1, pf24bit);
  const uint8_t in[3][3] = {{10, 100, 200}, {2, 0, 0}, {50, 50, 50}};  // B, G, R
  for (int x = 0; x < 3; ++x)
    for (int b = 0; b < 3; ++b) pic.ScanLine(0)[x * 3 + b] = in[x][b];
  c.SetMixPercent(0);  // the plain master curve of each channel
  c.ApplyToBitmap(&pic);
  for (int x = 0; x < 3; ++x)
    for (int b = 0; b < 3; ++b) EXPECT_EQ(pic.ScanLine(0)[x * 3 + b], master[in[x][b]]);

  // The plain luminance is replaced by the lightness only when it rounds to 0, as for blue 2: 0.1
  // * 2 = 0.2. This keeps a dark but not black pixel from counting as 0.
  EXPECT_EQ(RGBCurves_LuminanceOrLightness(2, 0, 0), 1);
  EXPECT_EQ(RGBCurves_Luminance(2, 0, 0), 1);  // 0.6 rounds to 1
  EXPECT_EQ(RGBCurves_LuminanceOrLightness(0, 0, 2), 1);  // luminance 0: lightness (0 + 2) div 2

  // With a map equal to the pixel's luminance the map-driven result wins entirely.
  TBitmap one(1, 1, pf24bit), map(1, 1, pf8bit);
  one.ScanLine(0)[0] = 50;
  one.ScanLine(0)[1] = 50;
  one.ScanLine(0)[2] = 50;
  map.ScanLine(0)[0] = 50;
  c.SetMixPercent(100);
  c.ApplyToBitmapCopy(&one, &map);
  // The map value is looked up in the master curve and the ratio of result to input scales the
  // pixel; the product is capped at 255.
  const float k = float(master[50]) / 50.0f;
  EXPECT_EQ(one.ScanLine(0)[0], std::min<int>(255, int(std::nearbyint(50.0L * k))));
  TBitmap other(2, 1, pf24bit);
  c.ApplyToBitmapCopy(&other, &map);  // sizes differ: nothing happens
  // A new bitmap starts out white, so 255 shows that it was not touched.
  EXPECT_EQ(other.ScanLine(0)[0], 255);
}

// The histogram is counted in bands of rows on several threads: the counts must be those of one thread.
TEST(RGBCurves, HistogramOnManyThreadsEqualsOneThread) {
  TBitmap pic(700, 500, pf24bit);
  for (int y = 0; y < pic.Height(); ++y)
    for (int x = 0; x < pic.Width(); ++x) {
      uint8_t* p = pic.ScanLine(y) + x * 3;
      // The three formulas wrap at 256 and mix x with y, so the bands of rows hold different
      // colours and a lost or doubled band would change the counts.
      p[0] = uint8_t(x * 7 + y);
      p[1] = uint8_t((x ^ y) * 3);
      p[2] = uint8_t(x + y * 5);
    }
  TRGBCurves many, one;
  many.CalcHistogram(&pic);
  const int32_t threads = BE_MaxThreads();
  BE_SetMaxThreads(1);
  one.CalcHistogram(&pic);
  // The thread limit outlasts this control, so it is set back at once for the tests that follow.
  BE_SetMaxThreads(0);
  EXPECT_EQ(many.Histogram().Counts, one.Histogram().Counts) << threads << " threads";
  EXPECT_EQ(many.Histogram().Peaks, one.Histogram().Peaks);
  EXPECT_EQ(many.Histogram().Means, one.Histogram().Means);
  int64_t total = 0;
  for (int64_t c : many.Histogram().Counts[3]) total += c;
  // Counts[3] holds the luminance, where each pixel counts exactly once.
  EXPECT_EQ(total, 700 * 500);
}

// The histogram's luminance takes a quick road away from halves: every colour as the extended sum.
TEST(RGBCurves, LuminanceOfEveryColourIsTheExtendedSumRounded) {
  // Mismatches are summed and compared once, as one expectation per colour would mean over 16
  // million of them.
  int64_t wrong = 0;
  for (int32_t r = 0; r < 256; ++r)
    for (int32_t g = 0; g < 256; ++g)
      for (int32_t b = 0; b < 256; ++b)
        wrong += RGBCurves_Luminance(r, g, b) != int32_t(Round(0.3L * r + 0.6L * g + 0.1L * b));
  EXPECT_EQ(wrong, 0);
}

// The luminance counts are those of RGBCurves_Luminance, over every colour there is.
TEST(RGBCurves, HistogramLuminanceOfEveryColour) {
  // 4096 * 4096 is 2 to the power of 24, so the running pixel number split into three bytes gives
  // each 24-bit colour exactly once.
  TBitmap pic(4096, 4096, pf24bit);
  std::array<int64_t, 256> expected{};
  for (int y = 0; y < 4096; ++y) {
    uint8_t* p = pic.ScanLine(y);
    for (int x = 0; x < 4096; ++x, p += 3) {
      const int c = y * 4096 + x;
      p[0] = uint8_t(c);
      p[1] = uint8_t(c >> 8);
      p[2] = uint8_t(c >> 16);
      ++expected[size_t(RGBCurves_Luminance(p[2], p[1], p[0]))];
    }
  }
  TRGBCurves c;
  c.CalcHistogram(&pic);
  EXPECT_EQ(c.Histogram().Counts[3], expected);
}

TEST(RGBCurves, HistogramOfTrueColourBitmapsOnly) {
  TRGBCurves c;
  TBitmap grey(4, 4, pf8bit);
  // An 8-bit bitmap is not counted, and the peaks hold 255 instead of a count.
  c.CalcHistogram(&grey);
  EXPECT_FALSE(c.Histogram().Computed);
  EXPECT_EQ(c.Histogram().Peaks[0], 255);
  TBitmap pic(4, 2, pf32bit);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 4; ++x) {
      uint8_t* p = pic.ScanLine(y) + x * 4;
      p[0] = 10;
      p[1] = 20;
      // Half of each row has red 200, so over 2 rows 4 of the 8 pixels do. Counts are ordered red,
      // green, blue, luminance, although the bytes lie as blue, green, red.
      p[2] = uint8_t(x < 2 ? 200 : 100);
      p[3] = 77;
    }
  c.ShowHistogram = true;
  c.CalcHistogram(&pic);
  const TCurveHistogramRecord& h = c.Histogram();
  EXPECT_TRUE(h.Computed);
  EXPECT_EQ(h.Counts[0][200], 4);
  EXPECT_EQ(h.Counts[2][10], 8);
  // The luminance here is 0.3 * 200 + 0.6 * 20 + 0.1 * 10 = 73; the pixels with red 100 fall on
  // 43.
  EXPECT_EQ(h.Counts[3][RGBCurves_Luminance(200, 20, 10)], 4);
  EXPECT_EQ(h.Peaks[1], 8);
  EXPECT_EQ(h.Means[1], 0);
  for (auto mode : {HDmLines, HDmFilled, HDmTransparent}) {
    c.SetHistogramDisplayMode(mode);
    c.SetHistogramscalemode(HSmLinear);
  }
  EXPECT_EQ(RGBCurves_BlendHistogramLayer(255, 0), 65);
  GrabToPng(&c, QStringLiteral("curves-histogram"));
}

TEST(RGBCurves, CurveFilesRoundTrip) {
  TRGBCurves c;
  TStringList list;
  c.SaveToStrings(list);
  QStringList written;
  for (int i = 0; i < list.Count(); ++i) written << list.Strings(i);
  EXPECT_EQ(written, ResetFileLines());
  EXPECT_EQ(written.size(), 26);

  c.SetActiveChannel(3);
  // Both numbers are exact in binary, so after the way through text they can be compared without a
  // tolerance.
  c.AddPointXY(127.5, 200.25);
  c.SetActiveChannel(1);
  TStringList saved;
  c.SaveToStrings(saved);
  TRGBCurves d;
  int modes = 0;
  d.OnChangeRGBMode = [&](QObject*) { ++modes; };
  d.SetActiveChannel(2);
  d.LoadFromStrings(saved);
  // One change comes from SetActiveChannel, the other from loading, which returns to channel 0.
  EXPECT_EQ(modes, 2);
  EXPECT_EQ(d.ActiveChannel(), 0);
  ASSERT_EQ(d.ChannelPoints(3).size(), 3u);
  EXPECT_EQ(d.ChannelPoints(3)[1].X, 127.5);
  EXPECT_EQ(d.ChannelPoints(3)[1].Y, 200.25);
  // Blue is the last block and ends with x and y of the added point and of the end point, so the
  // fourth line from the end is the added x, written with a decimal point.
  EXPECT_EQ(saved.Strings(saved.Count() - 4), QStringLiteral("127.5"));

  // Misspelled block headers do not matter; a header in other letter case does.
  QStringList odd = ResetFileLines();
  odd[2] = QStringLiteral("RGB Pints");
  odd[4] = QStringLiteral("10");
  d.LoadFromStrings(Lines(odd));
  EXPECT_EQ(d.ChannelPoints(0)[0].X, 10);
  QStringList wrongCase = ResetFileLines();
  wrongCase[0] = QStringLiteral("kavro glimmerpane curves");
  wrongCase[4] = QStringLiteral("20");
  // A wrong first line makes the load do nothing, without an exception; the 10 is left from the
  // load before.
  d.LoadFromStrings(Lines(wrongCase));
  EXPECT_EQ(d.ChannelPoints(0)[0].X, 10);
}

TEST(RGBCurves, BadCurveFilesAreRejectedAndChangeNothing) {
  const auto make = [](int index, const QString& value) {
    QStringList l = ResetFileLines();
    l[index] = value;
    return l;
  };
  QStringList shortFile = ResetFileLines();
  shortFile.removeLast();
  // In turn: a negative blue count, a master count that is far too large, one below two points and
  // one that is no number; a red x that is a word, then nan; a second red x equal to the first;
  // and a file lacking its last line.
  const QStringList bad[] = {
      make(21, QStringLiteral("-5")),        make(3, QStringLiteral("100000000")), make(3, QStringLiteral("1")),
      make(3, QStringLiteral("two")),        make(10, QStringLiteral("x")),        make(10, QStringLiteral("nan")),
      make(12, QStringLiteral("0")),         shortFile};
  TRGBCurves c;
  c.SetActiveChannel(1);
  c.AddPointXY(50, 50);
  const TCurveDoublePointsarray before = c.ChannelPoints(1);
  for (const QStringList& l : bad) {
    EXPECT_THROW(c.LoadFromStrings(Lines(l)), EConvertError) << l.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(c.ChannelPoints(1).size(), before.size());
    // With the bad blue count the three blocks before it are valid, so no channel may be set until
    // the whole file has been read.
    EXPECT_EQ(c.ChannelPoints(0).size(), 2u);
    // A successful load would have gone to channel 0.
    EXPECT_EQ(c.ActiveChannel(), 1);
  }
}

TEST(RGBCurves, CurveFileDialogs) {
  TempFolder dir;
  const QString file = dir.File(QStringLiteral("my.kcc"));
  TRGBCurves c;
  c.InitialFolder = dir.Path();
  c.AddPointXY(60, 90);
  {
    // Stands in for the user: it checks what the save dialog was asked to show and answers with
    // the temporary file.
    ScopedDialogAnswerer answer([&](const TDialogRequest& r) {
      EXPECT_EQ(r.Kind, dkSaveFile);
      EXPECT_EQ(r.Filter, QStringLiteral("Curve files (*.kcc)|*.kcc"));
      EXPECT_EQ(r.InitialDir, dir.Path());
      TDialogAnswer a;
      a.Result = mrOk;
      a.FileNames = {file};
      return a;
    });
    c.SaveCurvesWithDialog();
  }
  TRGBCurves d;
  {
    ScopedDialogAnswerer cancel(mrCancel);
    EXPECT_FALSE(d.LoadCurvesWithDialog());
  }
  const auto pick = [&](const TDialogRequest& r) {
    TDialogAnswer a;
    a.Result = mrOk;
    // The same answerer also gets the error message, which needs only the OK and no file name.
    if (r.Kind == dkOpenFile) a.FileNames = {file};
    return a;
  };
  {
    ScopedDialogAnswerer answer(pick);
    EXPECT_TRUE(d.LoadCurvesWithDialog());
    EXPECT_EQ(d.ChannelPoints(0).size(), 3u);
  }
  {
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The heading is right, so the file counts as a curve file and fails only at the point count
    // of -1.
    f.write("Kavro Glimmerpane curves\r\nv.1.0\r\nRGB Points\r\n-1\r\n");
  }
  {
    ScopedDialogAnswerer answer(pick);
    EXPECT_FALSE(d.LoadCurvesWithDialog());
    // Two requests are logged under this answerer: the open dialog, then the error message. The
    // reader's exception is turned into that message and a false result.
    ASSERT_EQ(DialogLog().size(), 2u);
    EXPECT_EQ(DialogLog()[1].DlgType, mtError);
    EXPECT_TRUE(DialogLog()[1].Text.contains(QStringLiteral("not a valid curve file")));
    EXPECT_EQ(d.ChannelPoints(0).size(), 3u);
  }
}
