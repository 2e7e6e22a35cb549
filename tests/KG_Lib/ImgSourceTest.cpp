// The imaging engine: its shared library loaded through the wrapper, the requests, the
// dispatcher, and the sixteen filters.
#include <gtest/gtest.h>

#include <QtCore/QFile>
#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <set>
#include <tuple>

#include "KG_Lib/BEScanlines.h"
#include "KG_Lib/BitmapEditor.h"
#include "KG_Lib/BitmapEditorCut.h"
#include "KG_Lib/ImgSource_Wrapper.h"
#include "KG_Lib/kg_ImageProcessing_Filters.h"
#include "PixelOracle.h"
#include "platform/vcl/BandFloor.h"
#include "platform/vcl/Bitmap.h"
#include "platform/vcl/MemoryRoom.h"
#include "platform/vcl/SysUtils.h"
#include "platform/vcl/VectorLevel.h"
#include "support/PictureCompare.h"
#include "support/TempFolder.h"

namespace {

// Varied content: a stable speckle over a gradient, every channel different.
void Speckled(TBitmap& b, int w, int h, int format = pf24bit) {
  MakePicture(b, w, h, format, [](int x, int y, int c) {
    const uint32_t k = uint32_t(x) * 73856093u ^ uint32_t(y) * 19349663u ^ uint32_t(c) * 83492791u;
    return uint8_t((x * 3 + y * 2 + c * 40 + int(k % 61)) % 256);
  });
}

void Flat(TBitmap& b, int w, int h, uint8_t v, int format = pf24bit) {
  MakePicture(b, w, h, format, [v](int, int, int) { return v; });
}

// Every processed channel (the first three bytes; one for grey) holds the same value as (0, 0).
bool Uniform(const TBitmap& b) {
  const int bpp = BytesPerPixel(b), n = std::min(bpp, 3);
  for (int y = 0; y < b.Height(); ++y)
    for (int x = 0; x < b.Width(); ++x)
      for (int c = 0; c < n; ++c)
        if (b.ScanLine(y)[x * bpp + c] != b.ScanLine(0)[c]) return false;
  return true;
}

double MeanLevel(const TBitmap& b) {
  const int bpp = BytesPerPixel(b), n = std::min(bpp, 3);
  double s = 0;
  for (int y = 0; y < b.Height(); ++y)
    for (int x = 0; x < b.Width(); ++x)
      for (int c = 0; c < n; ++c) s += b.ScanLine(y)[x * bpp + c];
  return s / (double(b.Width()) * b.Height() * n);
}

using TOperation = void (TImgSource::*)(TKG_ProcFilter*, TBitmap*, TBitmap*);

struct FilterCase {
  const char* Name;
  TOperation Operation;
  std::vector<std::tuple<const char*, QVariant, Byte>> Params;
};

// The sixteen operations with typical parameters.
std::vector<FilterCase> AllFilters() {
  return {
      {"GaussianBlur", &TImgSource::GaussianBlur, {{"Sigma", 2.0, 5}}},
      {"ZoomBlur", &TImgSource::ZoomBlur, {{"Amount", 0.3, 5}, {"Center_X", 20, 2}, {"Center_Y", 10, 2}}},
      {"RadialBlur", &TImgSource::RadialBlur,
       {{"Quality", 0.5, 5}, {"Angle", 0.3, 5}, {"Center_X", 20, 2}, {"Center_Y", 10, 2}}},
      {"MotionBlur", &TImgSource::MotionBlur, {{"Sigma", 3.0, 5}, {"Angle", 0.5, 5}}},
      {"DustAndScratches", &TImgSource::DustAndScratches,
       {{"FilterSize", 3, 3}, {"Threshold", 10, 3}, {"Amount", 1.0, 5}}},
      {"BilateralFilter", &TImgSource::BilateralFilter, {{"FilterSize", 2, 3}, {"FilterType", 0, 3}, {"Sigma", 30.0, 5}}},
      {"MedianFilter", &TImgSource::MedianFilter, {{"FilterSize", 5, 3}, {"FilterAmt", 1.0, 5}}},
      {"OilPaint", &TImgSource::OilPaint, {{"BrushSize", 3, 3}, {"MaxDensity", 20, 3}}},
      {"ContrastMask", &TImgSource::ContrastMask, {{"Sigma", 3.0, 5}, {"BlendMode", 0, 3}}},
      {"BrightnessContrast", &TImgSource::BrightnessContrast,
       {{"Brightness", 0.0, 5}, {"Contrast", 0.5, 5}, {"CurvePower", 0.2, 5}}},
      {"AdaptiveUnsharpMask", &TImgSource::AdaptiveUnsharpMask, {{"Threshold", 4, 3}, {"Amount", 1.0, 5}, {"Mode", 0, 3}}},
      {"WatercolorTint", &TImgSource::WatercolorTint, {{"Blur_Amount", 2.0, 5}}},
      {"Halftone", &TImgSource::Halftone, {{"MaxDotSize", 6, 3}, {"SmoothDots", true, 0}}},
      {"Stipple", &TImgSource::Stipple, {{"BrushSize", 3, 3}, {"Filter", 4, 3}, {"Mode", 0, 3}}},
      {"Scribble", &TImgSource::Scribble, {{"Mode", 0, 3}, {"FilterFirst", 2, 3}, {"Dark", 20, 3}}},
  };
}

void RunFilter(TImgSource& engine, const FilterCase& fc, TBitmap& source, TBitmap& target) {
  TKG_ProcFilter f;
  for (const auto& [name, value, code] : fc.Params) f.AddParam(QString::fromLatin1(name), value, code);
  target.Assign(source);
  (engine.*fc.Operation)(&f, &source, &target);
}

// The filter gives Expected on one thread and on several.
void ExpectOnThreads(const TBitmap& expected, const FilterCase& fc, TBitmap& source, int tolerance = 0) {
  for (int threads : {1, 5}) {
    TBitmap target;
    TImgSource engine;
    engine.Threads = threads;
    RunFilter(engine, fc, source, target);
    EXPECT_TRUE(PicturesEqual(expected, target, tolerance)) << threads << " threads";
  }
}

}  // namespace

TEST(ProcFilter, FindIsExactAndFirstAndGetItemChecksTheIndex) {
  TKG_ProcFilter f;
  EXPECT_EQ(f.ChannelMask, 7);
  EXPECT_EQ(f.Params->Count(), 0);
  EXPECT_THROW(f.Params->GetItem(0), EAssertionFailed);
  f.AddParam("Sigma", 5, 3);
  f.AddParam("Sigma", 9.5, 5);
  EXPECT_EQ(f.Params->Find("sigma"), nullptr);
  ASSERT_NE(f.Params->Find("Sigma"), nullptr);
  EXPECT_EQ(f.Params->Find("Sigma")->AsInteger(), 5) << "the first of two equal names";
  EXPECT_EQ(f.Params->Find("Sigma")->AsFloat(), 5.0);
  EXPECT_EQ(f.Params->Find("Sigma")->ParamType, 3);
}

TEST(ImgSourceWrapper, ImageInfoStridesAndChannelFlags) {
  struct Case {
    int Format, Width;
    Byte Mask;
    bool NoFlags;
    int Bpp, Stride;
    uint32_t Flags;
  } cases[] = {
      {pf24bit, 3, 7, false, 3, 12, 7}, {pf24bit, 1, 7, false, 3, 4, 7},  {pf8bit, 5, 7, false, 1, 8, 1},
      {pf32bit, 2, 15, false, 4, 8, 15}, {pf32bit, 2, 7, false, 4, 8, 7}, {pf24bit, 3, 15, false, 3, 12, 7},
      {pf24bit, 3, 7, true, 3, 12, 0},
  };
  for (const Case& c : cases) {
    TBitmap b(c.Width, 2, TPixelFormat(c.Format));
    ImgSourceImageInfo info;
    TImgSource::FillImageInfo(&b, c.Mask, info, c.NoFlags);
    EXPECT_EQ(info.BytesPerPixel, c.Bpp);
    EXPECT_EQ(info.RowStride, c.Stride);
    EXPECT_EQ(info.RowStride2, c.Stride);
    EXPECT_EQ(info.ChannelFlags, c.Flags);
  }
}

