// TIFF through libtiff over memory, every page, and raw CCITT Group 3 fax files wrapped in a
// TIFF of our own. Plain 8-bit layouts are read row by row; everything else (tiles, YCbCr, CMYK,
// Lab, odd depths) through libtiff's RGBA interface in bands.
#include <algorithm>
#include <cstdarg>

#include <tiffio.h>

#include "platform/imaging/IECodecs.h"

namespace IECodec {

namespace {

// The handle libtiff hands back to every callback below. Reading borrows Data and Size, so the
// caller's bytes must outlive the open file; writing fills Buf instead. Reads, writes and seeks
// share the one position At.
struct TMemFile {
  std::vector<uint8_t> Buf;  // writing
  const uint8_t* Data = nullptr;
  size_t Size = 0;
  size_t At = 0;
  bool Writing = false;
  QString Error;
};

// Gives a short count at the end instead of failing: with Size 10 and At 8, a request for 4 bytes
// copies 2. At may lie beyond the end after a seek, which counts as nothing left.
tsize_t MemRead(thandle_t h, tdata_t out, tsize_t n) {
  auto* f = static_cast<TMemFile*>(h);
  const uint8_t* data = f->Writing ? f->Buf.data() : f->Data;
  const size_t size = f->Writing ? f->Buf.size() : f->Size;
  if (n < 0 || f->At >= size) return 0;
  const size_t take = std::min(size_t(n), size - f->At);
  std::memcpy(out, data + f->At, take);
  f->At += take;
  return tsize_t(take);
}

// Overwrites in the middle and grows at the end, as libtiff goes back to patch directory offsets
// it has already written. If a seek went past the end, resize fills the gap with zeros.
tsize_t MemWrite(thandle_t h, tdata_t in, tsize_t n) {
  auto* f = static_cast<TMemFile*>(h);
  if (!f->Writing || n < 0) return 0;
  if (f->At + size_t(n) > f->Buf.size()) f->Buf.resize(f->At + size_t(n));
  std::memcpy(f->Buf.data() + f->At, in, size_t(n));
  f->At += size_t(n);
  return n;
}

// The offset is taken as signed, so that a step back from the current position or the end works
// although toff_t is unsigned. Positions past the end are allowed; only those before the start are
// refused.
toff_t MemSeek(thandle_t h, toff_t off, int whence) {
  auto* f = static_cast<TMemFile*>(h);
  const size_t size = f->Writing ? f->Buf.size() : f->Size;
  int64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? int64_t(f->At) : int64_t(size);
  const int64_t pos = base + int64_t(off);
  if (pos < 0) return toff_t(-1);
  f->At = size_t(pos);
  return toff_t(pos);
}

// Nothing to release: the buffers belong to the caller, who still needs Buf after the file is
// closed.
int MemClose(thandle_t) { return 0; }
toff_t MemSize(thandle_t h) {
  auto* f = static_cast<TMemFile*>(h);
  return f->Writing ? f->Buf.size() : f->Size;
}
// Zero tells libtiff that mapping is not to be had, so that all data comes through MemRead.
int MemMap(thandle_t, tdata_t*, toff_t*) { return 0; }
void MemUnmap(thandle_t, tdata_t, toff_t) {}

// Keeps the first message only, since later ones are mostly consequences of it. The nonzero result
// stops libtiff from passing the message on to its global handler.
int OnError(TIFF*, void* user, const char*, const char* fmt, va_list ap) {
  char buf[256];
  std::vsnprintf(buf, sizeof buf, fmt, ap);
  auto* f = static_cast<TMemFile*>(user);
  if (f->Error.isEmpty()) f->Error = QString::fromLatin1(buf);
  return 1;
}
int OnWarning(TIFF*, void*, const char*, const char*, va_list) { return 1; }

// Closes the file on every way out, exceptions included. Declare the TMemFile before it: TIFFClose
// may still flush through the callbacks, so the memory file has to be destroyed last.
struct TTiff {
  TIFF* Tif = nullptr;
  ~TTiff() {
    if (Tif) TIFFClose(Tif);
  }
};

// Returns null on failure, with the reason in f.Error. The handle keeps the address of f for its
// callbacks and error handler, so f must stay where it is until the file is closed. The options
// may be freed at once, as libtiff copies them while opening.
TIFF* OpenMem(TMemFile& f, const char* mode) {
  TIFFOpenOptions* opts = TIFFOpenOptionsAlloc();
  TIFFOpenOptionsSetErrorHandlerExtR(opts, OnError, &f);
  TIFFOpenOptionsSetWarningHandlerExtR(opts, OnWarning, &f);
  // No single allocation beyond what the largest allowed picture needs.
  TIFFOpenOptionsSetMaxSingleMemAlloc(opts, tmsize_t(std::min<int64_t>(IE_Limits().MaxPixels * 8, int64_t(2) << 30)));
  TIFF* tif = TIFFClientOpenExt("memory", mode, &f, MemRead, MemWrite, MemSeek, MemClose, MemSize, MemMap, MemUnmap, opts);
  TIFFOpenOptionsFree(opts);
  return tif;
}

[[noreturn]] void TiffFail(const TMemFile& f) {
  Fail(QStringLiteral("TIFF error: ") + (f.Error.isEmpty() ? QStringLiteral("cannot decode the page") : f.Error));
}

// The counterpart of CompressionCode. Group 3 is one scheme in the file but two indices here, told
// apart by the 2-D bit of its options. Uncompressed and unlisted schemes both give 0.
int32_t CompressionIndex(uint16_t c, uint32_t t4) {
  switch (c) {
    case COMPRESSION_CCITTRLE: return 1;
    case COMPRESSION_CCITTFAX3: return (t4 & GROUP3OPT_2DENCODING) ? 3 : 2;
    case COMPRESSION_CCITTFAX4: return 4;
    case COMPRESSION_LZW: return 5;
    case COMPRESSION_OJPEG: return 6;
    case COMPRESSION_JPEG: return 7;
    case COMPRESSION_PACKBITS: return 8;
    case COMPRESSION_ADOBE_DEFLATE: return 9;
    case COMPRESSION_DEFLATE: return 10;
    default: return 0;
  }
}

// RGB has no case of its own: it shares index 2 with every value not listed.
int32_t PhotometricIndex(uint16_t p) {
  switch (p) {
    case PHOTOMETRIC_MINISWHITE: return 0;
    case PHOTOMETRIC_MINISBLACK: return 1;
    case PHOTOMETRIC_PALETTE: return 3;
    case PHOTOMETRIC_MASK: return 4;
    case PHOTOMETRIC_SEPARATED: return 5;
    case PHOTOMETRIC_YCBCR: return 6;
    case PHOTOMETRIC_CIELAB: return 7;
    default: return 2;
  }
}

// Reads rows straight from the strips for the plain layouts; false when the layout needs the
// RGBA interface instead.
bool ReadRows(TIFF* tif, TMemFile& f, TIEBitmap& picture, uint32_t w, uint32_t h, const std::vector<TColor>& pal,
              uint32_t& rowsRead) {
  uint16_t bits = 1, samples = 1, photometric = 0, planar = PLANARCONFIG_CONTIG, compression = 1;
  TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bits);
  TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &samples);
  TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &planar);
  TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &compression);
  // This tag has no default in libtiff, and without it the samples cannot be interpreted here, so
  // such a page goes to ReadRgba.
  if (!TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric)) return false;
  if (planar != PLANARCONFIG_CONTIG || compression == COMPRESSION_OJPEG) return false;
  uint16_t extraCount = 0;
  uint16_t* extra = nullptr;
  TIFFGetField(tif, TIFFTAG_EXTRASAMPLES, &extraCount, &extra);
  const bool grey = photometric == PHOTOMETRIC_MINISBLACK || photometric == PHOTOMETRIC_MINISWHITE;
  const bool rgb = photometric == PHOTOMETRIC_RGB;
  const bool palette = photometric == PHOTOMETRIC_PALETTE;
  const int colours = rgb ? 3 : 1;
  if (!grey && !rgb && !palette) return false;
  // One sample beyond the colours is accepted. It becomes alpha only if the file declares it so;
  // otherwise it is stepped over.
  if (samples < colours || samples > colours + 1) return false;
  if (rgb && bits != 8 && bits != 16) return false;
  if (grey && bits != 1 && bits != 2 && bits != 4 && bits != 8 && bits != 16) return false;
  if (palette && (bits > 8 || pal.empty())) return false;
  const bool hasAlpha = samples == colours + 1 && extraCount >= 1 &&
                        (extra[0] == EXTRASAMPLE_ASSOCALPHA || extra[0] == EXTRASAMPLE_UNASSALPHA);
  const bool associated = hasAlpha && extra[0] == EXTRASAMPLE_ASSOCALPHA;
  const tmsize_t lineSize = TIFFScanlineSize(tif);
  // The pixel loop trusts the line to hold all samples. Ten RGB pixels of 8 bits need 240 bits, so
  // a scanline under 30 bytes is turned away.
  if (lineSize <= 0 || uint64_t(lineSize) * 8 < uint64_t(w) * bits * samples) return false;
  std::vector<uint8_t> line(static_cast<size_t>(lineSize));
  // Tiles are read one row of tiles at a time into a band of whole lines. (libtiff's RGBA
  // interface fails on tiles taller than the picture when the file is not memory-mapped.)
  const bool tiled = TIFFIsTiled(tif);
  uint32_t tw = 0, th = 0;
  std::vector<uint8_t> band, tile;
  uint32_t bandTop = UINT32_MAX;
  if (tiled) {
    TIFFGetField(tif, TIFFTAG_TILEWIDTH, &tw);
    TIFFGetField(tif, TIFFTAG_TILELENGTH, &th);
    const tmsize_t tileSize = TIFFTileSize(tif);
    // The copies in readLine rely on a tile holding th full rows of tw pixels. The products are
    // taken in 64 bits, as both sides come from the file, and the last test bounds the memory for
    // the band.
    if (tw == 0 || th == 0 || tileSize <= 0 || uint64_t(tileSize) < uint64_t(tw) * th * (uint64_t(bits) * samples) / 8 ||
        uint64_t(th) * uint64_t(lineSize) > uint64_t(IE_Limits().MaxPixels) * 8)
      return false;
    tile.resize(size_t(tileSize));
    band.resize(size_t(th) * size_t(lineSize));
  }
  const size_t pixelBits = size_t(bits) * samples;
  // Leaves row y in line, whether the page has strips or tiles. Rows must be asked for from the
  // top down: compressed strips are decoded in sequence, and only one row of tiles is held at a
  // time.
  auto readLine = [&](uint32_t y) {
    if (!tiled) {
      if (TIFFReadScanline(tif, line.data(), y, 0) < 0) TiffFail(f);
      return;
    }
    // With tiles 64 high, row 70 belongs to the band starting at 64 and is its row 6. The tiles
    // are decoded only when the band changes, so the next 57 rows are plain copies.
    const uint32_t top = y - y % th;
    if (top != bandTop) {
      const size_t tileRow = (size_t(tw) * pixelBits + 7) / 8;
      for (uint32_t x0 = 0; x0 < w; x0 += tw) {
        if (TIFFReadTile(tif, tile.data(), x0, top, 0, 0) < 0) TiffFail(f);
        const size_t at = size_t(x0) * pixelBits / 8;
        // Tiles at the right edge are stored full width and cut here. For 100 RGB pixels of 8 bits
        // and tiles 64 wide, the second tile starts at byte 192 and gives 108 of its 192 bytes.
        const size_t n = std::min(tileRow, size_t(lineSize) - at);
        for (uint32_t r = 0; r < th; ++r)
          std::memcpy(band.data() + size_t(r) * size_t(lineSize) + at, tile.data() + size_t(r) * tileRow, n);
      }
      bandTop = top;
    }
    std::memcpy(line.data(), band.data() + size_t(y - top) * size_t(lineSize), size_t(lineSize));
  };
  // Comes after the last return of false, so a layout left to ReadRgba finds the picture
  // untouched.
  picture.Allocate(int32_t(w), int32_t(h));
  for (uint32_t y = 0; y < h; ++y) {
    try {
      readLine(y);
    } catch (const EInvalidGraphic&) {
      // Data that ends or breaks after some rows keeps them.
      if (y == 0) throw;
      // A damaged tile shows on the first row of its band, so for tiled pages the count stops at
      // the top of that band.
      rowsRead = y;
      return true;
    }
    uint8_t* d = picture.ScanLine(int32_t(y));
    uint8_t* a = hasAlpha ? picture.AlphaLine(int32_t(y)) : nullptr;
    // Gives sample s of pixel x. Samples under 8 bits are packed from the high bit down: at 4
    // bits, sample 3 starts at bit 12, which is the low half of byte 1. Of 16 bits the high byte
    // is kept; libtiff has already put them in the machine's byte order.
    auto sample = [&](uint32_t x, int s) -> uint32_t {
      const size_t i = size_t(x) * samples + size_t(s);
      if (bits == 16) {
        uint16_t v;
        std::memcpy(&v, line.data() + i * 2, 2);
        return v >> 8;
      }
      if (bits == 8) return line[i];
      const size_t bit = i * bits;
      return (line[bit / 8] >> (8 - bits - bit % 8)) & ((1u << bits) - 1);
    };
    for (uint32_t x = 0; x < w; ++x) {
      uint8_t r, g, b;
      if (palette) {
        const uint32_t v = sample(x, 0);
        // An index beyond the colour table comes out black instead of reading past its end.
        const TColor c = v < pal.size() ? pal[v] : clBlack;
        r = GetRValue(c);
        g = GetGValue(c);
        b = GetBValue(c);
      } else if (grey) {
        uint32_t v = sample(x, 0);
        const uint32_t max = bits >= 8 ? 255 : (1u << bits) - 1;
        // Spreads the range over 0 to 255: a 2-bit value of 2 becomes 2 * 255 / 3 = 170. The
        // divisor is 255 for 16 bits too, because sample has already cut those to 8.
        v = v * 255 / max;
        if (photometric == PHOTOMETRIC_MINISWHITE) v = 255 - v;
        r = g = b = uint8_t(v);
      } else {
        r = uint8_t(sample(x, 0));
        g = uint8_t(sample(x, 1));
        b = uint8_t(sample(x, 2));
      }
      if (a) {
        const uint32_t alpha = bits >= 8 ? sample(x, colours) : sample(x, colours) * 255 / ((1u << bits) - 1);
        a[x] = uint8_t(alpha);
        // Associated alpha means colours stored multiplied by it, which is divided out with
        // rounding: 64 at alpha 128 gives (64 * 255 + 64) / 128 = 128. The limit of 255 catches
        // colours larger than their alpha. Alpha 0 would divide by zero, and 255 changes nothing.
        if (associated && alpha && alpha < 255) {
          r = uint8_t(std::min<uint32_t>(255, (r * 255u + alpha / 2) / alpha));
          g = uint8_t(std::min<uint32_t>(255, (g * 255u + alpha / 2) / alpha));
          b = uint8_t(std::min<uint32_t>(255, (b * 255u + alpha / 2) / alpha));
        }
      }
      d[3 * x] = b;
      d[3 * x + 1] = g;
      d[3 * x + 2] = r;
    }
  }
  return true;
}

