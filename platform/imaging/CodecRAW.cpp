// Camera raw through LibRaw, which runs in a decoder process of its own (RawDecoderClient.h):
// a file that crashes or hangs the library costs that process, never the editor. The converter
// switches arrive as text in dcraw's command-line syntax and become LibRaw's settings here.
#include <QtCore/QStringList>
#include <algorithm>
#include <cstring>

#include "platform/imaging/IECodecs.h"
#include "platform/imaging/RawDecoderClient.h"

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

void ApplySwitches(const QString& text, RawDecoder::TOptions& p) {
  const QStringList t = text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
  for (qsizetype i = 0; i < t.size(); ++i) {
    const QString& s = t[i];
    if (s == QLatin1String("-w")) {
      p.UseCameraWB = 1;
    } else if (s == QLatin1String("-a")) {
      p.UseAutoWB = 1;
    } else if (s == QLatin1String("-r")) {
      const auto v = Numbers(t, i, 4);
      if (v.size() == 4)
        for (int k = 0; k < 4; ++k) p.UserMul[k] = float(std::clamp(v[size_t(k)], 0.0, 64.0));
    } else if (s == QLatin1String("-H")) {
      const auto v = Numbers(t, i, 1);
      if (!v.empty()) p.Highlight = std::clamp(int(v[0]), 0, 9);
    } else if (s == QLatin1String("-k")) {
      const auto v = Numbers(t, i, 1);
      if (!v.empty()) p.UserBlack = std::clamp(int(v[0]), 0, 65535);
    } else if (s == QLatin1String("-B")) {
      // dcraw's bilateral smoothing is gone from LibRaw; its FBDD noise reduction smooths instead.
      Numbers(t, i, 2);
      p.FbddNoiseRd = 1;
    } else if (s == QLatin1String("-n")) {
      const auto v = Numbers(t, i, 1);
      if (!v.empty()) p.Threshold = float(std::clamp(v[0], 0.0, 10000.0));
    } else if (s == QLatin1String("-C")) {
      // Red and blue scale factors; a missing factor leaves its channel unscaled.
      const auto v = Numbers(t, i, 2);
      const double r = v.size() >= 1 ? v[0] : 1.0, b = v.size() >= 2 ? v[1] : 1.0;
      if (r > 0.5 && r < 2) p.Aber[0] = 1.0 / r;
      if (b > 0.5 && b < 2) p.Aber[2] = 1.0 / b;
    } else if (s == QLatin1String("-h")) {
      p.HalfSize = 1;
    } else if (s == QLatin1String("-f")) {
      p.FourColorRGB = 1;
    } else if (s == QLatin1String("-q")) {
      const auto v = Numbers(t, i, 1);
      if (!v.empty()) p.UserQual = std::clamp(int(v[0]), 0, 12);
    } else if (s == QLatin1String("-b")) {
      const auto v = Numbers(t, i, 1);
      if (!v.empty()) p.Bright = float(std::clamp(v[0], 0.01, 100.0));
    } else if (s == QLatin1String("-W")) {
      p.NoAutoBright = 1;
    }
  }
}

// What the decoder said, as the readers say it: LibRaw's own words, or the size limits' error.
void Check(const RawDecoder::TReply& r) {
  using RawDecoder::TStatus;
  switch (r.Status) {
    case TStatus::Ok: return;
    case TStatus::BadSize: IE_CheckSize(r.Width, r.Height); break;
    case TStatus::OutOfMemory: break;
    case TStatus::LibRawError:
    case TStatus::Failed:
      Fail(QStringLiteral("camera raw error: ") + QString::fromUtf8(r.Text, qsizetype(strnlen(r.Text, sizeof r.Text))));
  }
  Fail(QString::fromLatin1(RawDecoder::kDecoderFailed));
}

QString Field(const char (&text)[64]) {
  return QString::fromLatin1(text, qsizetype(strnlen(text, sizeof text))).trimmed();
}

// The preview the decoder found; an empty picture when it does not read.
void TakePreview(const RawDecoder::TReply& r, const RawDecoder::TOutput& out, TIEBitmap& preview) {
  using RawDecoder::TPreviewKind;
  if (r.Preview == TPreviewKind::Jpeg) {
    if (r.PreviewBytes > uint64_t(INT32_MAX)) return;
    QByteArray jpeg(qsizetype(r.PreviewBytes), Qt::Uninitialized);
    out.Read(r.PreviewOffset, jpeg.data(), r.PreviewBytes);
    try {
      TIOParams tp;
      ReadJPEG(reinterpret_cast<const uint8_t*>(jpeg.constData()), size_t(jpeg.size()), preview, tp, false);
    } catch (const EKavroError&) {
      preview.Clear();
    }
  } else if (r.Preview == TPreviewKind::Bgr) {
    IE_CheckSize(r.PreviewWidth, r.PreviewHeight);
    const uint64_t row = uint64_t(r.PreviewWidth) * 3;
    if (r.PreviewBytes != row * uint64_t(r.PreviewHeight)) Fail(QString::fromLatin1(RawDecoder::kDecoderFailed));
    preview.Allocate(r.PreviewWidth, r.PreviewHeight);
    out.ReadRows(r.PreviewOffset, row, r.PreviewHeight, [&](int32_t y) { return preview.ScanLine(y); });
  }
}