// A missing library, a file that is no library and a library without the export: the error
// reaches the caller, nothing of the library stays loaded, Busy is cleared, the target is kept.
TEST(ImgSourceWrapper, LibraryThatCannotServeRaisesAndCleansUp) {
  TempFolder tmp;
  const QString broken = tmp.File("_ISource50.so");
  {
    QFile f(broken);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("this is not a shared library");
  }
  struct Case {
    QString Path;
    bool Assertion;
  } cases[] = {{tmp.File("missing/_ISource50.so"), false}, {broken, false}, {QStringLiteral("libz.so.1"), true}};
  TBitmap source, target, before;
  Speckled(source, 8, 6);
  Flat(before, 8, 6, 77);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Path.toStdString());
    TImgSource engine;
    engine.LibraryPath = c.Path;
    TKG_ProcFilter f;
    f.AddParam("Sigma", 2.0, 5);
    target.Assign(before);
    if (c.Assertion) {
      EXPECT_THROW(engine.GaussianBlur(&f, &source, &target), EAssertionFailed);
    } else {
      try {
        engine.GaussianBlur(&f, &source, &target);
        ADD_FAILURE() << "no error";
      } catch (const EKavroError& e) {
        EXPECT_TRUE(QString::fromUtf8(e.what()).contains(QStringLiteral("cannot be loaded"))) << e.what();
      }
    }
    EXPECT_FALSE(engine.Busy);
    EXPECT_EQ(engine.LibraryHandle, nullptr);
    EXPECT_TRUE(PicturesEqual(before, target));
  }
}

TEST(ImgSourceWrapper, BusyEngineSkipsAndCannyChecksFormatsFirst) {
  TImgSource engine;
  TBitmap source, target, before;
  Speckled(source, 8, 6);
  Flat(before, 8, 6, 77);
  target.Assign(before);
  TKG_ProcFilter f;
  f.AddParam("Sigma", 2.0, 5);
  f.AddParam("Low", 0.1, 5);
  f.AddParam("High", 0.3, 5);
  engine.Busy = true;
  engine.GaussianBlur(&f, &source, &target);
  EXPECT_TRUE(PicturesEqual(before, target));
  EXPECT_EQ(engine.LibraryHandle, nullptr);
  EXPECT_THROW(engine.CannyEdges(&f, &source, &target), EAssertionFailed);
  EXPECT_TRUE(engine.Busy);
  engine.Busy = false;
  engine.GaussianBlur(&f, &source, &target);
  EXPECT_FALSE(PicturesEqual(before, target));
  EXPECT_FALSE(engine.Busy);
  EXPECT_EQ(engine.LibraryHandle, nullptr) << "released after every call";
}

TEST(ImgSourceFilters, FlatPicturesStayFlatAndKeepTheirLevelWhereTheyShould) {
  // Halftone, stipple and scribble draw patterns; contrast mask, brightness-contrast and the
  // watercolour tint move the level but keep the picture flat.
  const std::set<std::string> patterned = {"Halftone", "Stipple", "Scribble"};
  const std::set<std::string> levelMoves = {"ContrastMask", "BrightnessContrast", "WatercolorTint"};
  TImgSource engine;
  for (int format : {pf8bit, pf24bit, pf32bit})
    for (const FilterCase& fc : AllFilters()) {
      if (patterned.count(fc.Name)) continue;
      SCOPED_TRACE(std::string(fc.Name) + " format " + std::to_string(format));
      TBitmap source, target;
      Flat(source, 40, 30, 100, format);
      RunFilter(engine, fc, source, target);
      EXPECT_TRUE(Uniform(target));
      if (!levelMoves.count(fc.Name)) {
        EXPECT_TRUE(PicturesEqual(source, target));
      }
    }
}

// Every filter gives one thread's bytes on five, the picture cut into bands of a few rows (the
// floor of a band's work lowered to a byte): a band reading its own first row for the picture's
// would show.
TEST(ImgSourceFilters, SameResultForAnyThreadCountAndBottomUpRows) {
  TBitmap source;
  Speckled(source, 300, 160);
  BE_SetBandFloor(1);
  for (const FilterCase& fc : AllFilters()) {
    SCOPED_TRACE(fc.Name);
    TImgSource one, many;
    one.Threads = 1;
    many.Threads = 5;
    TBitmap a, b;
    RunFilter(one, fc, source, a);
    RunFilter(many, fc, source, b);
    EXPECT_TRUE(PicturesEqual(a, b));
    EXPECT_FALSE(PicturesEqual(source, a)) << "the filter should change a varied picture";
  }
  BE_SetBandFloor(0);
}

// The zoom blur's planes of the picture's channels come from the program's large blocks (weighed
// against the free memory, on huge pages) and go back to its warm ones for the next picture.
TEST(ImgSourceFilters, BlurPlanesAreTheProgramsLargeBlocks) {
  if (!VectorLevel_AtLeast(TVectorLevel::Avx512)) GTEST_SKIP() << "only the AVX-512 blurs take planes";
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "under the address sanitizer every block comes from malloc, to keep its guard zones";
#endif
  TBitmap source, target;
  Speckled(source, 1600, 1000);  // planes of 1632 x 1000 x 3 bytes, a large block
  target.Assign(source);
  TKG_ProcFilter f;
  f.AddParam("Amount", 0.05, 5);
  f.AddParam("Center_X", 800, 2);
  f.AddParam("Center_Y", 500, 2);
  TImgSource engine;
  KG_ReleaseKeptPixels();
  engine.ZoomBlur(&f, &source, &target);
  EXPECT_GE(KG_ReleaseKeptPixels(), size_t(1632) * 1000 * 3);
}

