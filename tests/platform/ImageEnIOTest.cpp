// The imaging IO layer: every writable format round-trips, multi-frame files, camera raw, metadata
// and colour profiles, and damaged files fail cleanly.
#include <QtCore/QFile>
#include <climits>
#include <cmath>
#include <utility>

#include <gif_lib.h>
#include <lcms2.h>
#include <tiffio.h>

#include "platform/imaging/IEQuantize.h"
#include "platform/imaging/ImageEnIO.h"
#include "platform/imaging/ImagingProc.h"
#include "platform/vcl/Bitmap.h"
#include "platform/vcl/RowBands.h"
#include "platform/vcl/SysUtils.h"
#include "support/PictureCompare.h"
#include "support/TempFolder.h"

namespace {

// A gradient with extremes in every channel.
TIEBitmap Gradient(int w, int h) {
  TIEBitmap p;
  p.Allocate(w, h);
  for (int y = 0; y < h; ++y) {
    uint8_t* row = p.ScanLine(y);
    for (int x = 0; x < w; ++x) {
      row[3 * x] = uint8_t(x * 255 / (w - 1));
      row[3 * x + 1] = uint8_t(y * 255 / (h - 1));
      row[3 * x + 2] = uint8_t((x + y) * 255 / (w + h - 2));
    }
  }
  return p;
}

// A smooth picture, as photographs are, for the lossy formats.
TIEBitmap Smooth(int w, int h) {
  TIEBitmap p;
  p.Allocate(w, h);
  for (int y = 0; y < h; ++y) {
    uint8_t* row = p.ScanLine(y);
    for (int x = 0; x < w; ++x) {
      row[3 * x] = uint8_t(128 + 100 * std::sin(x / 9.0));
      row[3 * x + 1] = uint8_t(128 + 100 * std::cos(y / 7.0));
      row[3 * x + 2] = uint8_t(128 + 90 * std::sin((x + y) / 11.0));
    }
  }
  return p;
}

// At most Colours distinct colours (for indexed formats to keep exactly).
TIEBitmap FewColours(int w, int h, int colours) {
  TIEBitmap p;
  p.Allocate(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const int c = (x / 3 + y * 7) % colours;
      uint8_t* px = p.ScanLine(y) + 3 * x;
      px[0] = uint8_t(c * 37);
      px[1] = uint8_t(255 - c * 11);
      px[2] = uint8_t(c * 91);
    }
  return p;
}

TIEBitmap Grey(int w, int h) {
  TIEBitmap p = Gradient(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint8_t* px = p.ScanLine(y) + 3 * x;
      px[1] = px[2] = px[0];
    }
  return p;
}

TIEBitmap BlackWhite(int w, int h) {
  TIEBitmap p;
  p.Allocate(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const uint8_t v = ((x / 2 + y / 3) % 2) ? 255 : 0;
      uint8_t* px = p.ScanLine(y) + 3 * x;
      px[0] = px[1] = px[2] = v;
    }
  return p;
}

void AddAlpha(TIEBitmap& p) {
  for (int y = 0; y < p.Height(); ++y)
    for (int x = 0; x < p.Width(); ++x) p.AlphaLine(y)[x] = uint8_t((x * 13 + y * 29) % 256);
}

double Psnr(const TIEBitmap& a, const TIEBitmap& b) {
  double se = 0;
  for (int y = 0; y < a.Height(); ++y)
    for (int x = 0; x < 3 * a.Width(); ++x) {
      const double d = double(a.ScanLine(y)[x]) - b.ScanLine(y)[x];
      se += d * d;
    }
  const double mse = se / (3.0 * a.Width() * a.Height());
  return mse == 0 ? 99 : 10 * std::log10(255.0 * 255.0 / mse);
}

::testing::AssertionResult SameAlpha(const TIEBitmap& a, const TIEBitmap& b) {
  if (a.HasAlphaChannel() != b.HasAlphaChannel()) return ::testing::AssertionFailure() << "alpha present differs";
  if (!a.HasAlphaChannel()) return ::testing::AssertionSuccess();
  for (int y = 0; y < a.Height(); ++y)
    for (int x = 0; x < a.Width(); ++x)
      if (a.AlphaLine(y)[x] != b.AlphaLine(y)[x])
        return ::testing::AssertionFailure() << "alpha at (" << x << ", " << y << "): " << int(b.AlphaLine(y)[x])
                                             << ", expected " << int(a.AlphaLine(y)[x]);
  return ::testing::AssertionSuccess();
}

struct TRoundTrip {
  const char* Name;
  const char* Ext;
  TIEBitmap (*Make)();
  void (*Setup)(TIOParams&);
  double MinPsnr;  // 0: exact
};

TIOParams& Depth(TIOParams& p, int bits, int samples) {
  p.BitsPerSample = bits;
  p.SamplesPerPixel = samples;
  return p;
}

const TRoundTrip kRoundTrips[] = {
    {"bmp24", "bmp", [] { return Gradient(37, 23); }, [](TIOParams&) {}, 0},
    {"bmp8rle", "bmp", [] { return FewColours(37, 23, 200); }, [](TIOParams& p) { Depth(p, 8, 1).BMP_Compression = 1; }, 0},
    {"bmp4rle", "rle", [] { return FewColours(37, 23, 16); }, [](TIOParams& p) { Depth(p, 4, 1).BMP_Compression = 1; }, 0},
    {"bmp1", "dib", [] { return BlackWhite(37, 23); }, [](TIOParams& p) { Depth(p, 1, 1); }, 0},
    {"png24", "png", [] { return Gradient(37, 23); }, [](TIOParams& p) { p.PNG_Interlaced = true; }, 0},
    {"png32", "png", [] { TIEBitmap b = Gradient(37, 23); AddAlpha(b); return b; }, [](TIOParams& p) { Depth(p, 8, 4); }, 0},
    {"png8", "png", [] { return FewColours(37, 23, 100); }, [](TIOParams& p) { Depth(p, 8, 1); }, 0},
    {"gif", "gif", [] { return FewColours(37, 23, 256); }, [](TIOParams& p) { p.GIF_Interlaced = true; }, 0},
    {"tif24lzw", "tif", [] { return Gradient(37, 23); }, [](TIOParams& p) { p.TIFF_Compression = 5; }, 0},
    {"tif32zip", "tiff", [] { TIEBitmap b = Gradient(37, 23); AddAlpha(b); return b; }, [](TIOParams& p) { Depth(p, 8, 4).TIFF_Compression = 9; }, 0},
    {"tif8pal", "tif", [] { return FewColours(37, 23, 60); }, [](TIOParams& p) { Depth(p, 8, 1).TIFF_PhotometInterpret = 3; }, 0},
    {"tifgrey", "tif", [] { return Grey(37, 23); }, [](TIOParams& p) { Depth(p, 8, 1).TIFF_PhotometInterpret = 1; }, 0},
    {"tifg4", "tif", [] { return BlackWhite(37, 23); }, [](TIOParams& p) { p.TIFF_Compression = 4; }, 0},
    {"tifg3", "tif", [] { return BlackWhite(37, 23); }, [](TIOParams& p) { p.TIFF_Compression = 3; }, 0},
    {"pcx24", "pcx", [] { return Gradient(37, 23); }, [](TIOParams&) {}, 0},
    {"pcx8", "pcx", [] { return FewColours(37, 23, 256); }, [](TIOParams& p) { Depth(p, 8, 1); }, 0},
    {"pcx4", "pcx", [] { return FewColours(37, 23, 16); }, [](TIOParams& p) { Depth(p, 4, 1).PCX_Compression = 0; }, 0},
    {"pcx1", "pcx", [] { return BlackWhite(37, 23); }, [](TIOParams& p) { Depth(p, 1, 1); }, 0},
    {"tga24rle", "tga", [] { return Gradient(37, 23); }, [](TIOParams& p) { p.TGA_Compressed = true; }, 0},
    {"tga32", "targa", [] { TIEBitmap b = Gradient(37, 23); AddAlpha(b); return b; }, [](TIOParams& p) { Depth(p, 8, 4); }, 0},
    {"tga8", "tga", [] { return FewColours(37, 23, 256); }, [](TIOParams& p) { Depth(p, 8, 1).TGA_Compressed = true; }, 0},
    {"ico", "ico", [] { TIEBitmap b = Gradient(32, 32); AddAlpha(b); return b; }, [](TIOParams& p) { p.ICO_Sizes = {{32, 32}}; }, 0},
    {"ppm", "ppm", [] { return Gradient(37, 23); }, [](TIOParams&) {}, 0},
    {"pxm", "pxm", [] { return Gradient(37, 23); }, [](TIOParams&) {}, 0},
    {"pgm", "pgm", [] { return Grey(37, 23); }, [](TIOParams&) {}, 0},
    {"pbm", "pbm", [] { return BlackWhite(37, 23); }, [](TIOParams&) {}, 0},
    {"j2klossless", "j2k", [] { return Gradient(37, 23); }, [](TIOParams& p) { p.J2000_Rate = 1; }, 0},
    {"jpeg", "jpg", [] { return Smooth(64, 48); }, [](TIOParams& p) { p.JPEG_Quality = 90; }, 40},
    {"jpegprog", "jpeg", [] { return Smooth(64, 48); }, [](TIOParams& p) { p.JPEG_Quality = 90; p.JPEG_Progressive = true; }, 40},
    {"jp2", "jp2", [] { return Smooth(64, 48); }, [](TIOParams& p) { p.J2000_Rate = 0.9; }, 40},
    {"j2c", "j2c", [] { return Smooth(64, 48); }, [](TIOParams& p) { p.J2000_Rate = 0.9; }, 40},
    {"jpc", "jpc", [] { return Smooth(64, 48); }, [](TIOParams& p) { p.J2000_Rate = 0.9; }, 40},
};

class RoundTrip : public ::testing::TestWithParam<TRoundTrip> {};

TEST_P(RoundTrip, ReadsBackWhatWasWritten) {
  const TRoundTrip& c = GetParam();
  TempFolder dir;
  const QString name = dir.File(QStringLiteral("pic.") + QLatin1String(c.Ext));
  TIEBitmap source = c.Make();
  TImageEnIO out(&source);
  c.Setup(out.Params);
  out.SaveToFile(name);
  TIEBitmap back;
  TImageEnIO in(&back);
  in.LoadFromFile(name);
  ASSERT_EQ(back.Width(), source.Width());
  ASSERT_EQ(back.Height(), source.Height());
  if (c.MinPsnr > 0) {
    EXPECT_GE(Psnr(source, back), c.MinPsnr);
    return;
  }
  EXPECT_TRUE(PicturesEqual(source.VclBitmap(), back.VclBitmap()));
  if (source.HasAlphaChannel()) {
    EXPECT_TRUE(SameAlpha(source, back));
  }
}

INSTANTIATE_TEST_SUITE_P(EveryWritableFormat, RoundTrip, ::testing::ValuesIn(kRoundTrips),
                         [](const auto& p) { return std::string(p.param.Name); });

TEST(ImageEnIO, ReportsTheDepthWritten) {
  TIEBitmap source = FewColours(20, 10, 12);
  TImageEnIO out(&source);
  Depth(out.Params, 4, 1);
  const QByteArray gif = out.SaveToBuffer(QStringLiteral("gif"));
  TImageEnIO in;
  in.LoadFromBuffer(reinterpret_cast<const uint8_t*>(gif.constData()), size_t(gif.size()));
  EXPECT_EQ(in.Params.BitsPerSample, 4);
  EXPECT_EQ(in.Params.SamplesPerPixel, 1);
  EXPECT_EQ(in.Params.ColorMap.size(), 16u);
}

TEST(ImageEnIO, ReadsIntoAPlatformBitmapOverTheBackground) {
  TIEBitmap source = Gradient(8, 8);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) source.AlphaLine(y)[x] = x < 4 ? 0 : 255;
  TImageEnIO out(&source);
  Depth(out.Params, 8, 4);
  const QByteArray png = out.SaveToBuffer(QStringLiteral("png"));
  TBitmap bmp;
  TImageEnIO in(&bmp);
  in.LoadFromBuffer(reinterpret_cast<const uint8_t*>(png.constData()), size_t(png.size()), ioPNG);
  EXPECT_EQ(bmp.PixelFormat(), pf24bit);
  EXPECT_EQ(in.Params.SamplesPerPixel, 4);
  EXPECT_EQ(bmp.PixelColor(0, 0), clWhite);
  const uint8_t* s = source.ScanLine(5) + 3 * 6;
  EXPECT_EQ(bmp.PixelColor(6, 5), RGB(s[2], s[1], s[0]));
}

