// Photoshop PSD and PSB: the merged picture, and on request every pixel layer with its position,
// name, opacity and visibility. Bitmap, grey, duotone, indexed, RGB, CMYK, Lab and multichannel
// modes at 1, 8, 16 and 32 bits; raw, PackBits and ZIP channel data.
#include <zlib.h>

#include <algorithm>
#include <cmath>

#include "platform/imaging/IECodecs.h"

namespace IECodec {

namespace {

// Decodes a PSD or PSB by walking its sections in order: header, mode data, resources, layers,
// merged picture. ReadPSD fills this header record first, because depth, mode and the PSB flag
// decide how every later length and sample is read. Each channel goes through TChannelDecoder into
// a plane of 8-bit values, and Compose turns the planes of a layer or of the merged picture into
// BGR rows with optional alpha. Each section is left by seeking or taking its stated length, so
// unread content inside it does not shift the next one.
struct TPsdInfo {
  bool Psb = false;
  uint32_t Channels = 0;
  int32_t Width = 0, Height = 0;
  uint32_t Depth = 8, Mode = 3;
  std::vector<TColor> Palette;
};

// PSB widens certain lengths to 64 bits; reading the wrong width would put everything after it out
// of step.
uint64_t Length(TByteReader& r, bool wide) { return wide ? r.U64BE() : r.U32BE(); }

// One channel of Rows x Cols samples of the file's depth, turned into 8-bit values.
class TChannelDecoder {
 public:
  TChannelDecoder(const TPsdInfo& info, int32_t cols, int32_t rows) : I(info), Cols(cols), Rows(rows) {
    // Bitmap rows are packed eight pixels to a byte: 10 columns take 2 bytes at depth 1 and 20 at
    // depth 16.
    RowBytes = I.Depth == 1 ? (size_t(cols) + 7) / 8 : size_t(cols) * (I.Depth / 8);
  }
  size_t RowBytes;

  // Raw rows (compression 0) or ZIP (2, 3) from a block of known length.
  void Block(uint32_t compression, const uint8_t* p, size_t n, std::vector<uint8_t>& out) {
    std::vector<uint8_t> rows(RowBytes * size_t(Rows));
    if (compression == 0) {
      // Raw data has to cover every row; bytes beyond them are ignored.
      if (n < rows.size()) Truncated();
      std::memcpy(rows.data(), p, rows.size());
    } else if (compression == 2 || compression == 3) {
      z_stream z{};
      if (inflateInit(&z) != Z_OK) Fail(QStringLiteral("out of memory"));
      z.next_in = const_cast<Bytef*>(p);
      z.avail_in = uInt(std::min<size_t>(n, UINT32_MAX));
      z.next_out = rows.data();
      z.avail_out = uInt(rows.size());
      const int rc = inflate(&z, Z_FINISH);
      // A full output buffer is what counts. With Z_FINISH zlib reports Z_BUF_ERROR when the rows
      // are full but the stream has not ended, and that is accepted below.
      const bool full = z.avail_out == 0;
      // Released before the checks below, which may leave the function.
      inflateEnd(&z);
      if (!full || (rc != Z_STREAM_END && rc != Z_OK && rc != Z_BUF_ERROR)) Truncated();
      if (compression == 3) Unpredict(rows);
    } else {
      Fail(QStringLiteral("unknown PSD compression %1").arg(compression));
    }
    To8(rows, out);
  }

  // PackBits rows whose byte counts are given.
  void PackBits(TByteReader& r, const std::vector<uint32_t>& counts, size_t first, std::vector<uint8_t>& out) {
    // Zeroed because a row whose runs stop short, or whose byte count is 0, keeps what is here.
    std::vector<uint8_t> rows(RowBytes * size_t(Rows), 0);
    for (int32_t y = 0; y < Rows; ++y) {
      // The reader moves by the stated count, whatever the runs inside decode to, so one bad row
      // does not shift the next.
      const uint8_t* p = r.Take(counts[first + size_t(y)]);
      const uint8_t* end = p + counts[first + size_t(y)];
      uint8_t* d = rows.data() + size_t(y) * RowBytes;
      size_t at = 0;
      while (p < end && at < RowBytes) {
        const int8_t n = int8_t(*p++);
        // 0 to 127 means n + 1 bytes to copy, -1 to -127 means the next byte repeated 1 - n times,
        // and -128 does nothing. The bytes 02 0A 0B 0C FD 07 give 0A 0B 0C and then 07 four times.
        if (n >= 0) {
          // Held to both the input left and the room in the row, so a run cannot spill into the
          // next row.
          const size_t take = std::min<size_t>({size_t(n) + 1, size_t(end - p), RowBytes - at});
          std::memcpy(d + at, p, take);
          p += size_t(n) + 1;
          at += take;
        } else if (n != -128) {
          if (p >= end) break;
          const size_t take = std::min<size_t>(size_t(1 - n), RowBytes - at);
          std::memset(d + at, *p++, take);
          at += take;
        }
      }
    }
    To8(rows, out);
  }