TEST(ImgSourceFilters, WhatEachFilterDoes) {
  TImgSource engine;
  auto run = [&](const char* name, TBitmap& source, TBitmap& target,
                 std::vector<std::tuple<const char*, QVariant, Byte>> params) {
    for (const FilterCase& fc : AllFilters())
      if (std::string(fc.Name) == name) RunFilter(engine, FilterCase{fc.Name, fc.Operation, params}, source, target);
  };
  TBitmap dot, out;
  MakePicture(dot, 21, 21, pf24bit, [](int x, int y, int) { return uint8_t(x == 10 && y == 10 ? 255 : 0); });
  // Motion blur along the x axis spreads a dot along its row only; at a right angle along its column.
  run("MotionBlur", dot, out, {{"Sigma", 2.0, 5}, {"Angle", 0.0, 5}});
  EXPECT_GT(out.ScanLine(10)[13 * 3], 0);
  EXPECT_EQ(out.ScanLine(13)[10 * 3], 0);
  run("MotionBlur", dot, out, {{"Sigma", 2.0, 5}, {"Angle", M_PI / 2, 5}});
  EXPECT_EQ(out.ScanLine(10)[13 * 3], 0);
  EXPECT_GT(out.ScanLine(13)[10 * 3], 0);
  // Median and dust-and-scratches remove the dot; above the threshold only.
  run("MedianFilter", dot, out, {{"FilterSize", 3, 3}, {"FilterAmt", 1.0, 5}});
  EXPECT_EQ(out.ScanLine(10)[30], 0);
  run("DustAndScratches", dot, out, {{"FilterSize", 3, 3}, {"Threshold", 100, 3}, {"Amount", 1.0, 5}});
  EXPECT_EQ(out.ScanLine(10)[30], 0);
  run("DustAndScratches", dot, out, {{"FilterSize", 3, 3}, {"Threshold", 255, 3}, {"Amount", 1.0, 5}});
  EXPECT_EQ(out.ScanLine(10)[30], 255);
  // Oil paint: a thin stripe under the brush gives way to the surrounding colour, and only the
  // two colours of the picture appear.
  TBitmap stripes;
  MakePicture(stripes, 30, 20, pf24bit, [](int x, int, int c) { return uint8_t(x == 15 ? 200 : 40 + c * 10); });
  run("OilPaint", stripes, out, {{"BrushSize", 3, 3}, {"MaxDensity", 16, 3}});
  for (int x = 0; x < 30; ++x) EXPECT_EQ(out.ScanLine(10)[x * 3], 40) << x;
  // Halftone keeps the ink of a grey cell (area), white stays white.
  TBitmap grey, white;
  Flat(grey, 48, 48, 128);
  Flat(white, 48, 48, 255);
  run("Halftone", grey, out, {{"MaxDotSize", 8, 3}, {"SmoothDots", true, 0}});
  EXPECT_NEAR(MeanLevel(out), 128, 10);
  EXPECT_FALSE(Uniform(out));
  run("Halftone", white, out, {{"MaxDotSize", 8, 3}, {"SmoothDots", false, 0}});
  EXPECT_TRUE(PicturesEqual(white, out));
  // Stipple and scribble: paper stays white, dark areas get ink.
  for (const char* name : {"Stipple", "Scribble"}) {
    SCOPED_TRACE(name);
    std::vector<std::tuple<const char*, QVariant, Byte>> params =
        std::string(name) == "Stipple"
            ? std::vector<std::tuple<const char*, QVariant, Byte>>{{"BrushSize", 2, 3}, {"Filter", 0, 3}, {"Mode", 0, 3}}
            : std::vector<std::tuple<const char*, QVariant, Byte>>{{"Mode", 0, 3}, {"FilterFirst", 0, 3}, {"Dark", 0, 3}};
    run(name, white, out, params);
    EXPECT_TRUE(PicturesEqual(white, out));
    TBitmap dark;
    Flat(dark, 48, 48, 30);
    run(name, dark, out, params);
    EXPECT_LT(MeanLevel(out), 200);
    EXPECT_GT(MeanLevel(out), 0);
  }
  // Brightness-contrast: no contrast is the identity; contrast spreads around mid grey.
  TBitmap ramp;
  MakePicture(ramp, 256, 1, pf24bit, [](int x, int, int) { return uint8_t(x); });
  run("BrightnessContrast", ramp, out, {{"Brightness", 0.0, 5}, {"Contrast", 0.0, 5}, {"CurvePower", 0.2, 5}});
  EXPECT_TRUE(PicturesEqual(ramp, out));
  run("BrightnessContrast", ramp, out, {{"Brightness", 0.0, 5}, {"Contrast", 0.5, 5}, {"CurvePower", 0.2, 5}});
  EXPECT_LT(out.ScanLine(0)[64 * 3], 64);
  EXPECT_GT(out.ScanLine(0)[192 * 3], 192);
  EXPECT_NEAR(out.ScanLine(0)[128 * 3], 128, 1);
}

namespace {

// The expected picture of a blur that makes each pixel the mean of Count(x, y) bilinear samples
// at Point(x, y, i, count, px, py), the border repeated, taken one sample after the other; the
// engine sees the rows bottom-up.
void MeanOfSamplesOracle(const TBitmap& source, TBitmap& expected, const std::function<int(int, int)>& count,
                         const std::function<void(int, int, int, int, double&, double&)>& point) {
  const int W = source.Width(), H = source.Height(), bpp = BytesPerPixel(source), colours = bpp == 1 ? 1 : 3;
  auto at = [&](int x, int y) { return source.ScanLine(H - 1 - y) + x * bpp; };
  expected.Assign(source);
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) {
      const int n = count(x, y);
      float acc[4] = {0, 0, 0, 0};
      for (int i = 0; i < n; ++i) {
        double px, py;
        point(x, y, i, n, px, py);
        px = std::clamp(px, 0.0, double(W - 1));
        py = std::clamp(py, 0.0, double(H - 1));
        const int x0 = int(px), y0 = int(py), x1 = std::min(x0 + 1, W - 1), y1 = std::min(y0 + 1, H - 1);
        const float fx = float(px - x0), fy = float(py - y0);
        for (int c = 0; c < colours; ++c)
          acc[c] += (1 - fy) * ((1 - fx) * at(x0, y0)[c] + fx * at(x1, y0)[c]) +
                    fy * ((1 - fx) * at(x0, y1)[c] + fx * at(x1, y1)[c]);
      }
      uint8_t* d = expected.ScanLine(H - 1 - y) + x * bpp;
      for (int c = 0; c < colours; ++c) {
        const double v = acc[c] / n;
        d[c] = uint8_t(v <= 0 ? 0 : (v >= 255 ? 255 : std::lrint(v)));
      }
    }
}

}  // namespace

// The median is the middle value (index n / 2 of the sorted n) of each channel over the square
// window limited to the picture, on one thread and on several.
TEST(ImgSourceFilters, MedianIsTheMiddleOfItsSortedWindow) {
  struct Case {
    int Format, W, H, Size;
  };
  for (const Case& k :
       {Case{pf24bit, 71, 43, 3}, Case{pf24bit, 61, 37, 8}, Case{pf24bit, 23, 17, 31}, Case{pf8bit, 47, 33, 9},
        // 3 x 3: a network inside, the clipped windows sorted at the edges; rows of 2 and 1 pixels
        Case{pf8bit, 45, 31, 2}, Case{pf32bit, 37, 29, 3}, Case{pf24bit, 2, 9, 3}, Case{pf24bit, 13, 1, 3},
        // counted bit by bit where the window is whole, up to 15 x 15, 64 or 32 bytes at a time (16
        // below AVX2); rows too short to count at either width, and one step of 16 alone
        Case{pf24bit, 53, 21, 5}, Case{pf32bit, 41, 23, 15}, Case{pf8bit, 83, 19, 14}, Case{pf8bit, 45, 12, 9},
        Case{pf8bit, 39, 12, 9}, Case{pf8bit, 23, 12, 9}, Case{pf8bit, 24, 12, 9}}) {
    SCOPED_TRACE(testing::Message() << "format " << k.Format << " size " << k.Size);
    TBitmap source, expected;
    Speckled(source, k.W, k.H, k.Format);
    expected.Assign(source);
    const int bpp = BytesPerPixel(source), r = k.Size / 2;
    std::vector<uint8_t> window;
    for (int y = 0; y < k.H; ++y)
      for (int x = 0; x < k.W; ++x)
        for (int c = 0; c < std::min(bpp, 3); ++c) {  // a fourth byte is not a colour: it stays
          window.clear();
          for (int yy = std::max(0, y - r); yy <= std::min(k.H - 1, y + r); ++yy)
            for (int xx = std::max(0, x - r); xx <= std::min(k.W - 1, x + r); ++xx)
              window.push_back(source.ScanLine(yy)[xx * bpp + c]);
          std::nth_element(window.begin(), window.begin() + window.size() / 2, window.end());
          expected.ScanLine(y)[x * bpp + c] = window[window.size() / 2];
        }
    ExpectOnThreads(expected,
                    {"MedianFilter", &TImgSource::MedianFilter, {{"FilterSize", k.Size, 3}, {"FilterAmt", 1.0, 5}}},
                    source);
  }
}