namespace {

// Palette indices as the mapping reads: a colour of the palette takes its first index, any other
// the nearest palette colour to the centre of its 6-bit cell (the first of equals).
std::vector<uint8_t> ReferencePaletteIndices(const TIEBitmap& picture, const std::vector<TColor>& palette) {
  std::vector<uint8_t> out;
  for (int y = 0; y < picture.Height(); ++y)
    for (int x = 0; x < picture.Width(); ++x) {
      const uint8_t* p = picture.ScanLine(y) + 3 * x;
      const int r = p[2], g = p[1], b = p[0];
      int best = -1;
      for (size_t i = 0; i < palette.size() && best < 0; ++i)
        if (palette[i] == RGB(r, g, b)) best = int(i);
      if (best < 0) {
        const int cr = (r & ~3) | 2, cg = (g & ~3) | 2, cb = (b & ~3) | 2;
        int bestDist = INT_MAX;
        for (size_t i = 0; i < palette.size(); ++i) {
          const int dr = GetRValue(palette[i]) - cr, dg = GetGValue(palette[i]) - cg, db = GetBValue(palette[i]) - cb;
          const int d = dr * dr * 3 + dg * dg * 4 + db * db * 2;
          if (d < bestDist) {
            bestDist = d;
            best = int(i);
          }
        }
      }
      out.push_back(uint8_t(best));
    }
  return out;
}

}  // namespace

