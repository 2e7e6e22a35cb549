#pragma once
// Small picture routines shared by the document model, the layer operations and the main window:
// the transparency convention and its conversions, blending layer pictures onto pictures,
// resizing and fitting, rotation, grey pictures, cropping and palette reduction.
//
// Routines that need a pixel format or matching sizes raise "Assertion failure" (with this
// module's path) when they do not get them, unless said otherwise.
#include <cstdint>

#include "platform/vcl/InclusiveRect.h"
#include "platform/vcl/Types.h"

class TBitmap;
class TBitmap32;
class TCanvas;

// The fourth byte of 32-bit layer and object pictures is a transparency; a selection mask picture
// uses the same sense (0 fully selected, 255 not selected).
constexpr Byte ALPHA_OPAQUE = 0;
constexpr Byte ALPHA_TRANSPARENT = 255;

// ---- Conversions ----

// Double-width 24-bit form (colours left, the fourth bytes as grey right) to 32 bits; a picture
// that is not 24-bit is left unchanged.
void ImgProc_AlphaFromRightHalf(TBitmap& Bitmap);
// 32 bits to the double-width 24-bit form; a picture that is not 32-bit is left unchanged.
void ImgProc_AlphaToRightHalf(TBitmap& Bitmap);
// 24 to 32 bits. Mode 0: every fourth byte Value; mode 1: pixels of the key colour transparent,
// every other Value.
void ImgProc_AlphaFromColorKey(TBitmap& Bitmap, Byte Value, int32_t Mode, TColor KeyColor);
// 24 to 32 bits, the fourth bytes from an 8- or 24-bit mask of the same size (its blue byte),
// complemented when Invert is not 0.
void ImgProc_AlphaFromMask(TBitmap& Bitmap, const TBitmap& Mask, int32_t Invert);
// The same with the mask placed at (X, Y); pixels not under the mask become transparent.
void ImgProc_AlphaFromMaskAt(TBitmap& Bitmap, const TBitmap& Mask, int32_t X, int32_t Invert, int32_t Y);
// 24 bits to 8-bit grey, each pixel (red + green + blue) div 3.
void ImgProc_ToGrey8(TBitmap& Bitmap);
void ImgProc_SetGreyPalette(TBitmap& Bitmap);
// An 8-bit grey picture of the size, all white (255).
void ImgProc_InitGrey8(TBitmap& Bitmap, int32_t Width, int32_t Height);
// 32-bit platform bitmap to and from the 32-bit raster platform's picture, the fourth byte as it
// is (both assert a 32-bit platform bitmap).
void ImgProc_BitmapTo32(const TBitmap& Bitmap, TBitmap32& Bitmap32);
void ImgProc_32ToBitmap(const TBitmap32& Bitmap32, TBitmap& Bitmap);
// Every fourth byte to 255 - value (the raster platform counts 255 as opaque).
void ImgProc_InvertAlpha32(TBitmap32& Bitmap32);
// To 1, 4 or 8 bits with a palette of at most 2^Bits colours taken from the picture.
void ImgProc_ReducePaletteBits(TBitmap& Bitmap, int32_t Bits);
// The colour negative of the whole picture.
void ImgProc_Invert(TBitmap& Bitmap);

// ---- Blending onto pictures ----

// Draws the 32-bit Layer onto the 24-bit Target at (X, Y), inside Clip and Target.
// Transparent pixels (fourth byte 255) are skipped; without UseLayerLook the others replace the
// target's colour, with it they blend through BlendMode at Transparency plus their own share.
void ImgProc_BlendOnto24(TBitmap& Target, const TBitmap& Layer, const TInclusiveRect& Clip, bool UseLayerLook,
                         int32_t BlendMode, int32_t Y, int32_t X, int32_t Transparency);
// The same at image layer LayerIndex's place, with its blend mode and transparency (of G_Output).
void ImgProc_BlendLayerOnto24(TBitmap& Target, const TBitmap& Layer, int32_t LayerIndex, bool UseLayerLook,
                              const TInclusiveRect& Clip);
// Copies the layer's colours inside Clip, whatever its fourth byte.
void ImgProc_DrawOpaque(TBitmap& Target, const TBitmap& Layer, const TInclusiveRect& Clip, int32_t Unused, int32_t Y,
                        int32_t X);
