#pragma once
// The program's slider: a thumb dragged along a track, with optional unit ticks and a panel
// frame, reporting an integer position between MinValue and MaxValue.
#include <QtWidgets/QWidget>
#include <cstdint>
#include <functional>

#include "platform/vcl/Types.h"

class QTimer;
class TBitmap;
class TCanvas;

enum TLSliderOrientation : uint8_t { orHorz, orVert };
enum class TLsliderPanelState : uint8_t { None, PSSingle, Raised, Lowered, Group, InvGroup };
// Which slider reports; the slider always passes the ordinal 1.
enum class TSlider : uint8_t {};

using TOnLsliderChange = std::function<void(QObject* Sender, int32_t& lPosition, TSlider tWhichSlider)>;
using TOnLsliderChanging = std::function<void(QObject* Sender, int32_t& lSlidePos, TSlider tWhichSlider)>;
using TLSliderGetExternalBitmapEvent = std::function<void(TBitmap* theBitmap)>;

class TLSlider : public QWidget {
  Q_OBJECT
 public:
  explicit TLSlider(QWidget* parent = nullptr);
  ~TLSlider() override;

  TLSliderOrientation Orientation() const { return FOrientation; }
  void SetOrientation(TLSliderOrientation value);
  TLsliderPanelState PanelState() const { return FPanelState; }
  void SetPanelState(TLsliderPanelState value);
  Byte Panelwidth() const { return FPanelwidth; }
  void SetPanelwidth(Byte value);
  bool ShowText() const { return FShowText; }
  void SetShowText(bool value);
  bool Transparent() const { return FTransparent; }
  void SetTransparent(bool value) { FTransparent = value; }
  bool ShowUnits() const { return FShowUnits; }
  void SetShowUnits(bool value);
  Byte Units() const { return FUnits; }
  // 0 is refused with a message.
  void SetUnits(Byte value);
  int32_t UnitsLength() const { return FUnitsLength; }
  void SetUnitsLength(int32_t value);
  int32_t Increment() const { return FIncrement; }
  void SetIncrement(int32_t value) { FIncrement = value; }
  bool UseDefaultStyle() const { return FUseDefaultStyle; }
  void SetUseDefaultStyle(bool value);
  bool AutoSlider() const { return FAutoSlider; }
  void SetAutoSlider(bool value);
  Byte SliderWidth() const { return FSliderWidth; }
  void SetSliderWidth(Byte value);
  Byte SliderHeight() const { return FSliderHeight; }
  void SetSliderHeight(Byte value);
  TColor SliderColor() const { return FSliderColor; }
  void SetSliderColor(TColor value);
  TColor SliderBorderColor() const { return FSliderBorderColor; }
  void SetSliderBorderColor(TColor value);
  TColor SliderLongLineColor() const { return FSliderLongLineColor; }
  void SetSliderLongLineColor(TColor value);
  TColor BackColor() const { return FBackColor; }
  void SetBackColor(TColor value);
  int32_t SliderPos() const { return FSliderPos; }
  // Taken only within MinValue..MaxValue; no event.
  void SetSliderPos(int32_t value);
  int32_t MinValue() const { return FMinValue; }
  // Refused above MaxValue (except while loading); raises SliderPos to it.
  void SetMinValue(int32_t value);
  int32_t MaxValue() const { return FMaxValue; }
  // Refused below MinValue (except while loading); lowers SliderPos to it.
  void SetMaxValue(int32_t value);

  TOnLsliderChange OnChange;
  TOnLsliderChanging OnChanging;
  TLSliderGetExternalBitmapEvent OnGetSliderBMP() const { return FOnGetSliderBMP; }
  void SetOnGetSliderBMP(TLSliderGetExternalBitmapEvent value);

  // While a form sets its stored properties: the range is taken without its test and the
  // orientation does not swap sizes.
  void SetLoading(bool value) { FLoading = value; }

  virtual void SetDefaults();
  virtual void LimitPosition();
  // One wheel notch: a delta above 0 lowers the position by Increment, otherwise raises it.
  void WheelStep(int32_t WheelDelta);
  uint16_t ThumbX() const;
  uint16_t ThumbY() const;
  int32_t PositionFromX(int32_t X) const;
  int32_t PositionFromY(int32_t Y) const;
  bool Dragging() const { return FDragging; }

  // The tick that lets the next OnChanging through while dragging (also the repeat timer's tick).
  void TimerTick();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  // Left and Up lower the position by Increment, Right and Down raise it (the thumb moves the way
  // they point), Home and End take it to the ends.
  void keyPressEvent(QKeyEvent* event) override;

  void DrawUnits(TCanvas& canvas);
  void DrawThumb(TCanvas& canvas);

 private:
  void Changed();
  // A move by the wheel or a key: the position, limited, is drawn and reported.
  void MoveTo(int32_t Position);
  uint16_t ThumbAt(int32_t extent, int32_t thumb) const;
  int32_t PositionAt(int32_t coord, int32_t extent, int32_t thumb) const;

  QTimer* FTimer = nullptr;
  bool FDragging = false;
  bool FLoading = false;

  TLSliderOrientation FOrientation = orHorz;
  TLsliderPanelState FPanelState = TLsliderPanelState::None;
  Byte FPanelwidth = 1;
  bool FShowText = true;
  bool FTransparent = false;
  bool FShowUnits = true;
  Byte FUnits = 10;
  int32_t FUnitsLength = 8;
  int32_t FIncrement = 1;
  bool FUseDefaultStyle = true;
  bool FAutoSlider = true;
  Byte FSliderWidth = 8;
  Byte FSliderHeight = 15;
  TColor FSliderColor = 0;
  TColor FSliderBorderColor = clGray;
  TColor FSliderLongLineColor = clGray;
  TColor FBackColor = 0;
  int32_t FSliderPos = 50;
  int32_t FMinValue = 0;
  int32_t FMaxValue = 100;
  TLSliderGetExternalBitmapEvent FOnGetSliderBMP;
};
