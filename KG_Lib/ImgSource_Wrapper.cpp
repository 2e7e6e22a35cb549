/*
 * Turns filter requests into calls to functions exported by a shared library. Operations go
 * through Run, which takes the Busy flag, gives Target the size and format of Source, runs the
 * operation's lambda and then unloads the library, also after an exception. Inside the lambda,
 * FillImageInfo describes the picture, BottomUp turns a bitmap into an address and a stride, and
 * IS5_FN fetches the export and passes it the engine settings. Exports that take only 3-byte
 * pixels go through RunColourOnly, which sits on top of Run and converts to 24 bits and back.
 */
#include "KG_Lib/ImgSource_Wrapper.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <dlfcn.h>

#include "KG_Lib/ImgSource_Wrapper_Const.h"
#include "KG_Lib/ImgSource_Wrapper_Headers.h"
#include "KG_Lib/kg_ImageProcessing_Filters.h"
#include "kg_install.h"
#include "kg_paths.h"
#include "platform/vcl/BandFloor.h"
#include "platform/vcl/Bitmap.h"
#include "platform/vcl/FileRoad.h"
#include "platform/vcl/PixelBuffer.h"
#include "platform/vcl/RowBands.h"
#include "platform/vcl/SysUtils.h"
#include "platform/vcl/VectorLevel.h"

// The first folder that holds the file wins. The build's path is returned unchecked, so when the
// library is nowhere to be found the error comes later, from LoadFunction, and names that last
// path.
QString ImgSource_DefaultLibraryPath() {
  const QString name = QString::fromLatin1(ImgSource_LibraryName);
  const QString programFolder = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalPath();
  // An installation's engine folder, then one beside the program, then the build's.
  for (const QString& folder : {QString(programFolder + QStringLiteral(KG_INSTALL_ENGINE_FROM_BIN)), programFolder}) {
    const QString file = QDir::cleanPath(folder + QLatin1Char('/') + name);
    if (FileRoad_IsFile(file)) return file;
  }
  return QStringLiteral(KG_ISOURCE_DIR) + QLatin1Char('/') + name;
}

namespace {

// Raises EKavroError instead of returning a default, so an operation never runs with a made-up
// value. A null filter ends in the same error with an empty name. The reference points into the
// filter's own list, so use it only while the filter lives.
const TKG_ProcFilter_Param& Param(TKG_ProcFilter* filter, const char* name) {
  const TKG_ProcFilter_Param* p = filter ? filter->Params->Find(QString::fromLatin1(name)) : nullptr;
  if (!p)
    throw EKavroError(QStringLiteral("The filter \"%1\" lacks its parameter \"%2\"")
                          .arg(filter ? filter->Name : QString(), QString::fromLatin1(name)));
  return *p;
}
double ParamFloat(TKG_ProcFilter* f, const char* name) { return Param(f, name).AsFloat(); }
int32_t ParamInt(TKG_ProcFilter* f, const char* name) { return Param(f, name).AsInteger(); }
int32_t ParamSmallInt(TKG_ProcFilter* f, const char* name) { return Param(f, name).AsSmallInt(); }

// The engine counts rows from the bottom of the picture: it gets the bottom row's address and the
// signed distance from one row to the row above it.
struct TRowsView {
  // Address of the bottom row, not of the start of the pixel memory.
  uint8_t* Bits;
  int32_t Stride;
};
// Measures the step between the last two rows, so it follows the bitmap's real memory layout. With
// rows of 12 bytes stored top to bottom, the bottom row of three lies at offset 24 and the one
// above at 12, giving a stride of -12. A single row has no neighbour to measure, so the row length
// is negated instead. The bitmap needs at least one row, which Run ensures by testing Source for
// emptiness.
TRowsView BottomUp(TBitmap& b) {
  uint8_t* last = b.ScanLine(b.Height() - 1);
  const int32_t step = b.Height() > 1 ? int32_t(b.ScanLine(b.Height() - 2) - last) : -b.BytesPerLine();
  return {last, step};
}

}  // namespace

