/*
 * Turns a picture into palette indexes once, in Assign, and then serves everything else from that
 * stored result. ToBitmap and the two save methods read the same size, palette and
 * one-byte-per-pixel index rows, so a palette edited in between shows up in both.
 */
#include "platform/imaging/GIFImage.h"

#include <QtCore/QDir>
#include <algorithm>

#include "platform/imaging/IECodecs.h"
#include "platform/imaging/IEQuantize.h"
#include "platform/vcl/Bitmap.h"
#include "platform/vcl/FileRoad.h"
#include "platform/vcl/Streams.h"

void TGIFImage::Assign(const TBitmap& Source) {
  TIEBitmap picture;
  picture.Assign(Source);
  W = picture.Width();
  H = picture.Height();
  IECodec::TWritePixels px;
  // The depth is held to 1..8 because an index is one byte; ColorBits 12 gives at most 256
  // entries.
  IECodec::PrepareIndexed(picture, std::clamp(ColorBits, 1, 8), Dither, px);
  Colors = px.Palette;
  Indexes = std::move(px.Values);
}

void TGIFImage::ToBitmap(TBitmap& Target) const {
  TBitmap b;
  b.SetPixelFormat(pf8bit);
  TPalette pal;
  for (TColor c : Colors) pal.push_back({GetRValue(c), GetGValue(c), GetBValue(c), 0});
  b.SetPalette(pal);
  b.SetSize(W, H);
  for (int32_t y = 0; y < H; ++y) std::copy_n(Indexes.data() + size_t(y) * size_t(W), W, b.ScanLine(y));
  Target.Assign(b);
}

void TGIFImage::SaveToFile(const QString& FileName) const {
  const QByteArray bytes = SaveToBytes();
  QString error;
  if (!WriteFileAtomic(FileName, bytes.constData(), bytes.size(), &error)) throw EFCreateError(error);
}

QByteArray TGIFImage::SaveToBytes() const {
  TIOParams params;
  params.GIF_FlagTranspColor = Transparent;
  params.GIF_TranspColor = TransparentColor;
  // Works on a copy, so saving leaves the stored indexes alone.
  std::vector<uint8_t> idx = Indexes;
  if (Transparent) {
    // GIF knows one transparent entry: every entry of that colour is folded into the first.
    const auto first = std::find_if(Colors.begin(), Colors.end(),
                                    [&](TColor c) { return (c & 0xFFFFFF) == (TransparentColor & 0xFFFFFF); });
    // If entries 2 and 5 both match, pixels of 5 become 2; without a match the indexes stay as
    // they are.
    if (first != Colors.end()) {
      const uint8_t to = uint8_t(first - Colors.begin());
      for (uint8_t& v : idx)
        if ((Colors[v] & 0xFFFFFF) == (TransparentColor & 0xFFFFFF)) v = to;
    }
  }
  return IECodec::WriteGIFIndexed(W, H, Colors, idx, params);
}
