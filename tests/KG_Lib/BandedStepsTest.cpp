// The steps the painting and edge effects share run in row bands: on several threads they give
// the bytes of the plain single passes below (the steps as they were written first), on pictures
// of odd sizes, inside rectangles that reach the edges.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "KG_Lib/BEClassesLibrary_Blocks.h"
#include "KG_Lib/BEClassesLibrary_Gray.h"
#include "KG_Lib/BEColor.h"
#include "KG_Lib/BEColorMix.h"
#include "KG_Lib/BEHistogram.h"
#include "KG_Lib/BEMask.h"
#include "KG_Lib/BitmapEditor.h"
#include "platform/imaging/ImagingProc.h"
#include "platform/vcl/Bitmap.h"
#include "platform/vcl/Canvas.h"
#include "platform/vcl/Numeric.h"
#include "platform/vcl/PixelCodec.h"
#include "platform/vcl/RowBands.h"
#include "support/PictureCompare.h"

namespace {

// Turns the depth into a byte step: 1 for pf8bit, 3 for pf24bit, 4 for pf32bit. The plain passes
// multiply a column by it to find a pixel in its row.
int32_t Bpp(const TBitmap& b) { return b.BitsPerPixel() / 8; }

// Greys at or below the level become 0 and higher ones are kept, written to each colour channel.
// At level 97 a grey of 97 gives 0 and 98 stays 98. Right and Bottom belong to the rectangle,
// hence the <= in both loops.
void PlainThresholdKeep(TBitmap& b, const TInclusiveRect& r, int32_t level) {
  // The last channel to write: an 8-bit pixel has only channel 0, and a 32-bit pixel stops at 2 so
  // that its fourth byte stays as it was.
  const int32_t bpp = Bpp(b), last = bpp == 1 ? 0 : 2;
  for (int32_t y = r.Top; y <= r.Bottom; ++y)
    for (int32_t x = r.Left; x <= r.Right; ++x) {
      uint8_t* p = b.ScanLine(y) + x * bpp;
      // The grey is taken before the loop below overwrites the bytes it is made from.
      const int32_t g = bpp == 1 ? p[0] : BE_WeightedGray(p[0], p[1], p[2]);
      for (int32_t c = 0; c <= last; ++c) p[c] = uint8_t(g <= level ? 0 : g);
    }
}

// Equalizes each channel by its own histogram: count all levels, turn the running count into a
// map, then apply the map. With 100 pixels, 20 of them at the lowest level present, span is 80,
// and a level with a running count of 60 becomes (40 * 255 + 40) / 80 = 128.
void PlainEqualize(TBitmap& b) {
  const int32_t bpp = Bpp(b), channels = bpp == 1 ? 1 : 3;
  std::array<std::array<int64_t, 256>, 3> counts{};
  for (int32_t y = 0; y < b.Height(); ++y)
    for (int32_t x = 0; x < b.Width(); ++x)
      for (int32_t c = 0; c < channels; ++c) ++counts[size_t(c)][b.ScanLine(y)[x * bpp + c]];
  const int64_t total = int64_t(b.Width()) * b.Height();
  std::array<std::array<uint8_t, 256>, 3> map{};
  for (int32_t c = 0; c < channels; ++c) {
    int64_t first = 0, cdf = 0;
    // Stops at the lowest level that occurs; first holds how many pixels have that level, not the
    // level itself.
    for (int32_t v = 0; v < 256 && first == 0; ++v) first = counts[size_t(c)][size_t(v)];
    const int64_t span = total - first;
    for (int32_t v = 0; v < 256; ++v) {
      cdf += counts[size_t(c)][size_t(v)];
      // A channel of a single level has a span of 0 and keeps its values, which also avoids
      // dividing by zero. Levels up to the lowest one present go to 0; for those below it cdf -
      // first would be negative. Adding span / 2 rounds to the nearest level.
      map[size_t(c)][size_t(v)] =
          span <= 0 ? uint8_t(v) : uint8_t(cdf <= first ? 0 : ((cdf - first) * 255 + span / 2) / span);
    }
  }
  // The picture is changed only after the maps are finished, so the counts come from the untouched
  // levels.
  for (int32_t y = 0; y < b.Height(); ++y)
    for (int32_t x = 0; x < b.Width(); ++x)
      for (int32_t c = 0; c < channels; ++c) {
        uint8_t& v = b.ScanLine(y)[x * bpp + c];
        v = map[size_t(c)][v];
      }
}

// The mask's plain mix of Source into Target (placed at the mask's corner, the picture's size).
void PlainThroughMask(const TBEMask& m, TBitmap& target, const TBitmap& source, int32_t amount, Byte type) {
  // At most three channels are mixed, so the fourth byte of a 32-bit target keeps its value.
  const int32_t bpp = Bpp(target), n = std::min(bpp, 3);
  // The mask may reach past the picture on every side; only the overlap is visited, and the cell
  // is looked up relative to the mask's corner.
  for (int32_t y = std::max(0, m.Top); y <= std::min(target.Height() - 1, m.Bottom); ++y)
    for (int32_t x = std::max(0, m.Left); x <= std::min(target.Width() - 1, m.Right); ++x) {
      const int32_t w = 255 - m.Data[size_t(y - m.Top)][size_t(x - m.Left)];
      // The target's share out of 255. A cell of 0 gives w = 255 and keep = 255 at every amount,
      // so the target stays. A cell of 255 gives w = 0, and at amount 180 keep is 75.
      const int32_t keep = (w * amount + (255 - amount) * 255) / 255;
      uint8_t* t = target.ScanLine(y) + x * bpp;
      const uint8_t* s = source.ScanLine(y) + x * bpp;
      if (Tbitmapeditor::IsPixelBlend(type)) {
        // These types need the whole pixel at once, so the blend is worked out from all channels
        // before the first byte of t is written. It is made in full here (last argument 0), and
        // the mask's share comes in afterwards as a normal mix of type 0.
        const uint32_t p = Tbitmapeditor::BlendPixel(BE_LoadPixel(t, n), BE_LoadPixel(s, n), 3, type, 0);
        for (int32_t c = 0; c < n; ++c) t[c] = Tbitmapeditor::BlendChannel(t[c], BE_PixelByte(p, c), 0, keep);
        continue;
      }
      // Type 0 is the weighted mean, rounded down: target 200, source 100 and keep 75 give (15000
      // + 18000) / 255 = 129. The other types work channel by channel through BlendChannel.
      for (int32_t c = 0; c < n; ++c)
        t[c] = type == 0 ? Byte(keep > 0 ? (t[c] * keep + (255 - keep) * s[c]) / 255 : s[c])
                         : Tbitmapeditor::BlendChannel(t[c], s[c], type, keep);
    }
}

// Each test starts with a limit of four threads, whatever an earlier one set, and the limit goes
// back to 0 afterwards so that it does not carry over into other tests.
class BandedSteps : public ::testing::Test {
 protected:
  void SetUp() override { BE_SetMaxThreads(4); }
  void TearDown() override { BE_SetMaxThreads(0); }
};

}  // namespace

