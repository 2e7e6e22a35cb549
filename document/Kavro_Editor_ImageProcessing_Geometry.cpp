#include "document/Kavro_Editor_ImageProcessing.h"

#include "platform/vcl/Bitmap.h"
#include "platform/vcl/SysUtils.h"

// Resampling and free rotation come with the imaging library's resampling module.
void ImgProc_Resize(TBitmap&, int32_t, int32_t, int32_t) {
  throw EKavroError(QStringLiteral("Resampling is not available"));
}

void ImgProc_RotateRadians(TBitmap&, bool, TPoint, int32_t, double) {
  throw EKavroError(QStringLiteral("Rotation is not available"));
}

void ImgProc_RotateDegrees(TBitmap& Picture, double Degrees, bool Grow, int32_t FillColor, TPoint Centre) {
  ImgProc_RotateRadians(Picture, Grow, Centre, FillColor, Degrees / 180 * 3.14159265358979323846);
}