void TakePicture(const RawDecoder::TReply& r, const RawDecoder::TOutput& out, TIEBitmap& picture) {
  const int32_t w = r.PictureWidth, h = r.PictureHeight, colors = r.PictureColors;
  if (colors != 1 && colors != 3) Fail(QString::fromLatin1(RawDecoder::kDecoderFailed));
  IE_CheckSize(w, h);
  const uint64_t row = uint64_t(w) * uint64_t(colors);
  picture.Allocate(w, h);
  if (colors == 3) {
    out.ReadRows(r.PictureOffset, row, h, [&](int32_t y) { return picture.ScanLine(y); });
    return;
  }
  std::vector<uint8_t> grey(static_cast<size_t>(row));
  for (int32_t y = 0; y < h; ++y) {
    out.Read(r.PictureOffset + row * uint64_t(y), grey.data(), row);
    uint8_t* d = picture.ScanLine(y);
    for (int32_t x = 0; x < w; ++x) d[3 * x] = d[3 * x + 1] = d[3 * x + 2] = grey[size_t(x)];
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
  using namespace RawDecoder;
  // LibRaw reads whatever it is given: only files that look like a camera's are handed to it.
  if (!LooksLikeCameraRaw(data, size)) Fail(QStringLiteral("not a camera raw file"));
  ReadMetadata(data, size, params);
  TRequest request;
  request.Stop = paramsOnly ? TStop::AfterIdentify : params.RAW_GetExifThumbnail ? TStop::AfterPreview : TStop::Never;
  request.WantPreview = params.EXIF_Bitmap.Empty() || params.RAW_GetExifThumbnail;
  request.HavePreview = !params.EXIF_Bitmap.Empty();
  request.MaxSide = IE_Limits().MaxSide;
  request.MaxPixels = IE_Limits().MaxPixels;
  TOptions& o = request.Options;
  o.HalfSize = params.RAW_HalfSize ? 1 : 0;
  o.UseAutoWB = params.RAW_UseAutoWB ? 1 : 0;
  o.UseCameraWB = params.RAW_UseCameraWB ? 1 : 0;
  o.FourColorRGB = params.RAW_FourColorRGB ? 1 : 0;
  o.UserQual = params.RAW_QuickInterpolate ? 0 : 3;
  o.Bright = float(std::clamp(params.RAW_Bright, 0.01, 100.0));
  ApplySwitches(params.RAW_ExtraParams, o);
  TOutput out;
  TReply r = Run(data, size, request, out);
  // A file LibRaw cannot identify says so before anything else.
  if (r.Status == TStatus::LibRawError || r.Width <= 0 || r.Height <= 0) Check(r);
  params.Width = r.Width;
  params.Height = r.Height;
  params.BitsPerSample = 8;
  params.SamplesPerPixel = 3;
  params.ImageCount = 1;
  params.EXIF_HasEXIFData = true;
  if (params.EXIF_Make.isEmpty()) params.EXIF_Make = Field(r.Make);
  if (params.EXIF_Model.isEmpty()) params.EXIF_Model = Field(r.Model);
  if (params.EXIF_ISOSpeedRatings <= 0) params.EXIF_ISOSpeedRatings = r.IsoSpeed;
  if (params.EXIF_FNumber <= 0) params.EXIF_FNumber = r.Aperture;
  if (params.EXIF_ExposureTime <= 0) params.EXIF_ExposureTime = r.Shutter;
  if (request.WantPreview && r.Preview != TPreviewKind::None) TakePreview(r, out, params.EXIF_Bitmap);
  if (paramsOnly) return;
  if (params.RAW_GetExifThumbnail && !params.EXIF_Bitmap.Empty()) {
    picture = params.EXIF_Bitmap;
    params.Width = picture.Width();
    params.Height = picture.Height();
    return;
  }
  Check(r);
  if (r.PictureWidth == 0) {
    // The decoder stopped at a preview that did not read here: the picture it is, then.
    request.Stop = TStop::Never;
    request.WantPreview = 0;
    r = Run(data, size, request, out);
    Check(r);
  }
  TakePicture(r, out, picture);
  params.Width = picture.Width();
  params.Height = picture.Height();
  // The converter has already turned the pixels upright.
  params.EXIF_Orientation = 0;
}

}  // namespace IECodec
