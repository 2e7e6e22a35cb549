#pragma once
// The tone-curves editor: four curves (master, red, green, blue) of control points on a
// 0..255 x 0..255 plot, edited with the mouse, drawn over the histograms of a bitmap. Its curves
// become lookup tables applied to bitmaps, and are saved to and read from curve files (.kcc).
#include <QtWidgets/QWidget>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>

#include "KG_Lib/RGBCurvesmath.h"
#include "platform/vcl/Canvas.h"
#include "platform/vcl/Types.h"

class TBitmap;
class TStringList;

enum Tcurvemode : uint8_t { cmViewFunction, cmPHPEditPoints, cmNoCurves };
enum TCurveOption : uint8_t { Opt_Allow_AddPoints = 1, Opt_Allow_RemovePoints = 2 };
using TCurveOptions = uint8_t;
enum TCurveHistogramDisplayMode : uint8_t { HDmFilled, HDmTransparent, HDmLines };
enum TCurveHistogramScaleMode : uint8_t { HSmLinear, HSmLog, HSmauto };
enum TCurveHistogramRGBMode : uint8_t { HmRed, HmGreen, HmBlue, HmGray, HmAll };
enum TCurveCanMoveType : uint8_t { cmoBoth, cmoHorizontal, cmoVertical, cmoNone };

using TNotifyEvent = std::function<void(QObject* Sender)>;
using TCurveMovePointEvent =
    std::function<void(QObject* sender, TPoint CurrentPoint, int32_t CurrentPoint_Idx, TCurveCanMoveType& CanMove)>;
// A curve of view-function mode: X 0..255 to an output level.
using TCurveValueFunction = std::function<long double(float X)>;
using TCurveTable = std::array<uint8_t, 256>;
// The four point lists: master, red, green, blue.
using TCurveChannels = std::array<TCurveDoublePointsarray, 4>;

// A curves editor's tables taken as values, for work away from the editor: the four of its
// curves, and the master of its edited points alone (identity in the other modes).
struct TCurveTables {
  TCurveTable Master{}, Red{}, Green{}, Blue{};
  TCurveTable EditMaster{};
};
// The curves of Tables on a 24- or 32-bit Bitmap, the colour curves mixed with the master's by MixPercent.
void RGBCurves_ApplyTables(TBitmap* Bitmap, const TCurveTables& Tables, int32_t MixPercent);
// The edited master through Map (8-bit, Bitmap's size), as TRGBCurves::ApplyToBitmapCopy.
void RGBCurves_ApplyThroughMap(TBitmap* Bitmap, const TBitmap* Map, const TCurveTables& Tables, int32_t MixPercent);

// The most points a curve of a curve file may have.
constexpr int32_t RGBCurves_MaxFilePoints = 1024;

// Round(0.3 R + 0.6 G + 0.1 B).
int32_t RGBCurves_Luminance(int32_t R, int32_t G, int32_t B);
// (min + max) div 2 of the three.
int32_t RGBCurves_Lightness(int32_t R, int32_t G, int32_t B);
// The luminance, or the lightness where the luminance is 0.
int32_t RGBCurves_LuminanceOrLightness(int32_t R, int32_t G, int32_t B);
// One byte of a transparent histogram layer over the buffer: (65 layer + 190 buffer) div 255.
uint8_t RGBCurves_BlendHistogramLayer(uint8_t Layer, uint8_t Buffer);

// The lines of a curve file. False (and Channels untouched) when the first two lines are not the
// file's header; EConvertError with the reason for a count that is no number, below 2 or above
// RGBCurves_MaxFilePoints, a coordinate that is no finite number, x values that do not increase,
// or a file that ends early. Channels change only when the whole file is good.
bool RGBCurves_ParseCurveLines(const QStringList& Lines, TCurveChannels& Channels);
// The lines of a curve file for the four lists (without line ends).
QStringList RGBCurves_CurveLines(const TCurveChannels& Channels);

