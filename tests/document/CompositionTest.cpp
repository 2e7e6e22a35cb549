/*
 * Composes stacks of image and text layers over the background and over a transparent canvas and
 * checks the resulting pixels. Build adds the layers in list order, images before texts;
 * Layers_Compose then gives the whole picture, and Layers_Recompose must give the same one for any
 * current layer. The fourth byte of a pixel is transparency, 0 for opaque and 255 for clear, while
 * a layer's own transparency is a percentage. Layers live in G_Output, so a test that runs several
 * stacks frees and recreates it between them.
 */
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <vector>

#include "DocumentFixture.h"
#include "KG_Lib/Mypix.h"
#include "document/GlobalHelpers.h"
#include "document/KavroObject.h"
#include "document/Kavro_Editor_Composition.h"
#include "document/Kavro_Editor_Functions.h"
#include "document/Kavro_Editor_ImageProcessing.h"
#include "document/Kavro_Editor_Layers.h"
#include "document/Kavro_Editor_Project_Types.h"
#include "document/Kavro_Editor_WorkArea.h"
#include "document/Kavro_Output.h"
#include "platform/vcl/Bitmap.h"
#include "support/PictureCompare.h"

namespace {

constexpr int Width = 24, Height = 16;

struct TImageCase {
  int X, Y, W, H;
  int Mode;
  int Transparency;
  bool Visible;
  int Seed;
};

struct TTextCase {
  int X, Y;
  int Transparency;
  int Angle;
  bool Visible;
};

struct TStack {
  const char* Name;
  std::vector<TImageCase> Images;
  std::vector<TTextCase> Texts;
};

// Stacks that reach every road of the composition: blend modes, the layer's and the pixel's own
// transparency (0, 255 and between), hidden layers, layers hanging over the edges, text layers.
const std::vector<TStack>& Stacks() {
  static const std::vector<TStack> stacks{
      {"background only", {}, {}},
      {"normal layers", {{2, 1, 10, 8, 0, 0, true, 1}, {6, 4, 12, 9, 0, 50, true, 2}}, {}},
      {"blend modes",
       {{0, 0, 24, 16, 3, 0, true, 3},
        {-3, 2, 12, 10, 4, 20, true, 4},
        {8, -2, 14, 12, 2, 0, true, 5},
        {5, 5, 30, 20, 5, 35, true, 6},
        {1, 9, 9, 9, 13, 10, true, 7},
        {12, 3, 8, 8, 25, 0, true, 8}},
       {}},
      {"hidden and outside",
       {{0, 0, 24, 16, 0, 0, false, 9},
        {20, 12, 10, 10, 1, 0, true, 10},
        {40, 40, 4, 4, 0, 0, true, 11},
        {-10, -10, 12, 12, 3, 60, true, 12}},
       {}},
      {"texts", {{3, 2, 15, 10, 0, 30, true, 13}}, {{2, 1, 0, 0, true}, {5, 4, 40, 15, true}, {0, 8, 0, 0, false}}},
  };
  return stacks;
}

// Colours are sums taken modulo 256, so neighbours differ and a run can be repeated exactly. For
// the fourth byte, (x + y + seed) % 4 decides: 0 is clear, 1 is opaque, the rest vary. At (0, 0)
// seed 1 gives opaque and seed 2 gives 2 x 7 = 14.
uint8_t Channel(int x, int y, int c, int seed) {
  if (c == 3) {
    const int k = (x + y + seed) % 4;
    return k == 0 ? ALPHA_TRANSPARENT : k == 1 ? ALPHA_OPAQUE : uint8_t((x * 29 + y * 13 + seed * 7) % 256);
  }
  return uint8_t((x * 37 + y * 91 + c * 53 + seed * 17) % 256);
}

class Composition : public DocumentTest {
 protected:
  void SetUp() override {
    DocumentTest::SetUp();
    G_Pixlib.reset(Tmypix::Create(true));
    G_WorkArea = TWorkArea{0, 0, Width, Height};
    MakePicture(*G_Output->Background, Width, Height, pf24bit, [](int x, int y, int c) { return Channel(x, y, c, 0); });
  }
  void TearDown() override {
    G_WorkArea = TWorkArea{};
    G_Pixlib.reset();
    DocumentTest::TearDown();
  }

