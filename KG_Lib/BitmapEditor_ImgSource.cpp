// The filters the imaging engine computes: the dispatcher and the builders that fill its requests.
#include <cstring>

#include "KG_Lib/BitmapEditor.h"
#include "KG_Lib/BitmapEditorCut.h"
#include "KG_Lib/ImgSource_Wrapper.h"
#include "KG_Lib/kg_ImageProcessing_Filters.h"
#include "platform/vcl/Bitmap.h"
#include "platform/vcl/SysUtils.h"

namespace {

using TImgSourceOperation = void (TImgSource::*)(TKG_ProcFilter*, TBitmap*, TBitmap*);

struct TImgSrcFilterEntry {
  const char* Name;
  TImgSourceOperation Operation;
  bool InPlace = false;  // the engine changes the target's own copy of the source
};

// In the order the names are compared.
const TImgSrcFilterEntry ImgSrcFilters[] = {
    {"ImgSrc_GBlur", &TImgSource::GaussianBlur},
    {"ImgSrc_ZoomBlur", &TImgSource::ZoomBlur},
    {"ImgSrc_RadialBlur", &TImgSource::RadialBlur},
    {"ImgSrc_MotionBlur", &TImgSource::MotionBlur},
    {"ImgSrc_Canny_Edges", &TImgSource::CannyEdges},
    {"ImgSrc_Dust_Scratches", &TImgSource::DustAndScratches},
    {"ImgSrc_Bilateral", &TImgSource::BilateralFilter},
    {"ImgSrc_Median", &TImgSource::MedianFilter},
    {"ImgSrc_OilPaint", &TImgSource::OilPaint},
    {"ImgSrc_ContrastMask", &TImgSource::ContrastMask, true},
    {"ImgSrc_BrightnessContrast2", &TImgSource::BrightnessContrast, true},
    {"ImgSrc_AdaptiveUSM", &TImgSource::AdaptiveUnsharpMask},
    {"ImgSrc_Watercolor", &TImgSource::WatercolorTint},
    {"ImgSrc_HalfTone", &TImgSource::Halftone, true},
    {"ImgSrc_Stipple", &TImgSource::Stipple},
    {"ImgSrc_Scribble", &TImgSource::Scribble},
};

// A parameter of the builders' requests: name, value and type code.
struct TParamValue {
  const char* Name;
  QVariant Value;
  Byte Code;
};

}  // namespace

void Tbitmapeditor::RunImgSrcFilter(TKG_ProcFilter* Filter, TBitmap* Bitmap, TInclusiveRect Rect) {
  if (!ImgSource || !Filter || !Bitmap || Bitmap->Width() < 1 || Bitmap->Height() < 1) return;
  int32_t x0, y0, x1, y1;
  BE_ClipRectToBitmap(x0, y0, x1, y1, Rect, Bitmap->Width(), Bitmap->Height());
  const TImgSrcFilterEntry* found = nullptr;
  for (const TImgSrcFilterEntry& entry : ImgSrcFilters)
    if (Filter->Name == QLatin1String(entry.Name)) {
      found = &entry;
      break;
    }
  // On the whole picture a cut-out would be a copy of it, and drawing one back a plain copy of its
  // bytes: the engine reads the picture itself. An operation that changes its picture in place
  // needs no second copy, and none at all on the whole picture.
  const bool whole =
      x1 - x0 + 1 == Bitmap->Width() && y1 - y0 + 1 == Bitmap->Height() && Bitmap->Canvas().CopyMode == cmSrcCopy;
  if (found && found->InPlace) {
    if (whole) {
      (ImgSource->*found->Operation)(Filter, Bitmap, Bitmap);
      return;
    }
    TBitmap cut;
    if (!BE_CutOut(cut, Bitmap, Rect)) return;
    (ImgSource->*found->Operation)(Filter, &cut, &cut);
    BE_DrawBack(Bitmap, Rect, cut);
    return;
  }
  TBitmap cut, target;
  TBitmap* source = Bitmap;
  if (!whole) {
    if (!BE_CutOut(cut, Bitmap, Rect)) return;
    source = &cut;
  }
  // Only the format: the engine copies the source into the target itself.
  target.SetPixelFormat(source->PixelFormat());
  const TImgSourceOperation operation = found ? found->Operation : nullptr;
  if (operation == &TImgSource::ZoomBlur || operation == &TImgSource::RadialBlur)
    if (TKG_ProcFilter_Param* cy = Filter->Params->Find(QStringLiteral("Center_Y")))
      // The engine counts rows from the bottom of the cut-out: row r from the top is its row
      // (height - 1 - r).
      cy->SetValue((y1 - y0) - cy->AsSmallInt(), 2);
  // The engine makes the target from the source; an unknown name or a busy engine leaves it empty
  // and the picture as it was.
  if (operation) (ImgSource->*operation)(Filter, source, &target);
  if (target.Empty()) return;
  BE_DrawBack(Bitmap, Rect, target);
}

