// Light, style, painting and sketch effects, and the operations through the image processor.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <set>

#include "KG_Lib/BEClassesLibrary_Blocks.h"
#include "KG_Lib/BitmapEditor.h"
#include "KG_Lib/BitmapEditorCut.h"
#include "KG_Lib/ImgSource_Wrapper.h"
#include "PixelOracle.h"
#include "platform/imaging/ImagingProc.h"
#include "platform/vcl/Bitmap.h"
#include "platform/vcl/RowBands.h"
#include "support/PictureCompare.h"
#include "support/VectorLevels.h"

namespace {

void Varied(TBitmap& b, int w, int h) {
  MakePicture(b, w, h, pf24bit, [](int x, int y, int c) {
    return uint8_t((x * 9 + y * 5 + c * 60 + ((x / 4 + y / 4) % 2) * 70) % 256);
  });
}

bool Uniform(const TBitmap& b) {
  for (int y = 0; y < b.Height(); ++y)
    for (int x = 0; x < b.Width() * 3; ++x)
      if (b.ScanLine(y)[x] != b.ScanLine(0)[x % 3]) return false;
  return true;
}

}  // namespace

TEST(PaintingEffects, FlatPicturesStayFlat) {
  TImgSource engine;
  Tbitmapeditor ed(&engine);
  const TInclusiveRect r{0, 0, 39, 29};
  const std::vector<std::pair<const char*, std::function<void(TBitmap*)>>> effects = {
      {"PencilSketch", [&](TBitmap* b) { ed.PencilSketch(b, r, 2, 10, 10, 10, 0, 2); }},
      {"PencilSketch colour", [&](TBitmap* b) { ed.PencilSketch(b, r, 2, 0, 0, 0, 1, 2); }},
      {"WaterColor", [&](TBitmap* b) { ed.WaterColor(b, r, 2, 4, 8, 150); }},
      {"OilPaint1", [&](TBitmap* b) { ed.OilPaint1(b, r, 6, 30, 10); }},
      {"OilPaint2", [&](TBitmap* b) { ed.OilPaint2(b, r, 6, 30, 10); }},
      {"Crayon", [&](TBitmap* b) { ed.Crayon(b, r, 2, 50, 10, 10, 10); }},
      {"NegativeVariations", [&](TBitmap* b) { ed.NegativeVariations(b, r, 0x2080FF, 255); }},
      {"Splitlight", [&](TBitmap* b) { ed.Splitlight(b, r, 60, 2, 30, 100, 20, 120); }},
      {"StyleEffect", [&](TBitmap* b) { ed.StyleEffect(b, r, 50, 3, 30, 30, 5); }},
      {"Trace", [&](TBitmap* b) { ed.Trace(b, r, 100, 2, 1, 0.1, 0.3); }},
      {"ReduceColors", [&](TBitmap* b) { ed.ReduceColors(b, r, 4); }},
      {"AutoEnhance", [&](TBitmap* b) { ed.AutoEnhance(b, r, 2); }},
      {"Morphology", [&](TBitmap* b) { ed.Morphology(b, r, 0, 3); }},
  };
  for (const auto& [name, run] : effects) {
    SCOPED_TRACE(name);
    TBitmap b;
    MakePicture(b, 40, 30, pf24bit, [](int, int, int c) { return uint8_t(90 + c * 30); });
    run(&b);
    EXPECT_TRUE(Uniform(b));
  }
}