// Full palettes with repeated colours, black and white among them, over a picture of odd size
// where palette colours, their near neighbours and runs of one colour mix: one thread and many.
TEST(ImageEnIO, PlainMappingTakesAPaletteColoursFirstIndexElseTheNearest) {
  std::vector<TColor> palette;
  for (int i = 0; i < 256; ++i) palette.push_back(RGB((i * 37) & 255, (i * 11 + 5) & 255, (i * 101) & 255));
  palette[7] = palette[3];
  palette[200] = palette[199];
  palette[0] = clBlack;
  palette[255] = clWhite;
  TIEBitmap picture;
  picture.Allocate(97, 61);
  for (int y = 0; y < 61; ++y)
    for (int x = 0; x < 97; ++x) {
      uint8_t* p = picture.ScanLine(y) + 3 * x;
      const TColor c = palette[size_t((x / 3 + y * 5) % 256)];
      const int nudge = (x + y) % 4 == 0 ? 1 : 0;  // every fourth is next to a palette colour
      p[2] = uint8_t(GetRValue(c) ^ nudge);
      p[1] = GetGValue(c);
      p[0] = uint8_t(x * y % 7 == 3 ? x * 3 : GetBValue(c));
    }
  const std::vector<uint8_t> expected = ReferencePaletteIndices(picture, palette);
  for (const int threads : {1, 0}) {
    BE_SetMaxThreads(threads);
    EXPECT_EQ(IE_MapToPalette(picture, palette, false), expected) << "threads " << threads;
  }
  BE_SetMaxThreads(0);
}

