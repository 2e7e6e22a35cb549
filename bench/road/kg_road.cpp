// Our road from file to file, for timing the whole process beside other tools on the same
// pictures (../shared/bench/peers.sh). Not shipped.
//
//   kg_road [--threads N] IN OUT [OPERATION ARGS...]
//
// Opens IN as the editor opens a picture, runs the operation, and saves OUT by its extension
// (JPEG at quality 90, PNG with the default settings); OUT "null:" saves nothing, for timing the
// open alone. Threads: 0 = one per processor.
// Operations: copy (none), blur RADIUS, usm, lanczos PERCENT, rotate DEGREES, gamma EXPONENT.
// bench/road/ours.tsv times the road rows at the plain and AVX2 levels beside the peers, with
// the id pattern 'a-jpeg-24|b-blur10-24|c-usm-24|d-lanczos50-24|e-rot17-bil-24|f-gamma-24':
//   EXTRA=bench/road/ours.tsv bash ../shared/bench/peers.sh /tmp/bench-data PATTERN

#include <QtCore/QString>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "KG_Lib/BitmapEditor.h"
#include "KG_Lib/GBlur.h"
#include "KG_Lib/Resample32bit.h"
#include "document/ImageIO.h"
#include "platform/vcl/Bitmap.h"
#include "platform/vcl/RowBands.h"
#include "platform/vcl/SysUtils.h"

namespace {

int Usage() {
  std::fprintf(stderr,
               "usage: kg_road [--threads N] IN OUT [copy | blur RADIUS | usm | lanczos PERCENT | "
               "rotate DEGREES | gamma EXPONENT]\n");
  return 2;
}

double Number(const char* text, bool& ok) {
  char* end = nullptr;
  const double v = std::strtod(text, &end);
  ok = ok && end && end != text && *end == 0;
  return v;
}

}  // namespace

int main(int argc, char** argv) {
  int i = 1;
  int32_t threads = 0;
  if (i + 1 < argc && std::strcmp(argv[i], "--threads") == 0) {
    threads = std::atoi(argv[i + 1]);
    i += 2;
  }
  if (argc - i < 2) return Usage();
  const QString in = QString::fromLocal8Bit(argv[i]), out = QString::fromLocal8Bit(argv[i + 1]);
  const std::string op = argc - i > 2 ? argv[i + 2] : "copy";
  const char* arg = argc - i > 3 ? argv[i + 3] : nullptr;
  bool ok = true;
  const double value = arg ? Number(arg, ok) : 0;
  const bool needsArg = op == "blur" || op == "lanczos" || op == "rotate" || op == "gamma";
  if (!ok || (needsArg && !arg) || (op != "copy" && op != "usm" && !needsArg)) return Usage();
  BE_SetMaxThreads(threads);

  TBitmap picture;
  try {
    ImgIO_LoadPicture(picture, in, QString());
    const TInclusiveRect whole = BE_WholeRect(picture);
    Tbitmapeditor editor;
    if (op == "blur") {
      GBlur_GaussianBlur(picture, value);
    } else if (op == "usm") {
      editor.UnsharpMask(&picture, whole, 60, 0, 0, 10, 0, 2.0f, 2.0);
    } else if (op == "lanczos") {
      const auto& k = ResampleKernelTable[5];
      Resample32bit_Stretch24bit(picture, std::max(1, int32_t(picture.Width() * value / 100 + 0.5)),
                                 std::max(1, int32_t(picture.Height() * value / 100 + 0.5)), k.Support, k.Kernel);
    } else if (op == "rotate") {
      editor.RotateDegrees(&picture, true, value, TPoint{picture.Width() / 2, picture.Height() / 2}, 0);
    } else if (op == "gamma") {
      TbeToneTable table;
      Tbitmapeditor::GammaTable(table, 1.0f, float(value));
      editor.ApplyTable(table, &picture, whole);
    }
  } catch (const EKavroError& e) {
    std::fprintf(stderr, "kg_road: %s\n", qPrintable(e.Message));
    return 1;
  }
  QString error;
  if (out == QLatin1String("null:")) return 0;
  if (!ImgIO_SaveByExtension(picture, out, 90, false, false, false, 24, true, &error)) {
    std::fprintf(stderr, "kg_road: %s\n", qPrintable(error));
    return 1;
  }
  return 0;
}