// The plot margins of the curves editor and the plot rectangle computed from them.
class TCurveGraph {
 public:
  int32_t Margin_Left = 0;
  int32_t Margin_Right = 0;
  int32_t Margin_Top = 0;
  int32_t Margin_Bottom = 0;
  // In buffer coordinates before the flip: value 0 at row PlotBase.
  int32_t PlotLeft = 0;
  int32_t PlotBase = 0;
  int32_t PlotRight = 0;
  int32_t PlotTop = 0;
  int32_t PlotWidth = 0;
  int32_t PlotHeight = 0;
  TBitmap* Buffer = nullptr;  // the owner's
  void Assign(const TCurveGraph& Source);
};

struct TCurveHistogramRecord {
  bool Computed = false;
  TCurveHistogramDisplayMode DisplayMode = HDmTransparent;
  TCurveHistogramScaleMode ScaleMode = HSmauto;
  TCurveHistogramRGBMode RGBMode = HmAll;
  // Red, green, blue, grey.
  std::array<std::array<int64_t, 256>, 4> Counts{};
  std::array<int64_t, 4> Peaks{255, 255, 255, 255};
  std::array<int64_t, 4> Means{};
};

class TRGBCurves : public QWidget {
  Q_OBJECT
 public:
  explicit TRGBCurves(QWidget* parent = nullptr);
  ~TRGBCurves() override;

  // ---- properties
  int32_t InterpLinear_Min() const { return FInterpLinear_Min; }
  void SetInterpLinear_Min(int32_t value);
  int32_t InterpLinear_Max() const { return FInterpLinear_Max; }
  void SetInterpLinear_Max(int32_t value);
  TCurveOptions Options = Opt_Allow_AddPoints | Opt_Allow_RemovePoints;
  Tcurvemode CurveMode() const { return FCurveMode; }
  void SetCurveMode(Tcurvemode value);
  const TFont& Font() const { return FFont; }
  void SetFont(const TFont& value);
  int32_t PointSize() const { return FPointSize; }
  void SetPointSize(int32_t value);
  bool ShowHistogram = false;
  TCurveHistogramDisplayMode HistogramDisplayMode() const { return FHistogram.DisplayMode; }
  void SetHistogramDisplayMode(TCurveHistogramDisplayMode value);
  TCurveHistogramRGBMode HistogramRGBMode() const { return FHistogram.RGBMode; }
  void SetHistogramRGBMode(TCurveHistogramRGBMode value);
  TCurveHistogramScaleMode Histogramscalemode() const { return FHistogram.ScaleMode; }
  void SetHistogramscalemode(TCurveHistogramScaleMode value);
  const TCurveGraph& Graph() const { return *FGraph; }
  void SetGraph(const TCurveGraph& value);
  Cardinal BorderFixed() const { return FBorderFixed; }
  void SetBorderFixed(Cardinal value);
  bool ShowVerticalCaptions() const { return FShowVerticalCaptions; }
  void SetShowVerticalCaptions(bool value);
  bool ShowMedianLine() const { return FShowMedianLine; }
  void SetShowMedianLine(bool value);
  TColor Color() const { return FColor; }
  void SetColor(TColor value);
  QString InitialFolder;

  TNotifyEvent OnChangeRGBMode;
  TNotifyEvent OnChangeCurve;
  TNotifyEvent OnPaint;
  TCurveMovePointEvent OnMovePoint;
  TCurveValueFunction MasterFunction;
  TCurveValueFunction RedFunction;
  TCurveValueFunction GreenFunction;
  TCurveValueFunction BlueFunction;

  // ---- channels and points
  Byte ActiveChannel() const { return FActiveChannel; }
  Byte ViewChannel() const { return FViewChannel; }
  void SetActiveChannel(Byte Channel);
  int32_t MixPercent() const { return FMixPercent; }
  void SetMixPercent(int32_t Value) { FMixPercent = Value; }
  const TCurveDoublePointsarray& WorkingPoints() const { return FWorkingPoints; }
  // 0 (or 4) master, 1 red, 2 green, 3 blue.
  const TCurveDoublePointsarray& ChannelPoints(Byte Channel) const;
  void ResetCurves();
  void AddPoint(TPoint P);
  // True when refused (a point there already, or one with the same x); otherwise the point is
  // inserted in x order and becomes current.
  bool AddPointXY(double X, double Y);
  void DeletePoint(int32_t Index);
  void MovePoint(int32_t Index, double X, double Y);
  bool PointExists(double X, double Y) const;
  void StoreWorkingPoints();
  void LoadWorkingPoints();
  int32_t CurrentPointIndex() const { return FCurrentIndex; }
  int32_t DragState() const { return FDragState; }

