// JPEG 2000 through OpenJPEG: the code stream (.j2k, .j2c, .jpc) and the JP2 file.
#include <algorithm>
#include <cmath>

#include <openjpeg.h>

#include "platform/imaging/IECodecs.h"

namespace IECodec {

namespace {

// A read position over memory that the caller keeps alive. The three callbacks below hold At
// within 0..Size, which is what makes the subtraction in InRead valid.
struct TOpjInput {
  const uint8_t* Data;
  size_t Size;
  size_t At;
};

OPJ_SIZE_T InRead(void* buf, OPJ_SIZE_T n, void* user) {
  auto* in = static_cast<TOpjInput*>(user);
  // OpenJPEG takes -1 as the end of the data. A request that is only partly covered gets what
  // remains: 10 bytes left out of 100 asked returns 10.
  if (in->At >= in->Size) return OPJ_SIZE_T(-1);
  const size_t take = std::min<size_t>(n, in->Size - in->At);
  std::memcpy(buf, in->Data + in->At, take);
  in->At += take;
  return take;
}
OPJ_OFF_T InSkip(OPJ_OFF_T n, void* user) {
  auto* in = static_cast<TOpjInput*>(user);
  // Moving exactly to the end is allowed; going past it or backwards is refused and leaves the
  // position unchanged.
  if (n < 0 || in->At + size_t(n) > in->Size) return -1;
  in->At += size_t(n);
  return n;
}
OPJ_BOOL InSeek(OPJ_OFF_T pos, void* user) {
  auto* in = static_cast<TOpjInput*>(user);
  if (pos < 0 || size_t(pos) > in->Size) return OPJ_FALSE;
  in->At = size_t(pos);
  return OPJ_TRUE;
}

// A growing output with a movable write position. Seeking back and writing again replaces bytes in
// place, and Buf never shrinks, so its size is the furthest point reached.
struct TOpjOutput {
  std::vector<uint8_t> Buf;
  size_t At = 0;
};

OPJ_SIZE_T OutWrite(void* buf, OPJ_SIZE_T n, void* user) {
  auto* out = static_cast<TOpjOutput*>(user);
  if (out->At + n > out->Buf.size()) out->Buf.resize(out->At + n);
  std::memcpy(out->Buf.data() + out->At, buf, n);
  out->At += n;
  return n;
}
OPJ_OFF_T OutSkip(OPJ_OFF_T n, void* user) {
  auto* out = static_cast<TOpjOutput*>(user);
  out->At += size_t(n);
  // Skipped space must exist in the buffer even if nothing is written there later; resize fills it
  // with zeros.
  if (out->At > out->Buf.size()) out->Buf.resize(out->At);
  return n;
}
OPJ_BOOL OutSeek(OPJ_OFF_T pos, void* user) {
  auto* out = static_cast<TOpjOutput*>(user);
  out->At = size_t(pos);
  if (out->At > out->Buf.size()) out->Buf.resize(out->At);
  return OPJ_TRUE;
}

void Quiet(const char*, void*) {}
// Keeps the first message only, since later ones tend to be consequences of it. The text is
// trimmed because it goes to the end of an exception message.
void KeepError(const char* msg, void* user) {
  auto* s = static_cast<QString*>(user);
  if (s->isEmpty()) s->append(QString::fromLatin1(msg).trimmed());
}

// Owns the three library handles and frees them on every way out, exceptions included. Null
// handles are skipped, so a handle released early must be set to null.
struct TOpj {
  opj_codec_t* Codec = nullptr;
  opj_stream_t* Stream = nullptr;
  opj_image_t* Image = nullptr;
  ~TOpj() {
    if (Image) opj_image_destroy(Image);
    if (Stream) opj_stream_destroy(Stream);
    if (Codec) opj_destroy_codec(Codec);
  }
};

// A component sample as 8 bits.
inline uint8_t Sample(const opj_image_comp_t& c, OPJ_UINT32 x, OPJ_UINT32 y) {
  // A subsampled component has fewer samples than the picture has pixels: with dx = 2 and 50
  // columns, x = 99 reads column 49. The limit to the last column needs c.w to be at least 1,
  // which ReadJ2K checks before calling, as it does for the height.
  const OPJ_UINT32 cx = std::min(x / std::max<OPJ_UINT32>(1, c.dx), c.w - 1);
  const OPJ_UINT32 cy = std::min(y / std::max<OPJ_UINT32>(1, c.dy), c.h - 1);
  int64_t v = c.data[size_t(cy) * c.w + cx];
  // Signed samples are centred on zero; adding half the range makes them unsigned, so at 8 bits
  // -128 becomes 0.
  if (c.sgnd) v += int64_t(1) << (c.prec - 1);
  // Other depths are shifted to 8 bits: a 12-bit 4095 becomes 255, a 4-bit 9 becomes 144.
  const int shift = int(c.prec) - 8;
  if (shift > 0) v >>= shift;
  else if (shift < 0) v <<= -shift;
  return uint8_t(std::clamp<int64_t>(v, 0, 255));
}

// The codestream's SIZ segment: the picture's extent and its tile grid. The decoder sets up
// every tile while reading the header, so a few bytes asking for tens of thousands of tiles cost
// seconds and hundreds of megabytes before any size check could refuse them.
struct TJ2KGrid {
  // The fields are 64 bits wide because the tile count is a product of two numbers of up to 32
  // bits each.
  uint64_t Width = 0, Height = 0, Tiles = 0;
};

// False when no SIZ segment is found where it belongs (the decoder then reports the fault).
bool ReadGrid(const uint8_t* data, size_t size, bool jp2, TJ2KGrid& grid) {
  TByteReader r(data, size);
  try {
    if (jp2) {
      // The codestream is the content of the top-level "jp2c" box.
      for (;;) {
        if (!r.Has(8)) return false;
        const size_t start = r.Pos();
        uint64_t length = r.U32BE();
        const uint32_t type = r.U32BE();
        // A length of 1 announces a 64-bit length after the type, which makes the box header 16
        // bytes instead of 8.
        if (length == 1) length = r.U64BE();
        // Tested before the length, so a codestream box of length 0, meaning that it runs to the
        // end of the file, is still accepted.
        if (type == 0x6A703263) break;  // "jp2c"
        // Any other box of length 0 leaves no room for a codestream after it. A length shorter
        // than the header already read would move the position back, and the loop might never end.
        if (length == 0 || length < r.Pos() - start || length > size - start) return false;
        r.Seek(start + size_t(length));
      }
    }
    // The start marker must be followed at once by the SIZ marker.
    if (r.U16BE() != 0xFF4F || r.U16BE() != 0xFF51) return false;
    r.Skip(4);  // Lsiz, Rsiz
    const uint64_t xsiz = r.U32BE(), ysiz = r.U32BE(), xo = r.U32BE(), yo = r.U32BE();
    const uint64_t xt = r.U32BE(), yt = r.U32BE(), xto = r.U32BE(), yto = r.U32BE();
    // Keeps the unsigned subtractions below from wrapping and the tile sizes from being zero
    // divisors.
    if (xo >= xsiz || yo >= ysiz || xt == 0 || yt == 0 || xto > xo || yto > yo) return false;
    grid.Width = xsiz - xo;
    grid.Height = ysiz - yo;
    // Partial tiles count, so each axis rounds up: 1000 x 600 with tiles of 256 and no offsets
    // gives 4 * 3 = 12.
    grid.Tiles = ((xsiz - xto + xt - 1) / xt) * ((ysiz - yto + yt - 1) / yt);
    return true;
  } catch (const EInvalidGraphic&) {
    // The reader throws when the data ends too early; here that only means the grid is unknown.
    return false;
  }
}

// Tiles of 64 x 64 pixels on average at the least once a picture has more than 4096 of them.
void CheckGrid(const uint8_t* data, size_t size, bool jp2) {
  TJ2KGrid grid;
  if (!ReadGrid(data, size, jp2, grid)) return;
  // A 1000 x 1000 picture may have 4096 tiles, one of 10000 x 10000 may have 24414.
  if (grid.Tiles > std::max<uint64_t>(4096, grid.Width * grid.Height / 4096))
    Fail(QStringLiteral("the JPEG 2000 picture has too many tiles (%1)").arg(grid.Tiles));
}

}  // namespace

// The order is fixed: the grid check before the library sees the data, the header, the parameters,
// the size check, and only then the decoding. Samples of any depth end up as 8-bit blue, green,
// red, with alpha on its own line.
void ReadJ2K(const uint8_t* data, size_t size, TIEBitmap& picture, TIOParams& params, bool paramsOnly) {
  if (size < 12) Fail(QStringLiteral("not a JPEG 2000 file"));
  // The size test above guarantees the 12 bytes compared here.
  const bool jp2 = std::memcmp(data, "\0\0\0\x0CjP  \r\n\x87\n", 12) == 0;
  if (!jp2 && !(data[0] == 0xFF && data[1] == 0x4F)) Fail(QStringLiteral("not a JPEG 2000 file"));
  CheckGrid(data, size, jp2);
  TOpj o;
  QString error;
  o.Codec = opj_create_decompress(jp2 ? OPJ_CODEC_JP2 : OPJ_CODEC_J2K);
  opj_set_info_handler(o.Codec, Quiet, nullptr);
  opj_set_warning_handler(o.Codec, Quiet, nullptr);
  opj_set_error_handler(o.Codec, KeepError, &error);
  opj_dparameters_t dp;
  opj_set_default_decoder_parameters(&dp);
  if (!opj_setup_decoder(o.Codec, &dp)) Fail(QStringLiteral("JPEG 2000 error"));
  TOpjInput in{data, size, 0};
  o.Stream = opj_stream_default_create(OPJ_TRUE);
  opj_stream_set_user_data(o.Stream, &in, nullptr);
  // The callbacks cannot tell the library how long the data is, so the length is given separately.
  opj_stream_set_user_data_length(o.Stream, size);
  opj_stream_set_read_function(o.Stream, InRead);
  opj_stream_set_skip_function(o.Stream, InSkip);
  opj_stream_set_seek_function(o.Stream, InSeek);
  if (!opj_read_header(o.Stream, o.Codec, &o.Image) || !o.Image)
    Fail(QStringLiteral("JPEG 2000 error: ") + error);
  // The picture is a rectangle on a reference grid that need not start at zero: x0 = 100 and x1 =
  // 740 make it 640 wide.
  const int64_t w = int64_t(o.Image->x1) - o.Image->x0, h = int64_t(o.Image->y1) - o.Image->y0;
  const uint32_t comps = o.Image->numcomps;
  // Limited to the range of int32_t because IE_CheckSize has not run yet and a paramsOnly call
  // never reaches it.
  params.Width = int32_t(std::clamp<int64_t>(w, 0, INT32_MAX));
  params.Height = int32_t(std::clamp<int64_t>(h, 0, INT32_MAX));
  params.SamplesPerPixel = int32_t(std::min<uint32_t>(comps, 4));
  params.BitsPerSample = comps ? int32_t(o.Image->comps[0].prec) : 8;
  params.J2000_ColorSpace = comps < 3 ? 0 : o.Image->color_space == OPJ_CLRSPC_SYCC ? 2 : 1;
  params.ImageCount = 1;
  if (paramsOnly) return;
  // Must stay ahead of opj_decode, which allocates the samples of the whole picture.
  IE_CheckSize(w, h);
  if (comps == 0) Fail(QStringLiteral("the JPEG 2000 picture has no components"));
  if (comps > 4) {
    // Only colour and alpha are shown; further components would cost memory for nothing.
    const OPJ_UINT32 first[4] = {0, 1, 2, 3};
    // The library accepts this choice only between reading the header and decoding.
    if (!opj_set_decoded_components(o.Codec, 4, first, OPJ_FALSE)) Fail(QStringLiteral("JPEG 2000 error: ") + error);
  }
  if (!opj_decode(o.Codec, o.Stream, o.Image) || !opj_end_decompress(o.Codec, o.Stream))
    Fail(QStringLiteral("JPEG 2000 error: ") + error);
  const opj_image_t& img = *o.Image;
  // Counted again because decoding can change the number of components: a palette in a JP2 file
  // turns one index component into several.
  const uint32_t n = std::min<uint32_t>(img.numcomps, 4);
  if (n == 0) Fail(QStringLiteral("the JPEG 2000 picture has no components"));
  for (uint32_t i = 0; i < n; ++i) {
    const opj_image_comp_t& c = img.comps[i];
    // Sample relies on these limits: it subtracts 1 from the width and height and shifts by prec -
    // 1.
    if (!c.data || c.w == 0 || c.h == 0 || c.prec == 0 || c.prec > 31) Fail(QStringLiteral("the JPEG 2000 picture is damaged"));
  }
  if (img.icc_profile_buf && img.icc_profile_len) {
    // Copied, because the library's buffer goes away with the image.
    params.InputICCProfile = QByteArray(reinterpret_cast<const char*>(img.icc_profile_buf), int(img.icc_profile_len));
    params.OutputICCProfile = params.InputICCProfile;
  }
  picture.Allocate(int32_t(w), int32_t(h));
  const bool colour = n >= 3;
  // Two components are grey with alpha and four are colour with alpha; one or three have none.
  const bool alpha = n == 2 || n >= 4;
  const bool sycc = img.color_space == OPJ_CLRSPC_SYCC;
  for (OPJ_UINT32 y = 0; y < OPJ_UINT32(h); ++y) {
    uint8_t* d = picture.ScanLine(int32_t(y));
    uint8_t* a = alpha ? picture.AlphaLine(int32_t(y)) : nullptr;
    for (OPJ_UINT32 x = 0; x < OPJ_UINT32(w); ++x) {
      int r, g, b;
      if (colour) {
        r = Sample(img.comps[0], x, y);
        g = Sample(img.comps[1], x, y);
        b = Sample(img.comps[2], x, y);
        if (sycc) {
          // Chroma is centred on 128. With Y = 100, Cb = 128 and Cr = 228, cr is 100 and the
          // result is red 240, green 29, blue 100.
          const int yy = r, cb = g - 128, cr = b - 128;
          r = std::clamp(yy + int(std::lround(1.402 * cr)), 0, 255);
          g = std::clamp(yy - int(std::lround(0.344136 * cb + 0.714136 * cr)), 0, 255);
          b = std::clamp(yy + int(std::lround(1.772 * cb)), 0, 255);
        }
      } else {
        r = g = b = Sample(img.comps[0], x, y);
      }
      d[3 * x] = uint8_t(b);
      d[3 * x + 1] = uint8_t(g);
      d[3 * x + 2] = uint8_t(r);
      if (a) a[x] = Sample(img.comps[colour ? 3 : 1], x, y);
    }
  }
}

// Builds a planar image from the interleaved rows, encodes it into memory and returns the bytes.
// Alpha is written only for a colour picture that has the channel and when 32 bits are requested.
QByteArray WriteJ2K(const TIEBitmap& picture, TIOParams& params, bool jp2) {
  const OPJ_UINT32 w = OPJ_UINT32(picture.Width()), h = OPJ_UINT32(picture.Height());
  const bool grey = params.J2000_ColorSpace == 0 || params.SamplesPerPixel == 1;
  const bool alpha = !grey && picture.HasAlphaChannel() && RequestedBits(params) == 32;
  const OPJ_UINT32 comps = grey ? 1 : alpha ? 4 : 3;
  std::vector<opj_image_cmptparm_t> cp(comps);
  for (auto& c : cp) {
    std::memset(&c, 0, sizeof c);
    c.dx = c.dy = 1;
    c.w = w;
    c.h = h;
    c.prec = 8;
    c.sgnd = 0;
  }
  TOpj o;
  QString error;
  o.Image = opj_image_create(comps, cp.data(), grey ? OPJ_CLRSPC_GRAY : OPJ_CLRSPC_SRGB);
  if (!o.Image) Fail(QStringLiteral("out of memory"));
  // The component sizes alone do not set the picture's extent; the encoder takes it from these
  // corners, with x0 and y0 left at zero.
  o.Image->x1 = w;
  o.Image->y1 = h;
  // Tells the library that the fourth component is opacity, not another colour.
  if (alpha) o.Image->comps[3].alpha = 1;
  for (OPJ_UINT32 y = 0; y < h; ++y) {
    const uint8_t* s = picture.ScanLine(int32_t(y));
    const uint8_t* a = alpha ? picture.AlphaLine(int32_t(y)) : nullptr;
    for (OPJ_UINT32 x = 0; x < w; ++x) {
      const size_t i = size_t(y) * w + x;
      if (grey) {
        o.Image->comps[0].data[i] = Luma(s[3 * x + 2], s[3 * x + 1], s[3 * x]);
      } else {
        o.Image->comps[0].data[i] = s[3 * x + 2];
        o.Image->comps[1].data[i] = s[3 * x + 1];
        o.Image->comps[2].data[i] = s[3 * x];
        if (a) o.Image->comps[3].data[i] = a[x];
      }
    }
  }
  opj_cparameters_t ep;
  opj_set_default_encoder_parameters(&ep);
  // The rate is the compressed size as a fraction of the plain size; 1 or more is lossless.
  const double rate = params.J2000_Rate;
  if (rate > 0 && rate < 1) {
    ep.tcp_numlayers = 1;
    // The library wants a compression ratio, the inverse of the fraction: 0.1 becomes 10. The
    // irreversible wavelet goes with it, as exact samples are given up anyway.
    ep.tcp_rates[0] = float(1.0 / rate);
    ep.cp_disto_alloc = 1;
    ep.irreversible = 1;
  } else {
    ep.tcp_numlayers = 1;
    // A rate of 0 asks for no size limit, which with the default reversible wavelet keeps the
    // samples exact.
    ep.tcp_rates[0] = 0;
    ep.cp_disto_alloc = 1;
  }
  // The colour transform needs three components, so grey never uses it. Lossy colour always does;
  // lossless colour does unless J2000_ColorSpace is 1.
  ep.tcp_mct = (!grey && params.J2000_ColorSpace != 1) || (!grey && rate > 0 && rate < 1) ? 1 : 0;
  // Fewer resolution levels for tiny pictures (each level halves the picture).
  while (ep.numresolution > 1 && ((w >> (ep.numresolution - 1)) == 0 || (h >> (ep.numresolution - 1)) == 0))
    --ep.numresolution;
  o.Codec = opj_create_compress(jp2 ? OPJ_CODEC_JP2 : OPJ_CODEC_J2K);
  opj_set_info_handler(o.Codec, Quiet, nullptr);
  opj_set_warning_handler(o.Codec, Quiet, nullptr);
  opj_set_error_handler(o.Codec, KeepError, &error);
  if (!opj_setup_encoder(o.Codec, &ep, o.Image)) Fail(QStringLiteral("JPEG 2000 error: ") + error);
  TOpjOutput out;
  o.Stream = opj_stream_default_create(OPJ_FALSE);
  opj_stream_set_user_data(o.Stream, &out, nullptr);
  opj_stream_set_write_function(o.Stream, OutWrite);
  opj_stream_set_skip_function(o.Stream, OutSkip);
  opj_stream_set_seek_function(o.Stream, OutSeek);
  // The three steps must run in this order, and the first failure stops the rest.
  if (!opj_start_compress(o.Codec, o.Image, o.Stream) || !opj_encode(o.Codec, o.Stream) ||
      !opj_end_compress(o.Codec, o.Stream))
    Fail(QStringLiteral("JPEG 2000 error: ") + error);
  // The stream holds a pointer to out, which is destroyed before o, so it is closed here. Clearing
  // the handle keeps the destructor from freeing it twice.
  opj_stream_destroy(o.Stream);
  o.Stream = nullptr;
  // Reports what was really written, which may be fewer channels than the caller asked for.
  params.SamplesPerPixel = int32_t(comps);
  params.BitsPerSample = 8;
  return QByteArray(reinterpret_cast<const char*>(out.Buf.data()), qsizetype(out.Buf.size()));
}

}  // namespace IECodec