// Decodes in bands, so that the raster stays small next to a large picture. When a later band
// fails, the bands above it are kept and rowsRead tells how many rows they hold; a failure in the
// first one throws.
void ReadRgba(TIFF* tif, TMemFile& f, TIEBitmap& picture, uint32_t w, uint32_t h, uint32_t& rowsRead) {
  char msg[1024] = {0};
  if (!TIFFRGBAImageOK(tif, msg)) Fail(QStringLiteral("TIFF error: ") + QString::fromLatin1(msg));
  TIFFRGBAImage img;
  // The 0 asks libtiff to carry on past damaged data where it can instead of stopping at the first
  // error.
  if (!TIFFRGBAImageBegin(&img, tif, 0, msg)) Fail(QStringLiteral("TIFF error: ") + QString::fromLatin1(msg));
  // Frees what TIFFRGBAImageBegin allocated even when a later step throws. It is set up only after
  // Begin has succeeded.
  struct TEnd {
    TIFFRGBAImage* I;
    ~TEnd() { TIFFRGBAImageEnd(I); }
  } end{&img};
  // Without this the raster comes bottom row first, and each band would be upside down.
  img.req_orientation = ORIENTATION_TOPLEFT;
  picture.Allocate(int32_t(w), int32_t(h));
  const bool alpha = img.alpha != 0;
  // As many rows as fit in 16 MB at 4 bytes a pixel, but at least one: a width of 4000 gives
  // 16777216 / 16000 = 1048 rows.
  const uint32_t band = std::max<uint32_t>(1, std::min<uint32_t>(h, (16u << 20) / (w * 4)));
  std::vector<uint32_t> raster(size_t(w) * band);
  for (uint32_t y0 = 0; y0 < h; y0 += band) {
    const uint32_t rows = std::min(band, h - y0);
    img.row_offset = int(y0);
    img.col_offset = 0;
    // Pixels that libtiff leaves unset must not show the band before.
    std::fill(raster.begin(), raster.end(), 0);
    // A failed call counts only if OnError has recorded a message; without one the band is used as
    // it is.
    if (!TIFFRGBAImageGet(&img, raster.data(), w, rows) && !f.Error.isEmpty()) {
      if (y0 == 0) TiffFail(f);
      rowsRead = y0;
      return;
    }
    for (uint32_t r = 0; r < rows; ++r) {
      uint8_t* d = picture.ScanLine(int32_t(y0 + r));
      uint8_t* a = alpha ? picture.AlphaLine(int32_t(y0 + r)) : nullptr;
      const uint32_t* s = raster.data() + size_t(r) * w;
      for (uint32_t x = 0; x < w; ++x) {
        const uint32_t p = s[x];
        uint32_t rr = TIFFGetR(p), gg = TIFFGetG(p), bb = TIFFGetB(p);
        if (a) {
          // The RGBA interface gives premultiplied colours.
          const uint32_t av = TIFFGetA(p);
          a[x] = uint8_t(av);
          if (av && av < 255) {
            rr = std::min<uint32_t>(255, (rr * 255 + av / 2) / av);
            gg = std::min<uint32_t>(255, (gg * 255 + av / 2) / av);
            bb = std::min<uint32_t>(255, (bb * 255 + av / 2) / av);
          }
        }
        d[3 * x] = uint8_t(bb);
        d[3 * x + 1] = uint8_t(gg);
        d[3 * x + 2] = uint8_t(rr);
      }
    }
  }
}

