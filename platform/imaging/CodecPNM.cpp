// Portable any-maps: P1 to P6, 8- and 16-bit samples. Written in the binary forms.
#include <algorithm>

#include "platform/imaging/IECodecs.h"

namespace IECodec {

namespace {

// Reads a PNM picture into a 24-bit bitmap and writes one back as P4, P5 or P6. ReadPNM takes the
// header numbers through the scanner; after that the text kinds keep pulling samples from it,
// while the binary kinds index straight into the data behind the header. The scanner therefore has
// to stand exactly at the end of the header when its position is taken. WritePNM sends thresholded
// or grey values, or the picture's own colours, row by row into a byte array.
class TPnmScanner {
 public:
  TPnmScanner(const uint8_t* data, size_t size) : P(data), N(size) {}
  size_t Pos() const { return At; }
  size_t Left() const { return N - At; }
  void SkipSpace() {
    while (At < N) {
      if (P[At] == '#') {
        while (At < N && P[At] != '\n' && P[At] != '\r') ++At;
      } else if (P[At] == ' ' || P[At] == '\t' || P[At] == '\n' || P[At] == '\r' || P[At] == '\v' || P[At] == '\f') {
        ++At;
      } else {
        break;
      }
    }
  }
  // Stops on the first byte that is not a digit and leaves it unread, which is why binary data
  // needs Single() afterwards.
  uint32_t Number(uint32_t max) {
    SkipSpace();
    if (At >= N || P[At] < '0' || P[At] > '9') Fail(QStringLiteral("the PNM file is damaged"));
    uint64_t v = 0;
    while (At < N && P[At] >= '0' && P[At] <= '9') {
      v = v * 10 + uint32_t(P[At++] - '0');
      // Checked after every digit, so a long run of digits fails early and cannot wrap the 64-bit
      // value.
      if (v > max) Fail(QStringLiteral("a PNM value is out of range"));
    }
    return uint32_t(v);
  }
  // P1 allows bits without separators.
  uint32_t Bit() {
    // Takes one digit only: "101" is three pixels here, where Number would read one hundred and
    // one.
    SkipSpace();
    if (At >= N || (P[At] != '0' && P[At] != '1')) Fail(QStringLiteral("the PNM file is damaged"));
    return uint32_t(P[At++] - '0');
  }
  void Single() {
    if (At >= N) Truncated();
    ++At;  // the one white-space character before binary data
  }

