#pragma once
// The exports of the imaging engine's shared library "_ISource50".
//
// Pixel memory is handed over, never copied: a pointer to the first row the engine counts and the
// signed distance in bytes from one row to the next. The editor counts rows from the bottom of
// the picture (it hands over the bottom row and a negative stride), so centre points are given in
// those rows. Three argument heads recur:
//   two images:  Source, Width, Height, BytesPerPixel, SourceStride, Target, TargetStride
//   colour only: Source, Width, Height, SourceStride, Target, TargetStride (3 bytes per pixel)
//   in place:    Bits, Width, Height, BytesPerPixel, Stride
// BytesPerPixel is 1 (grey), 3 (blue, green, red) or 4 (blue, green, red, fourth byte); other
// values and empty pictures change nothing.
//
// Channel flags: bit 1 << i lets the filter change byte i of a pixel (1, 2, 4 the colours, 8 the
// fourth byte); bytes whose bit is clear are copied from the source. A grey picture has only
// bit 1. Exports whose flags the editor fixes at 0 treat 0 as "the colour channels";
// _is5_AdjustBrightnessContrast2 takes the bits per channel there and works only for 8.
#include <cstddef>
#include <cstdint>

#if defined(__GNUC__)
#define IS5_EXPORT extern "C" __attribute__((visibility("default")))
#else
#define IS5_EXPORT extern "C"
#endif

// Separable Gaussian blur of standard deviation Sigma (pixels); 0 or less copies.
IS5_EXPORT void _is5_GaussianBlurImage(const uint8_t* Source, int32_t Width, int32_t Height, int32_t BytesPerPixel,
                                       int32_t SourceStride, uint8_t* Target, int32_t TargetStride, double Sigma,
                                       uint32_t Flags);
// Each pixel averages the samples on the line from it toward Centre, over the share Amount (0..1)
// of the way; the centre itself stays sharp.
IS5_EXPORT void _is5_ZoomBlur(const uint8_t* Source, int32_t Width, int32_t Height, int32_t BytesPerPixel,
                              int32_t SourceStride, uint8_t* Target, int32_t TargetStride, double Amount,
                              const int32_t* Centre, uint32_t Flags);
// Each pixel averages the samples on the arc about Centre spanning Angle radians (half each way);
// Quality (0..1) sets how densely the arc is sampled.
IS5_EXPORT void _is5_RadialBlur(const uint8_t* Source, int32_t Width, int32_t Height, int32_t BytesPerPixel,
                                int32_t SourceStride, uint8_t* Target, int32_t TargetStride, double Angle,
                                double Quality, const int32_t* Centre, uint32_t Flags);
// A Gaussian of Sigma pixels along the direction Angle (radians, counter-clockwise from the x
// axis, rows counted upward), both ways.
IS5_EXPORT void _is5_MotionBlur(const uint8_t* Source, int32_t Width, int32_t Height, int32_t BytesPerPixel,
                                int32_t SourceStride, uint8_t* Target, int32_t TargetStride, double Angle,
                                double Sigma, uint32_t Flags);
// Where a channel departs from the median of its FilterSize window by more than Threshold, it
// moves toward the median by Amount (0..1); elsewhere it stays.
IS5_EXPORT void _is5_DustAndScratches(const uint8_t* Source, int32_t Width, int32_t Height, int32_t BytesPerPixel,
                                      int32_t SourceStride, uint8_t* Target, int32_t TargetStride,
                                      int32_t FilterSize, int32_t Threshold, double Amount, uint32_t Flags);
// Bilateral filter over a (2 FilterSize + 1) square: spatial weights Gaussian (FilterType 0) or
// flat (other types), range weights Gaussian in the level difference with Sigma.
IS5_EXPORT void _is5_BilateralFilterImage(const uint8_t* Source, int32_t Width, int32_t Height,
                                          int32_t BytesPerPixel, int32_t SourceStride, uint8_t* Target,
                                          int32_t TargetStride, int32_t FilterSize, int32_t FilterType,
                                          double Sigma, uint32_t Flags);
// Median of a FilterSize x FilterSize window (an even size counts as the next odd one; 1 or less
// copies), mixed with the source by FilterAmt (0..1). The window is limited to the picture.
IS5_EXPORT void _is5_MedianFilterImage(const uint8_t* Source, int32_t Width, int32_t Height, int32_t BytesPerPixel,
                                       int32_t SourceStride, uint8_t* Target, int32_t TargetStride,
                                       int32_t FilterSize, double FilterAmt, uint32_t Flags);
// Oil paint: each pixel takes the mean colour of the most frequent brightness class in the disc of
// radius BrushSize around it. MaxDensity is the number of brightness classes (2..256; 0 or less:
// 32); fewer classes give broader strokes.
IS5_EXPORT void _is5_OilPaintRGB(const uint8_t* Source, int32_t Width, int32_t Height, int32_t SourceStride,
                                 uint8_t* Target, int32_t TargetStride, int32_t BrushSize, int32_t MaxDensity,
                                 uint32_t Flags);
