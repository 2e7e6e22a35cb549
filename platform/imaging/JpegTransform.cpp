// Lossless quarter turns on the DCT coefficients. libjpeg reports errors by longjmp, so the
// library is driven from one C-style step that holds no C++ object with a destructor.
#include "platform/imaging/JpegTransform.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include <QtCore/QFile>

#include <jpeglib.h>

#include "platform/vcl/FileRoad.h"

namespace {

struct TTransformError {
  jpeg_error_mgr Mgr;
  jmp_buf Jump;
  char Message[JMSG_LENGTH_MAX];
};

void TransformErrorExit(j_common_ptr cinfo) {
  auto* err = reinterpret_cast<TTransformError*>(cinfo->err);
  (*cinfo->err->format_message)(cinfo, err->Message);
  longjmp(err->Jump, 1);
}

void TransformSilent(j_common_ptr, int) {}

struct TTransformState {
  jpeg_decompress_struct Src;
  jpeg_compress_struct Dst;
  TTransformError SrcErr;
  TTransformError DstErr;
  unsigned char* OutBuf = nullptr;
  unsigned long OutSize = 0;
  jvirt_barray_ptr DstArrays[MAX_COMPONENTS];
  const char* Failure = nullptr;
};

// The block copy of one component. Clockwise: target block (bx, by) comes from source block
// (by, srcRows - 1 - bx); coefficients are transposed and odd target columns negated.
// Anticlockwise: from (srcCols - 1 - by, bx), odd target rows negated.
void TurnComponent(j_decompress_ptr src, jvirt_barray_ptr srcArr, jvirt_barray_ptr dstArr,
                   jpeg_component_info* dc, JDIMENSION srcUsedCols, JDIMENSION srcUsedRows, bool clockwise) {
  for (JDIMENSION by = 0; by < dc->height_in_blocks; ++by) {
    // The target arrays belong to the source's memory manager.
    JBLOCKARRAY drow = (*src->mem->access_virt_barray)(reinterpret_cast<j_common_ptr>(src), dstArr, by, 1, TRUE);
    for (JDIMENSION bx = 0; bx < dc->width_in_blocks; ++bx) {
      JDIMENSION sx, sy;
      if (clockwise) {
        sx = by;
        sy = srcUsedRows - 1 - bx;
      } else {
        sx = srcUsedCols - 1 - by;
        sy = bx;
      }
      JBLOCKARRAY srow =
          (*src->mem->access_virt_barray)(reinterpret_cast<j_common_ptr>(src), srcArr, sy, 1, FALSE);
      const JCOEF* s = srow[0][sx];
      JCOEF* d = drow[0][bx];
      for (int r = 0; r < DCTSIZE; ++r)
        for (int c = 0; c < DCTSIZE; ++c) {
          const JCOEF v = s[c * DCTSIZE + r];
          const bool negate = clockwise ? (c & 1) : (r & 1);
          d[r * DCTSIZE + c] = negate ? JCOEF(-v) : v;
        }
    }
  }
}

bool RunTransform(TTransformState& s, const unsigned char* data, unsigned long size, bool clockwise) {
  if (setjmp(s.SrcErr.Jump)) return false;
  jpeg_create_decompress(&s.Src);
  if (setjmp(s.DstErr.Jump)) return false;
  jpeg_create_compress(&s.Dst);
  if (setjmp(s.SrcErr.Jump)) return false;
  jpeg_mem_src(&s.Src, data, size);
  for (int m = 0; m < 16; ++m) jpeg_save_markers(&s.Src, JPEG_APP0 + m, 0xFFFF);
  jpeg_save_markers(&s.Src, JPEG_COM, 0xFFFF);
  jpeg_read_header(&s.Src, TRUE);
  if (s.Src.num_components < 1 || s.Src.num_components > MAX_COMPONENTS) {
    s.Failure = "unsupported component count";
    return false;
  }
  // The source is cut to whole iMCUs on the edge that becomes the leading one.
  const int mcuW = s.Src.max_h_samp_factor * DCTSIZE, mcuH = s.Src.max_v_samp_factor * DCTSIZE;
  // volatile: read after later setjmp points (a jump there returns at once, but GCC cannot tell).
  const volatile JDIMENSION keptW = clockwise ? s.Src.image_width : (s.Src.image_width / mcuW) * mcuW;
  const volatile JDIMENSION keptH = clockwise ? (s.Src.image_height / mcuH) * mcuH : s.Src.image_height;
  if (keptW == 0 || keptH == 0) {
    s.Failure = "the picture is smaller than one block group";
    return false;
  }
  for (int c = 0; c < s.Src.num_components; ++c) {
    const jpeg_component_info& sc = s.Src.comp_info[c];
    // The target's block grid: the source's, transposed, padded to whole iMCUs of the target.
    const JDIMENSION wBlocks = (keptH * sc.v_samp_factor + mcuH - 1) / mcuH;
    const JDIMENSION hBlocks = (keptW * sc.h_samp_factor + mcuW - 1) / mcuW;
    const JDIMENSION wPad = ((wBlocks + sc.v_samp_factor - 1) / sc.v_samp_factor) * sc.v_samp_factor;
    const JDIMENSION hPad = ((hBlocks + sc.h_samp_factor - 1) / sc.h_samp_factor) * sc.h_samp_factor;
    s.DstArrays[c] = (*s.Src.mem->request_virt_barray)(reinterpret_cast<j_common_ptr>(&s.Src), JPOOL_IMAGE, FALSE,
                                                       wPad, hPad, JDIMENSION(sc.h_samp_factor));
  }
  jvirt_barray_ptr* srcArrays = jpeg_read_coefficients(&s.Src);
  if (setjmp(s.DstErr.Jump)) return false;
  jpeg_copy_critical_parameters(&s.Src, &s.Dst);
  s.Dst.image_width = keptH;
  s.Dst.image_height = keptW;
  for (int c = 0; c < s.Dst.num_components; ++c) {
    jpeg_component_info& dc = s.Dst.comp_info[c];
    std::swap(dc.h_samp_factor, dc.v_samp_factor);
  }
  // Quantisation tables are transposed with the blocks.
  for (int t = 0; t < NUM_QUANT_TBLS; ++t) {
    JQUANT_TBL* q = s.Dst.quant_tbl_ptrs[t];
    if (!q) continue;
    for (int r = 0; r < DCTSIZE; ++r)
      for (int c = r + 1; c < DCTSIZE; ++c) std::swap(q->quantval[r * DCTSIZE + c], q->quantval[c * DCTSIZE + r]);
  }
  jpeg_mem_dest(&s.Dst, &s.OutBuf, &s.OutSize);
  jpeg_write_coefficients(&s.Dst, s.DstArrays);
  for (jpeg_saved_marker_ptr m = s.Src.marker_list; m; m = m->next) {
    // The writer puts its own JFIF header first.
    if (m->marker == JPEG_APP0 && s.Dst.write_JFIF_header && m->data_length >= 5 &&
        std::memcmp(m->data, "JFIF", 5) == 0)
      continue;
    if (m->marker == JPEG_APP0 + 14 && s.Dst.write_Adobe_marker && m->data_length >= 5 &&
        std::memcmp(m->data, "Adobe", 5) == 0)
      continue;
    jpeg_write_marker(&s.Dst, m->marker, m->data, m->data_length);
  }
  // The target's block grid as the writer computed it; the blocks come from the source's.
  if (setjmp(s.SrcErr.Jump)) return false;
  for (int c = 0; c < s.Dst.num_components; ++c) {
    jpeg_component_info* dc = &s.Dst.comp_info[c];
    const jpeg_component_info& sc = s.Src.comp_info[c];
    const JDIMENSION usedCols = (keptW * sc.h_samp_factor + mcuW - 1) / mcuW;
    const JDIMENSION usedRows = (keptH * sc.v_samp_factor + mcuH - 1) / mcuH;
    TurnComponent(&s.Src, srcArrays[c], s.DstArrays[c], dc, usedCols, usedRows, clockwise);
  }
  if (setjmp(s.DstErr.Jump)) return false;
  jpeg_finish_compress(&s.Dst);
  if (setjmp(s.SrcErr.Jump)) return false;
  jpeg_finish_decompress(&s.Src);
  return true;
}

}  // namespace