TEST(ImageEnIO, ReducesColoursWithDithering) {
  // A flat grey of 64 on black and white: plain mapping makes it black, error diffusion keeps
  // its mean.
  TIEBitmap grey;
  grey.Allocate(64, 48);
  for (int y = 0; y < 48; ++y) std::fill_n(grey.ScanLine(y), 64 * 3, uint8_t(64));
  const std::vector<TColor> pal = {clBlack, clWhite};
  auto mean = [&](const std::vector<uint8_t>& idx) {
    double sum = 0;
    for (uint8_t i : idx) sum += i ? 255 : 0;
    return sum / double(idx.size());
  };
  EXPECT_EQ(mean(IE_MapToPalette(grey, pal, false)), 0);
  EXPECT_NEAR(mean(IE_MapToPalette(grey, pal, true)), 64, 2);
  // Few colours are kept exactly.
  EXPECT_EQ(IE_MedianCutPalette(FewColours(30, 30, 5), 16).size(), 5u);
  EXPECT_EQ(IE_MedianCutPalette(Smooth(64, 48), 16).size(), 16u);
}

// The histogram, the mapping and the writing back run in row bands: one band is the plain pass,
// and several give its palette and its bytes.
TEST(ImageEnIO, ColourReductionGivesOneBandsBytesOnManyThreads) {
  TBitmap picture;
  MakeTestPicture(picture, 613, 457, pf24bit);
  TBitmap one, many;
  one.Assign(picture);
  many.Assign(picture);
  BE_SetMaxThreads(1);
  const std::vector<TColor> palette = IE_MedianCutPalette(TIEBitmap::Borrowing(picture), 24);
  TImageEnProc(&one).ConvertTo(24, false);
  BE_SetMaxThreads(7);
  EXPECT_EQ(IE_MedianCutPalette(TIEBitmap::Borrowing(picture), 24), palette);
  TImageEnProc(&many).ConvertTo(24, false);
  BE_SetMaxThreads(0);
  EXPECT_EQ(palette.size(), 24u);
  EXPECT_FALSE(PicturesEqual(picture, one));
  EXPECT_TRUE(PicturesEqual(one, many));
}