// The zoom blur is the mean of N bilinear samples on the line towards the centre, N growing with
// the distance up to 96, the border repeated; the engine sees the rows bottom-up. Every byte of
// the result, on one thread and on several, equals that formula taken one pixel and one sample
// after the other: on small pictures, and on wider ones whose pixels with the most samples lie
// around or beside those near the centre, in columns and rows past the first tiles.
TEST(ImgSourceFilters, ZoomBlurIsThePlainMeanOfItsSamples) {
  struct Case {
    int Format;
    double Amount;
    int Cx, Cy, W = 71, H = 43;
  };
  for (const Case& k : {Case{pf24bit, 0.3, 20, 10}, Case{pf24bit, 1.0, 37, 29}, Case{pf24bit, 2.0, -15, 80},
                        Case{pf32bit, 0.5, 60, 5}, Case{pf8bit, 0.7, 30, 30},
                        // far from the centre: the most samples for all or some of the pixels
                        Case{pf24bit, 1.0, -120, 20}, Case{pf24bit, 1.0, -60, 10}, Case{pf32bit, 0.9, 200, -50},
                        Case{pf8bit, 1.0, 150, 100},
                        // the most samples beyond MaxSamples / Amount across or down, the rest counted
                        Case{pf24bit, 0.5, 200, 35, 420, 70}, Case{pf32bit, 0.4, 100, 300, 260, 40},
                        Case{pf8bit, 0.6, 90, -100, 300, 90}, Case{pf24bit, 0.8, 130, 60, 277, 150}}) {
    SCOPED_TRACE(k.Format * 1000 + k.Cx);
    TBitmap source;
    Speckled(source, k.W, k.H, k.Format);
    const double cx = k.Cx, cy = k.Cy, a = std::min(k.Amount, 1.0);
    TBitmap expected;
    MeanOfSamplesOracle(
        source, expected,
        [&](int x, int y) { return std::clamp(int(std::ceil(std::hypot(cx - x, cy - y) * a)) + 1, 1, 96); },
        [&](int x, int y, int i, int n, double& px, double& py) {
          const double q = a * i / n;
          px = x + (cx - x) * q;
          py = y + (cy - y) * q;
        });
    ExpectOnThreads(
        expected,
        {"ZoomBlur", &TImgSource::ZoomBlur, {{"Amount", k.Amount, 5}, {"Center_X", k.Cx, 2}, {"Center_Y", k.Cy, 2}}},
        source);
  }
}

// The radial blur is the mean of N bilinear samples on the arc about the centre, spread evenly
// over the angle, N growing with the distance up to 128, the border repeated. Every byte of the
// result, on one thread and on several, equals that formula taken one sample after the other:
// on small pictures with wide and narrow angles, and on long ones whose pixels lie far enough
// from the centre for the most samples, turned a little (their samples' neighbours side by side
// on a few rows).
TEST(ImgSourceFilters, RadialBlurIsThePlainMeanOfItsSamples) {
  struct Case {
    int Format;
    double Angle, Quality;
    int Cx, Cy, W = 71, H = 43;
  };
  for (const Case& k :
       {Case{pf24bit, 0.3, 0.5, 20, 10}, Case{pf24bit, 1.0, 1.0, 37, 29}, Case{pf24bit, -0.6, 0.2, -15, 80},
        Case{pf32bit, 0.5, 0.7, 60, 5}, Case{pf8bit, 0.7, 0.4, 30, 30}, Case{pf24bit, 2.0, 1.0, -120, 20},
        Case{pf32bit, 1.5, 0.9, 200, -50}, Case{pf24bit, 0.17, 1.0, -800, 30, 1000, 60},
        Case{pf24bit, 0.17, 0.5, 850, 20, 1700, 40}, Case{pf32bit, -0.12, 1.0, 900, 25, 1500, 50},
        Case{pf8bit, 0.2, 1.0, -700, 10, 900, 30}}) {
    SCOPED_TRACE(k.Format * 1000 + k.Cx);
    TBitmap source;
    Speckled(source, k.W, k.H, k.Format);
    const double cx = k.Cx, cy = k.Cy, quality = std::clamp(k.Quality, 0.05, 1.0);
    TBitmap expected;
    MeanOfSamplesOracle(
        source, expected,
        [&](int x, int y) {
          return std::clamp(int(std::ceil(std::hypot(cx - x, cy - y) * std::fabs(k.Angle) * quality)) + 1, 1, 128);
        },
        [&](int x, int y, int i, int n, double& px, double& py) {
          const double a = n > 1 ? k.Angle * (double(i) / (n - 1) - 0.5) : 0;
          const double dx = x - cx, dy = y - cy;
          px = cx + dx * std::cos(a) - dy * std::sin(a);
          py = cy + dx * std::sin(a) + dy * std::cos(a);
        });
    ExpectOnThreads(expected,
                    {"RadialBlur",
                     &TImgSource::RadialBlur,
                     {{"Quality", k.Quality, 5}, {"Angle", k.Angle, 5}, {"Center_X", k.Cx, 2}, {"Center_Y", k.Cy, 2}}},
                    source);
  }
}

// The motion blur: Gaussian taps along the direction, each split bilinearly over its four
// neighbouring whole-pixel offsets, merged per offset and added in (row, column) order, the
// border repeated.
TEST(ImgSourceFilters, MotionBlurIsThePlainSumOfItsTaps) {
  struct Case {
    int Format;
    double Sigma, Angle;
  };
  for (const Case& k : {Case{pf24bit, 3, 0.5}, Case{pf24bit, 10, 0}, Case{pf24bit, 6, M_PI / 2}, Case{pf32bit, 4, 2.5},
                        Case{pf8bit, 2, -1.0}}) {
    SCOPED_TRACE(k.Format * 100 + int(k.Sigma));
    TBitmap source, target;
    Speckled(source, 57, 31, k.Format);
    TImgSource engine;
    RunFilter(engine, {"MotionBlur", &TImgSource::MotionBlur, {{"Sigma", k.Sigma, 5}, {"Angle", k.Angle, 5}}}, source,
              target);
    const int W = source.Width(), H = source.Height(), bpp = BytesPerPixel(source), colours = bpp == 1 ? 1 : 3;
    auto at = [&](int x, int y) { return source.ScanLine(H - 1 - y) + x * bpp; };  // engine rows count from the bottom
    std::map<std::pair<int, int>, double> taps;
    double total = 0;
    const int L = int(std::min<double>(std::ceil(3 * k.Sigma), W + H));
    for (int i = -L; i <= L; ++i) {
      const double w = std::exp(-double(i) * i / (2 * k.Sigma * k.Sigma));
      const double px = i * std::cos(k.Angle), py = i * std::sin(k.Angle);
      const int x0 = int(std::floor(px)), y0 = int(std::floor(py));
      const double fx = px - x0, fy = py - y0;
      const double parts[4] = {(1 - fx) * (1 - fy), fx * (1 - fy), (1 - fx) * fy, fx * fy};
      for (int q = 0; q < 4; ++q)
        if (parts[q] > 1e-9) taps[{y0 + q / 2, x0 + q % 2}] += w * parts[q];
      total += w;
    }
    TBitmap expected;
    expected.Assign(source);
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x)
        for (int c = 0; c < colours; ++c) {
          float acc = 0;
          for (const auto& [offset, w] : taps)
            acc += float(w / total) *
                   at(std::clamp(x + offset.second, 0, W - 1), std::clamp(y + offset.first, 0, H - 1))[c];
          expected.ScanLine(H - 1 - y)[x * bpp + c] =
              uint8_t(acc <= 0 ? 0 : (acc >= 255 ? 255 : std::lrint(double(acc))));
        }
    EXPECT_TRUE(PicturesEqual(expected, target));
  }
}

