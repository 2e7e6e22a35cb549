/*
 * Checks the helpers that give access to bitmap rows and the frame in which row operations run.
 * The first tests cover clipping, pixel layouts, tables of row pointers, and copies between
 * bitmaps and byte arrays. The last ones use BeginOp, which clips a rectangle and fills a frame,
 * or refuses, and BE_ForEachRow, which then walks the frame's rows and reports progress.
 * Rectangles passed in are inclusive, so the largest valid corner is width - 1, height - 1.
 */
#include <gtest/gtest.h>

#include "KG_Lib/BEScanlines.h"
#include "KG_Lib/BitmapEditor.h"
#include "KG_Lib/BitmapEditorLoop.h"
#include "platform/vcl/Bitmap.h"
#include "platform/vcl/RowBands.h"
#include "support/PictureCompare.h"

#include <type_traits>

// An exclusive rectangle is never taken for an inclusive one, nor back: each goes through
// InclusiveOf or ExclusiveOf.
static_assert(!std::is_convertible_v<TRect, TInclusiveRect> && !std::is_constructible_v<TInclusiveRect, TRect>);
static_assert(!std::is_convertible_v<TInclusiveRect, TRect> && !std::is_constructible_v<TRect, TInclusiveRect>);

TEST(Scanlines, ClipRectIsInclusiveAndClampedToTheBitmap) {
  int x0, y0, x1, y1;
  BE_ClipRectToBitmap(x0, y0, x1, y1, TInclusiveRect{-5, -5, 1000, 1000}, 100, 50);
  EXPECT_EQ((std::array{x0, y0, x1, y1}), (std::array{0, 0, 99, 49}));
  BE_ClipRectToBitmap(x0, y0, x1, y1, TInclusiveRect{10, 10, 20, 20}, 100, 50);
  EXPECT_EQ((std::array{x0, y0, x1, y1}), (std::array{10, 10, 20, 20}));
}

TEST(Scanlines, KindsAndLayouts) {
  struct Case { TPixelFormat f; int kind, bpp, last, lastAlpha; };
  // The kind numbers 8, 16, 24 and 32 bits as 0 to 3, and every other format here is 4. The last
  // index counts colour bytes from 0, so asking for alpha changes it only for 32 bits, from 2 to
  // 3.
  const Case cases[] = {{pf8bit, 0, 1, 0, 0}, {pf16bit, 1, 2, 1, 1}, {pf24bit, 2, 3, 2, 2},
                        {pf32bit, 3, 4, 2, 3}, {pf15bit, 4, 0, -1, -1}, {pf1bit, 4, 0, -1, -1},
                        {pfDevice, 4, 0, -1, -1}};
  for (const auto& c : cases) {
    TBitmap b(2, 2, c.f);
    Byte kind;
    BE_PixelFormatKind(kind, b);
    EXPECT_EQ(kind, c.kind) << c.f;
    int bpp, last;
    BE_PixelLayout(bpp, last, kind, false);
    if (c.kind == 4) continue;
    EXPECT_EQ(bpp, c.bpp);
    EXPECT_EQ(last, c.last);
    BE_PixelLayout(bpp, last, kind, true);
    EXPECT_EQ(last, c.lastAlpha);
  }
}

TEST(Scanlines, RowTablesPointAtTheRows) {
  TBitmap b(4, 6, pf24bit);
  TbeScanlines t;
  t.LoadByteRows(b);
  ASSERT_EQ(t.ByteRows.size(), 6u);
  EXPECT_EQ(t.ByteRows[5], b.ScanLine(5));
  t.LoadRGBRows(b);
  EXPECT_EQ(reinterpret_cast<uint8_t*>(t.RGBRows[2]), b.ScanLine(2));
  // A first row above the last makes an empty range, and the pointers left by the full load before
  // it must be cleared too.
  t.LoadByteRowRange(b, 3, 2);
  for (auto* r : t.ByteRows) EXPECT_EQ(r, nullptr);
  // The range includes both ends, and entries are still indexed by bitmap row: row 2 is at index
  // 2, not 1, with null outside the range.
  t.LoadByteRowRange(b, 1, 2);
  EXPECT_EQ(t.ByteRows[0], nullptr);
  EXPECT_EQ(t.ByteRows[2], b.ScanLine(2));
  EXPECT_EQ(t.ByteRows[3], nullptr);
}

TEST(Scanlines, CopyRectWholeAssignsAndPartialCopiesColourBytesOnly) {
  TBitmap src;
  MakeTestPicture(src, 30, 25, pf32bit);
  TBitmap whole;
  BE_CopyRect(whole, src, TInclusiveRect{0, 0, 29, 24});
  EXPECT_TRUE(PicturesEqual(src, whole));  // alpha kept
  TBitmap part;
  // Both corners are included, so 10 to 20 makes 11 pixels a side.
  BE_CopyRect(part, src, TInclusiveRect{10, 10, 20, 20});
  ASSERT_EQ(part.Width(), 11);
  ASSERT_EQ(part.Height(), 11);
  for (int y = 0; y < 11; ++y)
    for (int x = 0; x < 11; ++x) {
      // Only the three colour bytes are compared with the source, because a partial copy leaves
      // alpha at 0.
      EXPECT_EQ(0, std::memcmp(part.ScanLine(y) + 4 * x, src.ScanLine(y + 10) + 4 * (x + 10), 3));
      EXPECT_EQ(part.ScanLine(y)[4 * x + 3], 0);
    }
}