// The painting effects split their work into row bands (the oil paint's discs, the masks, the
// colour blends that remember their pairs): one thread and several give the same bytes, inside a
// rectangle of a picture large enough to be split.
TEST(PaintingEffects, OneThreadAndManyGiveTheSameBytes) {
  TBitmap picture;
  MakeTestPicture(picture, 613, 419, pf24bit);
  const TInclusiveRect r{5, 3, 600, 410};
  const std::vector<std::pair<const char*, std::function<void(Tbitmapeditor&, TBitmap*)>>> effects = {
      {"OilPaint1", [&](Tbitmapeditor& ed, TBitmap* b) { ed.OilPaint1(b, r, 10, 60, 7); }},
      {"OilPaint2", [&](Tbitmapeditor& ed, TBitmap* b) { ed.OilPaint2(b, r, 10, 60, 0); }},
      {"Crayon", [&](Tbitmapeditor& ed, TBitmap* b) { ed.Crayon(b, r, 3, 25, 25, 25, 25); }},
      {"Trace", [&](Tbitmapeditor& ed, TBitmap* b) { ed.Trace(b, r, 25, 3, 2, 0.1, 0.3); }},
  };
  for (const auto& [name, run] : effects) {
    SCOPED_TRACE(name);
    TBitmap one, many;
    one.Assign(picture);
    many.Assign(picture);
    for (const auto& [threads, out] : {std::pair{1, &one}, std::pair{6, &many}}) {
      TImgSource engine;
      engine.Threads = threads;
      Tbitmapeditor ed(&engine);
      BE_SetMaxThreads(threads);
      run(ed, out);
    }
    BE_SetMaxThreads(0);
    EXPECT_FALSE(PicturesEqual(picture, one));
    EXPECT_TRUE(PicturesEqual(one, many));
  }
}

// Oil Paint 2 gives the plain loops' bytes at every vector level up to the one the test runs at
// (the engine's discs, the layers' blend), with and without a fourth byte, which the blend keeps.
TEST(PaintingEffects, OilPaint2GivesThePlainBytesAtEveryVectorLevel) {
  for (const TPixelFormat format : {pf24bit, pf32bit}) {
    // A smooth left part and a right one of stripes: the layers' weights from none to full.
    TBitmap picture;
    MakePicture(picture, 301, 203, format, [](int x, int y, int c) {
      return uint8_t(x < 150 ? x + c * 20 + ((x + y) & 3) : ((x / 6 + y / 9) % 2) * 120 + c * 30 + y / 4);
    });
    const TInclusiveRect r{3, 2, 290, 200};
    TImgSource engine;
    Tbitmapeditor ed(&engine);
    TBitmap plain;
    plain.Assign(picture);
    {
      const TVectorLevelScope scope(TVectorLevel::Plain);
      ed.OilPaint2(&plain, r, 10, 60, 0);
    }
    EXPECT_FALSE(PicturesEqual(picture, plain));
    for (const TVectorLevel level : VectorLevels()) {
      SCOPED_TRACE(std::string(VectorLevel_Name(level)) + (format == pf24bit ? ", 24-bit" : ", 32-bit"));
      const TVectorLevelScope scope(level);
      TBitmap b;
      b.Assign(picture);
      ed.OilPaint2(&b, r, 10, 60, 0);
      EXPECT_TRUE(PicturesEqual(plain, b));
    }
  }
}

// Crayon is the coloured pencil sketch of the cut-out, oil painted and blended back at 170, however
// it draws the sketch: over the whole picture, inside it and reaching past its corner.
TEST(PaintingEffects, CrayonIsTheColouredSketchOilPaintedAndBlendedBack) {
  TImgSource engine;
  Tbitmapeditor ed(&engine);
  TBitmap picture;
  MakeTestPicture(picture, 211, 157, pf24bit);
  for (const TInclusiveRect r :
       {TInclusiveRect{0, 0, 210, 156}, TInclusiveRect{7, 5, 190, 140}, TInclusiveRect{-4, -3, 100, 90}}) {
    SCOPED_TRACE(r.Left);
    TBitmap b, expected, c;
    b.Assign(picture);
    expected.Assign(picture);
    ed.Crayon(&b, r, 3, 25, 25, 25, 25);
    ASSERT_TRUE(BE_CutOut(c, &expected, r));
    ed.PencilSketch(&c, BE_WholeRect(c), 3, 25, 25, 25, 1, 2);
    ed.OilPaint1(&c, BE_WholeRect(c), 3, 15, 10);
    ed.BlendBitmap(&c, &expected, 0, 170, ExclusiveOf(r), BE_CutCorner(r));
    EXPECT_FALSE(PicturesEqual(picture, b));
    EXPECT_TRUE(PicturesEqual(expected, b));
  }
}

