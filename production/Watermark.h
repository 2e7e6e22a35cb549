#pragma once
// Text watermark: one or more lines over a picture, at the largest font size up to the requested
// one that keeps the block within set fractions of the picture, at one of nine anchors with
// margins, in a selectable look with an optional shadow.
#include <QtCore/QStringList>
#include <cstdint>

#include "platform/vcl/Canvas.h"
#include "platform/vcl/Types.h"

class TBitmap;

enum TWatermarkAlign {
  wanone,
  waCenterLeft,
  waBottomLeft,
  waTopLeft,
  waCenter,
  waBottomCenter,
  waTopCenter,
  waCenterRight,
  waBottomRight,
  waTopRight
};
enum TWatermarkBlendMode { wbwater, wbwatercolor, wbcolor, wbinvert, wbflexible };
enum TWatermarkShadowMode { wsnone, wstopleft, wsleft, wsbottomleft, wsbottom, wsbottomright, wsright, wstopright, wstop };

inline constexpr uint32_t Watermark_ReferenceWidth = 800;
inline constexpr uint32_t Watermark_ReferenceHeight = 600;

class TWatermark {
 public:
  TWatermark();

  TBitmap* Bitmap = nullptr;  // the target, not owned; set before Apply
  int32_t Absolutex = 0;      // the block's position for wanone
  int32_t Absolutey = 0;
  TWatermarkAlign Alignedto = wanone;
  int32_t YMargin = 0;
  int32_t YMarginPercent = 0;
  int32_t XMargin = 0;
  int32_t XMarginPercent = 0;
  // Letters "A" whose width is added to the left and right offsets.
  int32_t Spacing = 0;
  TFont WatermarkFont;
  int32_t FittedSize = 8;  // the font size found by the last layout
  QStringList WatermarkLines;
  uint32_t MaxTotalHeightPercent = 50;
  uint32_t MaxTotalWidthPercent = 90;
  TWatermarkBlendMode BlendMode = wbwater;
  int32_t Interlinepercent = 0;  // extra space between lines, in percent of a line's height
  uint32_t Transparence = 0;     // 0 opaque .. 100 invisible
  TWatermarkShadowMode Shadowmode = wsnone;
  uint32_t ShadowPercent = 15;
  bool Autoscale = false;
  // Autoscale measures the font size against this picture size; the batch action and its options
  // window both keep the default so the same settings give the same size.
  uint32_t Defaultscalewidth = Watermark_ReferenceWidth;
  uint32_t Defaultscaleheight = Watermark_ReferenceHeight;

  void SetNumberofPasses(uint32_t Value) { FNumberofPasses = Value == 0 ? 1 : Value; }
  uint32_t NumberofPasses() const { return FNumberofPasses; }

  // Draws the watermark over the whole of Bitmap; nothing without a target or without lines.
  void Apply();
  int32_t GetXMarginPixels() const;
  int32_t GetYMarginPixels() const;
  // The shadow's offset for the shadow mode, measured in the target canvas's current font.
  TPoint ShadowOffset() const;
  // Fits the font and returns the block's top-left corner; FittedSize is set.
  TPoint Layout(int32_t xm, int32_t ym);

 private:
  void Render();

  uint32_t FNumberofPasses = 1;
};
