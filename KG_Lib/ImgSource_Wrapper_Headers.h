#pragma once
// The types of the engine's exports, taken from the library's own declarations (nothing of the
// library is linked: the wrapper finds each export at run time).
#include "platform/isource/ISource50.h"

using TIS5_GaussianBlurImage = decltype(&_is5_GaussianBlurImage);
using TIS5_ZoomBlur = decltype(&_is5_ZoomBlur);
using TIS5_RadialBlur = decltype(&_is5_RadialBlur);
using TIS5_MotionBlur = decltype(&_is5_MotionBlur);
using TIS5_DustAndScratches = decltype(&_is5_DustAndScratches);
using TIS5_BilateralFilterImage = decltype(&_is5_BilateralFilterImage);
using TIS5_MedianFilterImage = decltype(&_is5_MedianFilterImage);
using TIS5_OilPaintRGB = decltype(&_is5_OilPaintRGB);
using TIS5_CannyEdgeDetector = decltype(&_is5_CannyEdgeDetector);
using TIS5_Stipple = decltype(&_is5_Stipple);
using TIS5_HalftoneImage = decltype(&_is5_HalftoneImage);
using TIS5_Scribble = decltype(&_is5_Scribble);
using TIS5_ContrastMaskImage = decltype(&_is5_ContrastMaskImage);
using TIS5_AdjustBrightnessContrast2 = decltype(&_is5_AdjustBrightnessContrast2);
using TIS5_AdaptiveUnsharpMask = decltype(&_is5_AdaptiveUnsharpMask);
using TIS5_WatercolorTintRGB = decltype(&_is5_WatercolorTintRGB);
using TIS5_SetThreadCount = decltype(&_is5_SetThreadCount);
using TIS5_SetWaitPump = decltype(&_is5_SetWaitPump);
using TIS5_SetVectorLevel = decltype(&_is5_SetVectorLevel);
using TIS5_SetBandFloor = decltype(&_is5_SetBandFloor);
using TIS5_SetAllocator = decltype(&_is5_SetAllocator);
using TIS5_Exit = decltype(&_is5_Exit);