// The fewest bytes the strips of a picture take at the compression's best: stored rows as they
// are, PackBits 128 bytes from 2, LZW up to 4096 bytes from a code of 9 bits or more, Deflate 1032
// from 2 bits. Other schemes (fax, JPEG) have no floor worth checking here.
uint64_t FewestBytes(uint16_t compression, uint32_t w, uint32_t h, uint64_t pixelBits) {
  // Each row is padded to whole bytes: 10 pixels of 1 bit take 2 bytes, not 1.25.
  const uint64_t raw = uint64_t(h) * ((uint64_t(w) * pixelBits + 7) / 8);
  switch (compression) {
    case COMPRESSION_NONE: return raw;
    case COMPRESSION_PACKBITS: return raw / 64;
    // Rounding down keeps this a floor. For 40960 bytes, ten codes of 9 bits are 11.25 bytes, and
    // the sum gives 11.
    case COMPRESSION_LZW: return raw / 4096 * 9 / 8;
    case COMPRESSION_ADOBE_DEFLATE:
    case COMPRESSION_DEFLATE: return raw / 1032;
    default: return 0;
  }
}

// Works on the directory that is current in tif. The parameters are filled from the tags first, so
// they are set even if decoding then fails; pixels are read only after the size checks, by
// ReadRows where it can and by ReadRgba otherwise.
void ReadPage(TIFF* tif, TMemFile& f, TIEBitmap& picture, TIOParams& params, bool paramsOnly) {
  uint32_t w = 0, h = 0;
  TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &w);
  TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &h);
  uint16_t bits = 1, samples = 1, photometric = PHOTOMETRIC_MINISWHITE, compression = 1, unit = RESUNIT_INCH;
  uint32_t t4 = 0;
  float rx = 0, ry = 0;
  TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bits);
  TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &samples);
  TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric);
  TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &compression);
  TIFFGetField(tif, TIFFTAG_GROUP3OPTIONS, &t4);
  TIFFGetFieldDefaulted(tif, TIFFTAG_RESOLUTIONUNIT, &unit);
  params.Width = int32_t(w);
  params.Height = int32_t(h);
  params.BitsPerSample = bits;
  params.SamplesPerPixel = samples;
  // Without a usable horizontal resolution both values stay as the caller had them; a missing
  // vertical one follows the horizontal.
  if (TIFFGetField(tif, TIFFTAG_XRESOLUTION, &rx) && rx > 0) {
    const double k = unit == RESUNIT_CENTIMETER ? 2.54 : 1.0;
    // Per centimetre becomes per inch: 118.11 * 2.54 = 299.9994, which rounds to 300. The limit of
    // a million keeps the cast within int32_t.
    params.DpiX = int32_t(std::min(1e6, rx * k) + 0.5);
    params.DpiY = TIFFGetField(tif, TIFFTAG_YRESOLUTION, &ry) && ry > 0 ? int32_t(std::min(1e6, ry * k) + 0.5) : params.DpiX;
  }
  params.TIFF_Compression = CompressionIndex(compression, t4);
  params.TIFF_PhotometInterpret = PhotometricIndex(photometric);
  // Emptied for every page, so that one without a palette does not keep the colours of an earlier
  // read.
  params.ColorMap.clear();
  uint16_t *rm = nullptr, *gm = nullptr, *bm = nullptr;
  if (photometric == PHOTOMETRIC_PALETTE && bits <= 8 && TIFFGetField(tif, TIFFTAG_COLORMAP, &rm, &gm, &bm)) {
    const int n = 1 << bits;
    // Some writers store 8-bit values in the 16-bit table.
    bool eight = true;
    for (int i = 0; i < n; ++i)
      if (rm[i] > 255 || gm[i] > 255 || bm[i] > 255) eight = false;
    // A single entry above 255 settles that the table uses the full 16-bit range; the high byte is
    // then the colour, so 0x8000 gives 0x80.
    for (int i = 0; i < n; ++i)
      params.ColorMap.push_back(eight ? RGB(uint8_t(rm[i]), uint8_t(gm[i]), uint8_t(bm[i]))
                                      : RGB(uint8_t(rm[i] >> 8), uint8_t(gm[i] >> 8), uint8_t(bm[i] >> 8)));
  }
  uint32_t iccLen = 0;
  void* icc = nullptr;
  params.InputICCProfile.clear();
  if (TIFFGetField(tif, TIFFTAG_ICCPROFILE, &iccLen, &icc) && icc && iccLen) {
    // Copied, because the memory belongs to libtiff and goes when the directory changes or the
    // file is closed.
    params.InputICCProfile = QByteArray(static_cast<const char*>(icc), int(iccLen));
    params.OutputICCProfile = params.InputICCProfile;
  }
  // Sets the dimensions the header claims against the length of the file before anything is
  // allocated for them. It stands ahead of the early return, so it applies to parameter requests
  // too.
  CheckHeldBy(w, h, FewestBytes(compression, w, h, uint64_t(bits) * samples), f.Size);
  if (paramsOnly) return;
  IE_CheckSize(w, h);
  uint32_t rowsRead = h;
  if (!ReadRows(tif, f, picture, w, h, params.ColorMap, rowsRead)) ReadRgba(tif, f, picture, w, h, rowsRead);
  // Set only when rows are missing; a complete page leaves RowsRead as it came in.
  if (rowsRead < h) params.RowsRead = int32_t(rowsRead);
}

}  // namespace