// Oil paint: per pixel the disc of the brush (rows and columns clamped to the picture) sorted
// into brightness classes; the most frequent class wins, the lowest on a tie, and the pixel
// takes the rounded mean colour of that class. On a speckled picture (classes change at every
// pixel), on a smooth one with a fine texture (long runs of a class, frequent ties), on a light
// one whose discs are white but in its left third (the largest counts and sums: discs just under
// and over 255 pixels, the widest disc whose sums share a 64-bit word and the first one past it),
// with small and large discs of few and many classes, with brushes wider than the picture, on
// pictures wide enough for several strips of columns, on one thread and on several (pictures tall
// enough for several bands).
TEST(ImgSourceFilters, OilPaintIsTheMeanOfTheMostFrequentClassOfTheDisc) {
  enum TKind { Speckles, Smooth, Light };
  struct Case {
    int Brush, Density, W, H;
    TKind Kind;
  };
  for (const Case& pic :
       {Case{3, 20, 53, 29, Speckles},  Case{5, 0, 53, 29, Speckles},    Case{7, 60, 53, 29, Speckles},
        Case{2, 256, 53, 29, Speckles}, Case{6, 60, 61, 37, Smooth},     Case{9, 0, 45, 23, Smooth},
        Case{9, 30, 7, 9, Speckles},    Case{4, 60, 1, 9, Smooth},       Case{2, 40, 61, 37, Smooth},
        Case{1, 0, 30, 20, Smooth},     Case{6, 60, 300, 200, Smooth},   Case{3, 20, 300, 200, Speckles},
        Case{9, 64, 45, 41, Light},     Case{10, 60, 45, 41, Light},     Case{12, 50, 61, 45, Speckles},
        Case{13, 40, 61, 45, Light},    Case{18, 60, 61, 41, Light},     Case{19, 4, 61, 41, Light},
        Case{20, 60, 53, 45, Speckles}, Case{18, 256, 40, 60, Speckles}, Case{10, 50, 1500, 12, Speckles},
        Case{3, 0, 4000, 8, Smooth},    Case{5, 50, 2000, 10, Light},    Case{6, 200, 1500, 10, Speckles},
        Case{20, 60, 700, 8, Speckles}, Case{2, 0, 3000, 6, Light},      Case{1, 60, 53, 29, Speckles},
        Case{1, 256, 45, 9, Light}}) {
    SCOPED_TRACE(testing::Message() << pic.Brush << " brush, " << pic.Density << " levels, " << pic.W << " x "
                                    << pic.H);
    const int brush = pic.Brush, density = pic.Density;
    TBitmap source;
    if (pic.Kind == Smooth)
      MakePicture(source, pic.W, pic.H, pf24bit, [](int x, int y, int c) {
        return uint8_t(c == 0 ? x * 4 + ((x * 7 + y * 3) & 15) : c == 1 ? y * 5 + ((x ^ y) & 7) : (x + y) * 2);
      });
    else if (pic.Kind == Light)
      MakePicture(source, pic.W, pic.H, pf24bit, [&](int x, int y, int c) {
        return uint8_t(x < pic.W / 3 && (x * 7 + y * 3) % 5 == 0 ? 40 * c : 255);
      });
    else
      Speckled(source, pic.W, pic.H);
    const FilterCase oil{"OilPaint", &TImgSource::OilPaint, {{"BrushSize", brush, 3}, {"MaxDensity", density, 3}}};
    const int W = source.Width(), H = source.Height(), R = brush;
    const int levels = density >= 2 ? std::min(density, 256) : 32;
    auto at = [&](int x, int y) { return source.ScanLine(H - 1 - y) + x * 3; };  // engine rows count from the bottom
    TBitmap expected;
    expected.Assign(source);
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x) {
        std::vector<int> count(size_t(levels), 0), sum(size_t(levels) * 3, 0);
        for (int dy = -R; dy <= R; ++dy) {
          const int half = int(std::sqrt(double(R) * R - double(dy) * dy)), sy = std::clamp(y + dy, 0, H - 1);
          for (int dx = -half; dx <= half; ++dx) {
            const uint8_t* p = at(std::clamp(x + dx, 0, W - 1), sy);
            const int k = ((p[0] * 29 + p[1] * 150 + p[2] * 77) >> 8) * levels >> 8;
            ++count[size_t(k)];
            for (int c = 0; c < 3; ++c) sum[size_t(k) * 3 + size_t(c)] += p[c];
          }
        }
        const int best = int(std::max_element(count.begin(), count.end()) - count.begin()), n = count[size_t(best)];
        uint8_t* d = expected.ScanLine(H - 1 - y) + x * 3;
        for (int c = 0; c < 3; ++c) d[c] = uint8_t((sum[size_t(best) * 3 + size_t(c)] + n / 2) / n);
      }
    ExpectOnThreads(expected, oil, source);
  }
}

namespace {

// The bilateral filter the plain way: per channel the mean of the window limited to the picture,
// each value weighted by its spatial weight times its level weight, summed in the engine's row
// order (rows count from the bottom), rounded to the nearest level.
void PlainBilateral(const TBitmap& source, int size, int type, double sigma, TBitmap& expected) {
  const int W = source.Width(), H = source.Height(), bpp = BytesPerPixel(source), colours = bpp == 1 ? 1 : 3;
  const int r = std::min(size, std::max(W, H));
  const double spatialSigma = std::max(1.0, r / 2.0);
  auto at = [&](int x, int y) { return source.ScanLine(H - 1 - y) + x * bpp; };
  expected.Assign(source);
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x)
      for (int c = 0; c < colours; ++c) {
        const int centre = at(x, y)[c];
        double sum = 0, weights = 0;
        for (int wy = std::max(0, y - r); wy <= std::min(H - 1, y + r); ++wy)
          for (int wx = std::max(0, x - r); wx <= std::min(W - 1, x + r); ++wx) {
            const int v = at(wx, wy)[c];
            const int dx = wx - x, dy = wy - y, d = std::abs(v - centre);
            const double spatial = type == 0 ? std::exp(-(dx * dx + dy * dy) / (2 * spatialSigma * spatialSigma)) : 1.0;
            const double w = spatial * std::exp(-(d * d) / (2 * sigma * sigma));
            sum += w * v;
            weights += w;
          }
        const double v = sum / weights;
        expected.ScanLine(H - 1 - y)[x * bpp + c] = uint8_t(v <= 0 ? 0 : (v >= 255 ? 255 : std::lrint(v)));
      }
}

FilterCase Bilateral(int size, int type, double sigma) {
  return {"BilateralFilter",
          &TImgSource::BilateralFilter,
          {{"FilterSize", size, 3}, {"FilterType", type, 3}, {"Sigma", sigma, 5}}};
}

}  // namespace

// The bilateral filter: the plain weighted mean on colour and on grey pictures (the fourth byte
// still varied), on one thread and on several. Large windows with wide level weights (the noise
// fix's) take separable sums instead and may land a level off where the mean lies near a half.
TEST(ImgSourceFilters, BilateralIsThePlainWeightedMean) {
  struct Case {
    int Format, Size, Type;
    double Sigma;
    bool Grey;
    int Tolerance;
  };
  for (const Case& k :
       {Case{pf24bit, 2, 0, 30, false, 0}, Case{pf24bit, 4, 1, 12, false, 0}, Case{pf32bit, 3, 0, 50, false, 0},
        Case{pf8bit, 5, 0, 20, false, 0}, Case{pf24bit, 40, 0, 30, false, 0}, Case{pf24bit, 21, 0, 40, false, 1},
        Case{pf24bit, 3, 0, 40, true, 0}, Case{pf32bit, 6, 1, 25, true, 0}}) {
    SCOPED_TRACE(k.Format * 100 + k.Size);
    TBitmap source;
    Speckled(source, 67, 23, k.Format);
    if (k.Grey)
      for (int y = 0; y < source.Height(); ++y)
        for (int x = 0; x < source.Width(); ++x) {
          uint8_t* p = source.ScanLine(y) + x * BytesPerPixel(source);
          p[1] = p[2] = p[0];
        }
    TBitmap expected;
    PlainBilateral(source, k.Size, k.Type, k.Sigma, expected);
    ExpectOnThreads(expected, Bilateral(k.Size, k.Type, k.Sigma), source, k.Tolerance);
  }
}

