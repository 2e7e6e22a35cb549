#pragma once
// One brush stroke of the paint, erase/restore, history and clone brushes. The thread samples the
// pointer (each sampling step runs on the GUI thread), joins the points into segments, lays dabs
// of a private copy of the brush along them into the target picture and refreshes only the
// segment's rectangle of the view. The window creates one per stroke at the press and ends it
// (terminate, wait, free) at the release; the target is the window's until then.
#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/vcl/InclusiveRect.h"
#include "platform/vcl/Thread.h"
#include "platform/vcl/Types.h"

class TBitmap;
class TCanvasImage;
class TKavroBrush;
class TKavro_EditingTool_PaintBrush;
class TPellikWinTab;

// What one stroke paints with, taken from the drag at the press; the source picture is the
// drag's and outlives the thread.
struct TStrokeSettings {
  bool PaintAlpha = false;  // the layer's transparency is painted too
  bool Convolve = false;    // the paint brush retouches with a kernel
  float PaintIntensity = 0;
  float CloneAmount = 1;
  float EraseAmount = 1;
  bool RestoreMode = false;
  TBitmap* Source = nullptr;  // the history, clone and kernel source
};

class Tretouchthread : public TThread {
 public:
  Tretouchthread();
  // Waits for a running stroke, then frees the private brush on the calling (GUI) thread.
  ~Tretouchthread() override;

  // Called once on the suspended thread; X, Y the press point in picture pixels.
  void Prepare(TCanvasImage* AImage, TBitmap* ATarget, const TKavroBrush& ABrush, const TKavro_EditingTool_PaintBrush& Tool,
               int32_t X, int32_t Y);
  void SetStroke(const TStrokeSettings& Settings) { Stroke = Settings; }
  void SetTablet(TPellikWinTab* ATablet) { Tablet = ATablet; }
  // Clamped to 100..1000.
  void SetPressureScale(int32_t Value);
  // The button was let go at (ClientX, ClientY) of the canvas: after the queued points the stroke
  // is drawn on to there, since the thread may not have sampled it yet. Call before Terminate.
  void EndAt(int32_t ClientX, int32_t ClientY);
  // After the wait: a thread ended before it ran (a release right after the press) has not drawn
  // the release point; this draws it on the calling thread.
  void DrawPendingEnd();

  TStrokeSettings Stroke;
  uint64_t LastTick = 0;
  uint64_t NowTick = 0;
  int64_t Elapsed = 4;
  int32_t BatchStart = 0;
  int32_t BatchEnd = 0;
  bool StopPainting = false;
  bool RotateBrushes = false;
  int32_t PaintingPrecision = 0;
  // Brush radius in picture pixels; the caller sets it after Prepare.
  int32_t Radius = 0;
  TPellikWinTab* Tablet = nullptr;
  int32_t PressureScale = 350;
  bool UsePressure = false;
  TCanvasImage* Image = nullptr;
  TBitmap* Target = nullptr;
  std::unique_ptr<TKavroBrush> Brush;
  TPoint Cur{};
  TPoint SegEnd{};
  TPoint SegStart{};
  TPoint SegPrev{};
  // [old alpha][strength] and [strength][old alpha].
  std::vector<std::array<uint8_t, 256>> AlphaTable;
  std::vector<std::array<uint8_t, 256>> StrengthTable;
  TInclusiveRect RefreshRect{0, 0, 0, 0};
  struct TRectF {
    float Left = 0, Top = 0, Right = 0, Bottom = 0;
  } RefreshRectF;
  int32_t TargetWidth = 0;
  int32_t TargetHeight = 0;
  // Columns of the private brush's turned mask (its cells are [x][y]).
  std::vector<const uint8_t*> BrushRows;
  int32_t BrushSide = 0;
  std::vector<uint8_t*> TargetRows;
  int32_t BytesPerPixel = 0;
  int32_t LayerX = 0;
  int32_t LayerY = 0;
  int32_t LayerTransparency = 0;
  int32_t LayerBlendMode = 0;
  std::vector<TPoint> Points;
  int32_t PointCount = 0;
  int32_t LastIndex = -1;

  // Dabs laid so far (read after the wait).
  int32_t DabCount = 0;

  // The pressure factor of the next dab (1 without a tablet in proximity).
  double PressureFactor();
  // Picture-pixel rectangle to the view's screen rectangle, clipped to it.
  void ComputeRefreshRect(const TInclusiveRect& Picture);
  // Lays one dab at Cur (its rectangle set first).
  void PlaceDab();
  // Redraws RefreshRect of the view from the target.
  void UpdateView();

 protected:
  void Execute() override;

 private:
  void RunStroke();
  void BuildTables();
  void BuildBrushRows();
  void SampleCursor();
  void ShowStroke();
  void StretchToView();
  void ReleaseStroke();
  // Appends the release point once, when it is not the last queued point.
  bool TakeEndPoint();
  TPoint ClientToImage(int32_t ClientX, int32_t ClientY) const;
  void PaintDab(double P);
  // One dab per tool: erase or restore the alpha (3), colour (30, mode 0), texture or retouch
  // (30, modes 1..20), history (31), clone (32).
  void PaintEraseRestore(double P);
  void PaintColour(double P);
  void PaintTextureRetouch(double P);
  void PaintHistory(double P);
  void PaintClone(double P);
  template <class TPixelFn>
  void ForEachDabPixel(bool KeepFull, TPixelFn&& Pixel);
  TPoint FEndPoint{};
  std::atomic<bool> FHasEndPoint{false};
  std::atomic<bool> FRan{false};
  TRect FShownBox{0, 0, -1, -1};
};

// The rectangle of the dab being laid, inclusive, in picture pixels, and the brush-mask cell of
// its top-left pixel. One stroke runs at a time.
struct TDabRect {
  int32_t DabLeft = 0, DabTop = 0, DabRight = -1, DabBottom = -1;
  int32_t DabOffsetX = 0, DabOffsetY = 0;
};
extern TDabRect G_DabRect;

// The running stroke (null when none); the main window keeps it in RetouchThread too.
extern Tretouchthread* G_RetouchThread;
// The kernel and divisor of the retouch types Sharpen .. Emboss Right (painting modes 15..20),
// set from the mode at each press.
extern std::array<int32_t, 9> G_RetouchKernel;
extern int32_t G_RetouchKernelDivisor;
// Sets both for painting mode Mode (15..20); other modes leave them.
void Retouch_SetKernel(int32_t Mode);

// The alpha tables of a stroke, as formulas (the tables hold these values).
uint8_t Retouch_AlphaEntry(int32_t Alpha, int32_t Strength);
uint8_t Retouch_StrengthEntry(int32_t Strength, int32_t Alpha);