// Finds the page by its zero-based ImageIndex, with negative values taken as 0, and leaves the
// decoding to ReadPage. ImageCount is set before the index is checked, so the caller has it even
// when the page does not exist.
void ReadTIFF(const uint8_t* data, size_t size, TIEBitmap& picture, TIOParams& params, bool paramsOnly) {
  if (size < 8 || !((data[0] == 'I' && data[1] == 'I') || (data[0] == 'M' && data[1] == 'M')))
    Fail(QStringLiteral("not a TIFF file"));
  TMemFile f;
  f.Data = data;
  f.Size = size;
  TTiff t;
  t.Tif = OpenMem(f, "rm");
  if (!t.Tif) TiffFail(f);
  const int32_t count = int32_t(TIFFNumberOfDirectories(t.Tif));
  params.ImageCount = std::max(1, count);
  // Asking for the parameters alone never fails for a page index that is not there.
  int32_t index = std::max(0, params.ImageIndex);
  if (index >= params.ImageCount && paramsOnly) index = 0;
  if (index >= params.ImageCount) Fail(QStringLiteral("the TIFF file has no page %1").arg(index));
  if (!TIFFSetDirectory(t.Tif, tdir_t(index))) TiffFail(f);
  ReadPage(t.Tif, f, picture, params, paramsOnly);
  // The EXIF of page 0 describes the file.
  ReadMetadata(data, size, params);
}