namespace {

// A photo's kinds of content: smooth gradients with a fine texture, hard-edged shapes of other
// colours, single dots far from their surroundings and a patch of strong noise.
void PhotoLike(TBitmap& b, int w, int h, int format) {
  MakePicture(b, w, h, format, [w, h](int x, int y, int c) {
    const uint32_t k = uint32_t(x) * 73856093u ^ uint32_t(y) * 19349663u ^ uint32_t(c) * 83492791u;
    if (k % 397 == 0) return uint8_t(k % 2 ? 255 : 0);                                  // salt and pepper
    if (x > w / 2 && x < w * 3 / 4 && y > h / 6 && y < h / 2) return uint8_t(k % 256);  // noise
    const int dx = x - w / 4, dy = y - h / 2;
    if (dx * dx + dy * dy < h * h / 16) return uint8_t(c == 0 ? 230 : 40 + 30 * c);  // a disc
    if (y > h * 3 / 4 && x > w / 3) return uint8_t(20 + c * 5);                      // a dark band
    switch (c) {
      case 0: return uint8_t(x * 255 / w + ((x * 7 + y * 3) & 15));
      case 1: return uint8_t(y * 255 / h + ((x ^ y) & 7));
      default: return uint8_t((x + y) * 255 / (w + h));
    }
  });
}

}  // namespace

// The noise fix's bilateral filter (a 43 x 43 window, level weights of sigma 40), the filter's
// first try (an 11 x 11 window, sigma 30) and others with windows from 7 x 7 and level weights of
// sigma 17 and wider: every channel of every pixel within a level of the plain
// weighted mean on a photo-like picture, and few of them off at all; the same bytes on one thread
// and on several.
TEST(ImgSourceFilters, LargeBilateralWindowsStayWithinALevelOfThePlainMean) {
  struct Case {
    int Format, Size, Type;
    double Sigma;
  };
  // The last: level weights all but 1, the square of their sigma past a double's range.
  for (const Case& k :
       {Case{pf24bit, 21, 0, 40}, Case{pf32bit, 12, 0, 50}, Case{pf8bit, 16, 1, 60}, Case{pf24bit, 30, 1, 100},
        Case{pf24bit, 9, 0, 1e300}, Case{pf24bit, 5, 0, 30}, Case{pf32bit, 3, 1, 20}, Case{pf8bit, 6, 0, 17}}) {
    SCOPED_TRACE(std::to_string(k.Format) + " " + std::to_string(k.Size));
    TBitmap source, expected;
    PhotoLike(source, 203, 131, k.Format);
    PlainBilateral(source, k.Size, k.Type, k.Sigma, expected);
    TBitmap one, several;
    TImgSource engine;
    engine.Threads = 1;
    RunFilter(engine, Bilateral(k.Size, k.Type, k.Sigma), source, one);
    engine.Threads = 5;
    RunFilter(engine, Bilateral(k.Size, k.Type, k.Sigma), source, several);
    EXPECT_TRUE(PicturesEqual(one, several));
    EXPECT_TRUE(PicturesEqual(expected, one, 1));
    const int bpp = BytesPerPixel(source);
    int64_t off = 0, bytes = 0;
    for (int y = 0; y < source.Height(); ++y)
      for (int i = 0; i < source.Width() * bpp; ++i)
        if (bpp == 1 || i % bpp < 3) {
          ++bytes;
          off += expected.ScanLine(y)[i] != one.ScanLine(y)[i];
        }
    EXPECT_LT(off * 200, bytes) << off << " of " << bytes << " channel values a level off";
    std::printf("bilateral %d/%d/%g: %lld of %lld channel values a level off\n", k.Size, k.Type, k.Sigma,
                static_cast<long long>(off), static_cast<long long>(bytes));
  }
}

namespace {

// The large windows' separable sums as the engine made them before their loops were vectorised
// further, one lane at a time: the level weights split into terms (a pivoted Cholesky split), a
// column pass and a row pass per term in window order, each a product then a sum (no fused
// multiply-add, which a processor without it takes in software), and each pixel's
// level from its terms' dot products with the sums, each vector of 16 terms added as a halving
// tree (16 to 8 to 4 to 2 to 1) and the second vector's after the first's. False where the split
// takes more than 32 terms (the engine then sums plainly).
bool SeparableBilateral(const TBitmap& source, int size, int type, double sigma, TBitmap& expected) {
  constexpr int Levels = 256, T = 32;
  const int W = source.Width(), H = source.Height(), bpp = BytesPerPixel(source), colours = bpp == 1 ? 1 : 3;
  const int r = std::min(size, std::max(W, H)), side = 2 * r + 1;
  auto weight = [&](int d) { return std::exp(-(double(d) * d) / (2 * sigma * sigma)); };
  std::vector<double> l(size_t(Levels) * T, 0.0), dl(l.size(), 0.0), residual(Levels, 1.0);
  int terms = 0;
  for (;;) {
    const int p = int(std::max_element(residual.begin(), residual.end()) - residual.begin());
    if (!(residual[size_t(p)] > 2e-7)) break;
    if (terms == T) return false;
    const double root = std::sqrt(residual[size_t(p)]);
    for (int a = 0; a < Levels; ++a) {
      double m = weight(a - p), dm = -(a - p) / (sigma * sigma) * weight(a - p);
      for (int k = 0; k < terms; ++k) {
        m -= l[size_t(a * T + k)] * l[size_t(p * T + k)];
        dm -= dl[size_t(a * T + k)] * l[size_t(p * T + k)];
      }
      l[size_t(a * T + terms)] = m / root;
      dl[size_t(a * T + terms)] = dm / root;
    }
    for (int a = 0; a < Levels; ++a) residual[size_t(a)] -= l[size_t(a * T + terms)] * l[size_t(a * T + terms)];
    ++terms;
  }
  // The level table (a place outside the picture all zero) and the weighted levels' terms, in one
  // vector of 16 or two.
  const int S = terms > 16 ? 32 : 16;
  std::vector<float> table(size_t(Levels + 1) * S, 0.0f), numerators(size_t(Levels) * S);
  for (size_t i = 0; i < numerators.size(); ++i) {
    const size_t j = i / S * T + i % S;
    table[i] = float(l[j]);
    numerators[i] = float(double(i / S) * double(table[i]) + sigma * sigma * double(float(dl[j])));
  }
  const double spatialSigma = std::max(1.0, r / 2.0);
  auto spatial = [&](int dx, int dy) {
    return type == 0 ? std::exp(-(dx * dx + dy * dy) / (2 * spatialSigma * spatialSigma)) : 1.0;
  };
  // The window's weight as a row weight times a column weight.
  std::vector<float> across(static_cast<size_t>(side)), down(static_cast<size_t>(side));
  for (int d = 0; d < side; ++d) {
    across[size_t(d)] = float(spatial(d - r, 0));
    down[size_t(d)] = float(spatial(0, d - r) / spatial(0, 0));
  }
  auto tree = [S](const float* a, const float* b) {
    float all = 0;
    for (int v = 0; v < S; v += 16) {
      float x[16];
      for (int i = 0; i < 16; ++i) x[i] = a[v + i] * b[v + i];
      for (int n = 8; n >= 1; n /= 2)
        for (int i = 0; i < n; ++i) x[i] = x[i] + x[i + n];
      all = v == 0 ? x[0] : all + x[0];
    }
    return all;
  };
  auto at = [&](int x, int y) { return source.ScanLine(H - 1 - y) + x * bpp; };  // engine rows count from the bottom
  expected.Assign(source);
  std::vector<float> columns(size_t(W) * S);
  for (int c = 0; c < colours; ++c)
    for (int y = 0; y < H; ++y) {
      for (int x = 0; x < W; ++x)
        for (int k = 0; k < S; ++k) {
          float sum = 0;
          for (int d = 0; d < side; ++d) {
            const int wy = y - r + d;
            const int level = wy >= 0 && wy < H ? at(x, wy)[c] : Levels;
            sum = sum + down[size_t(d)] * table[size_t(level * S + k)];
          }
          columns[size_t(x * S + k)] = sum;
        }
      for (int x = 0; x < W; ++x) {
        float sums[T];
        for (int k = 0; k < S; ++k) {
          sums[k] = 0;
          for (int d = 0; d < side; ++d)
            if (x - r + d >= 0 && x - r + d < W)
              sums[k] = sums[k] + across[size_t(d)] * columns[size_t((x - r + d) * S + k)];
        }
        const size_t own = size_t(at(x, y)[c]) * S;
        const double v = double(tree(numerators.data() + own, sums)) / double(tree(table.data() + own, sums));
        expected.ScanLine(H - 1 - y)[x * bpp + c] = uint8_t(v <= 0 ? 0 : (v >= 255 ? 255 : std::lrint(v)));
      }
    }
  return true;
}

}  // namespace