// The first rectangle covers the whole 701 by 521 picture, its right and bottom being inclusive;
// the second leaves a border that must stay unchanged.
TEST_F(BandedSteps, GreyThresholdsAndEqualizingGiveThePlainPassesBytes) {
  for (const TPixelFormat f : {pf8bit, pf24bit, pf32bit})
    for (const TInclusiveRect r : {TInclusiveRect{0, 0, 700, 520}, TInclusiveRect{3, 1, 697, 519}}) {
      SCOPED_TRACE(testing::Message() << "format " << int(f) << " right " << r.Right);
      TBitmap picture, banded, plain;
      MakeTestPicture(picture, 701, 521, f);
      banded.Assign(picture);
      plain.Assign(picture);
      Tbitmapeditor editor;
      editor.ThresholdKeep(&banded, r, 97);
      PlainThresholdKeep(plain, r, 97);
      // Guards the comparison below: two pictures that nobody changed would be equal as well.
      EXPECT_FALSE(PicturesEqual(picture, banded));
      EXPECT_TRUE(PicturesEqual(plain, banded));
      // Equalizing goes on from the thresholded pictures, so a difference in the first step would
      // show up in this check too.
      TImageEnProc(&banded).HistAutoEqualize();
      PlainEqualize(plain);
      EXPECT_TRUE(PicturesEqual(plain, banded));
    }
}

