/*
 * Checks the bitmap class from its raw rows up to its canvas: row layout, resizing, copying,
 * format changes, saving and loading through streams, and drawing. Pictures are built with known
 * pixels, put through one operation, and then compared with an untouched copy or with values
 * worked out separately. Rows are read as raw bytes where padding or the fourth byte of a 32-bit
 * pixel matters, since colours alone would not show them. The stream tests depend on the position:
 * loading starts where the stream stands and must stop right after the picture.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "platform/vcl/Bitmap.h"
#include "platform/vcl/PixelCodec.h"
#include "platform/vcl/RowBands.h"
#include "platform/vcl/Streams.h"
#include "platform/vcl/SysUtils.h"
#include "support/PictureCompare.h"
#include "support/TempFolder.h"

TEST(Bitmap, StrideIsFourByteAlignedAndRowsAreDistinct) {
  TBitmap b(5, 3, pf24bit);
  // 5 pixels of 3 bytes make 15, rounded up to 16. The next line also requires row 1 to lie after
  // row 0 in memory.
  EXPECT_EQ(b.BytesPerLine(), 16);
  EXPECT_EQ(b.ScanLine(1) - b.ScanLine(0), 16);
  // Valid rows are 0 to 2; the height itself and negative numbers must throw, not return a pointer
  // outside the picture.
  EXPECT_THROW(b.ScanLine(3), EInvalidGraphicOperation);
  EXPECT_THROW(b.ScanLine(-1), EInvalidGraphicOperation);
}

// Freed picture blocks are handed out again. A new black picture (nothing filled over the block)
// must still start all zero, on a kept block of its own size or a larger one cut down; a copy on
// a kept block (which skips the zero fill) must hold the source's bytes, row padding included.
TEST(Bitmap, PicturesOnReusedBlocksHoldNoOldBytes) {
  // Fills whole rows, padding included, with 0xAB and lets the bitmap die on return, which frees a
  // block full of recognisable bytes.
  auto leaveDirtyBlock = [](int32_t w) {
    TBitmap used(w, 1000, pf24bit);
    for (int32_t y = 0; y < used.Height(); ++y) std::memset(used.ScanLine(y), 0xAB, size_t(used.BytesPerLine()));
  };
  // Walks BytesPerLine bytes in each row, not only the pixels, so stale padding is caught too; it
  // stops at the first wrong byte and names its place.
  auto allBytes = [](const TBitmap& b, auto&& ok) {
    for (int32_t y = 0; y < b.Height(); ++y) {
      const uint8_t* row = b.ScanLine(y);
      for (int32_t i = 0; i < b.BytesPerLine(); ++i)
        if (!ok(y, i, row[i])) return testing::AssertionFailure() << "row " << y << " byte " << i << " is " << int(row[i]);
    }
    return testing::AssertionSuccess();
  };
  // 2001 pixels: rows of 6003 bytes padded to 6004.
  for (const auto& [first, second] : {std::pair{2001, 2001}, std::pair{2001, 1500}}) {
    SCOPED_TRACE(testing::Message() << first << " then " << second);
    // The second pair frees rows of 6004 bytes and then asks for rows of 4500, which makes the new
    // picture smaller than the freed block.
    leaveDirtyBlock(first);
    TBitmap fresh;
    fresh.SetPixelFormat(pf24bit);
    // Format and brush come before SetSize, because the new area is filled with the brush at that
    // moment; black is zero in every byte of a 24-bit pixel.
    fresh.Canvas().Brush.Color = clBlack;
    fresh.SetSize(second, 1000);
    EXPECT_TRUE(allBytes(fresh, [](int32_t, int32_t, uint8_t v) { return v == 0; }));

    // The picture above is still alive and holds its own block, so another dirty one is freed for
    // the copy to take.
    leaveDirtyBlock(first);
    TBitmap copy;
    copy.Assign(fresh);
    EXPECT_TRUE(allBytes(copy, [&](int32_t y, int32_t i, uint8_t v) { return v == fresh.ScanLine(y)[i]; }));
  }
}

TEST(Bitmap, ResizeKeepsTopLeftAndFillsNewAreaWithBrushColour) {
  TBitmap b;
  MakeTestPicture(b, 4, 4, pf32bit);
  TBitmap before;
  before.Assign(b);
  // Must be set before SetSize, which fills the added area with the current brush. Growing 4 by 4
  // to 6 by 5 keeps 16 pixels and adds 14.
  b.Canvas().Brush.Color = RGB(10, 20, 30);
  b.SetSize(6, 5);
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 6; ++x) {
      const uint8_t* p = b.ScanLine(y) + 4 * x;
      if (x < 4 && y < 4) {
        EXPECT_EQ(0, std::memcmp(p, before.ScanLine(y) + 4 * x, 4)) << x << "," << y;
      } else {
        // The bytes of a pixel run blue, green, red, so RGB(10, 20, 30) starts with 30 and has 10
        // in third place.
        EXPECT_EQ(p[0], 30);
        EXPECT_EQ(p[2], 10);
        EXPECT_EQ(p[3], 0) << "new area has fourth byte 0";
      }
    }
}

TEST(Bitmap, AssignIsDeepCopy) {
  TBitmap a;
  MakeTestPicture(a, 7, 5, pf8bit);
  TBitmap b;
  b.Assign(a);
  EXPECT_TRUE(PicturesEqual(a, b));
  // Were the pixels shared, this change would appear in both pictures and they would still compare
  // equal.
  b.ScanLine(0)[0] ^= 0xFF;
  EXPECT_FALSE(PicturesEqual(a, b));
}

TEST(Bitmap, FormatChangesConvertPixels) {
  TBitmap b(2, 1, pf24bit);
  b.SetPixelColor(0, 0, RGB(200, 100, 50));
  b.SetPixelColor(1, 0, clWhite);
  b.SetPixelFormat(pf32bit);
  EXPECT_EQ(b.PixelColor(0, 0), RGB(200, 100, 50));
  EXPECT_EQ(b.ScanLine(0)[3], 0);
  b.SetPixelFormat(pf16bit);
  // White is the pixel followed from here on: full channels survive the smaller formats, while
  // 200, 100, 50 may be rounded.
  EXPECT_EQ(b.PixelColor(1, 0), clWhite);
  b.SetPixelFormat(pf8bit);
  EXPECT_EQ(b.PixelColor(1, 0), clWhite);
}

TEST(BitmapStream, RoundTripsEveryFormatAndLeavesPositionAfterTheBitmap) {
  for (TPixelFormat f : {pf1bit, pf4bit, pf8bit, pf15bit, pf16bit, pf24bit, pf32bit}) {
    TBitmap a(13, 7, f);
    // The factors keep every channel within a byte: at most 12 * 19 = 228 and 6 * 36 = 216.
    for (int y = 0; y < 7; ++y)
      for (int x = 0; x < 13; ++x) a.SetPixelColor(x, y, RGB(x * 19, y * 36, (x * y) & 255));
    // Sets one fourth byte, which no colour carries, so the 32-bit picture is not made of colour
    // values alone.
    if (f == pf32bit) a.ScanLine(2)[3] = 77;
    TMemoryStream ms;
    a.SaveToStream(ms);
    const int64_t firstEnd = ms.Position();
    a.SaveToStream(ms);  // two bitmaps back to back, as project files store them
    ms.SetPosition(0);
    TBitmap b, c;
    b.LoadFromStream(ms);
    // Reading too little or too much would make the second load start at the wrong byte.
    EXPECT_EQ(ms.Position(), firstEnd) << "format " << f;
    c.LoadFromStream(ms);
    EXPECT_TRUE(PicturesEqual(a, b)) << "format " << f;
    EXPECT_TRUE(PicturesEqual(a, c)) << "format " << f;
    EXPECT_EQ(a.Palette(), b.Palette());
  }
}

TEST(BitmapStream, HeaderIsTheClassicLayout) {
  TBitmap a(3, 2, pf24bit);
  TMemoryStream ms;
  a.SaveToStream(ms);
  const uint8_t* p = ms.Memory();
  EXPECT_EQ(p[0], 'B');
  EXPECT_EQ(p[1], 'M');
  // 14 bytes of file header, 40 of info header, then 2 rows of 3 * 3 = 9 bytes, each padded to 12.
  EXPECT_EQ(ms.Size(), 14 + 40 + 12 * 2);
  // 14 + 40. Numbers are stored low byte first, so one byte is enough to check values this small.
  EXPECT_EQ(p[10], 54);  // pixel data offset
  EXPECT_EQ(p[14], 40);  // info header size
  EXPECT_EQ(p[28], 24);  // bits per pixel
}

TEST(BitmapStream, DamagedStreamsAreRejectedAndChangeNothing) {
  TBitmap good(4, 4, pf8bit);
  TMemoryStream ms;
  good.SaveToStream(ms);
  const std::vector<uint8_t> bytes(ms.Memory(), ms.Memory() + ms.Size());
  // One damaged field: the low width bytes of value are written over the good stream, starting at
  // offset at.
  struct Damage { const char* what; size_t at; uint32_t value; int width; };
  const Damage cases[] = {
      {"signature", 0, 'X', 1},        {"huge width", 18, 0x7FFFFFFF, 4}, {"zero height", 22, 0, 4},
      {"bit count 7", 28, 7, 2},       {"RLE compression", 30, 9, 4},   {"colour count", 46, 100000, 4},
      {"pixel offset past end", 10, 100000, 4},
  };
  for (const auto& d : cases) {
    std::vector<uint8_t> bad = bytes;
    // Writes the value low byte first; 100000 in 4 bytes becomes A0 86 01 00.
    for (int i = 0; i < d.width; ++i) bad[d.at + i] = uint8_t(d.value >> (8 * i));
    TMemoryStream in;
    in.WriteBuffer(bad.data(), int64_t(bad.size()));
    in.SetPosition(0);
    // Differs from the 4 by 4, 8-bit picture in the stream in both size and format, so a load that
    // failed halfway would leave a trace.
    TBitmap target(2, 2, pf24bit);
    EXPECT_THROW(target.LoadFromStream(in), EKavroError) << d.what;
    EXPECT_EQ(target.Width(), 2) << d.what;
    EXPECT_EQ(target.PixelFormat(), pf24bit) << d.what;
  }
  TMemoryStream truncated;
  // 60 bytes reach past the 54 bytes of headers but end inside the colour table of the 8-bit
  // picture.
  truncated.WriteBuffer(bytes.data(), 60);
  truncated.SetPosition(0);
  TBitmap target;
  EXPECT_THROW(target.LoadFromStream(truncated), EKavroError);
}

// A memory stream is sized for the picture up front and read in place; a longer stream written
// over keeps what lies after the picture, and a file stream reads the same pixels.
TEST(BitmapStream, MemoryAndFileStreamsAgreeAndALongerStreamKeepsItsTail) {
  TempFolder tmp;
  TBitmap a;
  MakeTestPicture(a, 11, 5, pf24bit);
  TMemoryStream ms;
  const std::vector<uint8_t> filler(4096, 0xA5);
  ms.WriteBuffer(filler.data(), int64_t(filler.size()));
  // Starts the picture at an odd place, so offsets stored inside it must be counted from its own
  // start and not from that of the stream.
  ms.SetPosition(7);
  a.SaveToStream(ms);
  const int64_t end = ms.Position();
  // The picture takes 54 + 5 * 36 = 234 bytes and ends at 241; saving must neither cut the stream
  // there nor touch the filler from that byte on.
  EXPECT_EQ(ms.Size(), 4096);
  EXPECT_EQ(ms.Memory()[end], 0xA5);
  EXPECT_EQ(ms.Memory()[4095], 0xA5);
  ms.SetPosition(7);
  TBitmap fromMemory;
  fromMemory.LoadFromStream(ms);
  EXPECT_EQ(ms.Position(), end);
  EXPECT_TRUE(PicturesEqual(a, fromMemory));
  {
    // The braces close the file before it is opened again for reading.
    TFileStream out(tmp.File("s.bin"), fmCreate);
    ms.SetPosition(0);
    // A count of 0 copies the whole stream, filler included, so the picture also starts at 7 in
    // the file.
    out.CopyFrom(ms, 0);
  }
  TFileStream in(tmp.File("s.bin"), fmOpenRead);
  in.SetPosition(7);
  TBitmap fromFile;
  fromFile.LoadFromStream(in);
  EXPECT_EQ(in.Position(), end);
  EXPECT_TRUE(PicturesEqual(a, fromFile));
}

TEST(BitmapStream, FileRoundTrip) {
  TempFolder tmp;
  TBitmap a;
  MakeTestPicture(a, 9, 9, pf24bit);
  a.SaveToFile(tmp.File("a.bmp"));
  TBitmap b;
  b.LoadFromFile(tmp.File("a.bmp"));
  EXPECT_TRUE(PicturesEqual(a, b));
  EXPECT_THROW(b.LoadFromFile(tmp.File("missing.bmp")), EKavroError);
}

TEST(Canvas, FillRectAndRectangleExcludeRightAndBottom) {
  TBitmap b(10, 10, pf24bit);
  b.Canvas().Brush.Color = clWhite;
  b.Canvas().FillRect(Rect(0, 0, 10, 10));
  b.Canvas().Brush.Color = clRed;
  // Covers x 2 to 4 and y 2 to 3, so (4, 3) is red while (5, 3) and (4, 4) stay white.
  b.Canvas().FillRect(Rect(2, 2, 5, 4));
  EXPECT_EQ(b.Canvas().Pixels(4, 3), clRed);
  EXPECT_EQ(b.Canvas().Pixels(5, 3), clWhite);
  EXPECT_EQ(b.Canvas().Pixels(4, 4), clWhite);
  b.Canvas().Pen.Color = clBlue;
  b.Canvas().Brush.Color = clLime;
  // The pen's border runs along 0 and 3 on both axes, and the brush fills only 1 to 2 inside it.
  b.Canvas().Rectangle(0, 0, 4, 4);
  EXPECT_EQ(b.Canvas().Pixels(3, 0), clBlue);
  EXPECT_EQ(b.Canvas().Pixels(3, 3), clBlue);
  EXPECT_EQ(b.Canvas().Pixels(4, 0), clWhite);
  EXPECT_EQ(b.Canvas().Pixels(1, 1), clLime);
}

// A solid fill against the brush's raw value put at every pixel of the rectangle, in every format
// (the whole-byte ones copy the first row's bytes), for rectangles given backwards and reaching
// past the picture.
TEST(Canvas, SolidFillPutsTheBrushAtEveryPixelOfEveryFormat) {
  for (const TPixelFormat format : {pf1bit, pf4bit, pf8bit, pf15bit, pf16bit, pf24bit, pf32bit})
    for (const TRect r : {Rect(3, 2, 40, 29), Rect(40, 29, 3, 2), Rect(-5, -3, 70, 90), Rect(7, 7, 7, 20)}) {
      SCOPED_TRACE(testing::Message() << "format " << format << " " << r.Left << "," << r.Top);
      TBitmap b;
      MakeScatteredPicture(b, 45, 31, pf24bit);
      b.SetPixelFormat(format);
      TBitmap want;
      // Copied after the format change, so both pictures start from the same raw values and any
      // pixel touched outside the rectangle shows.
      want.Assign(b);
      b.Canvas().Brush.Color = RGB(200, 30, 90);
      b.Canvas().FillRect(r);
      const uint32_t brush = KGPix::Encode(want, RGB(200, 30, 90));
      // Orders the edges and clips them to 45 by 31: (40, 29, 3, 2) gives x 3 to 39 and y 2 to 28,
      // and (7, 7, 7, 20) has no width, so nothing may change.
      for (int32_t y = std::max(0, std::min(r.Top, r.Bottom)); y < std::min(31, std::max(r.Top, r.Bottom)); ++y)
        for (int32_t x = std::max(0, std::min(r.Left, r.Right)); x < std::min(45, std::max(r.Left, r.Right)); ++x)
          KGPix::SetRaw(want, x, y, brush);
      EXPECT_TRUE(PicturesEqual(want, b));
    }
}

TEST(Canvas, LineOmitsEndPixelAndXorModeUndoesItself) {
  TBitmap b(10, 10, pf24bit);
  // No colour is set first: the fill relies on a new canvas having a white brush.
  b.Canvas().FillRect(Rect(0, 0, 10, 10));
  b.Canvas().Pen.Color = clBlack;
  b.Canvas().MoveTo(0, 5);
  b.Canvas().LineTo(5, 5);
  EXPECT_EQ(b.Canvas().Pixels(4, 5), clBlack);
  EXPECT_EQ(b.Canvas().Pixels(5, 5), clWhite);
  TBitmap before;
  before.Assign(b);
  // Xor with white flips every bit under the line, so a second identical pass restores it. Each
  // pass needs its own MoveTo, as LineTo leaves the pen at the line's end.
  b.Canvas().Pen.Mode = pmXor;
  b.Canvas().Pen.Color = clWhite;
  for (int pass = 0; pass < 2; ++pass) {
    b.Canvas().MoveTo(0, 0);
    b.Canvas().LineTo(9, 9);
  }
  EXPECT_TRUE(PicturesEqual(before, b));
}

TEST(Canvas, DrawCopiesFourBytesBetween32BitPicturesAndZeroesThemFrom24) {
  TBitmap src(2, 2, pf32bit), dst(4, 4, pf32bit);
  std::memset(src.ScanLine(0), 0x55, 8);
  std::memset(src.ScanLine(1), 0x55, 8);
  dst.Canvas().Draw(1, 1, src);
  // Pixel 1 of row 1 starts at byte 4, and its fourth byte is at 4 + 3 = 7.
  EXPECT_EQ(dst.ScanLine(1)[4 + 3], 0x55);
  EXPECT_EQ(dst.ScanLine(0)[3], 0);
  TBitmap src24(2, 2, pf24bit);
  std::memset(dst.ScanLine(1), 0x77, 16);
  dst.Canvas().Draw(1, 1, src24);
  EXPECT_EQ(dst.ScanLine(1)[4 + 3], 0);
  // Pixel 0 lies left of the drawn area and must keep the byte put there above.
  EXPECT_EQ(dst.ScanLine(1)[3], 0x77);
}

// Drawing a picture onto another of its format at any place (over each edge, wholly outside,
// on several threads) leaves every target byte as a pixel-by-pixel copy would.
TEST(Canvas, DrawMatchesAPixelByPixelCopyAtEveryPlace) {
  struct TPlace {
    int32_t X, Y;
  };
  // A 697 by 411 source goes onto a 701 by 403 target: at (600, 400) only 101 columns and 3 rows
  // land on it, and at (-700, 5) the source ends just short of the left edge.
  const TPlace places[] = {{0, 0}, {13, 7}, {-29, -3}, {600, 400}, {-5, 390}, {611, -260}, {900, 0}, {-700, 5}};
  BE_SetMaxThreads(4);
  for (const TPixelFormat f : {pf8bit, pf24bit, pf32bit})
    for (const TPlace& at : places) {
      SCOPED_TRACE(testing::Message() << "format " << int(f) << " at " << at.X << ", " << at.Y);
      TBitmap src(697, 411, f), dst(701, 403, f);
      // A fixed seed gives the same bytes on every run. It runs on from the source into the
      // target, so the two hold different data; the unsigned arithmetic wraps by definition.
      uint32_t seed = 12345;
      for (TBitmap* b : {&src, &dst})
        for (int32_t y = 0; y < b->Height(); ++y)
          for (int32_t x = 0; x < b->Width() * b->BitsPerPixel() / 8; ++x)
            b->ScanLine(y)[x] = uint8_t((seed = seed * 1103515245u + 12345u) >> 16);
      TBitmap before;
      before.Assign(dst);
      dst.Canvas().Draw(at.X, at.Y, src);
      const int32_t bpp = dst.BitsPerPixel() / 8;
      // Wrong pixels are counted and reported once, since a check at each of the 282,503 would
      // flood the output on failure.
      int32_t wrong = 0;
      for (int32_t y = 0; y < dst.Height(); ++y)
        for (int32_t x = 0; x < dst.Width(); ++x) {
          const int32_t sx = x - at.X, sy = y - at.Y;
          const bool inside = sx >= 0 && sy >= 0 && sx < src.Width() && sy < src.Height();
          // Inside the drawn area the source's pixel is expected, elsewhere the target's pixel
          // from before the draw.
          const uint8_t* want = inside ? src.ScanLine(sy) + sx * bpp : before.ScanLine(y) + x * bpp;
          wrong += std::memcmp(dst.ScanLine(y) + x * bpp, want, size_t(bpp)) != 0;
        }
      EXPECT_EQ(wrong, 0);
    }
  // The thread limit is global, so it is set back for the tests that follow.
  BE_SetMaxThreads(0);
}

TEST(Canvas, TextLiesInsideItsExtent) {
  TBitmap b(200, 60, pf24bit);
  b.Canvas().FillRect(Rect(0, 0, 200, 60));
  b.Canvas().Font.Name = QStringLiteral("DejaVu Sans");
  b.Canvas().Font.SetSize(12);
  // With a clear brush the text leaves its background alone, so each pixel that is not white is
  // ink.
  b.Canvas().Brush.Style = bsClear;
  const TSize ext = b.Canvas().TextExtent(QStringLiteral("Kavro"));
  EXPECT_GT(ext.cx, 20);
  EXPECT_GT(ext.cy, 10);
  b.Canvas().TextOut(10, 10, QStringLiteral("Kavro"));
  int inked = 0;
  for (int y = 0; y < 60; ++y)
    for (int x = 0; x < 200; ++x)
      if (b.Canvas().Pixels(x, y) != clWhite) {
        ++inked;
        EXPECT_TRUE(x >= 10 && x < 10 + ext.cx && y >= 10 && y < 10 + ext.cy) << x << "," << y;
      }
  // Without this, text that drew nothing would pass the check of its bounds.
  EXPECT_GT(inked, 20);
}