// Windows from 7 x 7 with wide level weights take the separable sums at every vector level: the
// same bytes as their lane by lane form over odd sizes (pictures wider than a tile, windows wider
// than the picture, grey, colour and with a fourth byte, both window kinds, one vector of terms
// and two, the second with few terms (its columns summed four at a time) and many, each radius of
// its own sums and the general one), on one thread and on several.
TEST(ImgSourceFilters, LargeBilateralWindowsAreTheirSeparableSums) {
  struct Case {
    int Format, W, H, Size, Type;
    double Sigma;
  };
  // Sigma 40 and wider take one vector of terms, narrower two (tiles of 256 columns), the second
  // with at most four terms from sigma 30.
  for (const Case& k :
       {Case{pf8bit, 531, 23, 11, 0, 50}, Case{pf24bit, 67, 45, 8, 1, 40}, Case{pf32bit, 45, 83, 21, 0, 45},
        Case{pf8bit, 13, 9, 16, 0, 60}, Case{pf24bit, 29, 17, 9, 0, 100}, Case{pf24bit, 531, 19, 5, 0, 30},
        Case{pf32bit, 45, 29, 3, 1, 18}, Case{pf8bit, 13, 9, 4, 0, 60}, Case{pf24bit, 300, 20, 6, 0, 25},
        Case{pf8bit, 270, 21, 12, 0, 20}, Case{pf24bit, 40, 30, 7, 1, 70}, Case{pf32bit, 301, 21, 13, 1, 35},
        Case{pf8bit, 262, 15, 4, 0, 32}, Case{pf24bit, 3, 11, 5, 0, 30}, Case{pf8bit, 17, 13, 9, 0, 29},
        // a value whose exact mean rounds the other way
        Case{pf24bit, 203, 131, 30, 1, 100},
        // 3, 7 and 25 terms: one, two and seven live vectors of four terms (the lanes below AVX2)
        Case{pf24bit, 37, 19, 6, 0, 1000}, Case{pf8bit, 41, 23, 7, 1, 150}, Case{pf32bit, 53, 17, 5, 0, 22}}) {
    SCOPED_TRACE(std::to_string(k.Format) + " " + std::to_string(k.W) + "x" + std::to_string(k.H) + " size " +
                 std::to_string(k.Size));
    TBitmap source, expected;
    PhotoLike(source, k.W, k.H, k.Format);
    ASSERT_TRUE(SeparableBilateral(source, k.Size, k.Type, k.Sigma, expected));
    ExpectOnThreads(expected, Bilateral(k.Size, k.Type, k.Sigma), source);
  }
}

// The contrast mask: the luminance blurred by a separable Gaussian (float taps normalised, the
// border repeated, rows then columns, each sum in tap order), its negative blended over every
// colour channel by the blend mode; the rows bottom-up, every byte as the plain loops give it.
TEST(ImgSourceFilters, ContrastMaskIsTheBlendOfTheBlurredNegativeLuminance) {
  struct Case {
    int Format;
    double Sigma;
    int Mode, W, H;
  };
  // The widest picture takes the blur in several strips of columns.
  for (const Case& k : {Case{pf24bit, 3, 0, 61, 37}, Case{pf24bit, 1.5, 1, 61, 37}, Case{pf32bit, 7, 2, 61, 37},
                        Case{pf8bit, 2, 0, 61, 37}, Case{pf24bit, 2.5, 0, 2213, 9}}) {
    SCOPED_TRACE(k.Format * 100 + k.Mode);
    TBitmap source;
    Speckled(source, k.W, k.H, k.Format);
    const int W = source.Width(), H = source.Height(), bpp = BytesPerPixel(source), colours = bpp == 1 ? 1 : 3;
    auto at = [&](int x, int y) { return source.ScanLine(H - 1 - y) + x * bpp; };
    std::vector<float> luma(size_t(W) * H), across(luma.size()), blurred(luma.size());
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x) {
        const uint8_t* p = at(x, y);
        luma[size_t(y) * W + x] = bpp == 1 ? float(p[0]) : 0.114f * p[0] + 0.587f * p[1] + 0.299f * p[2];
      }
    const int r = int(std::ceil(3 * k.Sigma));
    std::vector<float> taps(size_t(2 * r + 1));
    double total = 0;
    for (int i = -r; i <= r; ++i)
      total += (taps[size_t(i + r)] = float(std::exp(-double(i) * i / (2 * k.Sigma * k.Sigma))));
    for (float& t : taps) t = float(t / total);
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x) {
        float sum = 0;
        for (int i = -r; i <= r; ++i) sum += taps[size_t(i + r)] * luma[size_t(y) * W + std::clamp(x + i, 0, W - 1)];
        across[size_t(y) * W + x] = sum;
      }
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x) {
        float sum = 0;
        for (int i = -r; i <= r; ++i) sum += taps[size_t(i + r)] * across[size_t(std::clamp(y + i, 0, H - 1)) * W + x];
        blurred[size_t(y) * W + x] = sum;
      }
    TBitmap expected;
    expected.Assign(source);
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x) {
        const double b = 1 - blurred[size_t(y) * W + x] / 255.0;
        uint8_t* d = expected.ScanLine(H - 1 - y) + x * bpp;
        for (int c = 0; c < colours; ++c) {
          const double a = d[c] / 255.0;
          const double v = k.Mode == 0   ? (a < 0.5 ? 2 * a * b : 1 - 2 * (1 - a) * (1 - b))
                           : k.Mode == 1 ? (1 - 2 * b) * a * a + 2 * b * a
                                         : (b < 0.5 ? 2 * a * b : 1 - 2 * (1 - a) * (1 - b));
          d[c] = uint8_t(v * 255 <= 0 ? 0 : (v * 255 >= 255 ? 255 : std::lrint(v * 255)));
        }
      }
    ExpectOnThreads(expected,
                    {"ContrastMask", &TImgSource::ContrastMask, {{"Sigma", k.Sigma, 5}, {"BlendMode", k.Mode, 3}}},
                    source);
  }
}