TEST_F(BandedSteps, MixThroughAMaskGivesThePlainPassBytes) {
  TBitmap target, source;
  MakeTestPicture(target, 703, 517, pf24bit);
  MakeTestPicture(source, 703, 517, pf24bit);
  // Makes the source differ from the target, since both start as the same test picture and mixing
  // equal pixels in type 0 would change nothing. Here x counts bytes, not pixels.
  for (int32_t y = 0; y < source.Height(); ++y)
    for (int32_t x = 0; x < source.Width() * 3; ++x) source.ScanLine(y)[x] ^= uint8_t(x * 7 + y);
  struct TCase {
    int32_t Left, Top, W, H, Amount;
    Byte Type;
  };
  // The colour types over cells that keep all of the target, some or none.
  const TCase cases[] = {{0, 0, 703, 517, 255, 0},  {-9, 5, 650, 600, 180, 0},  {40, -3, 700, 400, 255, 5},
                         {0, 0, 703, 517, 255, 24}, {-9, 5, 650, 600, 180, 20}, {40, -3, 700, 400, 255, 18}};
  // The second placement begins 9 columns left of the picture and ends below it; the third begins
  // 3 rows above and ends past the right edge. Both need the mask cut to the overlap.
  for (const TCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.Left << ", " << c.Top << " type " << int(c.Type));
    TBEMask m;
    m.Data.assign(size_t(c.H), std::vector<uint8_t>(size_t(c.W)));
    // The values wrap at 256: in row 0, column 85 holds 255 and column 86 holds 2. Every row is
    // wider than 256 cells and 3 shares no factor with 256, so each row has all the mask levels.
    for (int32_t y = 0; y < c.H; ++y)
      for (int32_t x = 0; x < c.W; ++x) m.Data[size_t(y)][size_t(x)] = uint8_t(x * 3 + y * 5);
    // The cells were filled by hand, so the size has to be given by hand too. The plain pass reads
    // Right and Bottom, which are not assigned here; the size is set before the corner.
    m.Width = c.W;
    m.Height = c.H;
    m.SetLeft(c.Left);
    m.SetTop(c.Top);
    TBitmap banded, plain;
    banded.Assign(target);
    plain.Assign(target);
    m.ApplyThroughMask(&banded, &source, c.Amount, c.Type, 0, 0);
    PlainThroughMask(m, plain, source, c.Amount, c.Type);
    EXPECT_FALSE(PicturesEqual(target, banded));
    EXPECT_TRUE(PicturesEqual(plain, banded));
  }
}