// Starts from zeros, so a null bitmap yields an all-zero description. A format outside the three
// cases keeps its width and height but has 0 bytes per pixel and a stride of 0.
void TImgSource::FillImageInfo(const TBitmap* Bitmap, Byte ChannelMask, ImgSourceImageInfo& Info,
                               bool NoChannelFlags) {
  Info = ImgSourceImageInfo{};
  if (!Bitmap) return;
  Info.Width = Bitmap->Width();
  Info.Height = Bitmap->Height();
  switch (Bitmap->PixelFormat()) {
    case pf8bit:
      Info.BytesPerPixel = 1;
      Info.ChannelFlags = 1;
      break;
    case pf24bit:
      Info.BytesPerPixel = 3;
      Info.ChannelFlags = ChannelMask & 7u;
      break;
    case pf32bit:
      Info.BytesPerPixel = 4;
      Info.ChannelFlags = ChannelMask & 15u;
      break;
    default: break;
  }
  // Comes after the switch so that it overrides whatever the format chose.
  if (NoChannelFlags) Info.ChannelFlags = 0;
  Info.BytesPerPixel2 = Info.BytesPerPixel;
  // Rounds up to a multiple of 4: 5 pixels of 3 bytes take 15 bytes, and (15 + 3) / 4 * 4 gives
  // 16. This value is always positive; the export calls below take their signed strides from
  // TRowsView instead.
  Info.RowStride = (Info.Width * Info.BytesPerPixel + 3) / 4 * 4;
  Info.RowStride2 = Info.RowStride;
}

// True means the caller now owns the flag and must call Leave. Force takes it even when it is
// already set; Run passes false, so an operation started from within another is turned away.
bool TImgSource::TryEnter(bool Force) {
  if (!Force && Busy) return false;
  Busy = true;
  return true;
}

// The handle is kept after the first load, so further lookups in the same operation reuse it. A
// failed load leaves it null, and the next call tries again.
void* TImgSource::LoadFunction(const QString& ExportName) {
  if (!LibraryHandle) {
    const QByteArray path = LibraryPath.toLocal8Bit();
    // RTLD_NOW resolves the library's undefined functions at once, so a missing dependency fails
    // here with a message and not in the middle of a filter. RTLD_LOCAL keeps its symbols from
    // being used to resolve those of libraries loaded later.
    LibraryHandle = dlopen(path.constData(), RTLD_NOW | RTLD_LOCAL);
    if (!LibraryHandle) {
      // dlerror clears its message when read, so it is called once and the pointer kept; it may
      // also return null.
      const char* why = dlerror();
      throw EKavroError(QStringLiteral("The imaging engine \"%1\" cannot be loaded: %2")
                            .arg(LibraryPath, QString::fromLocal8Bit(why ? why : "unknown error")));
    }
  }
  void* fn = dlsym(LibraryHandle, ExportName.toLatin1().constData());
  // The library stays loaded when this raises; the catch block in Run releases it.
  KG_ASSERT(fn, QStringLiteral("The imaging engine has no function \"%1\"").arg(ExportName));
  return fn;
}

// Does nothing without a handle, so the destructor may call it after Run has already unloaded.
void TImgSource::UnloadLibrary() {
  if (!LibraryHandle) return;
  // The exit export has to run before dlclose, since its address may no longer be valid
  // afterwards.
  if (auto exitFn = reinterpret_cast<TIS5_Exit>(dlsym(LibraryHandle, ImgSource_ExitExport))) exitFn();
  dlclose(LibraryHandle);
  LibraryHandle = nullptr;
}

// Skipped while busy; the library is released and Busy cleared on every path.
template <class Call>
void TImgSource::Run(TBitmap* Source, TBitmap* Target, bool InPlace, Call&& call) {
  // The null test comes before TryEnter, and a refused TryEnter leaves the flag alone, so this
  // early return never changes Busy.
  if (!Source || !Target || !TryEnter(false)) return;
  try {
    // In-place exports work on Target alone, so it must first become a copy of Source. Two-image
    // exports get one width, height and pixel size for both pictures, so a Target of another shape
    // is replaced too. A Target that already matches keeps its old pixels until the export writes
    // to it.
    if (InPlace || Target->Width() != Source->Width() || Target->Height() != Source->Height() ||
        Target->PixelFormat() != Source->PixelFormat())
      Target->Assign(*Source);
    // For an empty Source the library is not even loaded, but Target may already have become a
    // copy of it.
    if (!Source->Empty()) call();
  } catch (...) {
    // Unloading comes before Leave, so Busy is still set while the library's exit export runs.
    UnloadLibrary();
    Leave();
    throw;
  }
  UnloadLibrary();
  Leave();
}

