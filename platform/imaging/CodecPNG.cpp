// PNG through libpng. As with libjpeg, errors come back by longjmp into the frame that set it; no
// C++ object with a destructor lives in the frames libpng unwinds.
#include <csetjmp>

#include <png.h>
#include <zlib.h>

#include "platform/imaging/IECodecs.h"
#include "platform/imaging/PngDeflate.h"
#include "platform/imaging/PngInflate.h"

namespace IECodec {

namespace {

struct TPngInput {
  const uint8_t* Data;
  size_t Size;
  size_t At;
};

void ReadFn(png_structp png, png_bytep out, png_size_t n) {
  auto* in = static_cast<TPngInput*>(png_get_io_ptr(png));
  if (n > in->Size - in->At) png_error(png, "the file is truncated");
  std::memcpy(out, in->Data + in->At, n);
  in->At += n;
}

void ErrorFn(png_structp png, png_const_charp msg) {
  auto* buf = static_cast<char*>(png_get_error_ptr(png));
  std::snprintf(buf, 200, "%s", msg);
  png_longjmp(png, 1);
}
void WarnFn(png_structp, png_const_charp) {}

struct TReadState {
  png_structp Png = nullptr;
  png_infop Info = nullptr;
  char Message[200] = {0};
  std::vector<uint8_t> Rgba;
  std::vector<png_bytep> Rows;
  bool AllowOnePass = true;
  bool OnePass = false;  // the header fits the one-pass road: the pixels are left to it
  // Rows complete so far, once the pixels are being read (-1 before); a fault after some rows
  // keeps them. RgbaRows: the rows are in Rgba and still to be split into the picture.
  int64_t RowsDone = -1;
  bool RgbaRows = false;
  bool Coarse = false;  // interlaced rows not yet through their last pass
};

// Colours and the alpha plane of the first Rows rows gathered in four bytes a pixel.
void SplitRgba(const TReadState& s, TIEBitmap& picture, png_uint_32 w, int64_t rows) {
  for (int64_t y = 0; y < rows; ++y) {
    uint8_t* d = picture.ScanLine(int32_t(y));
    uint8_t* a = picture.AlphaLine(int32_t(y));
    const uint8_t* src = s.Rows[size_t(y)];
    for (png_uint_32 x = 0; x < w; ++x) {
      std::memcpy(d + 3 * x, src + 4 * x, 3);
      a[x] = src[4 * x + 3];
    }
  }
}

// The rows of every pass in turn, each pass drawn over the rows and columns it stands for until a
// later one refines them (libpng's display rows): a file that ends early keeps every row the first
// pass reached, at the detail of the passes that arrived.
void ReadPasses(TReadState& s, png_structp png, int passes, png_uint_32 h) {
  s.Coarse = true;
  for (int pass = 0; pass < passes; ++pass)
    for (png_uint_32 y = 0; y < h; ++y) {
      png_read_row(png, nullptr, s.Rows[y]);
      s.RowsDone = pass == 0 ? int64_t(y) + 1 : int64_t(h);
    }
  s.Coarse = false;
}

bool Decode(TReadState& s, TPngInput& in, TIEBitmap& picture, TIOParams& params, bool paramsOnly) {
  png_structp png = s.Png;
  png_infop info = s.Info;
  if (setjmp(png_jmpbuf(png))) return false;
  png_set_read_fn(png, &in, ReadFn);
  // Our own limits are checked below, in the words every reader uses for them.
  png_set_user_limits(png, PNG_UINT_31_MAX, PNG_UINT_31_MAX);
  png_read_info(png, info);
  png_uint_32 w = 0, h = 0;
  int depth = 0, colorType = 0, interlace = 0;
  png_get_IHDR(png, info, &w, &h, &depth, &colorType, &interlace, nullptr, nullptr);
  IE_CheckSize(w, h);
  const bool hasTrns = png_get_valid(png, info, PNG_INFO_tRNS);
  params.Width = int32_t(w);
  params.Height = int32_t(h);
  params.BitsPerSample = depth;
  params.SamplesPerPixel = colorType == PNG_COLOR_TYPE_RGB_ALPHA ? 4 : colorType == PNG_COLOR_TYPE_RGB ? 3
                           : colorType == PNG_COLOR_TYPE_GRAY_ALPHA ? 2 : 1;
  params.PNG_Interlaced = interlace != PNG_INTERLACE_NONE;
  params.ImageCount = 1;
  params.ColorMap.clear();
  png_colorp pal = nullptr;
  int palCount = 0;
  if (png_get_PLTE(png, info, &pal, &palCount))
    for (int i = 0; i < palCount; ++i) params.ColorMap.push_back(RGB(pal[i].red, pal[i].green, pal[i].blue));
  png_uint_32 resX = 0, resY = 0;
  int unit = 0;
  if (png_get_pHYs(png, info, &resX, &resY, &unit) && unit == PNG_RESOLUTION_METER) {
    params.DpiX = int32_t((uint64_t(resX) * 254 + 5000) / 10000);
    params.DpiY = int32_t((uint64_t(resY) * 254 + 5000) / 10000);
  }
  png_color_16p bg = nullptr;
  if (png_get_bKGD(png, info, &bg) && bg) {
    if (colorType == PNG_COLOR_TYPE_PALETTE && bg->index < palCount)
      params.PNG_Background = RGB(pal[bg->index].red, pal[bg->index].green, pal[bg->index].blue);
    else if (depth <= 8)
      params.PNG_Background = RGB(uint8_t(bg->red), uint8_t(bg->green), uint8_t(bg->blue));
  }
  png_charp iccName = nullptr;
  int iccComp = 0;
  png_bytep icc = nullptr;
  png_uint_32 iccLen = 0;
  params.InputICCProfile.clear();
  if (png_get_iCCP(png, info, &iccName, &iccComp, &icc, &iccLen) && icc) {
    params.InputICCProfile = QByteArray(reinterpret_cast<const char*>(icc), int(iccLen));
    params.OutputICCProfile = params.InputICCProfile;
  }
  png_bytep exif = nullptr;
  png_uint_32 exifLen = 0;
  if (png_get_eXIf_1(png, info, &exifLen, &exif) && exif && exifLen)
    ReadExifBlock(QByteArray(reinterpret_cast<const char*>(exif), int(exifLen)), params);
  // Deflate's best is 1032 bytes from two bits.
  const int channels = colorType == PNG_COLOR_TYPE_RGB_ALPHA    ? 4
                       : colorType == PNG_COLOR_TYPE_RGB        ? 3
                       : colorType == PNG_COLOR_TYPE_GRAY_ALPHA ? 2
                                                                : 1;
  CheckHeldBy(w, h, uint64_t(h) * (1 + (uint64_t(w) * channels * uint64_t(depth) + 7) / 8) / 1032, in.Size);
  if (paramsOnly) return true;
  IE_CheckSize(w, h);
  if (s.AllowOnePass && PngInflate_Fits(depth, colorType, interlace, hasTrns, w, h)) {
    s.OnePass = true;
    return true;
  }

  const bool alpha = (colorType & PNG_COLOR_MASK_ALPHA) || hasTrns;
  png_set_expand(png);
  png_set_scale_16(png);
  if (!(colorType & PNG_COLOR_MASK_COLOR)) png_set_gray_to_rgb(png);
  png_set_bgr(png);
  if (!alpha) png_set_strip_alpha(png);
  const int passes = png_set_interlace_handling(png);
  png_read_update_info(png, info);
  picture.Allocate(int32_t(w), int32_t(h));
  s.RowsDone = 0;
  if (!alpha && passes == 1) {
    for (png_uint_32 y = 0; y < h; ++y) {
      png_read_row(png, picture.ScanLine(int32_t(y)), nullptr);
      s.RowsDone = int64_t(y) + 1;
    }
  } else if (!alpha) {
    s.Rows.resize(h);
    for (png_uint_32 y = 0; y < h; ++y) s.Rows[y] = picture.ScanLine(int32_t(y));
    ReadPasses(s, png, passes, h);
  } else {
    // Four bytes a pixel, split into colours and the alpha plane.
    const size_t stride = size_t(w) * 4;
    if (passes == 1) {
      s.Rgba.resize(stride);
      for (png_uint_32 y = 0; y < h; ++y) {
        png_read_row(png, s.Rgba.data(), nullptr);
        uint8_t* d = picture.ScanLine(int32_t(y));
        uint8_t* a = picture.AlphaLine(int32_t(y));
        for (png_uint_32 x = 0; x < w; ++x) {
          std::memcpy(d + 3 * x, s.Rgba.data() + 4 * x, 3);
          a[x] = s.Rgba[4 * x + 3];
        }
        s.RowsDone = int64_t(y) + 1;
      }
    } else {
      s.Rgba.resize(stride * h);
      s.Rows.resize(h);
      for (png_uint_32 y = 0; y < h; ++y) s.Rows[y] = s.Rgba.data() + stride * y;
      s.RgbaRows = true;
      ReadPasses(s, png, passes, h);
      SplitRgba(s, picture, w, h);
      s.RgbaRows = false;
    }
  }
  png_read_end(png, nullptr);
  return true;
}

void WriteFn(png_structp png, png_bytep data, png_size_t n) {
  auto* out = static_cast<QByteArray*>(png_get_io_ptr(png));
  out->append(reinterpret_cast<const char*>(data), qsizetype(n));
}
void FlushFn(png_structp) {}

struct TWriteState {
  png_structp Png = nullptr;
  png_infop Info = nullptr;
  char Message[200] = {0};
  QByteArray Out;
  TWritePixels Px;
  std::vector<uint8_t> Row;
  std::vector<uint8_t> Packed;
  std::vector<QByteArray> Idat;  // the compressed rows in pieces, when made before libpng writes the file
};

bool Encode(TWriteState& s, const TIEBitmap& picture, TIOParams& params) {
  png_structp png = s.Png;
  png_infop info = s.Info;
  if (setjmp(png_jmpbuf(png))) return false;
  png_set_write_fn(png, &s.Out, WriteFn, FlushFn);
  const int32_t bits = RequestedBits(params);
  const int32_t w = picture.Width(), h = picture.Height();
  int colorType = PNG_COLOR_TYPE_RGB, depth = 8;
  if (bits <= 8) {
    depth = bits <= 1 ? 1 : bits <= 2 ? 2 : bits <= 4 ? 4 : 8;
    colorType = PNG_COLOR_TYPE_PALETTE;
  } else if (bits == 32) {
    colorType = PNG_COLOR_TYPE_RGB_ALPHA;
  }
  png_set_IHDR(png, info, png_uint_32(w), png_uint_32(h), depth, colorType,
               params.PNG_Interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_set_compression_level(png, std::clamp(params.PNG_Compression, 0, 9));
  if (params.PNG_Filter >= 0)
    png_set_filter(png, PNG_FILTER_TYPE_BASE,
                   params.PNG_Filter == 1 ? PNG_FILTER_SUB : params.PNG_Filter == 2 ? PNG_FILTER_PAETH : PNG_FILTER_NONE);
  std::vector<png_color> pal;
  if (colorType == PNG_COLOR_TYPE_PALETTE) {
    for (TColor c : s.Px.Palette) pal.push_back({GetRValue(c), GetGValue(c), GetBValue(c)});
    png_set_PLTE(png, info, pal.data(), int(pal.size()));
    if (params.PNG_TranspFlag) {
      std::vector<png_byte> trns(pal.size(), 255);
      bool any = false;
      for (size_t i = 0; i < s.Px.Palette.size(); ++i)
        if ((s.Px.Palette[i] & 0xFFFFFF) == (params.PNG_TranspColor & 0xFFFFFF)) {
          trns[i] = 0;
          any = true;
        }
      if (any) png_set_tRNS(png, info, trns.data(), int(trns.size()), nullptr);
    }
  } else if (colorType == PNG_COLOR_TYPE_RGB && params.PNG_TranspFlag) {
    png_color_16 t{};
    t.red = GetRValue(params.PNG_TranspColor);
    t.green = GetGValue(params.PNG_TranspColor);
    t.blue = GetBValue(params.PNG_TranspColor);
    png_set_tRNS(png, info, nullptr, 0, &t);
  }
  if (params.PNG_Background != clBlack || params.PNG_TranspFlag) {
    png_color_16 bg{};
    if (colorType == PNG_COLOR_TYPE_PALETTE) {
      int best = 0;
      for (size_t i = 0; i < s.Px.Palette.size(); ++i)
        if ((s.Px.Palette[i] & 0xFFFFFF) == (params.PNG_Background & 0xFFFFFF)) best = int(i);
      bg.index = png_byte(best);
    } else {
      bg.red = GetRValue(params.PNG_Background);
      bg.green = GetGValue(params.PNG_Background);
      bg.blue = GetBValue(params.PNG_Background);
    }
    png_set_bKGD(png, info, &bg);
  }
  png_set_pHYs(png, info, png_uint_32(std::max(0, params.DpiX) * 10000 / 254),
               png_uint_32(std::max(0, params.DpiY) * 10000 / 254), PNG_RESOLUTION_METER);
  if (!params.OutputICCProfile.isEmpty())
    png_set_iCCP(png, info, "ICC profile", PNG_COMPRESSION_TYPE_BASE,
                 reinterpret_cast<png_const_bytep>(params.OutputICCProfile.constData()),
                 png_uint_32(params.OutputICCProfile.size()));
  png_write_info(png, info);
  if (!s.Idat.empty()) {
    // Pieces are gathered into chunks of at least this size, written piece by piece.
    constexpr size_t kChunk = size_t(256) << 10;
    static const png_byte idat[5] = "IDAT", iend[5] = "IEND";
    size_t total = 0;
    for (const QByteArray& p : s.Idat) total += size_t(p.size());
    s.Out.reserve(s.Out.size() + qsizetype(total + total / kChunk * 12 + 64));
    for (size_t first = 0; first < s.Idat.size();) {
      size_t end = first, length = 0;
      while (end < s.Idat.size() && length < kChunk) length += size_t(s.Idat[end++].size());
      png_write_chunk_start(png, idat, png_uint_32(length));
      for (; first < end; ++first)
        png_write_chunk_data(png, reinterpret_cast<png_const_bytep>(s.Idat[first].constData()),
                             size_t(s.Idat[first].size()));
      png_write_chunk_end(png);
    }
    png_write_chunk(png, iend, nullptr, 0);
    return true;
  }
  const int passes = png_set_interlace_handling(png);
  if (colorType == PNG_COLOR_TYPE_RGB) png_set_bgr(png);
  for (int pass = 0; pass < passes; ++pass) {
    for (int32_t y = 0; y < h; ++y) {
      if (colorType == PNG_COLOR_TYPE_RGB) {
        png_write_row(png, const_cast<png_bytep>(picture.ScanLine(y)));
      } else if (colorType == PNG_COLOR_TYPE_RGB_ALPHA) {
        const uint8_t* src = picture.ScanLine(y);
        const uint8_t* a = picture.HasAlphaChannel() ? picture.AlphaLine(y) : nullptr;
        for (int32_t x = 0; x < w; ++x) {
          s.Row[4 * size_t(x)] = src[3 * x + 2];
          s.Row[4 * size_t(x) + 1] = src[3 * x + 1];
          s.Row[4 * size_t(x) + 2] = src[3 * x];
          s.Row[4 * size_t(x) + 3] = a ? a[x] : 255;
        }
        png_write_row(png, s.Row.data());
      } else {
        const uint8_t* idx = s.Px.Values.data() + size_t(y) * size_t(w);
        std::fill(s.Packed.begin(), s.Packed.end(), 0);
        const int perByte = 8 / depth;
        for (int32_t x = 0; x < w; ++x)
          s.Packed[size_t(x / perByte)] |= uint8_t(idx[x] << (8 - depth * (x % perByte + 1)));
        png_write_row(png, s.Packed.data());
      }
    }
  }
  png_write_end(png, info);
  return true;
}

// A file that ends inside a picture data chunk, as a cut file does, made whole for libpng: that
// chunk as long as the bytes there are, with its check, and the end of the file after it. libpng
// asks for the data in pieces, and a piece that runs past the end of the file would lose every row
// it holds: a small picture's whole data. Empty for a file not cut there.
QByteArray EndedAfterCutData(const uint8_t* data, size_t size) {
  auto be32 = [](const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; };
  size_t at = 8;
  while (at + 12 <= size && size - at - 12 >= be32(data + at)) {
    if (std::memcmp(data + at + 4, "IEND", 4) == 0) return {};
    at += 12 + size_t(be32(data + at));
  }
  if (at + 8 >= size || std::memcmp(data + at + 4, "IDAT", 4) != 0) return {};
  const uint32_t length = uint32_t(std::min<size_t>(be32(data + at), size - at - 8));
  QByteArray whole(reinterpret_cast<const char*>(data), qsizetype(at));
  auto put32 = [&whole](uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) whole.append(char(v >> shift));
  };
  put32(length);
  whole.append(reinterpret_cast<const char*>(data + at + 4), qsizetype(4 + length));
  put32(uint32_t(crc32(0, data + at + 4, 4 + length)));
  put32(0);
  whole.append("IEND\xAE\x42\x60\x82", 8);
  return whole;
}

}  // namespace

void ReadPNG(const uint8_t* data, size_t size, TIEBitmap& picture, TIOParams& params, bool paramsOnly) {
  ReadPNG(data, size, picture, params, paramsOnly, true);
}

void ReadPNG(const uint8_t* data, size_t size, TIEBitmap& picture, TIOParams& params, bool paramsOnly,
             bool onePass) {
  if (size < 8 || png_sig_cmp(data, 0, 8)) Fail(QStringLiteral("not a PNG file"));
  if (const QByteArray ended = EndedAfterCutData(data, size); !ended.isEmpty()) {
    ReadPNG(reinterpret_cast<const uint8_t*>(ended.constData()), size_t(ended.size()), picture, params, paramsOnly,
            false);
    // Every row may have come, but not the whole file.
    if (!paramsOnly) params.RowsIncomplete = true;
    return;
  }
  TReadState s;
  s.Png = png_create_read_struct(PNG_LIBPNG_VER_STRING, s.Message, ErrorFn, WarnFn);
  if (!s.Png) Fail(QStringLiteral("out of memory"));
  s.Info = png_create_info_struct(s.Png);
  // A damaged header or picture chunk is an error; damaged extras are used as they are, not worth
  // losing the picture for.
  png_set_crc_action(s.Png, PNG_CRC_DEFAULT, PNG_CRC_QUIET_USE);
  png_set_benign_errors(s.Png, 1);
  png_set_chunk_malloc_max(s.Png, 64u << 20);
  // The picture data is read in small pieces: a file that ends early loses at most the rows of its
  // last piece.
  png_set_compression_buffer_size(s.Png, 1024);
  s.AllowOnePass = onePass;
  TPngInput in{data, size, 0};
  bool ok = false;
  try {
    ok = Decode(s, in, picture, params, paramsOnly);
  } catch (...) {
    png_destroy_read_struct(&s.Png, &s.Info, nullptr);
    throw;
  }
  png_destroy_read_struct(&s.Png, &s.Info, nullptr);
  if (!ok && s.RowsDone > 0) {
    // The data ended or broke after some rows: they are kept, and the rows below stay blank.
    if (s.RgbaRows) SplitRgba(s, picture, uint32_t(params.Width), s.RowsDone);
    params.RowsRead = int32_t(s.RowsDone);
    params.RowsIncomplete = s.Coarse;
    return;
  }
  if (!ok) Fail(QStringLiteral("PNG error: ") + QString::fromLatin1(s.Message));
  if (!s.OnePass) return;
  if (PngInflate_Decode(data, size, uint32_t(params.Width), uint32_t(params.Height), params.SamplesPerPixel, picture))
    return;
  // Anything the one-pass road refused is read again by libpng, which names the fault or copes.
  picture.Clear();
  ReadPNG(data, size, picture, params, false, false);
}

QByteArray WritePNG(const TIEBitmap& picture, TIOParams& params) {
  TWriteState s;
  const int32_t bits = RequestedBits(params);
  if (bits <= 8) {
    PrepareIndexed(picture, bits <= 1 ? 1 : bits <= 2 ? 2 : bits <= 4 ? 4 : 8, false, s.Px);
    s.Packed.resize(size_t(picture.Width()));
    params.ColorMap = s.Px.Palette;
  } else {
    params.ColorMap.clear();
  }
  if (bits == 32) s.Row.resize(size_t(picture.Width()) * 4);
  if (bits > 8 && !params.PNG_Interlaced) {
    // True colour rows are filtered and compressed here, on threads.
    const int32_t w = picture.Width();
    const bool alpha = bits == 32;
    const int32_t filter = params.PNG_Filter < 0 ? -1 : params.PNG_Filter == 1 ? 1 : params.PNG_Filter == 2 ? 4 : 0;
    s.Idat = PNG_CompressRows(w, picture.Height(), alpha ? 4 : 3, params.PNG_Compression, filter,
                              [&](int32_t y, uint8_t* out) {
                                const uint8_t* src = picture.ScanLine(y);
                                const uint8_t* a = alpha && picture.HasAlphaChannel() ? picture.AlphaLine(y) : nullptr;
                                if (alpha) {
                                  for (int32_t x = 0; x < w; ++x, out += 4, src += 3) {
                                    out[0] = src[2];
                                    out[1] = src[1];
                                    out[2] = src[0];
                                    out[3] = a ? a[x] : 255;
                                  }
                                } else {
                                  for (int32_t x = 0; x < w; ++x, out += 3, src += 3) {
                                    out[0] = src[2];
                                    out[1] = src[1];
                                    out[2] = src[0];
                                  }
                                }
                              });
  }
  s.Png = png_create_write_struct(PNG_LIBPNG_VER_STRING, s.Message, ErrorFn, WarnFn);
  if (!s.Png) Fail(QStringLiteral("out of memory"));
  s.Info = png_create_info_struct(s.Png);
  const bool ok = Encode(s, picture, params);
  png_destroy_write_struct(&s.Png, &s.Info);
  if (!ok) Fail(QStringLiteral("PNG error: ") + QString::fromLatin1(s.Message));
  return s.Out;
}

}  // namespace IECodec