 private:
  // ZIP with prediction stores each sample as the difference from its left neighbour. Sums run
  // left to right, since each needs the neighbour already restored, and start afresh on every row.
  void Unpredict(std::vector<uint8_t>& rows) {
    if (I.Depth == 8) {
      for (int32_t y = 0; y < Rows; ++y) {
        uint8_t* d = rows.data() + size_t(y) * RowBytes;
        // Wraps at 256 by design of the format: 10, 5, 255 becomes 10, 15, 14.
        for (size_t x = 1; x < RowBytes; ++x) d[x] = uint8_t(d[x] + d[x - 1]);
      }
    } else if (I.Depth == 16) {
      for (int32_t y = 0; y < Rows; ++y) {
        uint8_t* d = rows.data() + size_t(y) * RowBytes;
        for (int32_t x = 1; x < Cols; ++x) {
          const uint16_t prev = uint16_t(d[2 * x - 2] << 8 | d[2 * x - 1]);
          // Added as whole big-endian samples so the carry reaches the high byte: 00FF followed by
          // a difference of 0001 gives 0100.
          const uint16_t v = uint16_t((d[2 * x] << 8 | d[2 * x + 1]) + prev);
          d[2 * x] = uint8_t(v >> 8);
          d[2 * x + 1] = uint8_t(v);
        }
      }
    } else {
      Fail(QStringLiteral("unsupported PSD compression for this depth"));
    }
  }

  void To8(const std::vector<uint8_t>& rows, std::vector<uint8_t>& out) {
    out.resize(size_t(Cols) * size_t(Rows));
    for (int32_t y = 0; y < Rows; ++y) {
      const uint8_t* s = rows.data() + size_t(y) * RowBytes;
      uint8_t* d = out.data() + size_t(y) * size_t(Cols);
      for (int32_t x = 0; x < Cols; ++x) {
        switch (I.Depth) {
          case 1: d[x] = ((s[x / 8] >> (7 - x % 8)) & 1) ? 0 : 255; break;  // 1 is black
          case 8: d[x] = s[x]; break;
          // Keeps the high byte only: 80FF becomes 80.
          case 16: d[x] = s[2 * x]; break;
          // Depth 32, the only other depth ReadPSD lets through: big-endian floats.
          default: {
            const uint32_t bits = uint32_t(s[4 * x]) << 24 | uint32_t(s[4 * x + 1]) << 16 | uint32_t(s[4 * x + 2]) << 8 | s[4 * x + 3];
            float f;
            std::memcpy(&f, &bits, 4);
            // Linear light to the display's gamma.
            const double v = std::isfinite(f) ? std::clamp(double(f), 0.0, 1.0) : 0.0;
            d[x] = uint8_t(std::lround(std::pow(v, 1 / 2.2) * 255));
          }
        }
      }
    }
  }