// Raw Group 3 fax: 1728 pixels wide, rows separated by EOL codes (eleven zeros and a one). The
// rows are counted, the stream is wrapped as one strip of a TIFF and decoded by libtiff.
void ReadFax(const uint8_t* data, size_t size, TIEBitmap& picture, TIOParams& params, bool paramsOnly, bool fine) {
  // A real TIFF under a fax name is recognised by its byte order mark and the number 42, and read
  // as such.
  if (size >= 4 && ((data[0] == 'I' && data[1] == 'I' && data[2] == 42) || (data[0] == 'M' && data[1] == 'M' && data[3] == 42)))
    return ReadTIFF(data, size, picture, params, paramsOnly);
  if (size < 8) Fail(QStringLiteral("not a fax file"));
  // Counts ones that follow at least eleven zeros; longer runs count once, as fill bits may
  // precede an EOL. The run carries over byte borders: 0x00 0x10 with the high bit first is 8 + 3
  // zeros and a one, so one EOL.
  auto countEols = [&](bool lsbFirst) {
    uint32_t eols = 0, zeros = 0;
    for (size_t i = 0; i < size; ++i)
      for (int b = 0; b < 8; ++b) {
        const int bit = lsbFirst ? (data[i] >> b) & 1 : (data[i] >> (7 - b)) & 1;
        if (!bit) {
          ++zeros;
        } else {
          if (zeros >= 11) ++eols;
          zeros = 0;
        }
      }
    return eols;
  };
  const uint32_t msb = countEols(false), lsb = countEols(true);
  // The file does not tell its bit order, so the one that shows more EOLs is taken. A tie goes to
  // the high bit first.
  const bool lsbFirst = lsb > msb;
  // May exceed the true number of lines, as a fax page usually ends in several EOLs in a row. A
  // request for parameters alone reports this count; after decoding, Height is set to the rows
  // obtained.
  const uint32_t rows = std::max(msb, lsb);
  if (rows < 2) Fail(QStringLiteral("not a fax file"));
  const uint32_t width = 1728;
  IE_CheckSize(width, rows);
  params.Width = int32_t(width);
  params.Height = int32_t(rows);
  params.BitsPerSample = 1;
  params.SamplesPerPixel = 1;
  params.DpiX = 204;
  // Fax pixels are not square: the vertical resolution is 98 lines an inch in standard mode and
  // twice that in fine mode, against 204 across.
  params.DpiY = fine ? 196 : 98;
  params.ImageCount = 1;
  params.TIFF_Compression = 2;
  params.TIFF_PhotometInterpret = 0;
  if (paramsOnly) return;
  std::vector<uint8_t> best;
  uint32_t bestRows = 0;
  // Nothing outside the data says whether its rows are coded in one or two dimensions, so both are
  // tried. The attempt with more rows wins, the first one on a tie, and a complete one ends the
  // search.
  for (uint32_t options : {0u, uint32_t(GROUP3OPT_2DENCODING)}) {
    TMemFile out;
    out.Writing = true;
    {
      // Lives in its own block so that closing it writes the directory into out.Buf before the
      // buffer is opened for reading.
      TTiff t;
      t.Tif = OpenMem(out, "w");
      if (!t.Tif) TiffFail(out);
      TIFFSetField(t.Tif, TIFFTAG_IMAGEWIDTH, width);
      TIFFSetField(t.Tif, TIFFTAG_IMAGELENGTH, rows);
      TIFFSetField(t.Tif, TIFFTAG_BITSPERSAMPLE, 1);
      TIFFSetField(t.Tif, TIFFTAG_SAMPLESPERPIXEL, 1);
      TIFFSetField(t.Tif, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX3);
      TIFFSetField(t.Tif, TIFFTAG_GROUP3OPTIONS, options);
      TIFFSetField(t.Tif, TIFFTAG_FILLORDER, lsbFirst ? FILLORDER_LSB2MSB : FILLORDER_MSB2LSB);
      TIFFSetField(t.Tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
      // The raw stream has no strip borders, so all rows are declared as one strip.
      TIFFSetField(t.Tif, TIFFTAG_ROWSPERSTRIP, rows);
      if (TIFFWriteRawStrip(t.Tif, 0, const_cast<uint8_t*>(data), tmsize_t(size)) < 0) TiffFail(out);
    }
    TMemFile in;
    in.Data = out.Buf.data();
    in.Size = out.Buf.size();
    TTiff t;
    t.Tif = OpenMem(in, "rm");
    if (!t.Tif) continue;
    std::vector<uint8_t> line(static_cast<size_t>(TIFFScanlineSize(t.Tif)));
    std::vector<uint8_t> bits;
    uint32_t got = 0;
    // Stops at the first row that fails and keeps those above it.
    for (; got < rows; ++got) {
      if (TIFFReadScanline(t.Tif, line.data(), got, 0) < 0) break;
      bits.insert(bits.end(), line.begin(), line.end());
    }
    if (got > bestRows) {
      bestRows = got;
      best.swap(bits);
    }
    if (got == rows) break;
  }
  if (bestRows == 0) Fail(QStringLiteral("the fax data cannot be decoded"));
  // Exact, since whole scanlines were appended: 1728 pixels of 1 bit make 216 bytes.
  const size_t lineBytes = best.size() / bestRows;
  picture.Allocate(int32_t(width), int32_t(bestRows));
  for (uint32_t y = 0; y < bestRows; ++y) {
    uint8_t* d = picture.ScanLine(int32_t(y));
    const uint8_t* s = best.data() + size_t(y) * lineBytes;
    for (uint32_t x = 0; x < width; ++x) {
      const uint8_t v = ((s[x / 8] >> (7 - x % 8)) & 1) ? 0 : 255;  // white is zero
      d[3 * x] = d[3 * x + 1] = d[3 * x + 2] = v;
    }
  }
  params.Height = int32_t(bestRows);
}

namespace {

// The way back from CompressionIndex. t4 is always set, and is nonzero only for 2-D Group 3; an
// unknown index writes uncompressed.
uint16_t CompressionCode(int32_t index, uint32_t& t4) {
  t4 = 0;
  switch (index) {
    case 1: return COMPRESSION_CCITTRLE;
    case 2: return COMPRESSION_CCITTFAX3;
    case 3: t4 = GROUP3OPT_2DENCODING; return COMPRESSION_CCITTFAX3;
    case 4: return COMPRESSION_CCITTFAX4;
    case 5: return COMPRESSION_LZW;
    case 6:  // old-style JPEG cannot be written: the current form stands in
    case 7: return COMPRESSION_JPEG;
    case 8: return COMPRESSION_PACKBITS;
    case 9: return COMPRESSION_ADOBE_DEFLATE;
    case 10: return COMPRESSION_DEFLATE;
    default: return COMPRESSION_NONE;
  }
}

}  // namespace

// Settles the layout first, from compression, depth and photometric index, with px holding one
// value a pixel for depths up to 8. Then it sets the tags and writes the rows. What was really
// written goes back into params, as it may differ from the request.
QByteArray WriteTIFF(const TIEBitmap& picture, TIOParams& params) {
  const uint32_t w = uint32_t(picture.Width()), h = uint32_t(picture.Height());
  uint32_t t4 = 0;
  const uint16_t compression = CompressionCode(params.TIFF_Compression, t4);
  // These schemes code only black and white, so they override the requested depth.
  const bool fax = compression == COMPRESSION_CCITTRLE || compression == COMPRESSION_CCITTFAX3 ||
                   compression == COMPRESSION_CCITTFAX4;
  int32_t bits = fax ? 1 : RequestedBits(params);
  int32_t photo = params.TIFF_PhotometInterpret;
  // JPEG here needs 8 bits a sample: smaller requests become grey if the photometric index is 0 or
  // 1, and full colour otherwise.
  if (compression == COMPRESSION_JPEG && bits < 8) bits = photo <= 1 ? 8 : 24;
  TWritePixels px;
  uint16_t photometric = PHOTOMETRIC_RGB, samples = 3, bps = 8;
  bool alpha = false, cmyk = false, ycbcr = false;
  if (bits == 1) {
    PrepareIndexed(picture, 1, false, px);
    const bool bw = px.Palette.size() <= 2 &&
                    std::all_of(px.Palette.begin(), px.Palette.end(), [](TColor c) { return c == clBlack || c == clWhite; });
    // A palette of pure black and white needs no colour table. Fax cannot carry one at all, so
    // other colours are reduced to black and white by PrepareThreshold.
    if (bw || fax) {
      if (!bw) PrepareThreshold(picture, px);
      photometric = photo == 1 ? PHOTOMETRIC_MINISBLACK : PHOTOMETRIC_MINISWHITE;
    } else {
      photometric = PHOTOMETRIC_PALETTE;
    }
    samples = 1;
    bps = 1;
  } else if (bits <= 8) {
    samples = 1;
    // JPEG cannot hold palette indices, so it takes grey at this depth. Grey is written with 8
    // bits even if fewer were asked for.
    if ((photo == 0 || photo == 1) || compression == COMPRESSION_JPEG) {
      PrepareGrey(picture, px);
      photometric = photo == 0 ? PHOTOMETRIC_MINISWHITE : PHOTOMETRIC_MINISBLACK;
      if (compression == COMPRESSION_JPEG) photometric = PHOTOMETRIC_MINISBLACK;
      bps = 8;
    } else {
      // Depths 1 and 2 stay, 3 and 4 use 4 bits, and 5 to 8 use 8.
      bps = bits <= 4 ? uint16_t(bits <= 2 ? bits : 4) : 8;
      if (bps == 3) bps = 4;
      PrepareIndexed(picture, bps, false, px);
      photometric = PHOTOMETRIC_PALETTE;
    }
  } else {
    // Alpha goes before the photometric index: a 32-bit request is written as RGB with alpha even
    // if CMYK or YCbCr was named.
    alpha = bits == 32;
    cmyk = photo == 5 && !alpha;
    ycbcr = photo == 6 && compression == COMPRESSION_JPEG && !alpha;
    photometric = cmyk ? PHOTOMETRIC_SEPARATED : ycbcr ? PHOTOMETRIC_YCBCR : PHOTOMETRIC_RGB;
    samples = cmyk || alpha ? 4 : 3;
  }
  params.ColorMap = photometric == PHOTOMETRIC_PALETTE ? px.Palette : std::vector<TColor>{};
  TMemFile out;
  out.Writing = true;
  {
    // The block ends before the buffer is returned, so that TIFFClose has flushed everything into
    // it.
    TTiff t;
    t.Tif = OpenMem(out, "w");
    if (!t.Tif) TiffFail(out);
    TIFF* tif = t.Tif;
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, w);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, h);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, bps);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, samples);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, photometric);
    // Must precede the Group 3, JPEG and predictor tags: libtiff knows those only once the codec
    // they belong to is chosen.
    TIFFSetField(tif, TIFFTAG_COMPRESSION, compression);
    if (compression == COMPRESSION_CCITTFAX3) TIFFSetField(tif, TIFFTAG_GROUP3OPTIONS, t4);
    if (compression == COMPRESSION_JPEG) {
      TIFFSetField(tif, TIFFTAG_JPEGQUALITY, std::clamp(params.JPEG_Quality, 1, 100));
      // Lets the loop below hand over RGB rows; libtiff converts them to YCbCr.
      if (ycbcr) TIFFSetField(tif, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
    }
    // Predictor 2 stores differences between neighbours, so 100, 101, 103 becomes 100, 1, 2 and
    // packs better. Palette indices have no such smoothness, and libtiff does not difference
    // samples under 8 bits.
    if (compression == COMPRESSION_LZW || compression == COMPRESSION_ADOBE_DEFLATE || compression == COMPRESSION_DEFLATE)
      TIFFSetField(tif, TIFFTAG_PREDICTOR, bps == 8 && photometric != PHOTOMETRIC_PALETTE ? 2 : 1);
    if (alpha) {
      const uint16_t extra = EXTRASAMPLE_UNASSALPHA;
      TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, 1, &extra);
    }
    if (cmyk) TIFFSetField(tif, TIFFTAG_INKSET, INKSET_CMYK);
    // JPEG strips must be a multiple of the coding block height, which is 16 rows when the chroma
    // is halved vertically.
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, compression == COMPRESSION_JPEG ? 16 : TIFFDefaultStripSize(tif, 0));
    TIFFSetField(tif, TIFFTAG_XRESOLUTION, float(std::max(1, params.DpiX)));
    TIFFSetField(tif, TIFFTAG_YRESOLUTION, float(std::max(1, params.DpiY)));
    TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
    if (!params.OutputICCProfile.isEmpty())
      TIFFSetField(tif, TIFFTAG_ICCPROFILE, uint32_t(params.OutputICCProfile.size()), params.OutputICCProfile.constData());
    std::vector<uint16_t> cr, cg, cb;
    if (photometric == PHOTOMETRIC_PALETTE) {
      // libtiff reads 2 to the power of bps entries from each table whatever the palette's size,
      // so the unused ones are there as zeros.
      const size_t n = size_t(1) << bps;
      cr.assign(n, 0);
      cg.assign(n, 0);
      cb.assign(n, 0);
      for (size_t i = 0; i < px.Palette.size() && i < n; ++i) {
        // Multiplying by 257 repeats the byte: 255 becomes 65535 and 0x80 becomes 0x8080, and the
        // high byte gives the old value back on reading.
        cr[i] = uint16_t(GetRValue(px.Palette[i]) * 257);
        cg[i] = uint16_t(GetGValue(px.Palette[i]) * 257);
        cb[i] = uint16_t(GetBValue(px.Palette[i]) * 257);
      }
      TIFFSetField(tif, TIFFTAG_COLORMAP, cr.data(), cg.data(), cb.data());
    }
    // Asked for only now, because the size depends on the tags above, the JPEG colour mode among
    // them.
    std::vector<uint8_t> line(static_cast<size_t>(TIFFScanlineSize(tif)));
    for (uint32_t y = 0; y < h; ++y) {
      const uint8_t* s = picture.ScanLine(int32_t(y));
      // Needed for every row, as values under 8 bits are combined into the bytes with OR.
      std::fill(line.begin(), line.end(), 0);
      if (samples == 1) {
        const uint8_t* v = px.Values.data() + size_t(y) * w;
        for (uint32_t x = 0; x < w; ++x) {
          uint32_t value = v[x];
          // Goes by the colour and not the index, since white may be either entry of the palette.
          if (bps == 1 && photometric == PHOTOMETRIC_MINISWHITE) value = px.Palette[value] == clWhite ? 0 : 1;
          else if (bps == 1 && photometric == PHOTOMETRIC_MINISBLACK) value = px.Palette[value] == clWhite ? 1 : 0;
          else if (px.Kind == TWritePixels::Grey && photometric == PHOTOMETRIC_MINISWHITE) value = 255 - value;
          const size_t bit = size_t(x) * bps;
          if (bps == 8) line[x] = uint8_t(value);
          else line[bit / 8] |= uint8_t(value << (8 - bps - bit % 8));
        }
      } else if (cmyk) {
        for (uint32_t x = 0; x < w; ++x) {
          const uint32_t b = s[3 * x], g = s[3 * x + 1], r = s[3 * x + 2];
          // Black takes the common part and the inks are scaled to the rest: R 200, G 100, B 50
          // gives K 55 and d 200, so C 0, M 127, Y 191. Pure black has d 0 and takes no colour
          // ink.
          const uint32_t k = 255 - std::max({r, g, b});
          const uint32_t d = 255 - k;
          line[4 * x] = uint8_t(d ? (d - r) * 255 / d : 0);
          line[4 * x + 1] = uint8_t(d ? (d - g) * 255 / d : 0);
          line[4 * x + 2] = uint8_t(d ? (d - b) * 255 / d : 0);
          line[4 * x + 3] = uint8_t(k);
        }
      } else {
        const uint8_t* a = alpha && picture.HasAlphaChannel() ? picture.AlphaLine(int32_t(y)) : nullptr;
        for (uint32_t x = 0; x < w; ++x) {
          uint8_t* o = line.data() + size_t(x) * samples;
          o[0] = s[3 * x + 2];
          o[1] = s[3 * x + 1];
          o[2] = s[3 * x];
          // A picture without an alpha channel is written as opaque.
          if (alpha) o[3] = a ? a[x] : 255;
        }
      }
      if (TIFFWriteScanline(tif, line.data(), y, 0) < 0) TiffFail(out);
    }
    // Written here and not left to TIFFClose, which returns no result, so that a failure can still
    // be reported.
    if (!TIFFWriteDirectory(tif)) TiffFail(out);
  }
  params.ImageCount = 1;
  params.BitsPerSample = bps;
  params.SamplesPerPixel = samples;
  return QByteArray(reinterpret_cast<const char*>(out.Buf.data()), qsizetype(out.Buf.size()));
}

}  // namespace IECodec