bool IE_JpegLosslessRotate(const QString& FileName, int Angle, QString* Error) {
  auto fail = [&](const QString& why) {
    if (Error) *Error = why;
    return false;
  };
  if (Angle != 90 && Angle != 270) return fail(QStringLiteral("only quarter turns are lossless"));
  QFile in(FileName);
  QString refusal;
  if (!OpenRegularFileToRead(in, &refusal)) return fail(refusal);
  const QByteArray bytes = in.readAll();
  in.close();
  if (bytes.isEmpty()) return fail(QStringLiteral("empty file"));
  auto* s = static_cast<TTransformState*>(std::calloc(1, sizeof(TTransformState)));
  if (!s) return fail(QStringLiteral("out of memory"));
  s->Src.err = jpeg_std_error(&s->SrcErr.Mgr);
  s->SrcErr.Mgr.error_exit = TransformErrorExit;
  s->SrcErr.Mgr.emit_message = TransformSilent;
  s->Dst.err = jpeg_std_error(&s->DstErr.Mgr);
  s->DstErr.Mgr.error_exit = TransformErrorExit;
  s->DstErr.Mgr.emit_message = TransformSilent;
  const bool ok = RunTransform(*s, reinterpret_cast<const unsigned char*>(bytes.constData()),
                               static_cast<unsigned long>(bytes.size()), Angle == 90);
  QString why = s->Failure ? QString::fromLatin1(s->Failure)
                           : QString::fromLocal8Bit(s->SrcErr.Message[0] ? s->SrcErr.Message : s->DstErr.Message);
  QByteArray out;
  if (ok && s->OutBuf) out = QByteArray(reinterpret_cast<const char*>(s->OutBuf), qsizetype(s->OutSize));
  jpeg_destroy_compress(&s->Dst);
  jpeg_destroy_decompress(&s->Src);
  std::free(s->OutBuf);
  std::free(s);
  if (!ok || out.isEmpty()) return fail(why.isEmpty() ? QStringLiteral("cannot turn the picture") : why);
  QString written;
  if (!WriteFileAtomic(FileName, out.constData(), out.size(), &written, FileFault_SystemText)) return fail(written);
  return true;
}