// Usable only where this is a TImgSource. The cast is unchecked: Type must match the real
// signature of the export called Name.
#define IS5_FN(Type, Name) reinterpret_cast<Type>(LoadThreaded(*this, QString::fromLatin1(Name)))

namespace {
// Passes the settings on with each fetched export, because Run releases the library after every
// operation and earlier settings may be gone with it. Each setter is optional: if dlsym finds
// none, that setting is skipped without an error.
void* LoadThreaded(TImgSource& engine, const QString& name) {
  void* fn = engine.LoadFunction(name);
  // LoadFunction has returned by now, so LibraryHandle is set and the lookups can use it directly.
  if (auto threads = reinterpret_cast<TIS5_SetThreadCount>(dlsym(engine.LibraryHandle, ImgSource_ThreadsExport)))
    threads(engine.Threads);
  if (auto pump = reinterpret_cast<TIS5_SetWaitPump>(dlsym(engine.LibraryHandle, ImgSource_WaitPumpExport)))
    pump(BE_WaitPump());
  if (auto level = reinterpret_cast<TIS5_SetVectorLevel>(dlsym(engine.LibraryHandle, ImgSource_VectorLevelExport)))
    level(int32_t(VectorLevel()));
  if (auto floor = reinterpret_cast<TIS5_SetBandFloor>(dlsym(engine.LibraryHandle, ImgSource_BandFloorExport)))
    floor(BE_BandFloor());
  // Both functions are handed over in one call, so that memory obtained from the first is released
  // by its counterpart.
  if (auto allocator = reinterpret_cast<TIS5_SetAllocator>(dlsym(engine.LibraryHandle, ImgSource_AllocatorExport)))
    allocator(&KG_AllocateScratchPixels, &KG_FreePixels);
  return fn;
}
}  // namespace

// Size and pixel format appear once and hold for both pictures, which relies on Run having matched
// Target to Source. The argument order is that of the exports.
#define IS5_TWO_IMAGES(info, s, t) s.Bits, info.Width, info.Height, info.BytesPerPixel, s.Stride, t.Bits, t.Stride
#define IS5_IN_PLACE(info, t) t.Bits, info.Width, info.Height, info.BytesPerPixel, t.Stride

// The other two-image operations follow this pattern. Parameters are read inside the lambda, so a
// missing one raises through Run, which unloads and clears Busy; by then Target may already have
// been replaced.
void TImgSource::GaussianBlur(TKG_ProcFilter* Filter, TBitmap* Source, TBitmap* Target) {
  Run(Source, Target, false, [&] {
    // Reading a parameter first also covers a null Filter: Param raises before Filter->ChannelMask
    // is touched.
    const double sigma = ParamFloat(Filter, "Sigma");
    ImgSourceImageInfo info;
    FillImageInfo(Source, Filter->ChannelMask, info, false);
    const TRowsView s = BottomUp(*Source), t = BottomUp(*Target);
    IS5_FN(TIS5_GaussianBlurImage, "_is5_GaussianBlurImage")(IS5_TWO_IMAGES(info, s, t), sigma, info.ChannelFlags);
  });
}

void TImgSource::ZoomBlur(TKG_ProcFilter* Filter, TBitmap* Source, TBitmap* Target) {
  Run(Source, Target, false, [&] {
    const double amount = ParamFloat(Filter, "Amount");
    // The export receives the centre as a pointer to two 32-bit integers, X first; the array lives
    // on the stack until the call returns.
    const int32_t centre[2] = {ParamSmallInt(Filter, "Center_X"), ParamSmallInt(Filter, "Center_Y")};
    ImgSourceImageInfo info;
    FillImageInfo(Source, Filter->ChannelMask, info, false);
    const TRowsView s = BottomUp(*Source), t = BottomUp(*Target);
    IS5_FN(TIS5_ZoomBlur, "_is5_ZoomBlur")(IS5_TWO_IMAGES(info, s, t), amount, centre, info.ChannelFlags);
  });
}

void TImgSource::RadialBlur(TKG_ProcFilter* Filter, TBitmap* Source, TBitmap* Target) {
  Run(Source, Target, false, [&] {
    const int32_t centre[2] = {ParamSmallInt(Filter, "Center_X"), ParamSmallInt(Filter, "Center_Y")};
    const double quality = ParamFloat(Filter, "Quality"), angle = ParamFloat(Filter, "Angle");
    ImgSourceImageInfo info;
    FillImageInfo(Source, Filter->ChannelMask, info, false);
    const TRowsView s = BottomUp(*Source), t = BottomUp(*Target);
    // Angle goes before quality here, the reverse of the order in which they are read.
    IS5_FN(TIS5_RadialBlur, "_is5_RadialBlur")(IS5_TWO_IMAGES(info, s, t), angle, quality, centre, info.ChannelFlags);
  });
}