// Canny edge map of a grey picture (1 byte per pixel in the colour-only layout): 255 on the
// edges, 0 elsewhere. Low and High are hysteresis levels as shares of the strongest gradient.
IS5_EXPORT void _is5_CannyEdgeDetector(const uint8_t* Source, int32_t Width, int32_t Height, int32_t SourceStride,
                                       uint8_t* Target, int32_t TargetStride, double Sigma, double Low, double High,
                                       uint32_t Flags);
// Stipple: dots of BrushSize pixels on white paper, as dense as the picture is dark. Filter is
// a smoothing radius applied first; Mode 0 black dots, any other mode dots in the picture's colour.
IS5_EXPORT void _is5_Stipple(const uint8_t* Source, int32_t Width, int32_t Height, int32_t BytesPerPixel,
                             int32_t SourceStride, uint8_t* Target, int32_t TargetStride, int32_t BrushSize,
                             int32_t Filter, int32_t Mode);
// Halftone screen: per channel, a dot in each MaxDotSize cell whose area matches the cell's ink;
// SmoothDots (0 or 1) antialiases the dots' rims.
IS5_EXPORT void _is5_HalftoneImage(uint8_t* Bits, int32_t Width, int32_t Height, int32_t BytesPerPixel, int32_t Stride,
                                   int32_t MaxDotSize, int32_t SmoothDots);
// Scribble: hatching lines on white paper, more layers where the picture is darker. Mode 0 grey
// lines, 1 lines in the picture's colour; FilterFirst smooths first by that radius; Dark (0..100)
// darkens the hatching.
IS5_EXPORT void _is5_Scribble(const uint8_t* Source, int32_t Width, int32_t Height, int32_t SourceStride,
                              uint8_t* Target, int32_t TargetStride, int32_t Mode, int32_t FilterFirst, int32_t Dark);
// Contrast mask: the blurred negative of the luminance (Sigma pixels) laid over the picture in
// overlay (BlendMode 0), soft light (1) or hard light (others), which opens shadows and calms
// highlights.
IS5_EXPORT void _is5_ContrastMaskImage(uint8_t* Bits, int32_t Width, int32_t Height, int32_t BytesPerPixel,
                                       int32_t Stride, int32_t BlendMode, double Sigma, uint32_t Flags);
// The brightness shift (share of full scale) first, then the symmetric curve
// y = x^g / (x^g + (1 - x)^g), whose slope at mid grey is g = 1 + Contrast / CurvePower
// (1 / (1 - Contrast / CurvePower) for a negative Contrast, so the two directions mirror).
IS5_EXPORT void _is5_AdjustBrightnessContrast2(uint8_t* Bits, int32_t Width, int32_t Height, int32_t BytesPerPixel,
                                               int32_t Stride, double Brightness, double Contrast,
                                               double CurvePower, uint32_t BitsPerChannel);
// Unsharp mask (blur radius 2) whose strength follows local contrast: differences below
// Threshold are left alone, stronger detail gets up to Amount. Mode 0 every channel, other modes
// the luminance only.
IS5_EXPORT void _is5_AdaptiveUnsharpMask(const uint8_t* Source, int32_t Width, int32_t Height,
                                         int32_t BytesPerPixel, int32_t SourceStride, uint8_t* Target,
                                         int32_t TargetStride, int32_t Threshold, double Amount, int32_t Mode,
                                         uint32_t Flags);
// Watercolour tint: colours washed together by a blur of Blur_Amount pixels over the picture's
// own lightness, lifted toward the paper.
IS5_EXPORT void _is5_WatercolorTintRGB(const uint8_t* Source, int32_t Width, int32_t Height, int32_t SourceStride,
                                       uint8_t* Target, int32_t TargetStride, double Blur_Amount, uint32_t Flags);
// The number of threads the next calls may use (0: one per core). Results do not depend on it.
IS5_EXPORT void _is5_SetThreadCount(int32_t Count);
// The caller's wait pump for long calls (see BE_SetWaitPump); null: none.
IS5_EXPORT void _is5_SetWaitPump(int32_t (*Pump)(int32_t Request));
// The vector level the kernels keep to (0 plain, 1 SSE4.1, 2 AVX2, 3 AVX-512; within what the
// processor has and KG_VECTOR_LEVEL allows). Results do not depend on it.
IS5_EXPORT void _is5_SetVectorLevel(int32_t Level);
// The least work of a band (see BE_SetBandFloor; 0: the default). Results do not depend on it.
IS5_EXPORT void _is5_SetBandFloor(int64_t Bytes);
// The caller's allocator for the engine's large work blocks (the zoom and radial blurs' planes):
// Allocate raises when the memory has no room. Null: the heap's.
IS5_EXPORT void _is5_SetAllocator(void* (*Allocate)(size_t Bytes), void (*Free)(void* Block, size_t Bytes));
// Called before the library is released.
IS5_EXPORT void _is5_Exit();
