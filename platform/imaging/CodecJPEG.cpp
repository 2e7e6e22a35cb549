// JPEG through libjpeg-turbo. libjpeg reports errors by longjmp: every call into the library runs
// in a small step of its own that holds no C++ object, and errors are raised once back in C++.
#include <sys/mman.h>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>

#include <jpeglib.h>
// After jpeglib.h, which it needs.
#include <jerror.h>

#include "platform/imaging/IECodecs.h"
#include "platform/vcl/RowBands.h"

namespace IECodec {

namespace {

struct TJpegError {
  jpeg_error_mgr Mgr;
  jmp_buf Jump;
  char Message[JMSG_LENGTH_MAX];
  // Where decoding stood when the data ran out (the library then goes on with blank data).
  bool Ended = false;
  JDIMENSION EndedAtRow = 0;
  int EndedInScan = 0;
  JDIMENSION EndedAtImcuRow = 0;
  // Asked while decoding: once finished, the library would refuse the question by its error exit.
  bool MultipleScans = false;
};

void ErrorExit(j_common_ptr cinfo) {
  auto* err = reinterpret_cast<TJpegError*>(cinfo->err);
  (*cinfo->err->format_message)(cinfo, err->Message);
  longjmp(err->Jump, 1);
}

void Silent(j_common_ptr, int) {}

// Warnings are quiet, but the end of the data is noted: the picture is then cut.
void NoteEnd(j_common_ptr cinfo, int level) {
  auto* err = reinterpret_cast<TJpegError*>(cinfo->err);
  if (level >= 0 || cinfo->err->msg_code != JWRN_JPEG_EOF || err->Ended || !cinfo->is_decompressor) return;
  const auto* ci = reinterpret_cast<j_decompress_ptr>(cinfo);
  err->Ended = true;
  err->EndedAtRow = ci->output_scanline;
  err->EndedInScan = ci->input_scan_number;
  err->EndedAtImcuRow = ci->input_iMCU_row;
}

// The fewest bytes any Huffman-coded file of this frame takes: every block of a component costs at
// least one bit in its first scan. Arithmetic coding has no such floor.
uint64_t FewestBytes(const jpeg_decompress_struct& ci) {
  if (ci.arith_code || ci.num_components < 1) return 0;
  uint64_t blocks = UINT64_MAX;
  for (int c = 0; c < ci.num_components; ++c)
    blocks = std::min<uint64_t>(blocks, uint64_t(ci.comp_info[c].width_in_blocks) * ci.comp_info[c].height_in_blocks);
  return blocks / 8;
}

// Rows whose data came whole. A single scan is decoded as it arrives: the rows given out before the
// end. Several scans are gathered first: a cut in the first one leaves the rows below without any
// picture; a cut in a later one leaves every row, at less detail.
int32_t RowsReached(const jpeg_decompress_struct& ci, const TJpegError& err) {
  if (!err.Ended) return int32_t(ci.output_height);
  if (!err.MultipleScans) return int32_t(err.EndedAtRow);
  if (err.EndedInScan > 1) return int32_t(ci.output_height);
  const uint64_t rows =
      uint64_t(err.EndedAtImcuRow) * uint64_t(ci.max_v_samp_factor) * uint64_t(ci.min_DCT_scaled_size);
  return int32_t(std::min<uint64_t>(rows, ci.output_height));
}

// Real files never need this many scans; crafted ones use them to make decoding endless.
constexpr int kMaxScans = 500;

void LimitScans(j_common_ptr cinfo) {
  if (cinfo->is_decompressor && reinterpret_cast<j_decompress_ptr>(cinfo)->input_scan_number > kMaxScans) {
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

// A file of several scans is gathered first (buffered-image mode) and given out from the scans
// that arrived whole, so that a file ending inside a later scan's headers still gives its picture.
bool JpegStart(TDecodeState& s) {
  if (setjmp(s.Err.Jump)) return false;
  s.Err.MultipleScans = jpeg_has_multiple_scans(&s.Info);
  s.Info.buffered_image = s.Err.MultipleScans;
  jpeg_start_decompress(&s.Info);
  return true;
}

bool JpegConsume(TDecodeState& s, int& result) {
  if (setjmp(s.Err.Jump)) return false;
  result = jpeg_consume_input(&s.Info);
  return true;
}

bool JpegStartOutput(TDecodeState& s, int scan) {
  if (setjmp(s.Err.Jump)) return false;
  jpeg_start_output(&s.Info, scan);
  return true;
}

bool JpegFinishOutput(TDecodeState& s) {
  if (setjmp(s.Err.Jump)) return false;
  jpeg_finish_output(&s.Info);
  return true;
}

// Reads every scan of a buffered file into *scan, the scan to give out. False on an error, except
// one met after the data ran out with some scan whole: *stopped, and *scan is the last whole one.
bool JpegGather(TDecodeState& s, int* scan, bool* stopped) {
  int whole = 0;
  for (;;) {
    int result = JPEG_SUSPENDED;
    if (!JpegConsume(s, result)) {
      if (!s.Err.Ended || whole == 0) return false;
      *scan = whole;
      *stopped = true;
      return true;
    }
    if (s.Info.input_scan_number > kMaxScans) {
      std::snprintf(s.Err.Message, sizeof s.Err.Message, "too many scans");
      return false;
    }
    if (result == JPEG_SCAN_COMPLETED) whole = s.Info.input_scan_number;
    // A source in memory never suspends: that answer is the end as well.
    if (result == JPEG_REACHED_EOI || result == JPEG_SUSPENDED) break;
  }
  *scan = s.Info.input_scan_number;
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

// The rows of the picture from the started decoder.
bool DecodeRows(TDecodeState& s, TIEBitmap& picture, bool cmyk) {
  jpeg_decompress_struct& ci = s.Info;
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
  return true;
}

// A fresh picture's first touch costs the kernel's zeroing (and, for huge pages, often a
// compaction) of every page, which would otherwise all fall on the decoder's thread: the other
// threads make the pages of a large picture meanwhile, each a part of it.
constexpr int64_t kPrefaultFrom = int64_t(16) << 20;
constexpr int32_t kMostPrefaulters = 7;

// Makes the pages of rows First..Last - 1 without writing a pixel: where the decoder comes first,
// the page is left as it made it.
void MakePages(TIEBitmap& picture, int32_t first, int32_t last) {
  if (last <= first) return;
  constexpr uintptr_t kPage = 4096;
  const auto a = reinterpret_cast<uintptr_t>(picture.ScanLine(first));
  const auto b = reinterpret_cast<uintptr_t>(picture.ScanLine(last - 1));
  const uintptr_t from = (std::min(a, b) + kPage - 1) & ~(kPage - 1);
  const uintptr_t to = (std::max(a, b) + uintptr_t(picture.Width()) * 3) & ~(kPage - 1);
  // Refused by older kernels: the decoder then makes the pages as it writes.
  if (to > from) madvise(reinterpret_cast<void*>(from), to - from, MADV_POPULATE_WRITE);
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
  CheckHeldBy(ci.image_width, ci.image_height, FewestBytes(ci), size);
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
  // The decoder is left where an error stopped it: nothing more is asked of the input then.
  int scan = 0;
  bool stopped = false;
  const bool buffered = ci.buffered_image;
  if (buffered && (!JpegGather(s, &scan, &stopped) || !JpegStartOutput(s, scan))) return false;
  picture.Allocate(int32_t(ci.output_width), int32_t(ci.output_height));
  bool rowsRead = false;
  const int32_t height = int32_t(ci.output_height);
  const int32_t prefaulters =
      int64_t(ci.output_width) * height * 3 < kPrefaultFrom ? 0 : std::min(BE_MaxThreads() - 1, kMostPrefaulters);
  if (prefaulters <= 0) {
    rowsRead = DecodeRows(s, picture, cmyk);
  } else {
    // Job 0 decodes; job k makes the pages of the k-th part of the picture. The cost of a job is
    // set so that each gets a band (a thread) of its own, and the caller does not pump.
    BE_ParallelRows(0, prefaulters, int64_t(1) << 18, [&](int32_t first, int32_t last) {
      for (int32_t job = first; job <= last; ++job)
        if (job == 0)
          rowsRead = DecodeRows(s, picture, cmyk);
        else
          MakePages(picture, height * (job - 1) / prefaulters, height * job / prefaulters);
    });
  }
  if (!rowsRead) return false;
  if (!stopped && ((buffered && !JpegFinishOutput(s)) || !JpegFinish(s))) return false;
  params.Width = int32_t(ci.output_width);
  params.Height = int32_t(ci.output_height);
  params.RowsRead = RowsReached(ci, s.Err);
  params.RowsIncomplete = s.Err.Ended && s.Err.MultipleScans;
  if (params.RowsRead <= 0) Truncated();
  return true;
}

struct TEncodeState {
  jpeg_compress_struct Info;
  TJpegError Err;
  unsigned char* Out = nullptr;  // the buffer given to the library
  unsigned long OutSize = 0;
};

// The rows y0..y1 - 1 of the picture as a JPEG of their own.
struct TEncodeJob {
  int32_t Y0 = 0, Y1 = 0;
  bool Markers = true;  // the file's own markers (resolution, profile, the caller's list)
};

// The encoder's steps, each with its own jump as for decoding.
bool JpegConfigure(TEncodeState& s, int32_t width, int32_t height, const TIOParams& params, bool markers) {
  jpeg_compress_struct& ci = s.Info;
  if (setjmp(s.Err.Jump)) return false;
  const bool grey = params.JPEG_ColorSpace == 1 || (params.SamplesPerPixel == 1 && params.JPEG_ColorSpace != 3 && params.JPEG_ColorSpace != 4);
  const bool cmyk = params.JPEG_ColorSpace == 3 || params.JPEG_ColorSpace == 4;
  ci.image_width = JDIMENSION(width);
  ci.image_height = JDIMENSION(height);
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
  if (!markers) ci.write_JFIF_header = ci.write_Adobe_marker = FALSE;
  return true;
}

bool JpegStartCompress(TEncodeState& s) {
  if (setjmp(s.Err.Jump)) return false;
  jpeg_mem_dest(&s.Info, &s.Out, &s.OutSize);
  jpeg_start_compress(&s.Info, TRUE);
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

bool JpegWriteRows(TEncodeState& s, JSAMPARRAY rows, JDIMENSION count) {
  if (setjmp(s.Err.Jump)) return false;
  jpeg_write_scanlines(&s.Info, rows, count);
  return true;
}

bool JpegFinishCompress(TEncodeState& s) {
  if (setjmp(s.Err.Jump)) return false;
  jpeg_finish_compress(&s.Info);
  return true;
}

// The rows of one job into s.Out. The library writes into the caller's buffer while it lasts and
// moves to one of its own (freed with the state) only when the picture compresses badly.
bool EncodeRows(TEncodeState& s, const TIEBitmap& picture, const TIOParams& params, const TEncodeJob& job) {
  jpeg_compress_struct& ci = s.Info;
  const bool cmyk = params.JPEG_ColorSpace == 3 || params.JPEG_ColorSpace == 4;
  if (!JpegConfigure(s, picture.Width(), job.Y1 - job.Y0, params, job.Markers) || !JpegStartCompress(s)) return false;
  if (job.Markers) {
    if (!params.OutputICCProfile.isEmpty() &&
        !JpegWriteIcc(s, reinterpret_cast<const JOCTET*>(params.OutputICCProfile.constData()),
                      unsigned(params.OutputICCProfile.size())))
      return false;
    for (const TJpegMarker& m : params.JPEG_MarkerList)
      if (m.Data.size() <= 65533 &&
          !JpegWriteMarker(s, m.Marker, reinterpret_cast<const JOCTET*>(m.Data.constData()), unsigned(m.Data.size())))
        return false;
  }
  std::vector<uint8_t> cmykRow(cmyk ? size_t(picture.Width()) * 4 : 0);
  // Whole groups of rows per call: the library converts and downsamples them together.
  constexpr int32_t kGroup = 16;
  JSAMPROW rows[kGroup];
  while (ci.next_scanline < ci.image_height) {
    const int32_t y = job.Y0 + int32_t(ci.next_scanline);
    if (cmyk) {
      // Inverted CMYK (the Adobe marker is written): k' = the largest channel.
      const uint8_t* row = picture.ScanLine(y);
      for (int32_t x = 0; x < picture.Width(); ++x) {
        const uint32_t b = row[3 * x], g = row[3 * x + 1], r = row[3 * x + 2];
        const uint32_t k = std::max({r, g, b});
        uint8_t* o = cmykRow.data() + 4 * x;
        o[0] = uint8_t(k ? (r * 255 + k / 2) / k : 0);
        o[1] = uint8_t(k ? (g * 255 + k / 2) / k : 0);
        o[2] = uint8_t(k ? (b * 255 + k / 2) / k : 0);
        o[3] = uint8_t(k);
      }
      rows[0] = cmykRow.data();
      if (!JpegWriteRows(s, rows, 1)) return false;
      continue;
    }
    const int32_t n = std::min(kGroup, job.Y1 - y);
    for (int32_t i = 0; i < n; ++i) rows[i] = const_cast<JSAMPROW>(picture.ScanLine(y + i));
    if (!JpegWriteRows(s, rows, JDIMENSION(n))) return false;
  }
  return JpegFinishCompress(s);
}

// One encoder from the set-up to its end, writing into the room given while it lasts: the coded
// bytes are the first Length of the room, or Moved when the picture compressed so badly that the
// library went on in a buffer of its own. On an error Ok is false and Message says why.
struct TEncoded {
  bool Ok = false;
  qsizetype Length = 0;
  QByteArray Moved;
  QByteArray Message;
};

TEncoded EncodeJob(const TIEBitmap& picture, const TIOParams& params, const TEncodeJob& job, unsigned char* room,
                   size_t roomSize) {
  auto s = std::make_unique<TEncodeState>();
  s->Info.err = jpeg_std_error(&s->Err.Mgr);
  s->Err.Mgr.error_exit = ErrorExit;
  s->Err.Mgr.emit_message = Silent;
  s->Err.Message[0] = 0;
  s->Out = room;
  s->OutSize = static_cast<unsigned long>(roomSize);
  jpeg_create_compress(&s->Info);
  TEncoded out;
  try {
    out.Ok = EncodeRows(*s, picture, params, job);
  } catch (...) {
    jpeg_destroy_compress(&s->Info);
    if (s->Out != room) std::free(s->Out);
    throw;
  }
  if (!out.Ok)
    out.Message = QByteArray(s->Err.Message);
  else if (s->Out == room)
    out.Length = qsizetype(s->OutSize);
  else
    out.Moved = QByteArray(reinterpret_cast<const char*>(s->Out), qsizetype(s->OutSize));
  jpeg_destroy_compress(&s->Info);
  if (s->Out != room) std::free(s->Out);
  return out;
}

// Room for the coded rows of a well-compressing picture; only the bytes written are ever touched.
qsizetype CodedRoom(int32_t width, int32_t rows) {
  return qsizetype(std::min<int64_t>(int64_t(width) * rows * 3 / 4 + 65536, int64_t(1) << 30));
}

uint32_t Be16(const char* b, qsizetype at) { return uint32_t(uint8_t(b[at])) << 8 | uint8_t(b[at + 1]); }

// Where the entropy-coded data of a whole file written by the library starts (just past its scan
// header), with the offsets of the frame and scan headers; -1 when the layout is not the expected one.
qsizetype ScanDataStart(const char* file, qsizetype size, qsizetype* frame, qsizetype* scan) {
  qsizetype at = 2;
  while (at + 4 <= size && uint8_t(file[at]) == 0xFF) {
    const uint8_t marker = uint8_t(file[at + 1]);
    const qsizetype length = qsizetype(Be16(file, at + 2));
    if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC && frame) *frame = at;
    if (marker == 0xDA) {
      if (scan) *scan = at;
      return at + 2 + length <= size ? at + 2 + length : -1;
    }
    at += 2 + length;
  }
  return -1;
}

// The side of the encoder's coding unit in pixels with these settings (0 when unknown).
int32_t McuSide(const TIOParams& params, int32_t width) {
  auto s = std::make_unique<TEncodeState>();
  s->Info.err = jpeg_std_error(&s->Err.Mgr);
  s->Err.Mgr.error_exit = ErrorExit;
  s->Err.Mgr.emit_message = Silent;
  jpeg_create_compress(&s->Info);
  int32_t side = 0;
  if (JpegConfigure(*s, width, 1, params, false)) {
    int32_t h = 1, v = 1;
    for (int i = 0; i < s->Info.num_components; ++i) {
      h = std::max(h, s->Info.comp_info[i].h_samp_factor);
      v = std::max(v, s->Info.comp_info[i].v_samp_factor);
    }
    // Square units only: the bands are cut by rows of units of this side.
    if (h == v) side = DCTSIZE * v;
  }
  jpeg_destroy_compress(&s->Info);
  return side;
}

// Tall pictures are written in bands of rows, each coded on its own (on threads) and joined with
// restart markers: the same pixels, the same tables, a few bytes more. Bands need the same tables
// everywhere and no smoothing across their edges: otherwise, and for low pictures, one encoder.
// The file comes in pieces of the bands' buffers, so that it is never copied whole to be joined.
std::vector<TBytePiece> EncodeJPEG(const TIEBitmap& picture, const TIOParams& params) {
  const int32_t width = picture.Width(), height = picture.Height();
  const bool bandable = !params.JPEG_Progressive && !params.JPEG_OptimalHuffman && params.JPEG_Smooth <= 0;
  const int32_t mcuSide = bandable ? McuSide(params, width) : 0;
  const int32_t mcusPerRow = mcuSide ? (width + mcuSide - 1) / mcuSide : 0;
  constexpr int32_t kBandRows = 128;
  const int32_t mcuRowsPerBand = mcuSide ? std::max(1, std::min(kBandRows / mcuSide, 65535 / std::max(1, mcusPerRow))) : 0;
  const int32_t bandRows = mcuRowsPerBand * mcuSide;
  const bool banded = mcuSide > 0 && height > bandRows && mcusPerRow * mcuRowsPerBand <= 65535;
  std::vector<TBytePiece> pieces;
  if (!banded) {
    QByteArray buffer(CodedRoom(width, height), Qt::Uninitialized);
    TEncoded coded = EncodeJob(picture, params, TEncodeJob{0, height, true},
                               reinterpret_cast<unsigned char*>(buffer.data()), size_t(buffer.size()));
    if (!coded.Ok) Fail(QStringLiteral("JPEG error: ") + QString::fromLatin1(coded.Message));
    if (coded.Moved.isNull()) {
      buffer.truncate(coded.Length);
      pieces.push_back({std::move(buffer), 0, coded.Length});
    } else {
      const qsizetype size = coded.Moved.size();
      pieces.push_back({std::move(coded.Moved), 0, size});
    }
    return pieces;
  }
  const int32_t bands = (height + bandRows - 1) / bandRows;
  const qsizetype slot = CodedRoom(width, bandRows);
  std::vector<TBytePiece> parts(static_cast<size_t>(bands));
  std::vector<QByteArray> errors(static_cast<size_t>(bands));
  std::vector<char> done(static_cast<size_t>(bands), 0);
  // The bands of one call are coded one after the other into one buffer on huge pages, each where
  // the last ended: a fresh buffer per band cost a 4 KB page fault for every 4 KB of the file.
  // Every band but the last ends in a restart marker where the library wrote the end marker.
  BE_ParallelRows(0, bands - 1, int64_t(width) * bandRows * 3, [&](int32_t b0, int32_t b1) {
    THugePageBytes room = HugePageBytes(qsizetype(b1 - b0 + 1) * slot);
    char* const base = room.Bytes.data();
    qsizetype at = room.Start;
    for (int32_t b = b0; b <= b1; ++b) {
      const TEncodeJob job{b * bandRows, std::min(height, (b + 1) * bandRows), b == 0};
      TEncoded coded =
          EncodeJob(picture, params, job, reinterpret_cast<unsigned char*>(base + at), size_t(room.Bytes.size() - at));
      if (!coded.Ok) {
        errors[size_t(b)] = coded.Message;
        continue;
      }
      TBytePiece& part = parts[size_t(b)];
      char* bytes = nullptr;
      if (coded.Moved.isNull()) {
        part = {QByteArray(), at, coded.Length};
        bytes = base + at;
        at += coded.Length;
      } else {
        part = {std::move(coded.Moved), 0, 0};
        part.Length = part.Bytes.size();
        bytes = part.Bytes.data();
      }
      if (b + 1 < bands && part.Length >= 2) bytes[part.Length - 1] = char(0xD0 + b % 8);
      done[size_t(b)] = 1;
    }
    for (int32_t b = b0; b <= b1; ++b)
      if (done[size_t(b)] && parts[size_t(b)].Bytes.isNull()) parts[size_t(b)].Bytes = room.Bytes;
  });
  for (int32_t b = 0; b < bands; ++b)
    if (!done[size_t(b)]) Fail(QStringLiteral("JPEG error: ") + QString::fromLatin1(errors[size_t(b)]));
  // The first band's headers with the whole height and the restart interval; then each band's
  // coded data.
  const char* const first = parts[0].Bytes.constData() + parts[0].From;
  qsizetype frame = -1, scanHeader = -1;
  const qsizetype headEnd = ScanDataStart(first, parts[0].Length, &frame, &scanHeader);
  if (headEnd < 0 || frame < 0) Fail(QStringLiteral("JPEG error: unexpected encoder output"));
  QByteArray head;
  head.reserve(headEnd + 6);
  head.append(first, scanHeader);
  head[frame + 5] = char(uint8_t(height >> 8));
  head[frame + 6] = char(uint8_t(height));
  const uint32_t interval = uint32_t(mcusPerRow * mcuRowsPerBand);
  const char restart[6] = {char(0xFF), char(0xDD), 0, 4, char(uint8_t(interval >> 8)), char(uint8_t(interval))};
  head.append(restart, 6);
  head.append(first + scanHeader, headEnd - scanHeader);
  const qsizetype headSize = head.size();
  pieces.reserve(size_t(bands) + 1);
  pieces.push_back({std::move(head), 0, headSize});
  for (int32_t b = 0; b < bands; ++b) {
    TBytePiece& part = parts[size_t(b)];
    const qsizetype start =
        b == 0 ? headEnd : ScanDataStart(part.Bytes.constData() + part.From, part.Length, nullptr, nullptr);
    if (start < 0 || part.Length < start + 2) Fail(QStringLiteral("JPEG error: unexpected encoder output"));
    pieces.push_back({std::move(part.Bytes), part.From + start, part.Length - start});
  }
  return pieces;
}

}  // namespace

void ReadJPEG(const uint8_t* data, size_t size, TIEBitmap& picture, TIOParams& params, bool paramsOnly) {
  auto s = std::make_unique<TDecodeState>();
  s->Info.err = jpeg_std_error(&s->Err.Mgr);
  s->Err.Mgr.error_exit = ErrorExit;
  s->Err.Mgr.emit_message = NoteEnd;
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

std::vector<TBytePiece> WriteJPEGPieces(const TIEBitmap& picture, TIOParams& params) {
  return EncodeJPEG(picture, params);
}

QByteArray WriteJPEG(const TIEBitmap& picture, TIOParams& params) { return JoinPieces(EncodeJPEG(picture, params)); }

}  // namespace IECodec