TEST(PaintingEffects, IdentitySettingsLeaveThePicture) {
  TImgSource engine;
  Tbitmapeditor ed(&engine);
  TBitmap before;
  Varied(before, 40, 30);
  const TInclusiveRect r{0, 0, 39, 29};
  const std::vector<std::pair<const char*, std::function<void(TBitmap*)>>> cases = {
      {"Trace opacity 0", [&](TBitmap* b) { ed.Trace(b, r, 0, 2, 1, 0.1, 0.3); }},
      {"Splitlight strength 0", [&](TBitmap* b) { ed.Splitlight(b, r, 0, 3, 0, 100, 20, 100); }},
      {"AutoEnhance method 0", [&](TBitmap* b) { ed.AutoEnhance(b, r, 0); }},
      {"AutoEnhance method 4", [&](TBitmap* b) { ed.AutoEnhance(b, r, 4); }},
      {"Morphology kind 4", [&](TBitmap* b) { ed.Morphology(b, r, 4, 3); }},
      {"ProcLevels 0, 0", [&](TBitmap* b) { ed.ProcLevels(b, r, 0, 0); }},
      {"StyleEffect style 10", [&](TBitmap* b) { ed.StyleEffect(b, r, 50, 3, 30, 30, 10); }},
  };
  for (const auto& [name, run] : cases) {
    SCOPED_TRACE(name);
    TBitmap b;
    b.Assign(before);
    run(&b);
    EXPECT_TRUE(PicturesEqual(before, b));
  }
}

// An effect inside a rectangle gives there what it gives on a picture of just that rectangle (whose
// rectangle, reaching past it, is clipped), its last column and row included, and leaves the rest
// of the picture alone.
TEST(PaintingEffects, RectangleEffectsMatchTheirCutOut) {
  TImgSource engine;
  Tbitmapeditor ed(&engine);
  using Run = std::function<void(TBitmap*, TInclusiveRect)>;
  const std::vector<std::pair<const char*, Run>> effects = {
      {"Trace", [&](TBitmap* b, TInclusiveRect q) { ed.Trace(b, q, 100, 2, 1, 0.1, 0.3); }},
      {"StyleEffect", [&](TBitmap* b, TInclusiveRect q) { ed.StyleEffect(b, q, 50, 3, 30, 30, 5); }},
      {"WaterColor", [&](TBitmap* b, TInclusiveRect q) { ed.WaterColor(b, q, 2, 4, 8, 150); }},
      {"Crayon", [&](TBitmap* b, TInclusiveRect q) { ed.Crayon(b, q, 2, 50, 10, 10, 10); }},
      {"AutoEnhance", [&](TBitmap* b, TInclusiveRect q) { ed.AutoEnhance(b, q, 3); }},
      {"Decontrast", [&](TBitmap* b, TInclusiveRect q) { ed.Decontrast(b, q, false, 200); }},
  };
  const TInclusiveRect r{6, 5, 29, 21};
  TBitmap before;
  Varied(before, 40, 30);
  for (const auto& [name, run] : effects) {
    SCOPED_TRACE(name);
    TBitmap b;
    b.Assign(before);
    run(&b, r);
    TBitmap cut;
    BE_CopyRect(cut, before, r);
    run(&cut, TInclusiveRect{0, 0, cut.Width() + 4, cut.Height() + 4});
    TBitmap expected;
    expected.Assign(before);
    expected.Canvas().Draw(r.Left, r.Top, cut);
    EXPECT_TRUE(PicturesEqual(expected, b));
  }
}

TEST(PaintingEffects, PosterizeZonesMapsGreysToTheirZone) {
  Tbitmapeditor ed;
  TBitmap b;
  MakePicture(b, 256, 1, pf24bit, [](int x, int, int) { return uint8_t(x); });
  ed.PosterizeZones(&b, TInclusiveRect{0, 0, 255, 0}, 8);
  const std::pair<int, int> cases[] = {{0, 15}, {31, 15}, {32, 46}, {62, 46}, {63, 77}, {216, 201}, {217, 201},
                                       {218, 232}, {255, 232}};
  for (const auto& [in, out] : cases)
    for (int c = 0; c < 3; ++c) EXPECT_EQ(b.ScanLine(0)[in * 3 + c], out) << in;
}