  static void Build(const TStack& Stack) {
    for (const TImageCase& c : Stack.Images) {
      TBitmap picture;
      MakePicture(picture, c.W, c.H, pf32bit, [&](int x, int y, int ch) { return Channel(x, y, ch, c.Seed); });
      // obj points at picture, which lives for one turn of the loop. The position goes in with the
      // object; mode, transparency and visibility are set on the new layer.
      TKavroObject obj;
      obj.Name = QStringLiteral("Layer");
      obj.Bitmap = &picture;
      obj.X = c.X;
      obj.Y = c.Y;
      TKavro_Output_Img_Layer& layer = *G_Output->ImgLayer(Layers_AddImageLayer(obj, true, -1));
      layer.BlendMode = c.Mode;
      layer.Transparency = c.Transparency;
      layer.Visible = c.Visible;
    }
    for (const TTextCase& c : Stack.Texts) {
      Layers_AddTextLayer(nullptr);
      // Text layers are numbered from 1, so the count gives the one just added.
      TKavro_Output_Txt_Layer& text = *G_Output->TxtLayer(G_Output->TxtLayerCount());
      text.Text = QStringLiteral("Kg");
      text.FontName = QStringLiteral("DejaVu Sans");
      text.FontHeight = -11;
      // Blue is the high byte: 0x30 blue, 0xA0 green, 0xF0 red.
      text.Color = 0x30A0F0;
      text.X = c.X;
      text.Y = c.Y;
      text.Transparency = c.Transparency;
      text.Angle = c.Angle;
      text.Visible = c.Visible;
    }
  }
};

using TPixel = std::array<int, 4>;  // blue, green, red and the fourth byte; -1: any value

struct TLook {
  TPixel Colour;
  int Mode;
  int Transparency;
  bool Visible;
};

struct TPixelCase {
  const char* Name;
  std::vector<TLook> Layers;
  TPixel OnBackground;
  TPixel OnTransparent;
};

// A 24-bit picture has no fourth byte and gives -1 in its place.
TPixel PixelOf(const TBitmap& b, int x, int y) {
  const int n = b.PixelFormat() == pf32bit ? 4 : 3;
  const uint8_t* p = b.ScanLine(y) + x * n;
  return {p[0], p[1], p[2], n == 4 ? p[3] : -1};
}

// Only a -1 in Expected is skipped. A -1 in Actual fails against a real number, so the order of
// the arguments matters.
bool Matches(const TPixel& Expected, const TPixel& Actual) {
  for (size_t c = 0; c < 4; ++c)
    if (Expected[c] >= 0 && Expected[c] != Actual[c]) return false;
  return true;
}

}  // namespace