QByteArray SavedJpeg(const TIEBitmap& source, int32_t quality, int32_t space, bool optimal, int32_t threads,
                     const QString& viaFile = QString()) {
  TImageEnIO out(const_cast<TIEBitmap*>(&source));
  out.Params.JPEG_Quality = quality;
  out.Params.JPEG_ColorSpace = space;
  out.Params.JPEG_OptimalHuffman = optimal;
  BE_SetMaxThreads(threads);
  QByteArray file;
  if (!viaFile.isEmpty()) {
    out.SaveToFile(viaFile);
    file = TImageEnIO::ReadFile(viaFile);
  } else {
    file = out.SaveToBuffer(QStringLiteral("jpg"));
  }
  BE_SetMaxThreads(0);
  return file;
}

TIEBitmap LoadedJpeg(const QByteArray& file) {
  TIEBitmap back;
  TImageEnIO(&back).LoadFromBuffer(reinterpret_cast<const uint8_t*>(file.constData()), size_t(file.size()));
  return back;
}

// Tall pictures are coded in bands of rows: the pixels read back are those of a single encoder
// (optimal tables take that road and change no pixel), and the file does not depend on the threads
// nor on whether it is written to a file, piece by piece, or into memory.
TEST(ImageEnIO, TallJpegReadsBackAsFromOneEncoder) {
  TempFolder dir;
  const QString name = dir.File(QStringLiteral("tall.jpg"));
  // Bands cut short at the bottom, and bands that end exactly at the bottom.
  for (const auto& [width, height] : {std::pair{203, 531}, std::pair{64, 256}}) {
    TIEBitmap source = Smooth(width, height);
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width * 3; ++x) source.ScanLine(y)[x] ^= uint8_t((x * 7 + y * 13) % 23);
    for (const int32_t space : {2, 0, 1, 3, 4}) {
      SCOPED_TRACE(testing::Message() << width << " x " << height << ", colour space " << space);
      const QByteArray banded = SavedJpeg(source, 85, space, false, 1);
      EXPECT_EQ(banded, SavedJpeg(source, 85, space, false, 5));
      EXPECT_EQ(banded, SavedJpeg(source, 85, space, false, 5, name));
      EXPECT_EQ(SavedJpeg(source, 85, space, true, 1), SavedJpeg(source, 85, space, true, 1, name));
      const TIEBitmap a = LoadedJpeg(banded), b = LoadedJpeg(SavedJpeg(source, 85, space, true, 1));
      ASSERT_EQ(a.Width(), width);
      ASSERT_EQ(a.Height(), height);
      EXPECT_TRUE(PicturesEqual(b.VclBitmap(), a.VclBitmap()));
      if (space != 1) {
        EXPECT_GE(Psnr(source, a), 25);
      }
    }
  }
}

// Noise at the highest quality codes to more than the room set aside for its bands: the bands go
// on past their room, and then in buffers of the library's own, and the file is still whole. On
// one thread every band shares one buffer; on several, each thread's bands share one.
TEST(ImageEnIO, JpegThatOutgrowsItsRoomIsWrittenWhole) {
  const int32_t width = 1600, height = 1200;
  TIEBitmap source = Smooth(width, height);
  uint32_t seed = 12345;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width * 3; ++x) {
      seed = seed * 1664525u + 1013904223u;
      source.ScanLine(y)[x] = uint8_t(seed >> 24);
    }
  const QByteArray one = SavedJpeg(source, 100, 0, false, 1);
  // Well above the room of every band (a quarter of its raw bytes and 64 KB).
  EXPECT_GT(one.size(), qsizetype(width) * height * 3 / 2);
  EXPECT_EQ(one, SavedJpeg(source, 100, 0, false, 5));
  const TIEBitmap a = LoadedJpeg(one), b = LoadedJpeg(SavedJpeg(source, 100, 0, true, 1));
  ASSERT_EQ(a.Height(), height);
  EXPECT_TRUE(PicturesEqual(b.VclBitmap(), a.VclBitmap()));
  EXPECT_GE(Psnr(source, a), 40);
}

// Large files take their own read road; every byte arrives, in order, at sizes around its limit.
TEST(ImageEnIO, ReadsLargeFilesWhole) {
  TempFolder dir;
  for (const qsizetype size : {(qsizetype(4) << 20) - 1, qsizetype(4) << 20, (qsizetype(5) << 20) + 4097}) {
    QByteArray bytes(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i) bytes[i] = char((i * 131) >> 7);
    const QString name = dir.File(QStringLiteral("big.bin"));
    QFile f(name);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(f.write(bytes), size);
    f.close();
    EXPECT_TRUE(TImageEnIO::ReadFile(name) == bytes) << "size " << size;
  }
}

}  // namespace