// The grey copies and block maps the zone, local-contrast and local-detail masks start from, and
// the weighted grey of the sketches: the grey picture, the grey picture resized and the weighted
// grey are the plain per-pixel passes; the block statistics and the painted blocks are the same on
// one thread and on several.
TEST_F(BandedSteps, GreyCopiesAndBlockMapsGiveThePlainPassesBytes) {
  for (const TPixelFormat f : {pf24bit, pf32bit})
    for (const bool adjust : {false, true}) {
      SCOPED_TRACE(testing::Message() << int(f) << (adjust ? " adjusted" : ""));
      TBitmap picture;
      MakeTestPicture(picture, 1201, 901, f);
      const int32_t bpp = Bpp(picture);
      // The expected grey of one pixel. Pixel bytes run blue, green, red, while the adjustment
      // takes red first, hence the reversed indexes.
      auto grey = [&](const uint8_t* p) {
        const Byte g = BE_WeightedGray(p[0], p[1], p[2]);
        return adjust ? BEColor_AdjustGrayBySaturation(g, p[2], p[1], p[0]) : g;
      };
      TBitmap banded;
      banded.Assign(picture);
      BE_GrayscaleInPlace(banded, adjust);
      // The loop below reads one byte per pixel, which holds only once the picture has become
      // 8-bit.
      ASSERT_EQ(banded.PixelFormat(), pf8bit);
      for (int32_t y = 0; y < 901; ++y)
        for (int32_t x = 0; x < 1201; ++x)
          ASSERT_EQ(banded.ScanLine(y)[x], grey(picture.ScanLine(y) + x * bpp)) << x << "," << y;
      // One size smaller and one larger than the picture. Each starts from a fresh copy because
      // the call before left the picture grey.
      for (const auto& [w, h] : {std::pair{601, 451}, std::pair{1500, 1003}}) {
        banded.Assign(picture);
        BE_ResizeToGray(&banded, w, h, adjust);
        ASSERT_EQ(banded.Width(), w);
        // Each target pixel takes the source pixel at its scaled position, cut to a whole number.
        // For width 601, column 600 falls at 1199.0017 and reads column 1199; the min keeps the
        // index inside the picture.
        const double xs = 1201.0 / w, ys = 901.0 / h;
        for (int32_t j = 0; j < h; ++j)
          for (int32_t i = 0; i < w; ++i) {
            const uint8_t* p =
                picture.ScanLine(std::min(900, int32_t(j * ys))) + size_t(std::min(1200, int32_t(i * xs))) * bpp;
            ASSERT_EQ(banded.ScanLine(j)[i], grey(p)) << i << "," << j;
          }
      }
    }
  // The weighted grey of a rectangle, in place.
  for (const TPixelFormat f : {pf24bit, pf32bit}) {
    TBitmap picture, banded;
    MakeTestPicture(picture, 1201, 901, f);
    banded.Assign(picture);
    const TInclusiveRect r{3, 2, 1190, 899};
    Tbitmapeditor().GrayscaleWeighted(&banded, r);
    const int32_t bpp = Bpp(picture);
    for (int32_t y = 0; y < 901; ++y)
      for (int32_t x = 0; x < 1201; ++x) {
        const uint8_t* p = picture.ScanLine(y) + x * bpp;
        int32_t g = 0;
        // Each channel's product is rounded by itself before adding, which can differ from
        // rounding the total, so the sum is capped at 255 below.
        for (size_t c = 0; c < 3; ++c) g += int32_t(Round((long double)p[c] * BE_GrayWeights[c]));
        const bool inside = x >= r.Left && x <= r.Right && y >= r.Top && y <= r.Bottom;
        for (int32_t c = 0; c < bpp; ++c)
          ASSERT_EQ(banded.ScanLine(y)[x * bpp + c], inside && c < 3 ? std::min(255, g) : p[c]) << x << "," << y;
      }
  }
  TBitmap grey;
  MakeTestPicture(grey, 1201, 901, pf24bit);
  BE_GrayscaleInPlace(grey, false);
  for (const Byte kind : {Byte(0), Byte(2), Byte(5), Byte(9)}) {
    SCOPED_TRACE(int(kind));
    TBeMaskCoeffArray many, one;
    int32_t s = 1;
    BE_BlockStatistics(many, s, &grey, 3.5f, kind, kind == 5);
    TBitmap map;
    map.Assign(grey);
    BE_BlockExpand(many, &map, s, 0, false);
    // The second run differs only in the thread count; four threads are set again for the next
    // kind.
    BE_SetMaxThreads(1);
    BE_BlockStatistics(one, s, &grey, 3.5f, kind, kind == 5);
    BE_SetMaxThreads(4);
    EXPECT_EQ(many, one);
    // Each pixel must show the value of the block that covers it; the array is indexed by column
    // first, then row.
    for (int32_t y = 0; y < 901; ++y)
      for (int32_t x = 0; x < 1201; ++x)
        ASSERT_EQ(map.ScanLine(y)[x], one[size_t(x / s)][size_t(y / s)]) << x << "," << y;
  }
}

