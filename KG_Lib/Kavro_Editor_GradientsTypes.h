#pragma once
// The program's gradient: a gradient with a shape, a blend mode and two end points, an optional
// preview view whose line sets the end points, and a 256-entry colour and opacity table that
// follows every change.
#include <QtCore/QPointer>
#include <array>
#include <cstdint>
#include <vector>

#include "KG_Lib/BEScanlines.h"
#include "KG_Lib/PegtopColorGradients.h"
#include "platform/vcl/Types.h"

class TBitmap;
class TImageEnVect;

// One table entry, 8 bytes; callers read the whole table as one 2048-byte block.
struct TKavroGradientTableEntry {
  Byte Blue;
  Byte Green;
  Byte Red;
  Byte Reserved;
  int32_t Opacity;
};
static_assert(sizeof(TKavroGradientTableEntry) == 8);
using TKavroGradientTable = std::array<TKavroGradientTableEntry, 256>;

// The colours, positions and opacities of the multi-gradient effect.
struct Tmultigradient {
  std::vector<TRGBTriple> Colors;
  std::vector<int32_t> Positions;
  std::vector<int32_t> Opacities;
};

class TKavroGradient : public TPegtopCustomColorGradient {
 public:
  // Black to white.
  TKavroGradient();
  // CreateWithColors: colour keys evenly spread from Colors[0..High].
  TKavroGradient(const TColor* colors, int32_t high);
  ~TKavroGradient() override;

  // Passed to the blended draw of DrawOnBitmap.
  bool Dither = true;
  // Filled at creation and on every change notification.
  TKavroGradientTable Table{};
  // 0 none, 1 the colour keys lead, 2 the opacity keys lead (written directly by the palette).
  Byte LockMode = 0;
  // The preview shows opacity and the blend mode over a checkerboard; otherwise opaque colours.
  bool ShowTransparency = true;
  // The gradient palette's selected preset; never read here.
  int32_t PresetIndex = 0;

  TImageEnVect* Preview() const;
  Byte Style() const { return FStyle; }
  int32_t BlendMode() const { return FBlendMode; }
  bool Locked() const { return FLocked; }
  TPoint StartPoint() const { return FStartPoint; }
  TPoint EndPoint() const { return FEndPoint; }
  // These store the value and tell the listeners (without comparing, and without OnChange).
  void SetStyle(Byte value);
  void SetBlendMode(int32_t value);
  void SetLocked(bool value);
  void SetStartPoint(TPoint value);
  void SetEndPoint(TPoint value);

  using TPegtopCustomColorGradient::LoadFromFile;
  using TPegtopCustomColorGradient::SaveToFile;
  // Nothing when the file does not exist; the text layout first, then the chunk layouts (whose
  // errors reach the caller).
  void LoadFromFile(const QString& fileName);
  // The line-oriented text layout; false when the file is not in it or cannot be read whole
  // (the keys then keep their values).
  bool LoadFromTextFile(const QString& fileName);

  void AttachPreview(TImageEnVect* view);
  // The preview's line was moved: its points become StartPoint and EndPoint.
  void PreviewPointsChanged();
  // The end points moved from preview coordinates into R; (0, 0) without a preview.
  TPoint ScaledStartPoint(const TRect& r) const;
  TPoint ScaledEndPoint(const TRect& r) const;

  // The blended draw with BlendMode, Style and Dither inside Rect, end points scaled into RefRect.
  void DrawOnBitmap(TBitmap& bitmap, const TRect& rect, const TRect& refRect, TPegtopColorGradientOptions options,
                    int32_t repetitions);
  // A left-to-right sample across the whole bitmap.
  void DrawSample(TBitmap& bitmap, bool useBlendMode);
  void DrawPreview(TBitmap& bitmap, bool useBlendMode);
  void RedrawPreview();
  // White and grey cells from Rect's corner (moved by the offsets), filled where they meet Clip.
  // CellSize -1 (or any size below 1) picks one tenth of Rect's shorter side.
  void DrawChecker(TBitmap& bitmap, const TRect& rect, const TRect& clip, int32_t cellSize, int32_t offsetX,
                   int32_t offsetY);

  // The gradient's own listener: keeps locked keys in step, rebuilds Table, redraws the preview.
  void GradientChanged(TPegtopCustomColorGradient* sender);

 private:
  void Init();
  TPoint Scaled(TPoint p, const TRect& r) const;
  void DrawWith(TBitmap& bitmap, bool useBlendMode, int32_t style, TPoint start, TPoint end);

  QPointer<QObject> FPreview;
  Byte FStyle = 0;
  bool FLocked = false;
  int32_t FBlendMode = 0;
  TPoint FStartPoint;
  TPoint FEndPoint;
};
