// The colour and distortion effects run in row bands and take shortcuts that keep their results:
// on one thread and on several they give the bytes of the plain passes below (the effects as
// they were first written), on pictures of odd sizes, inside rectangles that reach the edges.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <functional>
#include <string>

#include "KG_Lib/Mypix.h"
#include "platform/vcl/Bitmap.h"
#include "platform/vcl/Numeric.h"
#include "platform/vcl/RowBands.h"
#include "support/PictureCompare.h"
#include "support/VectorLevels.h"

namespace {

Tmypix& Pix() {
  static Tmypix pix(true);
  return pix;
}

struct TThreads {
  explicit TThreads(int32_t n) { BE_SetMaxThreads(n); }
  ~TThreads() { BE_SetMaxThreads(0); }
};

void PutPixel(uint8_t* p, int32_t r, int32_t g, int32_t b) {
  p[0] = uint8_t(std::clamp(b, 0, 255));
  p[1] = uint8_t(std::clamp(g, 0, 255));
  p[2] = uint8_t(std::clamp(r, 0, 255));
}

// Every pixel of the overlap draws one random value in row order; the weight in long double.
void PlainDissolvence(TBitmap& b, int32_t x1, int32_t y1, int32_t x2, int32_t y2, const TBitmap& src, int32_t ox,
                      int32_t oy, int32_t opacity, int32_t falloff) {
  const int32_t sw = src.Width(), sh = src.Height();
  for (int32_t y = std::max(y1, oy); y < std::min(y2, oy + sh); ++y)
    for (int32_t x = std::max(x1, ox); x < std::min(x2, ox + sw); ++x) {
      uint8_t* p = b.ScanLine(y) + 3 * x;
      const uint8_t* q = src.ScanLine(y - oy) + 3 * (x - ox);
      const long double m =
          opacity * static_cast<long double>(Pix().DissolveWeight(x, y, sw / 2, sh / 2, sw, sh, falloff));
      int32_t r, g, bl;
      Pix().BlendPixel(0, 100 - int32_t(Round(m)), q[2], q[1], q[0], p[2], p[1], p[0], r, g, bl);
      PutPixel(p, r, g, bl);
    }
}

// Three random values a pixel in row order, the pixel taken from the picture as it was.
void PlainSpray(TBitmap& b, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t radius) {
  TBitmap before;
  before.Assign(b);
  for (int32_t y = y1; y < y2; ++y)
    for (int32_t x = x1; x < x2; ++x) {
      const int32_t d = Random(radius);
      const int32_t sx = x + d - Random(2 * d);
      const int32_t sy = y + d - Random(2 * d);
      if (sx >= 0 && sx < b.Width() && sy >= 0 && sy < b.Height())
        std::memcpy(b.ScanLine(y) + 3 * x, before.ScanLine(sy) + 3 * sx, 3);
    }
}

// The rectangle limited to the picture, right and bottom exclusive.
std::array<int32_t, 4> Inside(const TBitmap& b, const std::array<int32_t, 4>& r) {
  return {std::max(r[0], 0), std::max(r[1], 0), std::min(r[2], b.Width()), std::min(r[3], b.Height())};
}

// Each pixel in row order takes its block's first pixel, read from the picture as it is by then.
void PlainMosaic(TBitmap& b, int32_t size, const std::array<int32_t, 4>& rect) {
  const auto [x1, y1, x2, y2] = Inside(b, rect);
  for (int32_t y = y1; y < y2; ++y)
    for (int32_t x = x1; x < x2; ++x)
      std::memmove(b.ScanLine(y) + 3 * x, b.ScanLine(y1 + (y - y1) / size * size) + 3 * (x1 + (x - x1) / size * size),
                   3);
}

// Each pixel changed on its own, in row order.
void PlainPerPixel(TBitmap& b, const std::array<int32_t, 4>& rect, const std::function<void(uint8_t*)>& fn) {
  const auto [x1, y1, x2, y2] = Inside(b, rect);
  for (int32_t y = y1; y < y2; ++y)
    for (int32_t x = x1; x < x2; ++x) fn(b.ScanLine(y) + 3 * x);
}

// Plain and Run from the generator at one seed: Run on one thread and on several gives Plain's
// bytes and leaves the generator where Plain does.
void ExpectPlainBytes(const TBitmap& base, const std::function<void(TBitmap&)>& plain,
                      const std::function<void(TBitmap&)>& run) {
  TBitmap expected;
  expected.Assign(base);
  RandSeed = 99;
  plain(expected);
  const uint32_t after = RandSeed;
  for (int32_t threads : {1, 7}) {
    TBitmap b;
    b.Assign(base);
    RandSeed = 99;
    {
      TThreads t(threads);
      run(b);
    }
    EXPECT_TRUE(PicturesEqual(expected, b)) << threads << " threads";
    EXPECT_EQ(RandSeed, after) << threads << " threads";
  }
}

}  // namespace