void TImgSource::MotionBlur(TKG_ProcFilter* Filter, TBitmap* Source, TBitmap* Target) {
  Run(Source, Target, false, [&] {
    const double angle = ParamFloat(Filter, "Angle"), sigma = ParamFloat(Filter, "Sigma");
    ImgSourceImageInfo info;
    FillImageInfo(Source, Filter->ChannelMask, info, false);
    const TRowsView s = BottomUp(*Source), t = BottomUp(*Target);
    IS5_FN(TIS5_MotionBlur, "_is5_MotionBlur")(IS5_TWO_IMAGES(info, s, t), angle, sigma, info.ChannelFlags);
  });
}

void TImgSource::DustAndScratches(TKG_ProcFilter* Filter, TBitmap* Source, TBitmap* Target) {
  Run(Source, Target, false, [&] {
    const int32_t size = ParamInt(Filter, "FilterSize"), threshold = ParamInt(Filter, "Threshold");
    const double amount = ParamFloat(Filter, "Amount");
    ImgSourceImageInfo info;
    FillImageInfo(Source, Filter->ChannelMask, info, false);
    const TRowsView s = BottomUp(*Source), t = BottomUp(*Target);
    // The three parameters go in the order size, threshold, amount, with the channel flags last.
    IS5_FN(TIS5_DustAndScratches, "_is5_DustAndScratches")(IS5_TWO_IMAGES(info, s, t), size, threshold, amount,
                                                           info.ChannelFlags);
  });
}

void TImgSource::BilateralFilter(TKG_ProcFilter* Filter, TBitmap* Source, TBitmap* Target) {
  Run(Source, Target, false, [&] {
    const int32_t size = ParamInt(Filter, "FilterSize"), type = ParamInt(Filter, "FilterType");
    const double sigma = ParamFloat(Filter, "Sigma");
    ImgSourceImageInfo info;
    FillImageInfo(Source, Filter->ChannelMask, info, false);
    const TRowsView s = BottomUp(*Source), t = BottomUp(*Target);
    IS5_FN(TIS5_BilateralFilterImage, "_is5_BilateralFilterImage")(IS5_TWO_IMAGES(info, s, t), size, type, sigma,
                                                                   info.ChannelFlags);
  });
}

void TImgSource::MedianFilter(TKG_ProcFilter* Filter, TBitmap* Source, TBitmap* Target) {
  Run(Source, Target, false, [&] {
    const int32_t size = ParamInt(Filter, "FilterSize");
    const double amount = ParamFloat(Filter, "FilterAmt");
    ImgSourceImageInfo info;
    FillImageInfo(Source, Filter->ChannelMask, info, false);
    const TRowsView s = BottomUp(*Source), t = BottomUp(*Target);
    IS5_FN(TIS5_MedianFilterImage, "_is5_MedianFilterImage")(IS5_TWO_IMAGES(info, s, t), size, amount,
                                                             info.ChannelFlags);
  });
}