TEST_F(Composition, EachLayerIsBlendedWithItsModeAndTransparency) {
  // Over a background of blue 200, green 100, red 40; a layer's share of the base kept is its
  // transparency plus its pixel's own, and onto the transparent canvas the first layer lays its
  // colour and its transparency.
  const TPixel ink{10, 20, 30, ALPHA_OPAQUE}, bright{100, 200, 255, ALPHA_OPAQUE};
  // Half transparent: (200 + 10) / 2 = 105. A pixel byte of 51 is 0.2, so 0.2 x 200 + 0.8 x 10 =
  // 48. Multiply: 100 x 200 / 255 = 78.4, stored as 78. Screen: 255 - 155 x 55 / 255 = 221.6,
  // stored as 222. On the transparent canvas the lowest layer has nothing to mix with, so its mode
  // leaves its colour as it is.
  const std::vector<TPixelCase> cases{
      {"opaque", {{ink, 0, 0, true}}, {10, 20, 30, -1}, {10, 20, 30, 0}},
      {"half transparent layer", {{ink, 0, 50, true}}, {105, 60, 35, -1}, {10, 20, 30, 128}},
      {"pixel a fifth transparent", {{{10, 20, 30, 51}, 0, 0, true}}, {48, 36, 32, -1}, {10, 20, 30, 51}},
      {"transparent pixel", {{{10, 20, 30, 255}, 0, 0, true}}, {200, 100, 40, -1}, {-1, -1, -1, 255}},
      {"hidden", {{ink, 0, 0, false}}, {200, 100, 40, -1}, {-1, -1, -1, 255}},
      {"multiply", {{bright, 3, 0, true}}, {78, 78, 40, -1}, {100, 200, 255, 0}},
      {"screen", {{bright, 4, 0, true}}, {222, 222, 255, -1}, {100, 200, 255, 0}},
      {"multiply over an opaque layer",
       {{{200, 100, 40, 0}, 0, 0, true}, {bright, 3, 0, true}},
       {78, 78, 40, -1},
       {78, 78, 40, 0}},
      {"opaque over a half transparent layer",
       {{ink, 0, 50, true}, {{110, 120, 130, 0}, 0, 0, true}},
       {110, 120, 130, -1},
       {110, 120, 130, 0}},
  };
  for (const TPixelCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // The layers of the case before must be gone, and the new output needs its background painted
    // again.
    Editor_FreeOutput();
    Editor_CreateOutput();
    MakePicture(*G_Output->Background, 3, 3, pf24bit, [](int, int, int ch) {
      return uint8_t(ch == 0 ? 200 : ch == 1 ? 100 : 40);
    });
    for (const TLook& look : c.Layers) {
      TBitmap picture;
      MakePicture(picture, 1, 1, pf32bit, [&](int, int, int ch) { return uint8_t(look.Colour[size_t(ch)]); });
      TKavroObject obj;
      obj.Name = QStringLiteral("Layer");
      obj.Bitmap = &picture;
      // The layer is one pixel at (1, 1) of a 3 x 3 background, so (0, 1) shows the canvas where
      // no layer lies.
      obj.X = obj.Y = 1;
      TKavro_Output_Img_Layer& layer = *G_Output->ImgLayer(Layers_AddImageLayer(obj, true, -1));
      layer.BlendMode = look.Mode;
      layer.Transparency = look.Transparency;
      layer.Visible = look.Visible;
    }
    TBitmap picture;
    Layers_Compose(picture, TCompositionCanvas::Background);
    EXPECT_TRUE(Matches(c.OnBackground, PixelOf(picture, 1, 1))) << ::testing::PrintToString(PixelOf(picture, 1, 1));
    EXPECT_EQ(PixelOf(picture, 0, 1), (TPixel{200, 100, 40, -1}));
    Layers_Compose(picture, TCompositionCanvas::Transparent);
    EXPECT_TRUE(Matches(c.OnTransparent, PixelOf(picture, 1, 1))) << ::testing::PrintToString(PixelOf(picture, 1, 1));
    EXPECT_EQ(PixelOf(picture, 0, 1)[3], ALPHA_TRANSPARENT);
  }
}

TEST_F(Composition, TheCanvasCacheGivesTheSameComposition) {
  for (const TStack& stack : Stacks()) {
    SCOPED_TRACE(stack.Name);
    Editor_FreeOutput();
    Editor_CreateOutput();
    MakePicture(*G_Output->Background, Width, Height, pf24bit, [](int x, int y, int c) { return Channel(x, y, c, 0); });
    Build(stack);
    TBitmap whole;
    Layers_Compose(whole, TCompositionCanvas::Background);
    for (int current = 0; current <= G_Output->ImgLayerCount(); ++current) {
      G_CurrentProject->CurrentImgLayerIndex = current;
      // The second pass repeats the call with nothing changed, so a picture taken from the cache
      // is compared too.
      for (int pass = 0; pass < 2; ++pass) EXPECT_TRUE(PicturesEqual(whole, Layers_Recompose())) << current << pass;
    }
  }
}

TEST_F(Composition, TextIsDrawnAlikeOnBothCanvases) {
  Build(TStack{"text", {}, {{0, -4, 0, 0, true}}});
  G_Output->TxtLayer(1)->FontHeight = -28;  // strokes wide enough to cover whole pixels
  TBitmap opaque, clear;
  Layers_Compose(opaque, TCompositionCanvas::Background);
  Layers_Compose(clear, TCompositionCanvas::Transparent);
  int glyphs = 0;
  for (int y = 0; y < Height; ++y)
    for (int x = 0; x < Width; ++x) {
      // Partly covered glyph edges mix with what lies below and may differ between the canvases,
      // so only fully opaque pixels are compared.
      if (PixelOf(clear, x, y)[3] != ALPHA_OPAQUE) continue;
      ++glyphs;
      EXPECT_EQ(PixelOf(clear, x, y), (TPixel{0x30, 0xA0, 0xF0, 0}));
      EXPECT_EQ(PixelOf(opaque, x, y), (TPixel{0x30, 0xA0, 0xF0, -1})) << x << "," << y;
    }
  // Without this the test would pass even if no text were drawn.
  EXPECT_GT(glyphs, 0);
}
