#pragma once
// The door to the imaging engine, a shared library of our own loaded at run time. Each operation
// loads the library, hands the pixel memory of Source and Target (same size and format) to one
// export, and releases the library again, so nothing of it outlives a call. Operations read their
// parameters from the request by name.
#include <QtCore/QString>
#include <cstdint>

#include "platform/vcl/Types.h"

class TBitmap;
class TKG_ProcFilter;

struct ImgSourceImageInfo {
  int32_t Width = 0, Height = 0;
  int32_t BytesPerPixel = 0, BytesPerPixel2 = 0;  // 1, 3 or 4
  int32_t RowStride = 0, RowStride2 = 0;          // Width x BytesPerPixel rounded up to 4
  uint32_t ChannelFlags = 0;
};

// Where the library is looked for: beside the running program, else in the build's engine folder.
QString ImgSource_DefaultLibraryPath();

class TImgSource {
 public:
  explicit TImgSource(Byte AOption = 1) : Option(AOption) {}
  ~TImgSource() { UnloadLibrary(); }
  TImgSource(const TImgSource&) = delete;
  TImgSource& operator=(const TImgSource&) = delete;

  // Set while an operation runs; an operation started meanwhile is skipped.
  bool Busy = false;
  void* LibraryHandle = nullptr;
  Byte Option;
  QString LibraryPath = ImgSource_DefaultLibraryPath();
  // Threads the engine may use (0: one per core); the pixels do not depend on it.
  int32_t Threads = 0;

  // Flags 0 with NoChannelFlags; 1 for 8-bit; ChannelMask and 7 for 24-bit, and 15 for 32-bit.
  static void FillImageInfo(const TBitmap* Bitmap, Byte ChannelMask, ImgSourceImageInfo& Info, bool NoChannelFlags);
  bool TryEnter(bool Force);
  void Leave() { Busy = false; }
  // Loads the library (when not loaded) and returns the named export. A library that cannot be
  // loaded raises EKavroError; a missing export raises EAssertionFailed.
  void* LoadFunction(const QString& ExportName);
  // Calls the library's exit export (when it has one) and releases it.
  void UnloadLibrary();

  void GaussianBlur(TKG_ProcFilter* Filter, TBitmap* Source, TBitmap* Target);
  void ZoomBlur(TKG_ProcFilter* Filter, TBitmap* Source, TBitmap* Target);
  void RadialBlur(TKG_ProcFilter* Filter, TBitmap* Source, TBitmap* Target);
  void MotionBlur(TKG_ProcFilter* Filter, TBitmap* Source, TBitmap* Target);
  void DustAndScratches(TKG_ProcFilter* Filter, TBitmap* Source, TBitmap* Target);
  void BilateralFilter(TKG_ProcFilter* Filter, TBitmap* Source, TBitmap* Target);
  void MedianFilter(TKG_ProcFilter* Filter, TBitmap* Source, TBitmap* Target);
  void OilPaint(TKG_ProcFilter* Filter, TBitmap* Source, TBitmap* Target);
  // Both bitmaps must be pf8bit (EAssertionFailed otherwise, checked before anything else).
  void CannyEdges(TKG_ProcFilter* Filter, TBitmap* Source, TBitmap* Target);
  void Stipple(TKG_ProcFilter* Filter, TBitmap* Source, TBitmap* Target);
  void Halftone(TKG_ProcFilter* Filter, TBitmap* Source, TBitmap* Target);
  void Scribble(TKG_ProcFilter* Filter, TBitmap* Source, TBitmap* Target);
  void ContrastMask(TKG_ProcFilter* Filter, TBitmap* Source, TBitmap* Target);
  void BrightnessContrast(TKG_ProcFilter* Filter, TBitmap* Source, TBitmap* Target);
  void AdaptiveUnsharpMask(TKG_ProcFilter* Filter, TBitmap* Source, TBitmap* Target);
  void WatercolorTint(TKG_ProcFilter* Filter, TBitmap* Source, TBitmap* Target);

 private:
  template <class Call>
  void Run(TBitmap* Source, TBitmap* Target, bool InPlace, Call&& call);
  template <class Fn, class Call>
  void RunColourOnly(TBitmap* Source, TBitmap* Target, const char* Export, Call&& call);
};