void ImgProc_DrawLayerOpaque(TBitmap& Target, const TBitmap& Layer, int32_t LayerIndex, int32_t Unused,
                             const TInclusiveRect& Clip);
// A 32-bit Source onto a 32-bit Target at (X, Y), transparency included; rows and columns of the
// source before SourceTop and SourceLeft (when positive) are skipped.
void ImgProc_BlendOnto32(TBitmap& Target, const TBitmap& Source, int32_t X, int32_t BlendMode, int32_t Opacity,
                         int32_t SourceTop, int32_t SourceLeft, int32_t Y);
// Each channel (Source x (255 - W) + Target x W) div 255.
void ImgProc_MixByWeight(Byte& R, Byte& G, Byte& B, Byte TargetB, Byte TargetG, Byte TargetR, Byte SourceB,
                         Byte SourceG, Byte SourceR, int32_t W);
Byte ImgProc_MixAlpha(int32_t W, Byte SourceA, Byte TargetA);

// ---- Sizes ----

// Filter: an index into the resampling kernels (5 layers, 6 quality thumbnails); -1, or a target
// side below 3, takes the fast nearest-neighbour resize. 8-, 24- and 32-bit pictures.
void ImgProc_Resize(TBitmap& Bitmap, int32_t Width, int32_t Height, int32_t Filter);
// Resampled by one of the imaging pack's named filters (TResampleFilter): none and nearest take
// nearest neighbour, linear, fast linear and bilinear the bilinear resampler, bicubic the cubic
// convolution kernel, the others their own kernel. Sizes below 1 become 1.
void ImgProc_ResampleByFilter(TBitmap& Bitmap, int32_t Width, int32_t Height, int32_t Filter);
// A 32-bit picture directly; any other as the double-width form, its halves resized apart to
// Width x Height each and joined again.
void ImgProc_ResizeInHalves(TBitmap& Bitmap, int32_t Width, int32_t Height, int32_t Filter);
// To the largest size of its aspect inside the box; with Centre on a box-sized picture of
// BackColor. Nothing for an empty picture.
void ImgProc_FitIntoBox(TBitmap& Bitmap, int32_t BoxWidth, int32_t BoxHeight, int32_t Filter, TColor BackColor,
                        bool Centre);
// The largest size of its aspect inside Width x Height (also enlarging), through the imaging pack.
void ImgProc_FitPreview(TBitmap& Bitmap, int32_t Width, int32_t Height);
// The same fitted picture of Source into Preview, Source left as it is.
void ImgProc_FitPreview(const TBitmap& Source, TBitmap& Preview, int32_t Width, int32_t Height);

// Right and Bottom exclusive; nothing when the rectangle is empty or is the whole picture.
void ImgProc_Crop(TBitmap& Bitmap, int32_t Left, int32_t Top, int32_t Right, int32_t Bottom);

// ---- Rotation ----

// About Centre; quarter and half turns about the picture's centre are exact. With Grow the
// picture grows to hold the turned content; uncovered pixels get FillColor (its highest byte as
// the fourth byte).
void ImgProc_RotateRadians(TBitmap& Picture, bool Grow, TPoint Centre, int32_t FillColor, double Angle);
void ImgProc_RotateDegrees(TBitmap& Picture, double Degrees, bool Grow, int32_t FillColor, TPoint Centre);
// The part Shown (clipped to the picture) of what ImgProc_RotateRadians makes without growing,
// into Part; false, with nothing made, for the exact turns (those take the whole).
bool ImgProc_RotateRadiansPart(const TBitmap& Picture, TBitmap& Part, TPoint Centre, int32_t FillColor, double Angle,
                               const TRect& Shown);

// Projects Source32 onto the quadrilateral of Corners (the source's top-left, top-right,
// bottom-right and bottom-left); Target32 becomes the quadrilateral's bounding box and Offset its
// top-left corner. Resampler 0 nearest, 1 linear, 2 cubic.
void ImgProc_ProjectiveTransform(const TBitmap32& Source32, TBitmap32& Target32, const TPoint Corners[4],
                                 TPoint& Offset, int32_t Resampler);

// ---- Pens ----

// Pen mode 14 is XOR: grey pen and, unless the brush is clear, a white brush.
void Drawing_SetCanvasPen(TCanvas& Canvas, int32_t Mode, TColor Color);
