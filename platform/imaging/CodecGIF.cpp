// GIF through giflib, one record at a time so that every frame's size is checked before its rows
// are read. Frame N is the logical screen after frames 0..N with their disposal methods.
#include <algorithm>

#include <gif_lib.h>

#include "platform/imaging/IECodecs.h"

namespace IECodec {

namespace {

// The read position over the caller's bytes. At never passes Size, which keeps the subtraction in
// ReadFn from wrapping.
struct TGifInput {
  const uint8_t* Data;
  size_t Size;
  size_t At;
};

// At the end of the data it returns fewer bytes than asked for, which giflib treats as a read
// error.
int ReadFn(GifFileType* gif, GifByteType* out, int n) {
  auto* in = static_cast<TGifInput*>(gif->UserData);
  const size_t take = std::min(size_t(std::max(n, 0)), in->Size - in->At);
  std::memcpy(out, in->Data + in->At, take);
  in->At += take;
  return int(take);
}

// Closes the decoder however ReadGIF is left, exceptions included.
struct TGifCloser {
  GifFileType* Gif = nullptr;
  ~TGifCloser() {
    int err = 0;
    if (Gif) DGifCloseFile(Gif, &err);
  }
};

// GifErrorString returns null for a code it does not know, hence the fallback text.
[[noreturn]] void GifFail(int code) {
  const char* msg = GifErrorString(code);
  Fail(QStringLiteral("GIF error: ") + QString::fromLatin1(msg ? msg : "unknown"));
}

// Returns an empty list when there is no map, so callers must check an index against the size
// before using it.
std::vector<TColor> MapColors(const ColorMapObject* map) {
  std::vector<TColor> out;
  if (!map || !map->Colors) return out;
  for (int i = 0; i < map->ColorCount && i < 256; ++i)
    out.push_back(RGB(map->Colors[i].Red, map->Colors[i].Green, map->Colors[i].Blue));
  return out;
}

// The composed screen: Bgr holds three bytes per pixel and Alpha one, both without row padding.
// Bgr stays empty until the first frame is drawn.
struct TCanvas {
  int32_t W = 0, H = 0;
  std::vector<uint8_t> Bgr, Alpha;
};

// Each of the frame's first Rows rows that was not decoded takes the screen's row of the nearest
// decoded one above it, across the frame's columns.
void FillFromAbove(TCanvas& canvas, const GifImageDesc& desc, const std::vector<char>& got, int32_t Rows) {
  const int32_t x0 = std::clamp(desc.Left, 0, canvas.W), x1 = std::clamp(desc.Left + desc.Width, 0, canvas.W);
  int32_t from = -1;
  for (int32_t row = 0; row < Rows; ++row) {
    const int32_t y = desc.Top + row;
    // Remembers the last decoded row. If an interlaced frame breaks off at row 4 in the second
    // pass, rows 1 to 7 repeat row 0 and rows 9 to 15 repeat row 8.
    if (got[size_t(row)]) from = y;
    if (got[size_t(row)] || from < 0 || from >= canvas.H || y < 0 || y >= canvas.H) continue;
    const size_t src = size_t(from) * size_t(canvas.W) + size_t(x0), dst = size_t(y) * size_t(canvas.W) + size_t(x0);
    std::memcpy(canvas.Bgr.data() + dst * 3, canvas.Bgr.data() + src * 3, size_t(x1 - x0) * 3);
    std::memcpy(canvas.Alpha.data() + dst, canvas.Alpha.data() + src, size_t(x1 - x0));
  }
}

// Walks the compressed blocks without decoding them, up to the null block that ends the image, so
// that the decoder stands at the next record.
void SkipImageData(GifFileType* gif) {
  int codeSize = 0;
  GifByteType* block = nullptr;
  if (DGifGetCode(gif, &codeSize, &block) == GIF_ERROR) GifFail(gif->Error);
  while (block)
    if (DGifGetCodeNext(gif, &block) == GIF_ERROR) GifFail(gif->Error);
}

}  // namespace

// Frames up to the wanted one are decoded and composed, because each may build on those before it;
// later ones are only counted. With paramsOnly no pixels are decoded and picture is not touched.
void ReadGIF(const uint8_t* data, size_t size, TIEBitmap& picture, TIOParams& params, bool paramsOnly) {
  if (size < 6 || std::memcmp(data, "GIF", 3) != 0) Fail(QStringLiteral("not a GIF file"));
  TGifInput in{data, size, 0};
  int err = 0;
  // Declared after the input, so it is destroyed first and the decoder never outlives the data it
  // reads from.
  TGifCloser closer;
  closer.Gif = DGifOpen(&in, ReadFn, &err);
  GifFileType* gif = closer.Gif;
  if (!gif) GifFail(err);
  const std::vector<TColor> global = MapColors(gif->SColorMap);
  params.ColorMap = global;
  params.BitsPerSample = gif->SColorMap ? std::max(1, gif->SColorMap->BitsPerPixel) : 8;
  params.SamplesPerPixel = 1;
  // A background index outside the global map, or a file without one, gives black.
  params.GIF_Background = gif->SBackGroundColor < int(global.size()) ? global[size_t(gif->SBackGroundColor)] : clBlack;
  params.GIF_FlagTranspColor = false;

  const int32_t want = std::max(0, params.ImageIndex);
  TCanvas canvas;
  canvas.W = gif->SWidth;
  canvas.H = gif->SHeight;
  int32_t frames = 0;
  bool done = false;   // frame `want` is composed
  int32_t rowsRead = -1;  // the screen rows frame `want` reached when its data ended early
  // Graphic control of the next frame.
  int disposal = 0, transparent = -1, delay = 0;
  std::vector<uint8_t> previous, previousAlpha, line;
  // One record of the file; false at its end.
  auto readRecord = [&]() -> bool {
    GifRecordType type;
    if (DGifGetRecordType(gif, &type) == GIF_ERROR) GifFail(gif->Error);
    if (type == TERMINATE_RECORD_TYPE) return false;
    if (type == EXTENSION_RECORD_TYPE) {
      int code = 0;
      GifByteType* ext = nullptr;
      if (DGifGetExtension(gif, &code, &ext) == GIF_ERROR) GifFail(gif->Error);
      // The first byte is the block length, the second the packed flags and the next two the
      // delay, low byte first. Flags of 9 mean disposal 2, from (9 >> 2) & 7, and a transparent
      // index, from bit 0.
      if (code == GRAPHICS_EXT_FUNC_CODE && ext && ext[0] >= 4) {
        disposal = (ext[1] >> 2) & 7;
        transparent = (ext[1] & 1) ? ext[4] : -1;
        delay = ext[2] | (ext[3] << 8);
      }
      // The remaining sub-blocks have to be read, or the next record type would be looked for in
      // the middle of the extension.
      while (ext)
        if (DGifGetExtensionNext(gif, &ext) == GIF_ERROR) GifFail(gif->Error);
      return true;
    }
    if (type != IMAGE_DESC_RECORD_TYPE) return true;
    if (DGifGetImageDesc(gif) == GIF_ERROR) GifFail(gif->Error);
    const GifImageDesc desc = gif->Image;
    // Counted before anything can fail in the pixels, so frames also includes a frame that is cut
    // short.
    const int32_t index = frames++;
    if (paramsOnly || done || index > want) {
      // Frame 0 comes here only with paramsOnly, since otherwise it is always composed. The
      // logical screen gives the size, or the frame itself when the screen is empty.
      if (index == 0) {
        params.Width = canvas.W > 0 ? canvas.W : desc.Width;
        params.Height = canvas.H > 0 ? canvas.H : desc.Height;
        if (paramsOnly) {
          // The parameters alone describe the first frame.
          const std::vector<TColor> local = desc.ColorMap ? MapColors(desc.ColorMap) : global;
          params.GIF_Interlaced = desc.Interlace;
          params.GIF_DelayTime = delay;
          params.GIF_FlagTranspColor = transparent >= 0;
          if (transparent >= 0 && size_t(transparent) < local.size()) params.GIF_TranspColor = local[size_t(transparent)];
          params.ColorMap = local;
        }
      }
      SkipImageData(gif);
      // Disposal and transparent index apply to one image only and must not carry over to the
      // next.
      disposal = 0;
      transparent = -1;
      return true;
    }
    // A code of two bits or more stands for at most 4096 pixels.
    CheckHeldBy(desc.Width, desc.Height, uint64_t(std::max(0, desc.Width)) * uint64_t(std::max(0, desc.Height)) / 16384,
                size);
    if (canvas.Bgr.empty()) {
      // An empty logical screen takes the first frame's extent.
      if (canvas.W <= 0 || canvas.H <= 0) {
        canvas.W = desc.Left + desc.Width;
        canvas.H = desc.Top + desc.Height;
      }
      IE_CheckSize(canvas.W, canvas.H);
      const TColor bg = params.GIF_Background;
      canvas.Bgr.resize(size_t(canvas.W) * size_t(canvas.H) * 3);
      for (size_t i = 0; i < canvas.Bgr.size(); i += 3) {
        canvas.Bgr[i] = GetBValue(bg);
        canvas.Bgr[i + 1] = GetGValue(bg);
        canvas.Bgr[i + 2] = GetRValue(bg);
      }
      // The screen starts in the background colour but fully transparent; a pixel becomes opaque
      // once a frame draws it.
      canvas.Alpha.assign(size_t(canvas.W) * size_t(canvas.H), 0);
    }
    IE_CheckSize(desc.Width, desc.Height);
    // Disposal 3 puts back what was there before the frame, so the screen is saved before any of
    // its rows are drawn.
    if (disposal == 3) {
      previous = canvas.Bgr;
      previousAlpha = canvas.Alpha;
    }
    const std::vector<TColor> local = desc.ColorMap ? MapColors(desc.ColorMap) : global;
    line.resize(size_t(desc.Width));
    // The four interlace passes as first row and step. Ten rows arrive as 0 8, then 4, then 2 6,
    // then 1 3 5 7 9.
    static const int kStart[4] = {0, 4, 2, 1}, kStep[4] = {8, 8, 4, 2};
    const int passes = desc.Interlace ? 4 : 1;
    std::vector<char> got(size_t(desc.Height), 0);  // rows of the frame decoded
    bool cut = false;
    for (int pass = 0; pass < passes && !cut; ++pass) {
      for (int32_t row = desc.Interlace ? kStart[pass] : 0; row < desc.Height;
           row += desc.Interlace ? kStep[pass] : 1) {
        if (DGifGetLine(gif, line.data(), desc.Width) == GIF_ERROR) {
          // The wanted frame keeps the rows its data reached: below the cut in the first pass,
          // every row in a later one, a row no pass has given yet showing the nearest one above.
          const int32_t reached = pass == 0 ? row : desc.Height;
          // A cut is tolerated only in the wanted frame and only after at least one row. A damaged
          // earlier frame fails the read, because the wanted one is composed on top of it.
          if (index != want || reached <= 0) GifFail(gif->Error);
          FillFromAbove(canvas, desc, got, reached);
          // Counted in screen rows from the top, so the frame's own offset is added.
          rowsRead = std::clamp(desc.Top + reached, 0, canvas.H);
          params.RowsIncomplete = desc.Interlace;
          cut = true;
          break;
        }
        got[size_t(row)] = 1;
        const int32_t y = desc.Top + row;
        // A row outside the screen has still been decoded, which keeps the decoder in step; it is
        // just not drawn.
        if (y < 0 || y >= canvas.H) continue;
        for (int32_t x = 0; x < desc.Width; ++x) {
          const int32_t cx = desc.Left + x;
          const uint8_t v = line[size_t(x)];
          // A transparent pixel leaves both colour and alpha of the earlier frames in place.
          if (cx >= canvas.W || v == transparent) continue;
          const TColor c = v < local.size() ? local[v] : clBlack;
          const size_t at = size_t(y) * size_t(canvas.W) + size_t(cx);
          canvas.Bgr[at * 3] = GetBValue(c);
          canvas.Bgr[at * 3 + 1] = GetGValue(c);
          canvas.Bgr[at * 3 + 2] = GetRValue(c);
          canvas.Alpha[at] = 255;
        }
      }
    }
    // The wanted frame is kept as it is shown, so its own disposal is not carried out.
    if (index == want) {
      done = true;
      params.GIF_DelayTime = delay;
      params.GIF_FlagTranspColor = transparent >= 0;
      if (transparent >= 0 && size_t(transparent) < local.size()) params.GIF_TranspColor = local[size_t(transparent)];
      params.ColorMap = local;
      params.GIF_Interlaced = desc.Interlace;
      if (cut) return false;  // nothing follows the end of the data
    } else if (disposal == 2) {
      // Disposal 2 clears the frame's rectangle, clipped to the screen, by making it transparent;
      // the colours underneath stay.
      for (int32_t y = std::max(0, desc.Top); y < std::min(canvas.H, desc.Top + desc.Height); ++y)
        for (int32_t x = std::max(0, desc.Left); x < std::min(canvas.W, desc.Left + desc.Width); ++x)
          canvas.Alpha[size_t(y) * size_t(canvas.W) + size_t(x)] = 0;
    } else if (disposal == 3 && !previous.empty()) {
      // The saved copies are swapped back in; the next frame with disposal 3 overwrites them.
      canvas.Bgr.swap(previous);
      canvas.Alpha.swap(previousAlpha);
    }
    disposal = 0;
    transparent = -1;
    return true;
  };
  for (;;) {
    try {
      if (!readRecord()) break;
    } catch (const EInvalidGraphic&) {
      // A damaged tail after the frame we wanted does not spoil it.
      if (done || (frames > 0 && paramsOnly)) break;
      throw;
    }
  }
  if (frames == 0) Fail(QStringLiteral("the GIF file holds no picture"));
  // When a damaged tail ended the loop, this is the number of frames met up to there.
  params.ImageCount = frames;
  if (paramsOnly) return;
  if (!done) Fail(QStringLiteral("the GIF file has no frame %1").arg(want));
  params.Width = canvas.W;
  params.Height = canvas.H;
  if (rowsRead >= 0) params.RowsRead = rowsRead;
  picture.Allocate(canvas.W, canvas.H);
  // The alpha plane is written only when some pixel is not fully opaque.
  const bool anyClear = std::find_if(canvas.Alpha.begin(), canvas.Alpha.end(), [](uint8_t a) { return a != 255; }) !=
                        canvas.Alpha.end();
  for (int32_t y = 0; y < canvas.H; ++y) {
    std::memcpy(picture.ScanLine(y), canvas.Bgr.data() + size_t(y) * size_t(canvas.W) * 3, size_t(canvas.W) * 3);
    if (anyClear)
      std::memcpy(picture.AlphaLine(y), canvas.Alpha.data() + size_t(y) * size_t(canvas.W), size_t(canvas.W));
  }
}

namespace {

// giflib takes any count other than n as a write error.
int WriteFn(GifFileType* gif, const GifByteType* data, int n) {
  static_cast<QByteArray*>(gif->UserData)->append(reinterpret_cast<const char*>(data), n);
  return n;
}

// Smallest squared RGB distance; the lowest index wins a tie, and an empty palette gives 0.
int NearestIndex(const std::vector<TColor>& pal, TColor c) {
  int best = 0, bestDist = INT32_MAX;
  for (size_t i = 0; i < pal.size(); ++i) {
    const int dr = GetRValue(pal[i]) - GetRValue(c), dg = GetGValue(pal[i]) - GetGValue(c),
              db = GetBValue(pal[i]) - GetBValue(c);
    const int d = dr * dr + dg * dg + db * db;
    if (d < bestDist) {
      bestDist = d;
      best = int(i);
    }
  }
  return best;
}

// Cleans up when writing fails midway. After a normal close Gif is null, and only the map is left
// to free.
struct TGifWriter {
  GifFileType* Gif = nullptr;
  ColorMapObject* Map = nullptr;
  ~TGifWriter() {
    int err = 0;
    if (Gif) EGifCloseFile(Gif, &err);
    if (Map) GifFreeMapObject(Map);
  }
};

}  // namespace

QByteArray WriteGIF(const TIEBitmap& picture, TIOParams& params) {
  const int32_t bits = std::clamp(RequestedBits(params), 1, 8);
  TWritePixels px;
  PrepareIndexed(picture, bits, params.GIF_Dither, px);
  return WriteGIFIndexed(picture.Width(), picture.Height(), px.Palette, px.Values, params);
}

// Needs 1 to 256 colours and exactly one index per pixel. Params receives the palette and depth
// actually written.
QByteArray WriteGIFIndexed(int32_t w, int32_t h, const std::vector<TColor>& palette,
                           const std::vector<uint8_t>& indexes, TIOParams& params) {
  // GIF stores sizes in 16 bits.
  if (w > 65535 || h > 65535) Fail(QStringLiteral("the picture is too large for a GIF file"));
  if (palette.empty() || palette.size() > 256 || indexes.size() != size_t(w) * size_t(h))
    Fail(QStringLiteral("the GIF picture has no palette"));
  params.ColorMap = palette;
  // Must be declared before the writer: if an error is thrown, closing the encoder may still
  // append to these bytes.
  QByteArray out;
  TGifWriter wr;
  int err = 0;
  wr.Gif = EGifOpen(&out, WriteFn, &err);
  if (!wr.Gif) GifFail(err);
  // The colour table holds a power of two entries.
  int mapBits = 1;
  while ((1 << mapBits) < int(palette.size())) ++mapBits;
  // Unused entries are black. Five colours give mapBits 3 and a table of eight; a single colour
  // still gets two.
  std::vector<GifColorType> colors(size_t(1) << mapBits, GifColorType{0, 0, 0});
  for (size_t i = 0; i < palette.size(); ++i)
    colors[i] = GifColorType{GetRValue(palette[i]), GetGValue(palette[i]), GetBValue(palette[i])};
  // giflib copies the map into the screen descriptor, so this one stays ours to free.
  wr.Map = GifMakeMapObject(1 << mapBits, colors.data());
  // Graphic control extensions belong to GIF89a. The version goes out with the screen descriptor,
  // so it has to be set before that.
  EGifSetGifVersion(wr.Gif, true);
  const int bg = NearestIndex(palette, params.GIF_Background);
  if (EGifPutScreenDesc(wr.Gif, w, h, mapBits, bg, wr.Map) == GIF_ERROR) GifFail(wr.Gif->Error);
  if (params.GIF_FlagTranspColor) {
    // Transparency is a property of an index, so every pixel with the nearest palette entry
    // becomes transparent, even if the exact colour is not in the palette.
    const int t = NearestIndex(palette, params.GIF_TranspColor);
    // Flag bit 0 marks the transparent index as valid; disposal and delay are zero.
    const GifByteType gce[4] = {1, 0, 0, GifByteType(t)};
    if (EGifPutExtension(wr.Gif, GRAPHICS_EXT_FUNC_CODE, 4, gce) == GIF_ERROR) GifFail(wr.Gif->Error);
  }
  // No local map is given, so the frame uses the global one.
  if (EGifPutImageDesc(wr.Gif, 0, 0, w, h, params.GIF_Interlaced, nullptr) == GIF_ERROR) GifFail(wr.Gif->Error);
  static const int kStart[4] = {0, 4, 2, 1}, kStep[4] = {8, 8, 4, 2};
  const int passes = params.GIF_Interlaced ? 4 : 1;
  std::vector<GifPixelType> line(static_cast<size_t>(w));
  for (int pass = 0; pass < passes; ++pass)
    for (int32_t y = params.GIF_Interlaced ? kStart[pass] : 0; y < h; y += params.GIF_Interlaced ? kStep[pass] : 1) {
      // Indexes beyond the palette would show an undefined colour.
      const uint8_t* src = indexes.data() + size_t(y) * size_t(w);
      // The table may be larger than the palette, so the index is checked against the palette; one
      // beyond it becomes 0.
      for (int32_t x = 0; x < w; ++x) line[size_t(x)] = src[x] < palette.size() ? src[x] : 0;
      if (EGifPutLine(wr.Gif, line.data(), w) == GIF_ERROR) GifFail(wr.Gif->Error);
    }
  // Closed by hand because this writes the trailer and can fail, and the destructor would drop the
  // error.
  const int closeResult = EGifCloseFile(wr.Gif, &err);
  // Cleared before the result is checked, so that the destructor does not close the encoder a
  // second time.
  wr.Gif = nullptr;
  if (closeResult == GIF_ERROR) GifFail(err);
  params.BitsPerSample = mapBits;
  params.SamplesPerPixel = 1;
  return out;
}

}  // namespace IECodec