  // ---- drawing
  void Redraw();
  void Changed();
  void Rebuild();
  void UpdateGeometry();
  void RenderBuffer();
  void PaintBuffer();
  const TBitmap& Buffer() const { return *FBuffer; }
  const TCurvepointsarray& BottomCaptions() const { return FBottomCaptions; }
  const TCurvepointsarray& LeftCaptions() const { return FLeftCaptions; }
  float XScale() const { return FXScale; }
  float YScale() const { return FYScale; }
  // While a form sets its stored properties nothing is drawn; Loaded then rebuilds.
  void SetLoading(bool value) { FLoading = value; }
  void Loaded();

  // ---- tables, bitmaps, histogram and curve files
  void BuildTables(TCurveTable& Master, TCurveTable& Red, TCurveTable& Green, TCurveTable& Blue) const;
  void BuildEditTable(TCurveTable& Table, Byte Channel) const;
  void BuildFunctionTable(TCurveTable& Table, Byte Channel) const;
  TCurveTables Tables() const;
  void ApplyToBitmap(TBitmap* Bitmap) const;
  void ApplyToBitmapCopy(TBitmap* Bitmap, const TBitmap* Map) const;
  void CalcHistogram(const TBitmap* Bitmap);
  const TCurveHistogramRecord& Histogram() const { return FHistogram; }
  void SaveToStrings(TStringList& List) const;
  // EConvertError for a bad file (nothing changes); a wrong header changes nothing quietly.
  void LoadFromStrings(const TStringList& List);
  void SaveCurvesWithDialog();
  // True when a file was chosen and read; a file that cannot be read is reported and gives false.
  bool LoadCurvesWithDialog();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

  void DrawHistogram(TCanvas& Canvas);
  void DrawGrid(TCanvas& Canvas);
  void DrawCurves(TCanvas& Canvas);
  void DrawEditCurve(TCanvas& Canvas);
  void DrawPoints(TCanvas& Canvas);
  void DrawFunctionCurves(TCanvas& Canvas);
  void FlipBuffer();
  void DrawCaptions(TCanvas& Canvas);

 private:
  TCurveDoublePointsarray& ListOf(Byte Channel);
  TPoint ToBuffer(double X, double Y) const;
  bool PlotUsable() const;
  const TCurveValueFunction& FunctionOf(Byte Channel) const;
  float LongShare() const { return float(FInterpLinear_Min) / 100.0f; }
  float ShortShare() const { return float(FInterpLinear_Max) / 100.0f; }

  int32_t FInterpLinear_Min = 15;
  int32_t FInterpLinear_Max = 65;
  Tcurvemode FCurveMode = cmPHPEditPoints;
  TFont FFont;
  int32_t FPointSize = 4;
  Cardinal FBorderFixed = 50;
  bool FShowVerticalCaptions = true;
  bool FShowMedianLine = true;
  TColor FColor = clWhite;
  Byte FActiveChannel = 0;
  Byte FViewChannel = 4;
  int32_t FMixPercent = 50;
  TCurveHistogramRecord FHistogram;
  TCurveChannels FChannels;
  TCurveDoublePointsarray FWorkingPoints;
  TCurveDSplinevector FSpline;
  std::unique_ptr<TBitmap> FBuffer;
  std::unique_ptr<TCurveGraph> FGraph;
  TCurvepointsarray FBottomCaptions;
  TCurvepointsarray FLeftCaptions;
  float FXScale = 0;
  float FYScale = 0;
  int32_t FDragState = 0;
  int32_t FCurrentIndex = 0;
  TPoint FPressPos;
  bool FCreating = false;
  bool FLoading = false;
};