TEST(PaintingEffects, ReduceColorsLeavesAtMostThatManyGreys) {
  TImgSource engine;
  Tbitmapeditor ed(&engine);
  TBitmap b;
  MakePicture(b, 64, 16, pf24bit, [](int x, int y, int) { return uint8_t(x * 4 + y % 3); });
  ed.ReduceColors(&b, TInclusiveRect{0, 0, 63, 15}, 4);
  std::set<int> levels;
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 64; ++x) levels.insert(b.ScanLine(y)[x * 3 + 1]);
  EXPECT_LE(levels.size(), 4u);
  EXPECT_GE(levels.size(), 3u);
}

// Colour reduction and zone posterizing over the whole of a 24-bit picture work on the picture
// itself: the same bytes as over a cut-out of the same pixels from a wider and taller picture.
TEST(PaintingEffects, PaletteStepsOverTheWholePictureMatchACutOut) {
  TImgSource engine;
  Tbitmapeditor ed(&engine);
  const std::vector<std::pair<const char*, std::function<void(TBitmap*, TInclusiveRect)>>> steps = {
      {"ReduceColors", [&](TBitmap* b, TInclusiveRect r) { ed.ReduceColors(b, r, 24); }},
      {"PosterizeZones", [&](TBitmap* b, TInclusiveRect r) { ed.PosterizeZones(b, r, 8); }},
  };
  auto paint = [](int x, int y, int c) { return uint8_t((x * 11 + y * 7 + c * 50 + ((x ^ y) & 12) * 9) % 256); };
  for (const auto& [name, run] : steps) {
    SCOPED_TRACE(name);
    const int W = 37, H = 23;
    TBitmap whole, wider;
    MakePicture(whole, W, H, pf24bit, paint);
    MakePicture(wider, W + 2, H + 1, pf24bit, paint);
    run(&whole, TInclusiveRect::FromSize(W, H));
    run(&wider, TInclusiveRect::FromSize(W, H));
    for (int y = 0; y < H; ++y)
      ASSERT_TRUE(std::equal(whole.ScanLine(y), whole.ScanLine(y) + W * 3, wider.ScanLine(y))) << "row " << y;
  }
}

namespace {

// Zone posterizing read step by step: every byte to its zone's level, then the hue and
// saturation of the pixel before over the zoned pixel's lightness.
void ReferencePosterizeZones(Tbitmapeditor& ed, TBitmap& b, int zones) {
  std::vector<TbeZoneLevel> levels(static_cast<size_t>(zones));
  BE_ZoneLevels(levels, zones);
  TBitmap o;
  o.Assign(b);
  for (int y = 0; y < b.Height(); ++y)
    for (int i = 0; i < b.Width() * 3; ++i) {
      uint8_t& v = b.ScanLine(y)[i];
      for (const TbeZoneLevel& z : levels)
        if (z.Low <= v && v <= z.High) {
          v = z.Value;
          break;
        }
    }
  ed.BlendBitmap(&o, &b, 20, 255, Rect(0, 0, b.Width(), b.Height()), Point(0, 0));
}

// Colour reduction read step by step: the picture mapped to its palette, then the hue and
// saturation of the pixel before over the mapped pixel's lightness.
void ReferenceReduceColors(Tbitmapeditor& ed, TBitmap& b, int colours) {
  TBitmap o;
  o.Assign(b);
  TImageEnProc(&b).ConvertTo(colours, false);
  ed.BlendBitmap(&o, &b, 20, 255, Rect(0, 0, b.Width(), b.Height()), Point(0, 0));
}

// The coloured Sobel sketch read step by step, the hue taken from a copy of the cut-out.
void ReferenceColouredSketch(Tbitmapeditor& ed, TBitmap* b, TInclusiveRect r, double edge, int tone) {
  TBitmap c, t;
  BE_CutOut(c, b, r);
  ed.GrayscaleWeighted(&c, BE_WholeRect(c));
  ed.FindEdgesSobel(&c, BE_WholeRect(c), edge);
  ed.Invert(&c, BE_WholeRect(c));
  ed.LevelsFineTuning(&c, BE_WholeRect(c), 1, {0, 0, 0, tone}, {0, 0, 0, tone}, {0, 0, 0, tone}, 1.05f);
  BE_CopyRect(t, *b, r);
  ed.BlendBitmap(&t, &c, 20, 255, Rect(0, 0, c.Width(), c.Height()), Point(0, 0));
  BE_DrawBack(b, r, c);
}

}  // namespace