TEST(Scanlines, CopyRectOfEightBitGetsGreyPalette) {
  TBitmap src;
  MakeTestPicture(src, 10, 10, pf8bit);
  TBitmap part;
  BE_CopyRect(part, src, TInclusiveRect{1, 1, 3, 3});
  // The copied bytes stay as they are, and the palette becomes a ramp in which entry 77 is grey
  // level 77.
  ASSERT_EQ(part.Palette().size(), 256u);
  EXPECT_EQ(part.Palette()[77].peGreen, 77);
  EXPECT_EQ(part.ScanLine(0)[0], src.ScanLine(1)[1]);
}

TEST(Scanlines, ByteArrayRoundTrip) {
  TBitmap src;
  MakeTestPicture(src, 10, 4, pf24bit);
  TbeMaskarray rows;
  BE_BitmapToByteArray(rows, src);
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[0].size(), 30u);
  // The array holds bytes without a format, so the target's format decides the width: 30 bytes at
  // 3 a pixel make 10 pixels. The 1 x 1 size is replaced.
  TBitmap back(1, 1, pf24bit);
  BE_ByteArrayToBitmap(back, rows);
  EXPECT_TRUE(PicturesEqual(src, back));
  TBitmap unsupported(3, 3, pf15bit);
  BE_ByteArrayToBitmap(unsupported, rows);
  EXPECT_EQ(unsupported.Width(), 3);
  // A picture large enough to be read in bands.
  TBitmap large, largeBack;
  MakeScatteredPicture(large, 1501, 907, pf8bit);
  // The thread limit outlasts the call, so it is set back to 0 straight afterwards to keep it from
  // reaching later tests.
  BE_SetMaxThreads(6);
  BE_BitmapToByteArray(rows, large);
  BE_SetMaxThreads(0);
  ASSERT_EQ(rows.size(), 907u);
  // The format must be set before the rows are loaded, as it tells how many bytes make a pixel.
  largeBack.SetPixelFormat(pf8bit);
  BE_ByteArrayToBitmap(largeBack, rows);
  EXPECT_TRUE(PicturesEqual(large, largeBack));
}

TEST(BitmapEditorFrame, ClippingRulesAndProgress) {
  TBitmap b(10, 120, pf24bit);
  Tbitmapeditor ed;
  TbeOpFrame f;
  ASSERT_TRUE(Tbitmapeditor::BeginOp(&b, TInclusiveRect{0, 0, 10, 120}, f));
  EXPECT_EQ((std::array{f.X0, f.Y0, f.X1, f.Y1}), (std::array{0, 0, 9, 119}));
  ASSERT_TRUE(Tbitmapeditor::BeginOp(&b, TInclusiveRect{0, 0, 0, 0}, f));
  EXPECT_EQ((std::array{f.X1, f.Y1}), (std::array{0, 0}));
  // Column 50 lies wholly past a width of 10, so nothing is left after clipping and the operation
  // must not start.
  EXPECT_FALSE(Tbitmapeditor::BeginOp(&b, TInclusiveRect{50, 0, 60, 10}, f));
  EXPECT_FALSE(Tbitmapeditor::BeginOp(nullptr, TInclusiveRect{0, 0, 1, 1}, f));
  TBitmap odd(4, 4, pf15bit);
  EXPECT_FALSE(Tbitmapeditor::BeginOp(&odd, TInclusiveRect{0, 0, 4, 4}, f));

  std::vector<int> reports;
  ed.OnProgress = [&](Tbitmapeditor*, int p) { reports.push_back(p); };
  Tbitmapeditor::BeginOp(&b, TInclusiveRect{0, 0, 10, 120}, f);
  BE_ForEachRow(ed, f, false, [](int, uint8_t*) {});
  // The 120 rows give a report about every 50 rows, between a 0 at the start and a 0 at the end.
  EXPECT_EQ(reports, (std::vector<int>{0, 42, 84, 0}));
  reports.clear();
  // Row 60 comes after the report of 42 and before that of 84, so the throw drops only the latter.
  // The closing 0 must still arrive, and the exception must not leave the call.
  BE_ForEachRow(ed, f, true, [](int y, uint8_t*) { if (y == 60) throw 1; });
  EXPECT_EQ(reports, (std::vector<int>{0, 42, 0})) << "guarded: stops silently, still reports the end";
}

TEST(BitmapEditorFrame, SwapRedBlueAndClamp) {
  EXPECT_EQ(Tbitmapeditor::SwapRedBlue(0x123456), 0x563412);
  EXPECT_EQ(Tbitmapeditor::Clamp8(300), 255);
  EXPECT_EQ(Tbitmapeditor::Clamp8(-3), 0);
  EXPECT_EQ(Tbitmapeditor::Clamp8(77), 77);
}