// A mask made again over a picture of another size: its rows are made in bands.
TEST_F(BandedSteps, AMaskLoadedAgainHoldsThePlainLoadsCells) {
  TBitmap picture;
  MakeTestPicture(picture, 703, 517, pf24bit);
  const std::vector<std::pair<std::string, std::function<void(TBEMask&)>>> loads = {
      {"brightness", [&](TBEMask& m) { m.LoadFromBrightness(&picture, 0, false); }},
      {"local detail", [&](TBEMask& m) { m.LoadFromLocalDetail(&picture, 3, true); }},
      {"saturation", [&](TBEMask& m) { m.LoadFromSaturation(&picture, false, 0); }},
      {"threshold",
       [&](TBEMask& m) {
         m.LoadFromThreshold(&picture, 60, 190, {1, 0, 1, 0}, true, 0);
       }},
  };
  for (const auto& [name, load] : loads) {
    SCOPED_TRACE(name);
    TBEMask banded, plain;
    // The old cells fit neither the 517 rows nor the 703 columns of the picture, so a row that is
    // not resized or refilled shows up against the mask loaded from empty.
    banded.Data.assign(3, std::vector<uint8_t>(900, 7));
    BE_SetMaxThreads(4);
    load(banded);
    BE_SetMaxThreads(1);
    load(plain);
    ASSERT_EQ(banded.Data.size(), 517u);
    EXPECT_EQ(banded.Data, plain.Data);
  }
}

// The histogram's counts, band by band, are the plain pass's counts (the luminance in its own column).
TEST_F(BandedSteps, HistogramCountsAreThePlainCounts) {
  for (const TPixelFormat f : {pf8bit, pf24bit, pf32bit}) {
    SCOPED_TRACE(int(f));
    TBitmap picture;
    MakeTestPicture(picture, 703, 517, f);
    const TInclusiveRect r{5, 3, 690, 516};
    const int32_t bpp = Bpp(picture), last = bpp == 1 ? 0 : 2;
    // One line per level: columns 0 to 2 count the channels in byte order and 4 the luminance.
    // Column 3 stays zero and is compared as well.
    std::array<std::array<int32_t, 5>, 256> plain{};
    for (int32_t y = r.Top; y <= r.Bottom; ++y)
      for (int32_t x = r.Left; x <= r.Right; ++x) {
        const uint8_t* p = picture.ScanLine(y) + x * bpp;
        for (int32_t c = 0; c <= last; ++c) ++plain[p[c]][size_t(c)];
        // The weights add up to 100, so the result stays within 0 to 255: red 50, green 100 and
        // blue 200 give 9250 / 100 = 92.
        ++plain[size_t(bpp == 1 ? p[0] : (p[2] * 33 + p[1] * 58 + p[0] * 9) / 100)][4];
      }
    TbeHistogram banded;
    banded.Compute(&picture, r);
    EXPECT_EQ(banded.Counts, plain);
    // Both edges count: 690 - 5 + 1 = 686 columns and 516 - 3 + 1 = 514 rows.
    EXPECT_EQ(banded.PixelCount, 686 * 514);
  }
}

TEST_F(BandedSteps, GrowingAPictureFillsTheNewAreaWithTheBrushAsPixelByPixel) {
  for (const TPixelFormat f : {pf8bit, pf16bit, pf24bit, pf32bit}) {
    SCOPED_TRACE(int(f));
    TBitmap b;
    MakeTestPicture(b, 301, 205, f);
    TBitmap before;
    before.Assign(b);
    // The brush must have its colour before SetSize, which paints the new area with it. Encode
    // gives that colour as the raw value of the picture's own format, so one comparison serves all
    // depths.
    b.Canvas().Brush.Color = RGB(10, 200, 30);
    const uint32_t brush = KGPix::Encode(b, RGB(10, 200, 30));
    b.SetSize(703, 611);
    int32_t wrong = 0;
    for (int32_t y = 0; y < b.Height(); ++y)
      for (int32_t x = 0; x < b.Width(); ++x)
        wrong += KGPix::GetRaw(b, x, y) != (x < 301 && y < 205 ? KGPix::GetRaw(before, x, y) : brush);
    // Counting the wrong pixels gives one failure per format instead of one for each pixel.
    EXPECT_EQ(wrong, 0);
  }
}