// Zone posterizing, colour reduction and the coloured sketch keep the hue in one pass over the picture: the same
// bytes as their step-by-step reading, on pictures of many colours and odd sizes, inside
// rectangles that reach past the picture and on one thread and many.
TEST(PaintingEffects, HueKeepingStepsMatchTheirStepByStepReading) {
  struct TCase {
    int W, H;
    TInclusiveRect R;
  };
  const TCase cases[] = {{301, 217, {0, 0, 300, 216}}, {97, 389, {-4, 7, 90, 400}}, {1, 5, {0, 0, 0, 4}}};
  auto paint = [](int x, int y, int c) { return uint8_t((x * 13 + y * 7 + c * 83 + (x * y) % 29 * 5) % 256); };
  for (const TCase& k : cases)
    for (const int threads : {1, 0}) {
      SCOPED_TRACE(testing::Message() << k.W << "x" << k.H << " threads " << threads);
      BE_SetMaxThreads(threads);
      Tbitmapeditor ed;
      TBitmap zoned, zonedRef, reduced, reducedRef, sketch, sketchRef;
      MakePicture(zoned, k.W, k.H, pf24bit, paint);
      zonedRef.Assign(zoned);
      reduced.Assign(zoned);
      reducedRef.Assign(zoned);
      sketch.Assign(zoned);
      sketchRef.Assign(zoned);
      ed.PosterizeZones(&zoned, BE_WholeRect(zoned), 8);
      ReferencePosterizeZones(ed, zonedRef, 8);
      EXPECT_TRUE(PicturesEqual(zonedRef, zoned));
      ed.ReduceColors(&reduced, BE_WholeRect(reduced), 24);
      ReferenceReduceColors(ed, reducedRef, 24);
      EXPECT_TRUE(PicturesEqual(reducedRef, reduced));
      ed.PencilSketch(&sketch, k.R, 2, 20, 20, 20, 1, 2);
      ReferenceColouredSketch(ed, &sketchRef, k.R, 2, 20);
      EXPECT_TRUE(PicturesEqual(sketchRef, sketch));
    }
  BE_SetMaxThreads(0);
}

TEST(PaintingEffects, MorphologyKinds) {
  Tbitmapeditor ed;
  // A white picture with a black dot and a black field holding a white speck.
  TBitmap base;
  MakePicture(base, 40, 20, pf24bit, [](int x, int y, int) {
    if (x == 10 && y == 10) return uint8_t(0);
    if (x >= 20) return uint8_t(x == 30 && y == 10 ? 255 : 0);
    return uint8_t(255);
  });
  auto at = [](TBitmap& b, int x, int y) { return b.ScanLine(y)[x * 3]; };
  for (Byte kind : {Byte(0), Byte(1), Byte(2), Byte(3)}) {
    SCOPED_TRACE(int(kind));
    TBitmap b;
    b.Assign(base);
    ed.Morphology(&b, TInclusiveRect{0, 0, 39, 19}, kind, 2);
    switch (kind) {
      case 0:  // opening: the white speck goes, the black dot stays a dot
        EXPECT_EQ(at(b, 30, 10), 0);
        EXPECT_EQ(at(b, 10, 10), 0);
        EXPECT_EQ(at(b, 12, 10), 255);
        break;
      case 1:  // closing: the black dot goes, the speck stays
        EXPECT_EQ(at(b, 10, 10), 255);
        EXPECT_EQ(at(b, 30, 10), 255);
        break;
      case 2:  // erosion: the dot grows to a disc of radius 2; the speck goes
        EXPECT_EQ(at(b, 12, 10), 0);
        EXPECT_EQ(at(b, 10, 12), 0);
        EXPECT_EQ(at(b, 12, 12), 255) << "outside the disc";
        EXPECT_EQ(at(b, 30, 10), 0);
        break;
      default:  // dilation: the speck grows, the dot goes
        EXPECT_EQ(at(b, 32, 10), 255);
        EXPECT_EQ(at(b, 10, 10), 255);
        break;
    }
  }
}