 private:
  const uint8_t* P;
  size_t N;
  size_t At = 0;
};

}  // namespace

void ReadPNM(const uint8_t* data, size_t size, TIEBitmap& picture, TIOParams& params, bool paramsOnly) {
  if (size < 3 || data[0] != 'P' || data[1] < '1' || data[1] > '6') Fail(QStringLiteral("not a PNM file"));
  const int kind = data[1] - '0';
  TPnmScanner s(data + 2, size - 2);
  const uint32_t w = s.Number(1u << 30), h = s.Number(1u << 30);
  const bool bitmap = kind == 1 || kind == 4;
  // P1 and P4 have no maximum in their header; asking for one would swallow picture data.
  const uint32_t maxval = bitmap ? 1 : s.Number(65535);
  if (maxval == 0) Fail(QStringLiteral("the PNM file is damaged"));
  const int channels = (kind == 3 || kind == 6) ? 3 : 1;
  params.Width = int32_t(w);
  params.Height = int32_t(h);
  params.BitsPerSample = bitmap ? 1 : 8;
  params.SamplesPerPixel = channels;
  params.ImageCount = 1;
  params.ColorMap.clear();
  if (paramsOnly) return;
  IE_CheckSize(w, h);
  const bool binary = kind >= 4;
  const uint64_t samples = uint64_t(w) * h * uint32_t(channels);
  const uint32_t bytesPer = maxval > 255 ? 2 : 1;
  if (binary) s.Single();
  const uint8_t* p = data + 2 + s.Pos();
  // Taken after Single(), so it counts sample bytes only.
  const size_t left = s.Left();
  // Checked before the picture is allocated. P4 rows are padded to whole bytes, so 10 pixels take
  // 2 bytes. A text sample takes at least one character, which makes the sample count a lower
  // bound for P1 to P3.
  if (binary ? (kind == 4 ? uint64_t(left) < uint64_t((w + 7) / 8) * h : uint64_t(left) < samples * bytesPer)
             : uint64_t(left) < samples)
    Truncated();
  picture.Allocate(int32_t(w), int32_t(h));
  // Stretches 0..maxval to 0..255, rounding down: 7 of 15 gives 7 * 255 / 15 = 119. Text samples
  // above maxval are held to it first, and 65535 * 255 still fits 32 bits.
  auto scale = [&](uint32_t v) { return uint8_t(std::min<uint32_t>(v, maxval) * 255u / maxval); };
  for (uint32_t y = 0; y < h; ++y) {
    uint8_t* d = picture.ScanLine(int32_t(y));
    for (uint32_t x = 0; x < w; ++x) {
      uint8_t c[3];
      if (kind == 4) {
        const uint8_t byte = p[size_t(y) * ((w + 7) / 8) + x / 8];
        c[0] = c[1] = c[2] = ((byte >> (7 - x % 8)) & 1) ? 0 : 255;  // 1 is black
      } else if (kind == 1) {
        c[0] = c[1] = c[2] = s.Bit() ? 0 : 255;
      } else {
        for (int ch = 0; ch < channels; ++ch) {
          uint32_t v;
          if (binary) {
            const size_t i = (size_t(y) * w + x) * size_t(channels) + size_t(ch);
            // Two-byte samples have the high byte first.
            v = bytesPer == 2 ? uint32_t(p[2 * i] << 8 | p[2 * i + 1]) : p[i];
          } else {
            v = s.Number(65535);
          }
          c[ch] = scale(v);
        }
        if (channels == 1) c[1] = c[2] = c[0];
      }
      // The picture's rows run blue, green, red, the reverse of the file's order.
      d[3 * x] = c[channels == 3 ? 2 : 0];
      d[3 * x + 1] = c[1];
      d[3 * x + 2] = c[0];
    }
  }
}

QByteArray WritePNM(const TIEBitmap& picture, TIOParams& params, char kind) {
  const int32_t w = picture.Width(), h = picture.Height();
  const char magic = kind == 'b' ? '4' : kind == 'g' ? '5' : '6';
  QByteArray out = QByteArray("P") + magic + '\n' + QByteArray::number(w) + ' ' + QByteArray::number(h) + '\n';
  if (kind != 'b') out += "255\n";
  TWritePixels px;
  if (kind == 'b') PrepareThreshold(picture, px);
  else if (kind == 'g') PrepareGrey(picture, px);
  // P4 rows end on a whole byte; the spare low bits stay 0.
  const size_t rowBytes = kind == 'b' ? (size_t(w) + 7) / 8 : kind == 'g' ? size_t(w) : size_t(w) * 3;
  std::vector<uint8_t> row(rowBytes);
  for (int32_t y = 0; y < h; ++y) {
    // Needed for the bitmap kind, which only ORs bits in: without it black pixels of the row above
    // would remain.
    std::fill(row.begin(), row.end(), 0);
    const uint8_t* s = picture.ScanLine(y);
    for (int32_t x = 0; x < w; ++x) {
      if (kind == 'b') {
        // The leftmost pixel is the highest bit: x = 9 sets 0x40 in byte 1. Value 0 is black,
        // which P4 stores as 1.
        if (px.Values[size_t(y) * size_t(w) + size_t(x)] == 0) row[size_t(x) / 8] |= uint8_t(0x80 >> (x % 8));
      } else if (kind == 'g') {
        row[size_t(x)] = px.Values[size_t(y) * size_t(w) + size_t(x)];
      } else {
        row[3 * size_t(x)] = s[3 * x + 2];
        row[3 * size_t(x) + 1] = s[3 * x + 1];
        row[3 * size_t(x) + 2] = s[3 * x];
      }
    }
    out.append(reinterpret_cast<const char*>(row.data()), qsizetype(rowBytes));
  }
  params.BitsPerSample = kind == 'b' ? 1 : 8;
  params.SamplesPerPixel = kind == 'p' ? 3 : 1;
  return out;
}

}  // namespace IECodec