namespace {

void RunBuilt(Tbitmapeditor& editor, TBitmap* Bitmap, const TInclusiveRect& Rect, const char* name,
              std::initializer_list<TParamValue> params) {
  if (!editor.ImgSource) return;
  TKG_ProcFilter filter;
  filter.Name = QString::fromLatin1(name);
  for (const TParamValue& p : params) filter.AddParam(QString::fromLatin1(p.Name), p.Value, p.Code);
  editor.RunImgSrcFilter(&filter, Bitmap, Rect);
}

}  // namespace

void Tbitmapeditor::ImgSrcZoomBlur(TBitmap* Bitmap, TInclusiveRect Rect, int32_t CenterX, int32_t CenterY,
                                   double Amount) {
  RunBuilt(*this, Bitmap, Rect, "ImgSrc_ZoomBlur",
           {{"Amount", Amount, 5}, {"Center_X", CenterX - Rect.Left, 2}, {"Center_Y", CenterY - Rect.Top, 2}});
}

void Tbitmapeditor::ImgSrcRadialBlur(TBitmap* Bitmap, TInclusiveRect Rect, int32_t CenterX, int32_t CenterY,
                                     double Quality, double Angle) {
  RunBuilt(*this, Bitmap, Rect, "ImgSrc_RadialBlur",
           {{"Quality", Quality, 5},
            {"Angle", Angle, 5},
            {"Center_X", CenterX - Rect.Left, 2},
            {"Center_Y", CenterY - Rect.Top, 2}});
}

void Tbitmapeditor::ImgSrcMotionBlur(TBitmap* Bitmap, TInclusiveRect Rect, double Sigma, double Angle) {
  RunBuilt(*this, Bitmap, Rect, "ImgSrc_MotionBlur", {{"Sigma", Sigma, 5}, {"Angle", Angle, 5}});
}

void Tbitmapeditor::ImgSrcCannyEdges(TBitmap* Bitmap, TInclusiveRect Rect, double Sigma, double Low, double High) {
  if (!ImgSource) return;
  KG_ASSERT(Bitmap && Bitmap->PixelFormat() == pf8bit, "Canny edges need an 8-bit picture");
  RunBuilt(*this, Bitmap, Rect, "ImgSrc_Canny_Edges", {{"Sigma", Sigma, 5}, {"Low", Low, 5}, {"High", High, 5}});
}

void Tbitmapeditor::ImgSrcDustScratches(TBitmap* Bitmap, TInclusiveRect Rect, int32_t FilterSize, int32_t Threshold,
                                        double Amount) {
  RunBuilt(*this, Bitmap, Rect, "ImgSrc_Dust_Scratches",
           {{"FilterSize", FilterSize, 3}, {"Threshold", Threshold, 3}, {"Amount", Amount, 5}});
}

void Tbitmapeditor::BilateralFilter(TBitmap* Bitmap, TInclusiveRect Rect, int32_t FilterSize, int32_t FilterType,
                                    double Sigma) {
  RunBuilt(*this, Bitmap, Rect, "ImgSrc_Bilateral",
           {{"FilterSize", FilterSize, 3}, {"FilterType", FilterType, 3}, {"Sigma", Sigma, 5}});
}

void Tbitmapeditor::MedianFilter(TBitmap* Bitmap, TInclusiveRect Rect, int32_t FilterSize, double FilterAmt) {
  RunBuilt(*this, Bitmap, Rect, "ImgSrc_Median", {{"FilterSize", FilterSize, 3}, {"FilterAmt", FilterAmt, 5}});
}

void Tbitmapeditor::OilPaint(TBitmap* Bitmap, TInclusiveRect Rect, int32_t BrushSize, int32_t MaxDensity) {
  RunBuilt(*this, Bitmap, Rect, "ImgSrc_OilPaint", {{"BrushSize", BrushSize, 3}, {"MaxDensity", MaxDensity, 3}});
}

void Tbitmapeditor::ContrastMask(TBitmap* Bitmap, TInclusiveRect Rect, double Sigma, int32_t BlendMode) {
  RunBuilt(*this, Bitmap, Rect, "ImgSrc_ContrastMask", {{"Sigma", Sigma, 5}, {"BlendMode", BlendMode, 3}});
}

void Tbitmapeditor::BrightnessContrastCurve(TBitmap* Bitmap, TInclusiveRect Rect, double Brightness, double Contrast,
                                            double CurvePower) {
  RunBuilt(*this, Bitmap, Rect, "ImgSrc_BrightnessContrast2",
           {{"Brightness", Brightness, 5}, {"Contrast", Contrast, 5}, {"CurvePower", CurvePower, 5}});
}

void Tbitmapeditor::HalfTone(TBitmap* Bitmap, TInclusiveRect Rect, int32_t MaxDotSize, bool SmoothDots) {
  RunBuilt(*this, Bitmap, Rect, "ImgSrc_HalfTone", {{"MaxDotSize", MaxDotSize, 3}, {"SmoothDots", SmoothDots, 0}});
}

void Tbitmapeditor::Stipple(TBitmap* Bitmap, TInclusiveRect Rect, int32_t BrushSize, int32_t Filter, int32_t Mode) {
  RunBuilt(*this, Bitmap, Rect, "ImgSrc_Stipple",
           {{"BrushSize", BrushSize, 3}, {"Filter", Filter, 3}, {"Mode", Mode, 3}});
}