// Erosion and dilation over a whole speckled picture are the least and greatest byte of each
// colour channel over the disc (its rows' half widths rounded down, the border repeated), the
// fourth byte kept; opening and closing are the two in turn; one thread and many agree.
TEST(PaintingEffects, MorphologyIsTheExtremeOverTheDisc) {
  Tbitmapeditor ed;
  auto disc = [](const TBitmap& s, TBitmap& d, int radius, bool greatest) {
    d.Assign(s);
    const int w = s.Width(), h = s.Height(), bpp = BytesPerPixel(s), r = std::min(radius, std::max(w, h));
    const int colours = bpp == 4 ? 3 : bpp;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        for (int c = 0; c < colours; ++c) {
          int v = greatest ? 0 : 255;
          for (int dy = -r; dy <= r; ++dy) {
            const int hw = int(std::floor(std::sqrt(double(r) * r - double(dy) * dy) + 1e-9));
            for (int dx = -hw; dx <= hw; ++dx) {
              const int q = s.ScanLine(std::clamp(y + dy, 0, h - 1))[std::clamp(x + dx, 0, w - 1) * bpp + c];
              v = greatest ? std::max(v, q) : std::min(v, q);
            }
          }
          d.ScanLine(y)[x * bpp + c] = uint8_t(v);
        }
  };
  struct Case {
    int Format, W, H, Radius;
  };
  for (const Case& k : {Case{pf24bit, 53, 37, 1}, Case{pf24bit, 53, 37, 6}, Case{pf24bit, 61, 29, 13},
                        Case{pf32bit, 45, 31, 5}, Case{pf8bit, 47, 33, 9}, Case{pf24bit, 9, 7, 30}}) {
    TBitmap source;
    MakePicture(source, k.W, k.H, k.Format,
                [](int x, int y, int c) { return uint8_t((x * 7919 + y * 104729 + c * 31337) * 2654435761u >> 24); });
    for (Byte kind : {Byte(0), Byte(1), Byte(2), Byte(3)}) {
      SCOPED_TRACE(testing::Message() << "format " << k.Format << " radius " << k.Radius << " kind " << int(kind));
      // Opening erodes first, closing dilates first.
      TBitmap first, expected;
      const bool single = kind >= 2, greatestFirst = kind == 1 || kind == 3;
      disc(source, single ? expected : first, k.Radius, greatestFirst);
      if (!single) disc(first, expected, k.Radius, !greatestFirst);
      for (int threads : {1, 5}) {
        TBitmap b;
        b.Assign(source);
        BE_SetMaxThreads(threads);
        ed.Morphology(&b, TInclusiveRect::FromSize(k.W, k.H), kind, k.Radius);
        BE_SetMaxThreads(0);
        EXPECT_TRUE(PicturesEqual(expected, b)) << threads << " threads";
      }
    }
  }
}

TEST(PaintingEffects, TemperatureAndTintShiftTheChannels) {
  Tbitmapeditor ed;
  TBitmap b;
  MakePicture(b, 8, 8, pf24bit, [](int, int, int) { return uint8_t(100); });
  ed.ProcLevels(&b, TInclusiveRect{0, 0, 7, 7}, 50, 0);
  EXPECT_EQ(b.ScanLine(3)[2], 125);  // red up by a quarter
  EXPECT_EQ(b.ScanLine(3)[1], 100);
  EXPECT_EQ(b.ScanLine(3)[0], 75);  // blue down
  ed.ProcLevels(&b, TInclusiveRect{0, 0, 7, 7}, 0, -40);
  EXPECT_EQ(b.ScanLine(3)[1], 120);  // toward green
}