// The dispatcher hands the centre relative to the cut-out, its row counted from the bottom: the
// mirrored row, so a zoom blur leaves exactly the picked pixel sharp.
TEST(ImgSrcDispatcher, CentreRowIsMirroredAndThePickedPixelStaysSharp) {
  TImgSource engine;
  Tbitmapeditor editor(&engine);
  TBitmap pic, before;
  Speckled(pic, 400, 300);
  before.Assign(pic);
  TKG_ProcFilter f;
  f.Name = "ImgSrc_ZoomBlur";
  f.AddParam("Amount", 0.5, 5);
  f.AddParam("Center_X", 100, 2);
  f.AddParam("Center_Y", 50, 2);
  editor.RunImgSrcFilter(&f, &pic, TInclusiveRect{0, 0, 400, 300});
  EXPECT_EQ(f.Params->Find("Center_X")->AsSmallInt(), 100);
  EXPECT_EQ(f.Params->Find("Center_Y")->AsSmallInt(), 249);
  auto px = [](const TBitmap& b, int x, int y) { return b.ScanLine(y)[x * 3]; };
  EXPECT_EQ(px(pic, 100, 50), px(before, 100, 50));
  EXPECT_NE(px(pic, 100, 52), px(before, 100, 52));

  // Through the builder, inside a rectangle: centre (150, 150) in (100, 100, 199, 199).
  pic.Assign(before);
  editor.ImgSrcZoomBlur(&pic, TInclusiveRect{100, 100, 199, 199}, 150, 150, 0.5);
  EXPECT_EQ(px(pic, 150, 150), px(before, 150, 150));
  EXPECT_NE(px(pic, 150, 153), px(before, 150, 153));
  EXPECT_EQ(ChangedBox(before, pic).Left, 100);
  EXPECT_LE(ChangedBox(before, pic).Right, 199);

  // Radial blur: the same mirrored centre.
  pic.Assign(before);
  editor.ImgSrcRadialBlur(&pic, TInclusiveRect{0, 0, 400, 300}, 100, 50, 0.5, 0.5);
  EXPECT_EQ(px(pic, 100, 50), px(before, 100, 50));
  EXPECT_NE(px(pic, 100, 60), px(before, 100, 60));
}

TEST(ImgSrcDispatcher, UnknownNamesAndEditorsWithoutEngineLeaveThePicture) {
  TBitmap pic, before;
  Speckled(pic, 30, 20);
  before.Assign(pic);
  TImgSource engine;
  Tbitmapeditor editor(&engine);
  TKG_ProcFilter f;
  f.Name = "imgsrc_gblur";  // names compare exactly
  f.AddParam("Sigma", 3.0, 5);
  editor.RunImgSrcFilter(&f, &pic, TInclusiveRect{0, 0, 29, 19});
  EXPECT_TRUE(PicturesEqual(before, pic));
  f.Name = "ImgSrc_GBlur";
  editor.RunImgSrcFilter(&f, &pic, TInclusiveRect{0, 0, 29, 19});
  EXPECT_FALSE(PicturesEqual(before, pic));

  pic.Assign(before);
  Tbitmapeditor plain;
  const TInclusiveRect r{0, 0, 29, 19};
  plain.RunImgSrcFilter(&f, &pic, r);
  plain.ImgSrcZoomBlur(&pic, r, 5, 5, 0.5);
  plain.ImgSrcRadialBlur(&pic, r, 5, 5, 0.5, 0.5);
  plain.ImgSrcMotionBlur(&pic, r, 3, 0);
  plain.ImgSrcDustScratches(&pic, r, 3, 1, 1);
  plain.BilateralFilter(&pic, r, 2, 0, 30);
  plain.MedianFilter(&pic, r, 3, 1);
  plain.OilPaint(&pic, r, 3, 10);
  plain.ContrastMask(&pic, r, 3, 0);
  plain.BrightnessContrastCurve(&pic, r, 0, 0.5, 0.2);
  plain.HalfTone(&pic, r, 4, true);
  plain.Stipple(&pic, r, 3, 4, 0);
  EXPECT_TRUE(PicturesEqual(before, pic));
}

// A rectangle reaching past the left and top edges is drawn back where its cut-out came from.
TEST(ImgSrcDispatcher, RectanglePastTheCornerIsPlacedAtTheClippedCorner) {
  TImgSource engine;
  Tbitmapeditor editor(&engine);
  const std::vector<std::pair<const char*, std::function<void(TBitmap*, TInclusiveRect)>>> ops = {
      {"MedianFilter", [&](TBitmap* b, TInclusiveRect r) { editor.MedianFilter(b, r, 3, 1); }},
      {"ImgSrcMotionBlur", [&](TBitmap* b, TInclusiveRect r) { editor.ImgSrcMotionBlur(b, r, 2, 0.3); }},
      {"FindEdgesSobel", [&](TBitmap* b, TInclusiveRect r) { editor.FindEdgesSobel(b, r, 0); }},
      {"Morphology", [&](TBitmap* b, TInclusiveRect r) { editor.Morphology(b, r, 2, 1); }},
      {"PosterizeZones", [&](TBitmap* b, TInclusiveRect r) { editor.PosterizeZones(b, r, 4); }},
      {"StyleEffect", [&](TBitmap* b, TInclusiveRect r) { editor.StyleEffect(b, r, 100, 2, 20, 20, 0); }},
  };
  TBitmap original;
  Speckled(original, 24, 20);
  for (const auto& [name, op] : ops) {
    SCOPED_TRACE(name);
    TBitmap clipped, past;
    clipped.Assign(original);
    past.Assign(original);
    op(&clipped, TInclusiveRect{0, 0, 14, 12});
    op(&past, TInclusiveRect{-6, -4, 14, 12});
    EXPECT_TRUE(PicturesEqual(clipped, past));
    EXPECT_FALSE(PicturesEqual(original, past));
  }
}

// The engine's operations through the editor, those that change their picture in place and those
// that make a new one, on the whole picture, on a part and on a part reaching past the corner: the
// engine's own result on a cut-out of that part, drawn back into the picture as it was.
TEST(ImgSrcDispatcher, OperationsMatchTheEngineOnACopyOfTheirPart) {
  TImgSource engine;
  Tbitmapeditor editor(&engine);
  struct Op {
    const char* Name;
    std::function<void(TBitmap*, TInclusiveRect)> Run;
    FilterCase Engine;
  };
  const std::vector<Op> ops = {
      {"BrightnessContrastCurve",
       [&](TBitmap* b, TInclusiveRect r) { editor.BrightnessContrastCurve(b, r, 0.1, 0.4, 0.3); },
       {"", &TImgSource::BrightnessContrast, {{"Brightness", 0.1, 5}, {"Contrast", 0.4, 5}, {"CurvePower", 0.3, 5}}}},
      {"ContrastMask",
       [&](TBitmap* b, TInclusiveRect r) { editor.ContrastMask(b, r, 2, 1); },
       {"", &TImgSource::ContrastMask, {{"Sigma", 2.0, 5}, {"BlendMode", 1, 3}}}},
      {"HalfTone",
       [&](TBitmap* b, TInclusiveRect r) { editor.HalfTone(b, r, 4, true); },
       {"", &TImgSource::Halftone, {{"MaxDotSize", 4, 3}, {"SmoothDots", true, 0}}}},
      {"MedianFilter",
       [&](TBitmap* b, TInclusiveRect r) { editor.MedianFilter(b, r, 3, 1); },
       {"", &TImgSource::MedianFilter, {{"FilterSize", 3, 3}, {"FilterAmt", 1.0, 5}}}},
      {"ImgSrcMotionBlur",
       [&](TBitmap* b, TInclusiveRect r) { editor.ImgSrcMotionBlur(b, r, 2, 0.3); },
       {"", &TImgSource::MotionBlur, {{"Sigma", 2.0, 5}, {"Angle", 0.3, 5}}}},
  };
  for (const int format : {pf24bit, pf32bit, pf8bit})
    for (const Op& op : ops)
      for (const TInclusiveRect r :
           {TInclusiveRect{0, 0, 30, 18}, TInclusiveRect{4, 3, 20, 15}, TInclusiveRect{-5, -2, 12, 9}}) {
        SCOPED_TRACE(std::string(op.Name) + " " + std::to_string(format) + " " + std::to_string(r.Left));
        TBitmap original;
        Speckled(original, 31, 19, format);
        TBitmap pic;
        pic.Assign(original);
        op.Run(&pic, r);
        TBitmap part, done, expected;
        BE_CopyRect(part, original, r);
        RunFilter(engine, op.Engine, part, done);
        expected.Assign(original);
        BE_DrawBack(&expected, r, done);
        EXPECT_TRUE(PicturesEqual(expected, pic));
        EXPECT_FALSE(PicturesEqual(original, pic));
      }
}