  // Held by reference: the header record must outlive the decoder.
  const TPsdInfo& I;
  int32_t Cols, Rows;
};

// Lab (8-bit encoded) to sRGB, D50 white as Photoshop uses.
void LabToRgb(uint8_t L8, uint8_t a8, uint8_t b8, uint8_t rgb[3]) {
  // L is spread over 0..100, and 128 is the zero of a and b, so 255, 128, 128 is white.
  const double L = L8 * 100.0 / 255, a = a8 - 128.0, b = b8 - 128.0;
  const double fy = (L + 16) / 116, fx = fy + a / 500, fz = fy - b / 200;
  // Inverse of the CIE Lab curve: a cube, with a straight line for dark values at or below 6/29.
  auto inv = [](double t) { return t > 6.0 / 29 ? t * t * t : 3 * (6.0 / 29) * (6.0 / 29) * (t - 4.0 / 29); };
  const double X = 0.9642 * inv(fx), Y = inv(fy), Z = 0.8251 * inv(fz);
  const double lin[3] = {3.1339 * X - 1.6169 * Y - 0.4907 * Z, -0.9785 * X + 1.9160 * Y + 0.0334 * Z,
                         0.0720 * X - 0.2290 * Y + 1.4057 * Z};
  for (int i = 0; i < 3; ++i) {
    // Colours outside sRGB are cut off per channel, before the sRGB curve is applied.
    const double c = std::clamp(lin[i], 0.0, 1.0);
    const double s = c <= 0.0031308 ? 12.92 * c : 1.055 * std::pow(c, 1 / 2.4) - 0.055;
    rgb[i] = uint8_t(std::lround(s * 255));
  }
}

// Colours from the mode's channels (8-bit planes; missing planes are null).
void Compose(const TPsdInfo& info, const uint8_t* const planes[4], const uint8_t* alpha, int32_t w, int32_t h,
             TIEBitmap& out) {
  out.Allocate(w, h);
  for (int32_t y = 0; y < h; ++y) {
    uint8_t* d = out.ScanLine(y);
    uint8_t* a = alpha ? out.AlphaLine(y) : nullptr;
    const size_t row = size_t(y) * size_t(w);
    for (int32_t x = 0; x < w; ++x) {
      const size_t i = row + size_t(x);
      // A missing plane reads as 0; the modes below that need another default test the plane
      // themselves.
      auto ch = [&](int k) -> uint8_t { return planes[k] ? planes[k][i] : 0; };
      uint8_t r, g, b;
      switch (info.Mode) {
        case 2: {
          const uint8_t v = ch(0);
          const TColor c = v < info.Palette.size() ? info.Palette[v] : clBlack;
          r = GetRValue(c);
          g = GetGValue(c);
          b = GetBValue(c);
          break;
        }
        case 3:
          r = ch(0);
          // With no green or blue plane the red one stands in, giving grey rather than a red tint.
          g = planes[1] ? ch(1) : r;
          b = planes[2] ? ch(2) : r;
          break;
        case 4: {
          // Stored inverted: 255 is no ink.
          const uint32_t k = planes[3] ? ch(3) : 255;
          // Ink and black multiply: 200 with black at 128 gives 200 * 128 / 255 = 100.
          r = uint8_t(ch(0) * k / 255);
          g = uint8_t(ch(1) * k / 255);
          b = uint8_t(ch(2) * k / 255);
          break;
        }
        case 9: {
          uint8_t rgb[3];
          // 128 is neutral for a and b, so a file with lightness alone comes out grey.
          LabToRgb(ch(0), planes[1] ? ch(1) : 128, planes[2] ? ch(2) : 128, rgb);
          r = rgb[0];
          g = rgb[1];
          b = rgb[2];
          break;
        }
        case 7:
          // Multichannel is shown as RGB when a third plane exists, otherwise as grey from the
          // first.
          if (planes[2]) {
            r = ch(0);
            g = ch(1);
            b = ch(2);
            break;
          }
          [[fallthrough]];
        default:
          r = g = b = ch(0);
      }
      d[3 * x] = b;
      d[3 * x + 1] = g;
      d[3 * x + 2] = r;
      if (a) a[x] = alpha[i];
    }
  }
}

// How many leading channels of the merged picture carry colour. ReadPSD treats a channel after
// them as alpha, so this must agree with the planes Compose uses for the mode.
int ColourChannels(uint32_t mode) {
  switch (mode) {
    case 3:
    case 9: return 3;
    case 4: return 4;
    case 7: return 3;
    default: return 1;
  }
}

void ReadResources(const uint8_t* p, size_t n, TIOParams& params) {
  TByteReader r(p, n);
  ReadIptcFromPhotoshop(p, n, params);
  // The smallest resource header is 12 bytes: signature 4, id 2, empty name with its padding 2,
  // length 4.
  while (r.Left() >= 12) {
    if (std::memcmp(r.Take(4), "8BIM", 4) != 0) break;
    const uint32_t id = r.U16BE();
    const uint32_t nameLen = r.U8();
    // The name and its length byte together fill an even number of bytes: a name of 4 skips 5, a
    // name of 3 skips 3.
    r.Skip(nameLen + ((nameLen + 1) & 1));
    const uint32_t len = r.U32BE();
    // Damage here only ends the loop; what was read so far is kept, and the picture can still be
    // decoded.
    if (len > r.Left()) break;
    const uint8_t* d = r.Take(len);
    // Odd-sized data is followed by a padding byte that its length leaves out.
    if (len & 1 && r.Left()) r.Skip(1);
    if (id == 0x03ED && len >= 16) {
      const uint32_t hres = uint32_t(d[0] << 24 | d[1] << 16 | d[2] << 8 | d[3]);
      const uint32_t vres = uint32_t(d[8] << 24 | d[9] << 16 | d[10] << 8 | d[11]);
      const uint32_t unit = uint32_t(d[4] << 8 | d[5]);
      const double k = unit == 2 ? 2.54 : 1.0;  // 2: per centimetre
      // Resolutions are 16.16 fixed point: 0x00480000 / 65536 is 72. A zero leaves the value
      // already in params.
      if (hres) params.DpiX = int32_t(std::lround(std::min(1e6, hres / 65536.0 * k)));
      if (vres) params.DpiY = int32_t(std::lround(std::min(1e6, vres / 65536.0 * k)));
    } else if (id == 0x040F && len) {
      params.InputICCProfile = QByteArray(reinterpret_cast<const char*>(d), int(len));
      params.OutputICCProfile = params.InputICCProfile;
    } else if (id == 0x0422 && len) {
      ReadExifBlock(QByteArray(reinterpret_cast<const char*>(d), int(len)), params);
    }
  }
}

// What a layer's record says, held until its pixels are reached: the file lists all the records
// first and then the channel data of all layers in the same order. Right and Bottom are exclusive,
// so the width is Right - Left. A channel's length includes its two-byte compression code.
struct TLayerRecord {
  int32_t Top, Left, Bottom, Right;
  std::vector<std::pair<int32_t, uint64_t>> Channels;  // id, length
  uint8_t Opacity;
  bool Hidden;
  bool Divider;
  QString Name;
};

// Works in two passes over the layer information: first every record, then the channel data in
// record order. Appends one layer for each record with an area that is not a group marker, and
// leaves the reader at the end of the layer information.
void ReadLayers(TByteReader& r, const TPsdInfo& info, size_t end, std::vector<TIELayer>& layers) {
  const uint64_t infoLen = Length(r, info.Psb);
  if (infoLen == 0) return;
  if (infoLen > end - r.Pos()) Truncated();
  const size_t infoEnd = r.Pos() + size_t(infoLen);
  // The sign is only a flag about the merged picture's alpha, which ReadPSD looks at; the size is
  // the layer count.
  const int32_t count = std::abs(int32_t(int16_t(r.U16BE())));
  // Photoshop holds at most 8000 layers, and each record takes at least 34 bytes.
  if (count > 8000 || uint64_t(count) * 34 > infoLen) Fail(QStringLiteral("the PSD layer count is damaged"));
  std::vector<TLayerRecord> recs;
  for (int32_t i = 0; i < count; ++i) {
    TLayerRecord rec{};
    rec.Top = int32_t(r.U32BE());
    rec.Left = int32_t(r.U32BE());
    rec.Bottom = int32_t(r.U32BE());
    rec.Right = int32_t(r.U32BE());
    // Compared in 64 bits, as are the sizes below, because the difference of two 32-bit edges can
    // overflow.
    if (int64_t(rec.Bottom) < rec.Top || int64_t(rec.Right) < rec.Left)
      Fail(QStringLiteral("the PSD layer rectangle is damaged"));
    const uint32_t nch = r.U16BE();
    if (nch > 56) Fail(QStringLiteral("the PSD layer has too many channels"));
    for (uint32_t c = 0; c < nch; ++c) {
      // Signed, since -1 marks the transparency channel and other negative ids mark masks.
      const int32_t id = int16_t(r.U16BE());
      rec.Channels.push_back({id, Length(r, info.Psb)});
    }
    if (std::memcmp(r.Take(4), "8BIM", 4) != 0) Fail(QStringLiteral("the PSD layer record is damaged"));
    r.Skip(4);  // blend mode
    rec.Opacity = r.U8();
    r.U8();
    rec.Hidden = r.U8() & 2;
    r.U8();
    const uint32_t extra = r.U32BE();
    if (extra > r.Left()) Truncated();
    // Everything up to here belongs to this record, and the seek after the loop relies on it to
    // find the next one.
    const size_t extraEnd = r.Pos() + extra;
    r.Skip(r.U32BE());  // mask
    r.Skip(r.U32BE());  // blending ranges
    const uint32_t nameLen = r.U8();
    rec.Name = QString::fromLatin1(reinterpret_cast<const char*>(r.Take(nameLen)), nameLen);
    // The name with its length byte is padded to a multiple of 4: a name of 5 takes 6 bytes and
    // skips 2.
    r.Skip(std::min<size_t>((4 - (nameLen + 1) % 4) % 4, r.Left()));
    // Additional information: the Unicode name and the group markers.
    while (r.Pos() + 12 <= extraEnd) {
      const uint8_t* sig = r.Take(4);
      if (std::memcmp(sig, "8BIM", 4) != 0 && std::memcmp(sig, "8B64", 4) != 0) break;
      const uint8_t* key = r.Take(4);
      const uint32_t len = r.U32BE();
      if (len > extraEnd - r.Pos()) break;
      const uint8_t* d = r.Take(len);
      if (std::memcmp(key, "luni", 4) == 0 && len >= 4) {
        const uint32_t chars = uint32_t(d[0] << 24 | d[1] << 16 | d[2] << 8 | d[3]);
        QString s;
        // UTF-16, high byte first. The loop also stops at the block's end, so a character count
        // that is too large yields a shorter name.
        for (uint32_t k = 0; k < chars && 4 + 2 * k + 1 < len; ++k) s.append(QChar(char16_t(d[4 + 2 * k] << 8 | d[5 + 2 * k])));
        rec.Name = s;
      } else if ((std::memcmp(key, "lsct", 4) == 0 || std::memcmp(key, "lsdk", 4) == 0) && len >= 4) {
        // The low byte of the big-endian section type; anything but 0 marks a group's start or
        // end, not a picture.
        rec.Divider = d[3] != 0;
      }
    }
    r.Seek(extraEnd);
    recs.push_back(std::move(rec));
  }
  // A shared allowance for all layers: each may pass the size check alone while together they
  // would need far too much memory.
  int64_t budget = IE_Limits().MaxPixels;
  for (const TLayerRecord& rec : recs) {
    const int64_t w = int64_t(rec.Right) - rec.Left, h = int64_t(rec.Bottom) - rec.Top;
    const bool pixels = w > 0 && h > 0 && !rec.Divider;
    if (pixels) {
      IE_CheckSize(w, h);
      budget -= w * h;
      if (budget < 0) Fail(QStringLiteral("the PSD layers are too large"));
    }
    const uint8_t* planes[4] = {nullptr, nullptr, nullptr, nullptr};
    std::vector<uint8_t> store[5];
    const uint8_t* alpha = nullptr;
    for (const auto& [id, len] : rec.Channels) {
      // Channel data belongs to the layer information: it may not reach into what follows.
      if (r.Pos() > infoEnd || len > infoEnd - r.Pos()) Fail(QStringLiteral("the PSD layer channel is damaged"));
      // An empty channel has no data at all; a single byte cannot hold the compression code.
      if (len < 2) {
        if (len == 0) continue;
        Truncated();
      }
      const size_t start = r.Pos();
      const size_t chEnd = start + size_t(len);
      // Ids 0 to 3 are colour planes and -1 goes to slot 4 as alpha. Masks and further channels
      // get -1 and are only stepped over.
      const int slot = id >= 0 && id < 4 ? id : id == -1 ? 4 : -1;
      if (pixels && slot >= 0) {
        const uint32_t compression = r.U16BE();
        TChannelDecoder dec(info, int32_t(w), int32_t(h));
        std::vector<uint8_t>& out = store[slot];
        if (compression == 1) {
          std::vector<uint32_t> counts(static_cast<size_t>(h));
          // One byte count per row comes before the packed rows, 4 bytes wide in PSB and 2 in PSD.
          for (auto& c : counts) c = info.Psb ? r.U32BE() : r.U16BE();
          // Ends with this channel, so wrong row counts cannot draw on the next channel's bytes.
          TByteReader sub(r.Data(), chEnd);
          sub.Seek(r.Pos());
          dec.PackBits(sub, counts, 0, out);
        } else {
          dec.Block(compression, r.Here(), chEnd - r.Pos(), out);
        }
        if (slot < 4) planes[slot] = out.data();
        else alpha = out.data();
      }
      // Done for skipped channels too, and whatever the decoder consumed: the next channel starts
      // exactly here.
      r.Seek(chEnd);
    }
    // Only now, after the channels have been passed; leaving earlier would give the next layer
    // this one's data.
    if (!pixels) continue;
    TIELayer layer;
    Compose(info, planes, alpha, int32_t(w), int32_t(h), layer.Bitmap);
    layer.PosX = rec.Left;
    layer.PosY = rec.Top;
    layer.Name = rec.Name;
    // Takes the opacity byte as it stands, not inverted.
    layer.Transparency = rec.Opacity;
    layer.Visible = !rec.Hidden;
    layers.push_back(std::move(layer));
  }
  r.Seek(infoEnd);
}

}  // namespace

void ReadPSD(const uint8_t* data, size_t size, TIEBitmap& picture, TIOParams& params, bool paramsOnly,
             std::vector<TIELayer>* layers) {
  TByteReader r(data, size);
  // 26 bytes is the whole fixed header, so the reads up to the mode need no further checks.
  if (size < 26 || std::memcmp(r.Take(4), "8BPS", 4) != 0) Fail(QStringLiteral("not a PSD file"));
  TPsdInfo info;
  const uint32_t version = r.U16BE();
  if (version != 1 && version != 2) Fail(QStringLiteral("unknown PSD version"));
  info.Psb = version == 2;
  r.Skip(6);
  info.Channels = r.U16BE();
  info.Height = int32_t(r.U32BE());
  info.Width = int32_t(r.U32BE());
  info.Depth = r.U16BE();
  info.Mode = r.U16BE();
  if (info.Channels < 1 || info.Channels > 56) Fail(QStringLiteral("the PSD header is damaged"));
  if (info.Depth != 1 && info.Depth != 8 && info.Depth != 16 && info.Depth != 32) Fail(QStringLiteral("unsupported PSD depth"));
  if (info.Mode > 9 || info.Mode == 5 || info.Mode == 6) Fail(QStringLiteral("unsupported PSD colour mode"));
  // One bit per sample goes with bitmap mode and with no other.
  if ((info.Depth == 1) != (info.Mode == 0)) Fail(QStringLiteral("the PSD header is damaged"));
  const uint32_t modeLen = r.U32BE();
  // Taken in every mode, because this also moves the reader on to the resources.
  const uint8_t* modeData = r.Take(modeLen);
  if (info.Mode == 2) {
    if (modeLen < 768) Fail(QStringLiteral("the PSD palette is missing"));
    // Stored as all reds, then all greens, then all blues: entry 10 is at bytes 10, 266 and 522.
    for (int i = 0; i < 256; ++i) info.Palette.push_back(RGB(modeData[i], modeData[256 + i], modeData[512 + i]));
  }
  const int colours = ColourChannels(info.Mode);
  params.Width = info.Width;
  params.Height = info.Height;
  params.BitsPerSample = int32_t(info.Depth);
  params.SamplesPerPixel = int32_t(std::min<uint32_t>(info.Channels, 4));
  params.ColorMap = info.Palette;
  params.ImageCount = 1;
  const uint32_t resLen = r.U32BE();
  ReadResources(r.Take(resLen), resLen, params);
  const uint64_t layerLen = Length(r, info.Psb);
  if (layerLen > r.Left()) Truncated();
  const size_t layerEnd = r.Pos() + size_t(layerLen);
  bool mergedAlpha = false;
  if (layerLen >= 6) {
    // A second reader, so that r stays at the start of the layer section for ReadLayers.
    TByteReader peek(data, layerEnd);
    peek.Seek(r.Pos() + (info.Psb ? 8 : 4));
    // A negative layer count says that the first channel after the colours is the merged picture's
    // transparency.
    mergedAlpha = int16_t(peek.U16BE()) < 0;
  }
  if (paramsOnly) return;
  IE_CheckSize(info.Width, info.Height);
  if (layers && layerLen > 0) {
    TByteReader lr(data, layerEnd);
    lr.Seek(r.Pos());
    ReadLayers(lr, info, layerEnd, *layers);
  }
  // Needed whether or not layers were read, as ReadLayers worked on its own reader.
  r.Seek(layerEnd);
  // The merged picture: all channels one after the other.
  const uint32_t compression = r.U16BE();
  const int32_t w = info.Width, h = info.Height;
  // Colours plus the alpha, as far as the file has them: RGB with transparency needs 4, and a
  // fifth channel is left undecoded.
  const uint32_t wanted = std::min<uint32_t>(info.Channels, uint32_t(colours) + (mergedAlpha ? 1 : 0));
  TChannelDecoder dec(info, w, h);
  std::vector<uint8_t> store[5];
  const uint8_t* planes[4] = {nullptr, nullptr, nullptr, nullptr};
  const uint8_t* alpha = nullptr;
  // Channels follow each other whole. A file cut short keeps the channels that arrived and the rows
  // of the one it ends in; the rest is read as blank. Cut within the last channel, the rows above
  // the cut are whole; cut in the first, only its rows above the cut have any picture; otherwise
  // every row lacks a channel.
  int32_t held = h;
  // Takes the channel and row where the data stops. For RGB with 100 rows, a cut at channel 2, row
  // 40 holds 40 complete rows; at channel 1, row 40 all 100 rows count as held but incomplete; at
  // channel 0, row 40 only 40 are held, and those are incomplete too.
  const auto cutAt = [&](uint64_t channel, uint64_t row) {
    const bool rowsTell = channel == 0 || (channel + 1 == wanted && row > 0);
    held = rowsTell ? int32_t(row) : h;
    params.RowsIncomplete = channel + 1 < wanted || !rowsTell;
  };
  if (compression == 1) {
    // The count table covers every channel in the file, also those not decoded, so all of it must
    // be read to reach the rows.
    const size_t rows = size_t(h) * info.Channels;
    const size_t countBytes = info.Psb ? 4 : 2;
    // A PackBits run gives at most 128 bytes from 2.
    CheckHeldBy(w, h, rows * countBytes + uint64_t(wanted) * uint64_t(h) * 2 * ((dec.RowBytes + 127) / 128), size);
    if (r.Left() < rows * countBytes) Truncated();
    std::vector<uint32_t> counts(rows);
    for (auto& c : counts) c = info.Psb ? r.U32BE() : r.U16BE();
    const size_t used = size_t(wanted) * size_t(h);
    uint64_t total = 0;
    for (size_t k = 0; k < used; ++k) {
      if (total + counts[k] > r.Left()) {
        cutAt(k / size_t(h), k % size_t(h));
        // From the first row that does not fit, counts become 0: PackBits then takes no bytes and
        // leaves those rows zero. A partly present row is dropped as well.
        std::fill(counts.begin() + std::ptrdiff_t(k), counts.begin() + std::ptrdiff_t(used), 0u);
        break;
      }
      total += counts[k];
    }
    // Not even the first row of the first channel arrived, so there is nothing to show.
    if (held <= 0) Truncated();
    for (uint32_t c = 0; c < wanted; ++c) {
      dec.PackBits(r, counts, size_t(c) * size_t(h), store[c]);
      if (int(c) < colours) planes[c] = store[c].data();
      else alpha = store[c].data();
    }
  } else if (compression == 0) {
    const uint64_t plane = dec.RowBytes * uint64_t(h);
    CheckHeldBy(w, h, plane * wanted, size);
    std::vector<uint8_t> padded;
    const uint8_t* from = r.Here();
    if (plane * wanted > r.Left()) {
      // Whole planes give the channel and the rest gives the row. At 100 x 100 RGB with 8 bits,
      // 24050 bytes end in channel 2 with 4050 left, which is row 40.
      cutAt(r.Left() / plane, r.Left() % plane / dec.RowBytes);
      if (held <= 0) Truncated();
      // Block refuses a plane that is too short, so the bytes present are copied into a full-size
      // buffer whose tail is zero.
      padded.assign(size_t(plane * wanted), 0);
      std::memcpy(padded.data(), r.Here(), r.Left());
      from = padded.data();
    }
    for (uint32_t c = 0; c < wanted; ++c) {
      dec.Block(0, from + size_t(plane) * c, size_t(plane), store[c]);
      if (int(c) < colours) planes[c] = store[c].data();
      else alpha = store[c].data();
    }
  } else {
    // ZIP in the merged section: one stream for all channels, not written by Photoshop itself.
    Fail(QStringLiteral("unsupported PSD compression %1").arg(compression));
  }
  Compose(info, planes, alpha, w, h, picture);
  // Set only when rows are missing; a picture whose rows all count as held leaves RowsRead
  // untouched.
  if (held < h) params.RowsRead = held;
}

}  // namespace IECodec
