// Colour management through lcms2: pixels described by an embedded RGB profile are brought to sRGB.
#include <mutex>

#include <lcms2.h>

#include "platform/imaging/IECodecs.h"

namespace IECodec {

// Converts a picture's BGR rows in place from an embedded RGB profile to sRGB through one lcms2
// transform; an empty picture, or a profile that does not open, is not RGB or yields no transform,
// returns false with the pixels untouched.
bool ApplyICCProfile(TIEBitmap& picture, const QByteArray& profile) {
  static std::once_flag once;
  std::call_once(once, [] { cmsSetLogErrorHandler(nullptr); });
  if (profile.isEmpty() || picture.Empty()) return false;
  cmsHPROFILE in = cmsOpenProfileFromMem(profile.constData(), cmsUInt32Number(profile.size()));
  if (!in) return false;
  bool done = false;
  if (cmsGetColorSpace(in) == cmsSigRgbData) {
    cmsHPROFILE out = cmsCreate_sRGBProfile();
    cmsHTRANSFORM t = cmsCreateTransform(in, TYPE_BGR_8, out, TYPE_BGR_8, INTENT_PERCEPTUAL, 0);
    if (t) {
      for (int32_t y = 0; y < picture.Height(); ++y) {
        uint8_t* row = picture.ScanLine(y);
        // Source and destination can be the same row because both sides of the transform use the
        // same 3-byte layout.
        cmsDoTransform(t, row, row, cmsUInt32Number(picture.Width()));
      }
      cmsDeleteTransform(t);
      done = true;
    }
    cmsCloseProfile(out);
  }
  cmsCloseProfile(in);
  return done;
}

}  // namespace IECodec
