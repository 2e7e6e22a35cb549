#include "platform/rawdecoder/RawDecode.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include <libraw/libraw.h>

namespace RawDecoder {

namespace {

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

void Say(TReply& reply, TStatus status, const char* text) {
  reply.Status = status;
  std::snprintf(reply.Text, sizeof reply.Text, "%s", text);
}

void Copy(char (&to)[64], const char* from) { std::snprintf(to, sizeof to, "%s", from); }

void LibRawFailed(TReply& reply, int code) {
  if (code == LIBRAW_UNSUFFICIENT_MEMORY) return Say(reply, TStatus::OutOfMemory, "not enough memory");
  Say(reply, TStatus::LibRawError, libraw_strerror(code));
  reply.Code = code;
}

bool SizeAllowed(const TRequest& r, int64_t w, int64_t h) {
  return w > 0 && h > 0 && w <= r.MaxSide && h <= r.MaxSide && w * h <= r.MaxPixels;
}

// LibRaw trusts the offsets and sizes it found in the file when it unpacks; every one of them is
// checked here against the bytes there are first.
bool RawDataInside(TRawDecoder& raw, size_t size) {
  const unpacker_data_t& u = raw.get_internal_data_pointer()->unpacker_data;
  return u.data_offset >= 0 && uint64_t(u.data_offset) < size && u.data_size <= size - uint64_t(u.data_offset);
}

// An uncompressed 8-bit preview (the first IFD of many DNGs) is read here, from the file's own
// bytes: LibRaw 0.20 sizes its buffer for one kind of layout and writes by another (three times
// the buffer for a layered one). Plain previews hold their samples pixel by pixel, layered ones
// one colour plane after the other. Rows go out packed, blue, green, red.
bool ReadUncompressedPreview(const TRawDecoder& raw, const uint8_t* data, size_t size, const TRequest& request,
                             TSink& sink, TReply& reply) {
  const libraw_thumbnail_t& t = raw.imgdata.thumbnail;
  const bool layered = raw.LayeredPreview();
  const unsigned layout = raw.PreviewLayout();
  const unsigned bits = layout ? layout & 31 : 8, samples = layout ? (layout >> 5) & 7 : 3, order = layout >> 8;
  const int64_t offset = raw.PreviewOffset();
  const uint64_t w = t.twidth, h = t.theight;
  if (bits != 8 || samples < 1 || samples > 4 || order > 1 || !SizeAllowed(request, int64_t(w), int64_t(h)))
    return false;
  if (offset <= 0 || uint64_t(offset) >= size || w * h * samples > size - uint64_t(offset)) return false;
  // Where red, green and blue of a pixel lie from its first byte, and the step to the next pixel.
  const uint64_t plane = layered ? w * h : 1, step = layered ? 1 : samples;
  const uint64_t colour = samples >= 3 ? plane : 0;
  uint64_t red = 0, green = colour, blue = 2 * colour;
  if (order == 1) std::swap(red, green);
  uint8_t* d = sink.Space(w * h * 3, reply.PreviewOffset);
  const uint8_t* s = data + offset;
  for (uint64_t i = 0; i < w * h; ++i, s += step, d += 3) {
    d[0] = s[blue];
    d[1] = s[green];
    d[2] = s[red];
  }
  reply.Preview = TPreviewKind::Bgr;
  reply.PreviewWidth = int32_t(w);
  reply.PreviewHeight = int32_t(h);
  reply.PreviewBytes = w * h * 3;
  return true;
}

bool ReadPreview(TRawDecoder& raw, const uint8_t* data, size_t size, const TRequest& request, TSink& sink,
                 TReply& reply) {
  if (raw.PlainPreview() || raw.LayeredPreview()) return ReadUncompressedPreview(raw, data, size, request, sink, reply);
  // LibRaw sizes its buffer right only for JPEG previews: no other kind is unpacked.
  const int64_t offset = raw.PreviewOffset();
  const libraw_thumbnail_t& t = raw.imgdata.thumbnail;
  if (!raw.JpegPreview() || offset <= 0 || uint64_t(offset) >= size || t.tlength == 0 ||
      t.tlength > size - uint64_t(offset) || raw.unpack_thumb() != LIBRAW_SUCCESS)
    return false;
  if (t.tformat != LIBRAW_THUMBNAIL_JPEG || !t.thumb || !t.tlength) return false;
  std::memcpy(sink.Space(t.tlength, reply.PreviewOffset), t.thumb, t.tlength);
  reply.Preview = TPreviewKind::Jpeg;
  reply.PreviewBytes = t.tlength;
  return true;
}

void SetOptions(const TOptions& o, libraw_output_params_t& p) {
  p.half_size = o.HalfSize;
  p.use_auto_wb = o.UseAutoWB;
  p.use_camera_wb = o.UseCameraWB;
  p.four_color_rgb = o.FourColorRGB;
  p.user_qual = std::clamp(o.UserQual, 0, 12);
  p.bright = std::clamp(o.Bright, 0.01f, 100.0f);
  for (int k = 0; k < 4; ++k) p.user_mul[k] = std::clamp(o.UserMul[k], 0.0f, 64.0f);
  p.highlight = std::clamp(o.Highlight, 0, 9);
  p.user_black = std::clamp(o.UserBlack, -1, 65535);
  p.fbdd_noiserd = o.FbddNoiseRd;
  p.threshold = std::clamp(o.Threshold, 0.0f, 10000.0f);
  p.aber[0] = o.Aber[0];
  p.aber[2] = o.Aber[2];
  p.no_auto_bright = o.NoAutoBright;
  p.output_bps = 8;
}

void DecodePicture(TRawDecoder& raw, size_t size, const TRequest& request, TSink& sink, TReply& reply) {
  const libraw_image_sizes_t& sz = raw.imgdata.sizes;
  if (!SizeAllowed(request, sz.width, sz.height) || !SizeAllowed(request, sz.raw_width, sz.raw_height)) {
    reply.Status = TStatus::BadSize;
    const bool rawSize = SizeAllowed(request, sz.width, sz.height);
    reply.Width = rawSize ? sz.raw_width : sz.width;
    reply.Height = rawSize ? sz.raw_height : sz.height;
    return;
  }
  SetOptions(request.Options, raw.imgdata.params);
  if (!RawDataInside(raw, size)) return Say(reply, TStatus::Failed, "the picture data lies outside the file");
  int rc = raw.unpack();
  if (rc == LIBRAW_SUCCESS) rc = raw.dcraw_process();
  if (rc != LIBRAW_SUCCESS) return LibRawFailed(reply, rc);
  int w = 0, h = 0, colors = 0, bps = 0;
  raw.get_mem_image_format(&w, &h, &colors, &bps);
  if (bps != 8 || (colors != 3 && colors != 1) || !SizeAllowed(request, w, h))
    return Say(reply, TStatus::Failed, "unexpected output");
  const uint64_t stride = uint64_t(w) * uint64_t(colors);
  uint8_t* d = sink.Space(stride * uint64_t(h), reply.PictureOffset);
  if ((rc = raw.copy_mem_image(d, int(stride), colors == 3)) != LIBRAW_SUCCESS) return LibRawFailed(reply, rc);
  reply.PictureWidth = w;
  reply.PictureHeight = h;
  reply.PictureColors = colors;
}

}  // namespace

TReply Decode(const uint8_t* data, size_t size, const TRequest& request, TSink& sink) {
  TReply reply;
  try {
    auto raw = std::make_unique<TRawDecoder>();
    int rc = raw->open_buffer(const_cast<uint8_t*>(data), size);
    if (rc != LIBRAW_SUCCESS) {
      LibRawFailed(reply, rc);
      return reply;
    }
    const libraw_image_sizes_t& sz = raw->imgdata.sizes;
    const bool turned = sz.flip & 4;
    reply.Width = turned ? sz.height : sz.width;
    reply.Height = turned ? sz.width : sz.height;
    Copy(reply.Make, raw->imgdata.idata.make);
    Copy(reply.Model, raw->imgdata.idata.model);
    reply.IsoSpeed = raw->imgdata.other.iso_speed;
    reply.Aperture = raw->imgdata.other.aperture;
    reply.Shutter = raw->imgdata.other.shutter;
    const bool preview = request.WantPreview && ReadPreview(*raw, data, size, request, sink, reply);
    if (request.Stop == TStop::AfterIdentify) return reply;
    if (request.Stop == TStop::AfterPreview && (preview || request.HavePreview)) return reply;
    DecodePicture(*raw, size, request, sink, reply);
  } catch (const std::bad_alloc&) {
    Say(reply, TStatus::OutOfMemory, "not enough memory");
  } catch (const std::exception& e) {
    Say(reply, TStatus::Failed, e.what());
  }
  return reply;
}

}  // namespace RawDecoder