// The weights come from double where that gives the float the plain pass's long double gives;
// the powers are shared by the pixels as far from the centre across and down. A smaller source
// placed off the centre, and one of the picture's size over all of it (as the filter has it).
TEST(BandedEffects, DissolvenceGivesThePlainPassBytesAndRandomNumbers) {
  TBitmap base, src, whole;
  MakeTestPicture(base, 403, 287, pf24bit);
  MakePicture(src, 389, 271, pf24bit, [](int x, int y, int c) { return uint8_t((x * 9 + y * 5 + c * 70) % 256); });
  MakeScatteredPicture(whole, 403, 287, pf24bit);
  struct Placement {
    const TBitmap* source;
    std::array<int32_t, 6> r;  // x1, y1, x2, y2, offset x, offset y
  };
  for (const Placement& at : {Placement{&src, {0, 3, 401, 287, 9, 0}}, Placement{&whole, {0, 0, 403, 287, 0, 0}}})
    for (const auto& c : {std::pair{100, 0}, {70, 45}, {55, 100}, {100, 17}}) {
      const int32_t opacity = c.first, falloff = c.second;
      const int32_t x1 = at.r[0], y1 = at.r[1], x2 = at.r[2], y2 = at.r[3], ox = at.r[4], oy = at.r[5];
      SCOPED_TRACE(std::to_string(opacity) + " " + std::to_string(falloff) + " " + std::to_string(ox));
      TBitmap source;
      source.Assign(*at.source);
      ExpectPlainBytes(
          base, [&](TBitmap& b) { PlainDissolvence(b, x1, y1, x2, y2, source, ox, oy, opacity, falloff); },
          [&](TBitmap& b) { Pix().Dissolvence(b, x1, y1, x2, y2, source, ox, oy, opacity, falloff, 0); });
    }
}

TEST(BandedEffects, SprayGivesThePlainPassBytesAndRandomNumbers) {
  TBitmap base;
  MakeTestPicture(base, 401, 297, pf24bit);
  for (const auto& c :
       {std::array{0, 0, 0, 401, 297}, {1, 3, 2, 401, 290}, {9, 0, 5, 390, 297}, {40, 10, 10, 360, 250}}) {
    const int32_t radius = c[0], left = c[1], top = c[2], right = c[3], bottom = c[4];
    SCOPED_TRACE(radius);
    ExpectPlainBytes(
        base, [&](TBitmap& b) { PlainSpray(b, left, top, right, bottom, radius); },
        [&](TBitmap& b) { Pix().Spray(b, left, top, right, bottom, radius); });
  }
}

// Blocks cut at the rectangle and at the picture's edges, blocks of one pixel, one block larger
// than the picture.
TEST(BandedEffects, MosaicGivesThePlainPassBytes) {
  TBitmap base;
  MakeTestPicture(base, 403, 287, pf24bit);
  for (const int32_t size : {1, 2, 7, 64, 500})
    for (const auto& rect : {std::array{0, 0, 403, 287}, {5, 3, 398, 250}, {-4, -9, 450, 300}, {11, 17, 12, 287}}) {
      SCOPED_TRACE(std::to_string(size) + " at " + std::to_string(rect[0]) + "," + std::to_string(rect[1]));
      ExpectPlainBytes(
          base, [&](TBitmap& b) { PlainMosaic(b, size, rect); },
          [&](TBitmap& b) { Pix().Mosaic(b, size, rect[0], rect[1], rect[2], rect[3]); });
    }
}

// Every inversion mode and the three channel thresholds, inside a rectangle and over the edges.
TEST(BandedEffects, ChannelInversionsAndThresholdsGiveThePlainPassBytes) {
  TBitmap base;
  MakeTestPicture(base, 401, 283, pf24bit);
  static constexpr std::array<std::array<bool, 3>, 7> inverts = {{{true, true, true},
                                                                  {false, false, true},
                                                                  {false, true, false},
                                                                  {true, false, false},
                                                                  {false, true, true},
                                                                  {true, false, true},
                                                                  {true, true, false}}};
  for (const TVectorLevel level : VectorLevels()) {
    const TVectorLevelScope scope(level);
    for (const auto& rect : {std::array{0, 0, 401, 283}, {3, 5, 390, 277}, {-2, -1, 420, 300}}) {
      SCOPED_TRACE(std::string(VectorLevel_Name(level)) + ", at " + std::to_string(rect[0]));
      for (int32_t mode = 0; mode < 7; ++mode) {
        SCOPED_TRACE("invert " + std::to_string(mode));
        ExpectPlainBytes(
            base,
            [&](TBitmap& b) {
              PlainPerPixel(b, rect, [&](uint8_t* p) {
                for (size_t c = 0; c < 3; ++c)
                  if (inverts[size_t(mode)][c]) p[c] = uint8_t(255 - p[c]);
              });
            },
            [&](TBitmap& b) { Pix().InvertChannels(b, rect[0], rect[1], rect[2], rect[3], mode); });
      }
      using TThreshold = void (Tmypix::*)(TBitmap&, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t) const;
      for (const auto& which : {std::pair<size_t, TThreshold>{2, &Tmypix::ThresholdRed},
                                {1, &Tmypix::ThresholdGreen},
                                {0, &Tmypix::ThresholdBlue}})
        for (const auto& limits : {std::pair{60, 190}, {-1, 256}, {200, 100}}) {
          const size_t channel = which.first;
          const TThreshold threshold = which.second;
          const int32_t low = limits.first, high = limits.second;
          SCOPED_TRACE("threshold " + std::to_string(channel) + " " + std::to_string(low) + "-" + std::to_string(high));
          ExpectPlainBytes(
              base,
              [&](TBitmap& b) {
                PlainPerPixel(b, rect, [&](uint8_t* p) {
                  const bool in = low < p[channel] && p[channel] < high;
                  p[0] = p[1] = p[2] = 0;
                  if (in) p[channel] = 255;
                });
              },
              [&](TBitmap& b) { (Pix().*threshold)(b, rect[0], rect[1], rect[2], rect[3], low, high); });
        }
    }
  }
}
