// Camera raw through LibRaw. The converter switches arrive as text in dcraw's command-line syntax
// and are set on LibRaw's own parameters here.
#include <QtCore/QStringList>
#include <algorithm>
#include <cstring>
#include <memory>
#include <utility>

#include <libraw/libraw.h>

#include "platform/imaging/IECodecs.h"

namespace IECodec {

namespace {

// Reads the numbers that follow a switch; stops at the next switch or the end.
std::vector<double> Numbers(const QStringList& t, qsizetype& i, int most) {
  std::vector<double> v;
  while (int(v.size()) < most && i + 1 < t.size()) {
    bool ok = false;
    const double d = t[i + 1].toDouble(&ok);
    if (!ok) break;
    v.push_back(d);
    ++i;
  }
  return v;
}

void ApplySwitches(const QString& text, libraw_output_params_t& p) {
  const QStringList t = text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
  for (qsizetype i = 0; i < t.size(); ++i) {
    const QString& s = t[i];
    if (s == QLatin1String("-w")) {
      p.use_camera_wb = 1;
    } else if (s == QLatin1String("-a")) {
      p.use_auto_wb = 1;
    } else if (s == QLatin1String("-r")) {
      const auto v = Numbers(t, i, 4);
      if (v.size() == 4)
        for (int k = 0; k < 4; ++k) p.user_mul[k] = float(std::clamp(v[size_t(k)], 0.0, 64.0));
    } else if (s == QLatin1String("-H")) {
      const auto v = Numbers(t, i, 1);
      if (!v.empty()) p.highlight = std::clamp(int(v[0]), 0, 9);
    } else if (s == QLatin1String("-k")) {
      const auto v = Numbers(t, i, 1);
      if (!v.empty()) p.user_black = std::clamp(int(v[0]), 0, 65535);
    } else if (s == QLatin1String("-B")) {
      // dcraw's bilateral smoothing is gone from LibRaw; its FBDD noise reduction smooths instead.
      Numbers(t, i, 2);
      p.fbdd_noiserd = 1;
    } else if (s == QLatin1String("-n")) {
      const auto v = Numbers(t, i, 1);
      if (!v.empty()) p.threshold = float(std::clamp(v[0], 0.0, 10000.0));
    } else if (s == QLatin1String("-C")) {
      // Red and blue scale factors; a missing factor leaves its channel unscaled.
      const auto v = Numbers(t, i, 2);
      const double r = v.size() >= 1 ? v[0] : 1.0, b = v.size() >= 2 ? v[1] : 1.0;
      if (r > 0.5 && r < 2) p.aber[0] = 1.0 / r;
      if (b > 0.5 && b < 2) p.aber[2] = 1.0 / b;
    } else if (s == QLatin1String("-h")) {
      p.half_size = 1;
    } else if (s == QLatin1String("-f")) {
      p.four_color_rgb = 1;
    } else if (s == QLatin1String("-q")) {
      const auto v = Numbers(t, i, 1);
      if (!v.empty()) p.user_qual = std::clamp(int(v[0]), 0, 12);
    } else if (s == QLatin1String("-b")) {
      const auto v = Numbers(t, i, 1);
      if (!v.empty()) p.bright = float(std::clamp(v[0], 0.01, 100.0));
    } else if (s == QLatin1String("-W")) {
      p.no_auto_bright = 1;
    }
  }
}

[[noreturn]] void RawFail(int code) { Fail(QStringLiteral("camera raw error: ") + QString::fromLatin1(libraw_strerror(code))); }

// LibRaw with the kind of preview its identification chose, which only its own members tell.
class TRawDecoder : public LibRaw {
 public:
  TRawDecoder() : LibRaw(LIBRAW_OPTIONS_NONE) {}
  bool JpegPreview() const { return !thumb_load_raw && write_thumb == &TRawDecoder::jpeg_thumb; }
  bool PlainPreview() const { return !thumb_load_raw && write_thumb == &TRawDecoder::ppm_thumb; }
  bool LayeredPreview() const { return !thumb_load_raw && write_thumb == &TRawDecoder::layer_thumb; }
  int64_t PreviewOffset() const { return libraw_internal_data.internal_data.toffset; }
  // Bits a sample in the low five bits, samples a pixel in the next three, the order of layered
  // colours above them; 0 when the file gave none of them.
  unsigned PreviewLayout() const { return libraw_internal_data.unpacker_data.thumb_misc; }
};

// LibRaw trusts the offsets and sizes it found in the file when it unpacks; every one of them is
// checked here against the bytes there are first.
bool RawDataInside(TRawDecoder& raw, size_t size) {
  const unpacker_data_t& u = raw.get_internal_data_pointer()->unpacker_data;
  return u.data_offset >= 0 && uint64_t(u.data_offset) < size && u.data_size <= size - uint64_t(u.data_offset);
}

// An uncompressed 8-bit preview (the first IFD of many DNGs) is read here, from the file's own
// bytes: LibRaw 0.20 sizes its buffer for one kind of layout and writes by another (three times
// the buffer for a layered one). Plain previews hold their samples pixel by pixel, layered ones
// one colour plane after the other.
void ReadUncompressedPreview(const TRawDecoder& raw, const uint8_t* data, size_t size, bool layered, TIEBitmap& out) {
  const libraw_thumbnail_t& t = raw.imgdata.thumbnail;
  const unsigned layout = raw.PreviewLayout();
  const unsigned bits = layout ? layout & 31 : 8, samples = layout ? (layout >> 5) & 7 : 3, order = layout >> 8;
  const int64_t offset = raw.PreviewOffset();
  const uint64_t w = t.twidth, h = t.theight;
  if (bits != 8 || samples < 1 || samples > 4 || order > 1 || w == 0 || h == 0) return;
  IE_CheckSize(int32_t(w), int32_t(h));
  if (offset <= 0 || uint64_t(offset) >= size || w * h * samples > size - uint64_t(offset)) return;
  // Where red, green and blue of a pixel lie from its first byte, and the step to the next pixel.
  const uint64_t plane = layered ? w * h : 1, step = layered ? 1 : samples;
  const uint64_t colour = samples >= 3 ? plane : 0;
  uint64_t red = 0, green = colour, blue = 2 * colour;
  if (order == 1) std::swap(red, green);
  out.Allocate(int32_t(w), int32_t(h));
  const uint8_t* s = data + offset;
  for (uint64_t y = 0; y < h; ++y) {
    uint8_t* d = out.ScanLine(int32_t(y));
    for (uint64_t x = 0; x < w; ++x, s += step) {
      d[3 * x] = s[blue];
      d[3 * x + 1] = s[green];
      d[3 * x + 2] = s[red];
    }
  }
}

void ReadThumbnail(TRawDecoder& raw, const uint8_t* data, size_t size, TIEBitmap& out) {
  try {
    if (raw.PlainPreview() || raw.LayeredPreview()) {
      ReadUncompressedPreview(raw, data, size, raw.LayeredPreview(), out);
      return;
    }
    // LibRaw sizes its buffer right only for JPEG previews: no other kind is unpacked.
    const int64_t offset = raw.PreviewOffset();
    const libraw_thumbnail_t& t = raw.imgdata.thumbnail;
    if (!raw.JpegPreview() || offset <= 0 || uint64_t(offset) >= size || t.tlength == 0 ||
        t.tlength > size - uint64_t(offset) || raw.unpack_thumb() != LIBRAW_SUCCESS)
      return;
    if (t.tformat == LIBRAW_THUMBNAIL_JPEG && t.thumb && t.tlength) {
      TIOParams tp;
      ReadJPEG(reinterpret_cast<const uint8_t*>(t.thumb), t.tlength, out, tp, false);
    }
  } catch (const EKavroError&) {
    out.Clear();
  }
}

}  // namespace

bool LooksLikeCameraRaw(const uint8_t* d, size_t n) {
  auto at = [&](size_t pos, const char* sig, size_t len) { return n >= pos + len && std::memcmp(d + pos, sig, len) == 0; };
  // Raw formats with a signature of their own.
  if (at(6, "HEAPCCDR", 8) || at(0, "FUJIFILM", 8) || at(0, "\0MRM", 4) || at(0, "FOVb", 4) ||
      at(0, "IIRO", 4) || at(0, "IIRS", 4) || at(0, "MMOR", 4) || at(0, "IIU\0", 4) || at(4, "ftypcrx ", 8) ||
      at(0, "ARRI", 4) || at(0, "NOKIARAW", 8))
    return true;
  const bool little = at(0, "II*\0", 4);
  if (!little && !at(0, "MM\0*", 4)) return false;
  auto u16 = [&](size_t p) { return little ? uint32_t(d[p] | d[p + 1] << 8) : uint32_t(d[p] << 8 | d[p + 1]); };
  auto u32 = [&](size_t p) {
    return little ? uint32_t(d[p]) | uint32_t(d[p + 1]) << 8 | uint32_t(d[p + 2]) << 16 | uint32_t(d[p + 3]) << 24
                  : uint32_t(d[p]) << 24 | uint32_t(d[p + 1]) << 16 | uint32_t(d[p + 2]) << 8 | uint32_t(d[p + 3]);
  };
  if (n < 8) return false;
  const size_t ifd = u32(4);
  if (ifd > n || n - ifd < 2) return false;
  const size_t entries = u16(ifd);
  for (size_t i = 0; i < entries && ifd + 2 + 12 * (i + 1) <= n; ++i) {
    const uint32_t tag = u16(ifd + 2 + 12 * i);
    if (tag == 0x010F || tag == 0xC612) return true;  // Make, DNGVersion
  }
  return false;
}

void ReadRAW(const uint8_t* data, size_t size, TIEBitmap& picture, TIOParams& params, bool paramsOnly) {
  // LibRaw reads whatever it is given: only files that look like a camera's are handed to it.
  if (!LooksLikeCameraRaw(data, size)) Fail(QStringLiteral("not a camera raw file"));
  auto raw = std::make_unique<TRawDecoder>();
  int rc = raw->open_buffer(const_cast<uint8_t*>(data), size);
  if (rc != LIBRAW_SUCCESS) RawFail(rc);
  const libraw_image_sizes_t& sz = raw->imgdata.sizes;
  const bool turned = sz.flip & 4;
  params.Width = turned ? sz.height : sz.width;
  params.Height = turned ? sz.width : sz.height;
  params.BitsPerSample = 8;
  params.SamplesPerPixel = 3;
  params.ImageCount = 1;
  ReadMetadata(data, size, params);
  params.EXIF_HasEXIFData = true;
  if (params.EXIF_Make.isEmpty()) params.EXIF_Make = QString::fromLatin1(raw->imgdata.idata.make).trimmed();
  if (params.EXIF_Model.isEmpty()) params.EXIF_Model = QString::fromLatin1(raw->imgdata.idata.model).trimmed();
  if (params.EXIF_ISOSpeedRatings <= 0) params.EXIF_ISOSpeedRatings = raw->imgdata.other.iso_speed;
  if (params.EXIF_FNumber <= 0) params.EXIF_FNumber = raw->imgdata.other.aperture;
  if (params.EXIF_ExposureTime <= 0) params.EXIF_ExposureTime = raw->imgdata.other.shutter;
  if (params.EXIF_Bitmap.Empty() || params.RAW_GetExifThumbnail) ReadThumbnail(*raw, data, size, params.EXIF_Bitmap);
  if (paramsOnly) return;
  if (params.RAW_GetExifThumbnail && !params.EXIF_Bitmap.Empty()) {
    picture = params.EXIF_Bitmap;
    params.Width = picture.Width();
    params.Height = picture.Height();
    return;
  }
  IE_CheckSize(sz.width, sz.height);
  IE_CheckSize(sz.raw_width, sz.raw_height);
  libraw_output_params_t& p = raw->imgdata.params;
  p.half_size = params.RAW_HalfSize ? 1 : 0;
  p.use_auto_wb = params.RAW_UseAutoWB ? 1 : 0;
  p.use_camera_wb = params.RAW_UseCameraWB ? 1 : 0;
  p.four_color_rgb = params.RAW_FourColorRGB ? 1 : 0;
  p.user_qual = params.RAW_QuickInterpolate ? 0 : 3;
  p.bright = float(std::clamp(params.RAW_Bright, 0.01, 100.0));
  p.output_bps = 8;
  ApplySwitches(params.RAW_ExtraParams, p);
  if (!RawDataInside(*raw, size)) Fail(QStringLiteral("camera raw error: the picture data lies outside the file"));
  if ((rc = raw->unpack()) != LIBRAW_SUCCESS) RawFail(rc);
  if ((rc = raw->dcraw_process()) != LIBRAW_SUCCESS) RawFail(rc);
  libraw_processed_image_t* img = raw->dcraw_make_mem_image(&rc);
  if (!img) RawFail(rc);
  std::unique_ptr<libraw_processed_image_t, void (*)(libraw_processed_image_t*)> keep(img, LibRaw::dcraw_clear_mem);
  if (img->type != LIBRAW_IMAGE_BITMAP || img->bits != 8 || (img->colors != 3 && img->colors != 1) ||
      uint64_t(img->width) * img->height * img->colors > img->data_size)
    Fail(QStringLiteral("camera raw error: unexpected output"));
  picture.Allocate(img->width, img->height);
  for (int32_t y = 0; y < img->height; ++y) {
    const uint8_t* s = img->data + size_t(y) * img->width * img->colors;
    uint8_t* d = picture.ScanLine(y);
    for (int32_t x = 0; x < img->width; ++x) {
      if (img->colors == 3) {
        d[3 * x] = s[3 * x + 2];
        d[3 * x + 1] = s[3 * x + 1];
        d[3 * x + 2] = s[3 * x];
      } else {
        d[3 * x] = d[3 * x + 1] = d[3 * x + 2] = s[x];
      }
    }
  }
  params.Width = img->width;
  params.Height = img->height;
  // The converter has already turned the pixels upright.
  params.EXIF_Orientation = 0;
}

}  // namespace IECodec