// The colour-only exports read 3 bytes per pixel: other pictures go through 24-bit copies whose
// colours are written back (a grey picture gets the result's luminance), so the engine never
// reads past a row of a narrower picture or misreads a wider one.
template <class Fn, class Call>
void TImgSource::RunColourOnly(TBitmap* Source, TBitmap* Target, const char* Export, Call&& call) {
  // Run has given Target the format of Source before this lambda starts, and the write-back below
  // depends on that.
  Run(Source, Target, false, [&] {
    TBitmap s24, t24;
    const bool direct = Source->PixelFormat() == pf24bit;
    TBitmap* s = Source;
    TBitmap* t = Target;
    if (!direct) {
      // With any other format the engine is not called, and Target stays as Run left it.
      if (Source->PixelFormat() != pf8bit && Source->PixelFormat() != pf32bit) return;
      // The conversion works on a copy, so Source keeps its own format. Copying s24 to t24 then
      // gives the result picture the same size and format.
      s24.Assign(*Source);
      s24.SetPixelFormat(pf24bit);
      t24.Assign(s24);
      s = &s24;
      t = &t24;
    }
    ImgSourceImageInfo info;
    // The last argument forces the channel flags to 0, so the mask of 7 has no effect on them.
    FillImageInfo(s, 7, info, true);
    call(IS5_FN(Fn, Export), info, BottomUp(*s), BottomUp(*t));
    if (direct) return;
    // Only 8-bit and 32-bit pictures get this far, so whatever is not 8-bit has 4 bytes per pixel.
    const int32_t bpp = Target->PixelFormat() == pf8bit ? 1 : 4;
    for (int32_t y = 0; y < Target->Height(); ++y) {
      const uint8_t* from = t24.ScanLine(y);
      uint8_t* to = Target->ScanLine(y);
      // Pixels are stored blue, green, red, while TColor holds red in its lowest byte. Bytes 10,
      // 20, 30 thus become 30 | 20 << 8 | 10 << 16, or 0x0A141E, which NearestIndex turns into the
      // single byte of an 8-bit pixel. In a 32-bit picture only the three colour bytes are written
      // and the fourth stays as Target had it.
      for (int32_t x = 0; x < Target->Width(); ++x, from += 3, to += bpp)
        if (bpp == 1)
          to[0] = Target->NearestIndex(TColor(from[2] | (from[1] << 8) | (from[2 - 2] << 16)));
        else
          to[0] = from[0], to[1] = from[1], to[2] = from[2];
    }
  });
}

// The parameters are read before Run is entered, so a missing one raises even while the engine is
// busy, and leaves Target untouched. Capturing them by reference works because the lambda is
// called before this method returns.
void TImgSource::OilPaint(TKG_ProcFilter* Filter, TBitmap* Source, TBitmap* Target) {
  const int32_t brush = ParamInt(Filter, "BrushSize"), density = ParamInt(Filter, "MaxDensity");
  RunColourOnly<TIS5_OilPaintRGB>(Source, Target, "_is5_OilPaintRGB",
                                  [&](TIS5_OilPaintRGB fn, const ImgSourceImageInfo& info, TRowsView s, TRowsView t) {
                                    fn(s.Bits, info.Width, info.Height, s.Stride, t.Bits, t.Stride, brush, density, 0);
                                  });
}

// As in OilPaint, a missing parameter raises before Busy is taken or Target changed.
void TImgSource::Scribble(TKG_ProcFilter* Filter, TBitmap* Source, TBitmap* Target) {
  const int32_t mode = ParamInt(Filter, "Mode"), first = ParamInt(Filter, "FilterFirst"), dark = ParamInt(Filter, "Dark");
  RunColourOnly<TIS5_Scribble>(Source, Target, "_is5_Scribble",
                               [&](TIS5_Scribble fn, const ImgSourceImageInfo& info, TRowsView s, TRowsView t) {
                                 fn(s.Bits, info.Width, info.Height, s.Stride, t.Bits, t.Stride, mode, first, dark);
                               });
}

void TImgSource::WatercolorTint(TKG_ProcFilter* Filter, TBitmap* Source, TBitmap* Target) {
  const double blur = ParamFloat(Filter, "Blur_Amount");
  RunColourOnly<TIS5_WatercolorTintRGB>(
      Source, Target, "_is5_WatercolorTintRGB",
      [&](TIS5_WatercolorTintRGB fn, const ImgSourceImageInfo& info, TRowsView s, TRowsView t) {
        fn(s.Bits, info.Width, info.Height, s.Stride, t.Bits, t.Stride, blur, 0);
      });
}

void TImgSource::CannyEdges(TKG_ProcFilter* Filter, TBitmap* Source, TBitmap* Target) {
  // Checked ahead of Run, so null bitmaps raise here where Run would skip them silently. The
  // export is not told the pixel size, so nothing later would catch a wider format.
  KG_ASSERT(Source && Target && Source->PixelFormat() == pf8bit && Target->PixelFormat() == pf8bit,
            "Canny edges need 8-bit pictures");
  Run(Source, Target, false, [&] {
    const double sigma = ParamFloat(Filter, "Sigma"), low = ParamFloat(Filter, "Low"), high = ParamFloat(Filter, "High");
    ImgSourceImageInfo info;
    FillImageInfo(Source, Filter->ChannelMask, info, true);
    const TRowsView s = BottomUp(*Source), t = BottomUp(*Target);
    IS5_FN(TIS5_CannyEdgeDetector, "_is5_CannyEdgeDetector")(s.Bits, info.Width, info.Height, s.Stride, t.Bits,
                                                             t.Stride, sigma, low, high, 0);
  });
}

