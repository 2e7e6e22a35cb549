// JPEG through libjpeg-turbo. libjpeg reports errors by longjmp: every call into the library runs
// in a small step of its own that holds no C++ object, and errors are raised once back in C++.
#include <csetjmp>
#include <cstdio>
#include <cstdlib>

#include <jpeglib.h>

#include "platform/imaging/IECodecs.h"

namespace IECodec {

namespace {

struct TJpegError {
  jpeg_error_mgr Mgr;
  jmp_buf Jump;
  char Message[JMSG_LENGTH_MAX];
};

void ErrorExit(j_common_ptr cinfo) {
  auto* err = reinterpret_cast<TJpegError*>(cinfo->err);
  (*cinfo->err->format_message)(cinfo, err->Message);
  longjmp(err->Jump, 1);
}

void Silent(j_common_ptr, int) {}

// Real files never need this many scans; crafted ones use them to make decoding endless.
void LimitScans(j_common_ptr cinfo) {
  if (cinfo->is_decompressor && reinterpret_cast<j_decompress_ptr>(cinfo)->input_scan_number > 500) {
    auto* err = reinterpret_cast<TJpegError*>(cinfo->err);
    std::snprintf(err->Message, sizeof err->Message, "too many scans");
    longjmp(err->Jump, 1);
  }
}

const unsigned kStdLuminance[64] = {16, 11, 10, 16, 24,  40,  51,  61,  12, 12, 14, 19, 26,  58,  60,  55,
                                    14, 13, 16, 24, 40,  57,  69,  56,  14, 17, 22, 29, 51,  87,  80,  62,
                                    18, 22, 37, 56, 68,  109, 103, 77,  24, 35, 55, 64, 81,  104, 113, 92,
                                    49, 64, 78, 87, 103, 121, 120, 101, 72, 92, 95, 98, 112, 100, 103, 99};

// The IJG quality that gives this luminance table, estimated from its mean scale.
int32_t EstimateQuality(const JQUANT_TBL* t) {
  if (!t) return 0;
  double scale = 0;
  for (int i = 0; i < 64; ++i) scale += t->quantval[i] * 100.0 / kStdLuminance[i];
  scale /= 64;
  const double q = scale <= 100 ? (200 - scale) / 2 : 5000 / scale;
  return std::clamp(int32_t(q + 0.5), 1, 100);
}

struct TDecodeState {
  jpeg_decompress_struct Info;
  TJpegError Err;
  jpeg_progress_mgr Progress;
};

void FillParams(jpeg_decompress_struct& ci, TIOParams& params) {
  params.Width = int32_t(ci.image_width);
  params.Height = int32_t(ci.image_height);
  params.BitsPerSample = 8;
  params.SamplesPerPixel = ci.num_components == 1 ? 1 : ci.num_components == 4 ? 4 : 3;
  if (ci.density_unit == 1 && ci.X_density) {
    params.DpiX = ci.X_density;
    params.DpiY = ci.Y_density ? ci.Y_density : ci.X_density;
  } else if (ci.density_unit == 2 && ci.X_density) {
    params.DpiX = int32_t(ci.X_density * 2.54 + 0.5);
    params.DpiY = int32_t((ci.Y_density ? ci.Y_density : ci.X_density) * 2.54 + 0.5);
  }
  params.JPEG_Progressive = ci.progressive_mode;
  switch (ci.jpeg_color_space) {
    case JCS_GRAYSCALE: params.JPEG_ColorSpace = 1; break;
    case JCS_RGB: params.JPEG_ColorSpace = 0; break;
    case JCS_CMYK: params.JPEG_ColorSpace = 3; break;
    case JCS_YCCK: params.JPEG_ColorSpace = 4; break;
    default: params.JPEG_ColorSpace = 2;
  }
  params.JPEG_Quality = EstimateQuality(ci.quant_tbl_ptrs[0]);
  params.ImageCount = 1;
  params.JPEG_MarkerList.clear();
  params.InputICCProfile.clear();
  for (jpeg_saved_marker_ptr m = ci.marker_list; m; m = m->next) {
    const uint8_t* d = m->data;
    const unsigned n = m->data_length;
    if (m->marker == JPEG_APP0 + 1 && n > 6 && std::memcmp(d, "Exif\0\0", 6) == 0) {
      ReadExifBlock(QByteArray(reinterpret_cast<const char*>(d + 6), int(n - 6)), params);
    } else if (m->marker == JPEG_APP0 + 13 && n > 14 && std::memcmp(d, "Photoshop 3.0", 14) == 0) {
      ReadIptcFromPhotoshop(d + 14, n - 14, params);
    } else if (m->marker == JPEG_APP0 + 2 && n > 14 && std::memcmp(d, "ICC_PROFILE", 12) == 0) {
      // Joined below by libjpeg's own reader.
    } else if (!(m->marker == JPEG_APP0 && n >= 5 && std::memcmp(d, "JFIF", 5) == 0)) {
      params.JPEG_MarkerList.push_back({uint8_t(m->marker), QByteArray(reinterpret_cast<const char*>(d), int(n))});
    }
  }
}

// libjpeg reports errors by longjmp. Each step below sets the jump and calls the library with
// plain C data only, so a jump never passes over a C++ object; the C++ work (parameters, the
// picture, row buffers) happens between the steps. False, with the message in Err, on an error.
bool JpegReadHeader(TDecodeState& s, const uint8_t* data, size_t size) {
  jpeg_decompress_struct& ci = s.Info;
  if (setjmp(s.Err.Jump)) return false;
  jpeg_mem_src(&ci, data, static_cast<unsigned long>(size));
  for (int m = 0; m < 16; ++m) jpeg_save_markers(&ci, JPEG_APP0 + m, 0xFFFF);
  jpeg_save_markers(&ci, JPEG_COM, 0xFFFF);
  jpeg_read_header(&ci, TRUE);
  return true;
}

bool JpegReadIccProfile(TDecodeState& s, JOCTET** icc, unsigned* length) {
  if (setjmp(s.Err.Jump)) return false;
  if (!jpeg_read_icc_profile(&s.Info, icc, length)) *icc = nullptr;
  return true;
}

bool JpegStart(TDecodeState& s) {
  if (setjmp(s.Err.Jump)) return false;
  jpeg_start_decompress(&s.Info);
  return true;
}

bool JpegReadRow(TDecodeState& s, JSAMPROW row) {
  if (setjmp(s.Err.Jump)) return false;
  jpeg_read_scanlines(&s.Info, &row, 1);
  return true;
}

bool JpegFinish(TDecodeState& s) {
  if (setjmp(s.Err.Jump)) return false;
  jpeg_finish_decompress(&s.Info);
  return true;
}

// Returns false with the library's message in Err when decoding failed.
bool Decode(TDecodeState& s, const uint8_t* data, size_t size, TIEBitmap& picture, TIOParams& params,
            bool paramsOnly) {
  jpeg_decompress_struct& ci = s.Info;
  if (!JpegReadHeader(s, data, size)) return false;
  FillParams(ci, params);
  JOCTET* icc = nullptr;
  unsigned iccLen = 0;
  if (!JpegReadIccProfile(s, &icc, &iccLen)) return false;
  if (icc) {
    params.InputICCProfile = QByteArray(reinterpret_cast<const char*>(icc), int(iccLen));
    params.OutputICCProfile = params.InputICCProfile;
    std::free(icc);
  }
  if (paramsOnly) return true;
  IE_CheckSize(ci.image_width, ci.image_height);
  // Reduced decoding when a smaller picture is enough.
  if (params.RequestedWidth > 0 && params.RequestedHeight > 0) {
    for (unsigned denom = 8; denom >= 2; denom /= 2)
      if (ci.image_width / denom >= unsigned(params.RequestedWidth) &&
          ci.image_height / denom >= unsigned(params.RequestedHeight)) {
        ci.scale_num = 1;
        ci.scale_denom = denom;
        break;
      }
  }
  const bool cmyk = ci.jpeg_color_space == JCS_CMYK || ci.jpeg_color_space == JCS_YCCK;
  ci.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_BGR;
  if (!JpegStart(s)) return false;
  picture.Allocate(int32_t(ci.output_width), int32_t(ci.output_height));
  std::vector<uint8_t> cmykRow(cmyk ? size_t(ci.output_width) * 4 : 0);
  // The Adobe convention stores CMYK inverted.
  const bool inverted = ci.saw_Adobe_marker;
  while (ci.output_scanline < ci.output_height) {
    const int32_t y = int32_t(ci.output_scanline);
    uint8_t* row = picture.ScanLine(y);
    if (!JpegReadRow(s, cmyk ? cmykRow.data() : row)) return false;
    if (cmyk) {
      for (uint32_t x = 0; x < ci.output_width; ++x) {
        uint32_t c = cmykRow[4 * x], m = cmykRow[4 * x + 1], yy = cmykRow[4 * x + 2], k = cmykRow[4 * x + 3];
        if (!inverted) {
          c = 255 - c;
          m = 255 - m;
          yy = 255 - yy;
          k = 255 - k;
        }
        row[3 * x + 2] = uint8_t((c * k + 127) / 255);
        row[3 * x + 1] = uint8_t((m * k + 127) / 255);
        row[3 * x] = uint8_t((yy * k + 127) / 255);
      }
    }
  }
  if (!JpegFinish(s)) return false;
  params.Width = int32_t(ci.output_width);
  params.Height = int32_t(ci.output_height);
  return true;
}

struct TEncodeState {
  jpeg_compress_struct Info;
  TJpegError Err;
  unsigned char* Out = nullptr;
  unsigned long OutSize = 0;
};

// The encoder's steps, each with its own jump as for decoding.
bool JpegStartCompress(TEncodeState& s, const TIEBitmap& picture, const TIOParams& params) {
  jpeg_compress_struct& ci = s.Info;
  if (setjmp(s.Err.Jump)) return false;
  jpeg_mem_dest(&ci, &s.Out, &s.OutSize);
  const bool grey = params.JPEG_ColorSpace == 1 || (params.SamplesPerPixel == 1 && params.JPEG_ColorSpace != 3 && params.JPEG_ColorSpace != 4);
  const bool cmyk = params.JPEG_ColorSpace == 3 || params.JPEG_ColorSpace == 4;
  ci.image_width = JDIMENSION(picture.Width());
  ci.image_height = JDIMENSION(picture.Height());
  ci.input_components = cmyk ? 4 : 3;
  ci.in_color_space = cmyk ? JCS_CMYK : JCS_EXT_BGR;
  jpeg_set_defaults(&ci);
  if (grey) jpeg_set_colorspace(&ci, JCS_GRAYSCALE);
  else if (params.JPEG_ColorSpace == 0) jpeg_set_colorspace(&ci, JCS_RGB);
  else if (params.JPEG_ColorSpace == 4) jpeg_set_colorspace(&ci, JCS_YCCK);
  jpeg_set_quality(&ci, std::clamp(params.JPEG_Quality, 1, 100), TRUE);
  ci.dct_method = params.JPEG_DCTMethod == 1 ? JDCT_IFAST : params.JPEG_DCTMethod == 2 ? JDCT_FLOAT : JDCT_ISLOW;
  ci.smoothing_factor = std::clamp(params.JPEG_Smooth, 0, 100);
  ci.optimize_coding = params.JPEG_OptimalHuffman ? TRUE : FALSE;
  if (params.JPEG_Progressive) jpeg_simple_progression(&ci);
  ci.density_unit = 1;
  ci.X_density = UINT16(std::clamp(params.DpiX, 1, 65535));
  ci.Y_density = UINT16(std::clamp(params.DpiY, 1, 65535));
  jpeg_start_compress(&ci, TRUE);
  return true;
}

bool JpegWriteIcc(TEncodeState& s, const JOCTET* data, unsigned length) {
  if (setjmp(s.Err.Jump)) return false;
  jpeg_write_icc_profile(&s.Info, data, length);
  return true;
}

bool JpegWriteMarker(TEncodeState& s, int marker, const JOCTET* data, unsigned length) {
  if (setjmp(s.Err.Jump)) return false;
  jpeg_write_marker(&s.Info, marker, data, length);
  return true;
}

bool JpegWriteRow(TEncodeState& s, JSAMPROW row) {
  if (setjmp(s.Err.Jump)) return false;
  jpeg_write_scanlines(&s.Info, &row, 1);
  return true;
}

bool JpegFinishCompress(TEncodeState& s) {
  if (setjmp(s.Err.Jump)) return false;
  jpeg_finish_compress(&s.Info);
  return true;
}

bool Encode(TEncodeState& s, const TIEBitmap& picture, const TIOParams& params) {
  jpeg_compress_struct& ci = s.Info;
  const bool cmyk = params.JPEG_ColorSpace == 3 || params.JPEG_ColorSpace == 4;
  if (!JpegStartCompress(s, picture, params)) return false;
  if (!params.OutputICCProfile.isEmpty() &&
      !JpegWriteIcc(s, reinterpret_cast<const JOCTET*>(params.OutputICCProfile.constData()),
                    unsigned(params.OutputICCProfile.size())))
    return false;
  for (const TJpegMarker& m : params.JPEG_MarkerList)
    if (m.Data.size() <= 65533 &&
        !JpegWriteMarker(s, m.Marker, reinterpret_cast<const JOCTET*>(m.Data.constData()), unsigned(m.Data.size())))
      return false;
  std::vector<uint8_t> cmykRow(cmyk ? size_t(picture.Width()) * 4 : 0);
  while (ci.next_scanline < ci.image_height) {
    const uint8_t* row = picture.ScanLine(int32_t(ci.next_scanline));
    if (cmyk) {
      // Inverted CMYK (the Adobe marker is written): k' = the largest channel.
      for (int32_t x = 0; x < picture.Width(); ++x) {
        const uint32_t b = row[3 * x], g = row[3 * x + 1], r = row[3 * x + 2];
        const uint32_t k = std::max({r, g, b});
        uint8_t* o = cmykRow.data() + 4 * x;
        o[0] = uint8_t(k ? (r * 255 + k / 2) / k : 0);
        o[1] = uint8_t(k ? (g * 255 + k / 2) / k : 0);
        o[2] = uint8_t(k ? (b * 255 + k / 2) / k : 0);
        o[3] = uint8_t(k);
      }
    }
    if (!JpegWriteRow(s, const_cast<JSAMPROW>(cmyk ? cmykRow.data() : row))) return false;
  }
  return JpegFinishCompress(s);
}

}  // namespace

void ReadJPEG(const uint8_t* data, size_t size, TIEBitmap& picture, TIOParams& params, bool paramsOnly) {
  auto s = std::make_unique<TDecodeState>();
  s->Info.err = jpeg_std_error(&s->Err.Mgr);
  s->Err.Mgr.error_exit = ErrorExit;
  s->Err.Mgr.emit_message = Silent;
  s->Err.Message[0] = 0;
  jpeg_create_decompress(&s->Info);
  s->Progress.progress_monitor = LimitScans;
  s->Info.progress = &s->Progress;
  bool ok = false;
  try {
    ok = Decode(*s, data, size, picture, params, paramsOnly);
  } catch (...) {
    jpeg_destroy_decompress(&s->Info);
    throw;
  }
  jpeg_destroy_decompress(&s->Info);
  if (!ok) Fail(QStringLiteral("JPEG error: ") + QString::fromLatin1(s->Err.Message));
}

QByteArray WriteJPEG(const TIEBitmap& picture, TIOParams& params) {
  auto s = std::make_unique<TEncodeState>();
  s->Info.err = jpeg_std_error(&s->Err.Mgr);
  s->Err.Mgr.error_exit = ErrorExit;
  s->Err.Mgr.emit_message = Silent;
  s->Err.Message[0] = 0;
  jpeg_create_compress(&s->Info);
  bool ok = false;
  try {
    ok = Encode(*s, picture, params);
  } catch (...) {
    jpeg_destroy_compress(&s->Info);
    std::free(s->Out);
    throw;
  }
  QByteArray out;
  if (ok) out = QByteArray(reinterpret_cast<const char*>(s->Out), int(s->OutSize));
  jpeg_destroy_compress(&s->Info);
  std::free(s->Out);
  if (!ok) Fail(QStringLiteral("JPEG error: ") + QString::fromLatin1(s->Err.Message));
  return out;
}

}  // namespace IECodec