void TImgSource::Stipple(TKG_ProcFilter* Filter, TBitmap* Source, TBitmap* Target) {
  Run(Source, Target, false, [&] {
    const int32_t brush = ParamInt(Filter, "BrushSize"), filter = ParamInt(Filter, "Filter"),
                  mode = ParamInt(Filter, "Mode");
    ImgSourceImageInfo info;
    FillImageInfo(Source, Filter->ChannelMask, info, true);
    const TRowsView s = BottomUp(*Source), t = BottomUp(*Target);
    // This export takes the pixel size but no channel flags, so the request's channel mask has no
    // influence.
    IS5_FN(TIS5_Stipple, "_is5_Stipple")(IS5_TWO_IMAGES(info, s, t), brush, filter, mode);
  });
}

void TImgSource::Halftone(TKG_ProcFilter* Filter, TBitmap* Source, TBitmap* Target) {
  // True asks Run to copy Source into Target first; the export then overwrites that copy. The
  // description made from Source fits Target for the same reason.
  Run(Source, Target, true, [&] {
    // Keeps the dot size at 1 or more: a request of 0 or -3 becomes 1.
    const int32_t size = std::max(1, ParamInt(Filter, "MaxDotSize"));
    const bool smooth = Param(Filter, "SmoothDots").AsBoolean();
    ImgSourceImageInfo info;
    FillImageInfo(Source, Filter->ChannelMask, info, true);
    const TRowsView t = BottomUp(*Target);
    IS5_FN(TIS5_HalftoneImage, "_is5_HalftoneImage")(IS5_IN_PLACE(info, t), size, smooth ? 1 : 0);
  });
}

void TImgSource::ContrastMask(TKG_ProcFilter* Filter, TBitmap* Source, TBitmap* Target) {
  Run(Source, Target, true, [&] {
    const int32_t mode = ParamInt(Filter, "BlendMode");
    // Raises smaller values to 1.0, so 0.4 is passed as 1.0 while 2.5 goes through unchanged.
    const double sigma = std::max(1.0, ParamFloat(Filter, "Sigma"));
    ImgSourceImageInfo info;
    FillImageInfo(Source, Filter->ChannelMask, info, true);
    const TRowsView t = BottomUp(*Target);
    IS5_FN(TIS5_ContrastMaskImage, "_is5_ContrastMaskImage")(IS5_IN_PLACE(info, t), mode, sigma, 0);
  });
}

void TImgSource::BrightnessContrast(TKG_ProcFilter* Filter, TBitmap* Source, TBitmap* Target) {
  // Works in place like Halftone: the engine sees only Target, which Run has just filled from
  // Source.
  Run(Source, Target, true, [&] {
    const double brightness = ParamFloat(Filter, "Brightness"), contrast = ParamFloat(Filter, "Contrast"),
                 power = ParamFloat(Filter, "CurvePower");
    ImgSourceImageInfo info;
    FillImageInfo(Source, Filter->ChannelMask, info, true);
    const TRowsView t = BottomUp(*Target);
    IS5_FN(TIS5_AdjustBrightnessContrast2, "_is5_AdjustBrightnessContrast2")(IS5_IN_PLACE(info, t), brightness,
                                                                             contrast, power, 8);
  });
}

void TImgSource::AdaptiveUnsharpMask(TKG_ProcFilter* Filter, TBitmap* Source, TBitmap* Target) {
  // Not in place: the engine gets two buffers and reads the picture through s, so a Target that
  // already matched may still hold old pixels when the call starts.
  Run(Source, Target, false, [&] {
    const int32_t threshold = ParamInt(Filter, "Threshold"), mode = ParamInt(Filter, "Mode");
    const double amount = ParamFloat(Filter, "Amount");
    ImgSourceImageInfo info;
    FillImageInfo(Source, Filter->ChannelMask, info, false);
    const TRowsView s = BottomUp(*Source), t = BottomUp(*Target);
    IS5_FN(TIS5_AdaptiveUnsharpMask, "_is5_AdaptiveUnsharpMask")(IS5_TWO_IMAGES(info, s, t), threshold, amount, mode,
                                                                 0);
  });
}
