#pragma once
// The window half of the adjustment dialog frame: the preview of the current layer (actual size
// or fitted, dragged about, its colours picked), the applying method and colour mask under it,
// the throttled refresh, Apply into a full-size working copy, Ok as one undo step and the close
// question. A dialog adds its effect and its own controls.
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QToolButton>

#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <vector>

#include "dialogs/EditDialog.h"
#include "platform/vcl/Types.h"

struct TLimitSettings;

class QAbstractButton;
class QBoxLayout;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QImage;
class QLabel;
class QPushButton;
class QSlider;
class QSpinBox;
class QTimer;
class QVBoxLayout;
class TBitmap;

// A slider row of the effect dialogs: its caption ("- Brightness +") and value over the slider.
// The caption is the slider's buddy, so a screen reader names the slider by whatever caption the
// row shows.
struct TSliderRowControls {
  QWidget* Panel;
  QLabel* Caption;
  QLabel* Value;
  QSlider* Slider;
};
TSliderRowControls BuildSliderRow(QWidget* Parent);

// A titled group of radio buttons with an item index, as the dialogs' radio groups are.
class TRadioGroup : public QGroupBox {
  Q_OBJECT
 public:
  TRadioGroup(const QString& Caption, const QStringList& Items, int Columns, QWidget* Parent);
  int ItemIndex() const;
  void SetItemIndex(int Index);
  QAbstractButton* Button(int Index) const;
 Q_SIGNALS:
  void Changed();

 private:
  QButtonGroup* FGroup;
};

// A box showing a colour; a click asks for another one.
class TColorBox : public QToolButton {
  Q_OBJECT
 public:
  explicit TColorBox(QWidget* Parent);
  TColor Color() const { return FColor; }
  // Sets the colour; Changed fires only when Notify.
  void SetColor(TColor Color, bool Notify = true);
  // While the chooser is up: the box holds each colour tried, and back its own on cancel.
  std::function<void(TColorBox* Sender)> OnPreview;
 Q_SIGNALS:
  void Changed();

 private:
  TColor FColor = 0;
  std::optional<TColor> FShown;  // the colour the style sheet paints
};

// The live preview's throttle: a final request renders at once; during a drag it renders when
// Timer is idle and starts it, so renders never queue up faster than they are drawn.
void RequestThrottledRefresh(QTimer* Timer, bool Final, const std::function<void()>& Refresh);
// The two view buttons of an adjustment preview, "View Actual Size" (down) and "Zoom To Fit the
// Preview", one group, added to Bar.
void AddViewButtons(QWidget* Parent, QBoxLayout* Bar, QToolButton*& ActualSize, QToolButton*& Fit);

// The frame's "Applying Method" and "Color Mask" groups, added to Row.
struct TFrameLimitControls {
  QComboBox* ComboBox2 = nullptr;
  QLabel* Percent = nullptr;
  QSpinBox* Edit1 = nullptr;
  QComboBox* ComboBox4 = nullptr;
  QWidget* Panel_ColorMaskCtrls = nullptr;
  QToolButton* button_pickerSelectivity = nullptr;
  TColorBox* Shape_SelectivityColor = nullptr;
  QCheckBox* CheckBox_ExcludeColor = nullptr;
  QSlider* Slider_ColorMask = nullptr;
  QLabel* Label19 = nullptr;
};
void BuildFrameLimitControls(QWidget* Parent, QBoxLayout* Row, TFrameLimitControls& C);

// What a press, drag and release on the preview do when no colour is being picked: scroll the
// picture, put a point (a light source) where the mouse is released, or draw a line with an XOR pen.
enum class TPreviewMouseMode { Scroll, PlacePoint, DrawLine };

class TAdjustmentDialog : public TEditDialog {
  Q_OBJECT
 public:
  // The preview box as designed; it gives up width, down to the least, where the dialog would not
  // fit its screen otherwise (a larger desktop font widens the columns beside it).
  static constexpr int32_t PreviewBoxWidth = 430;
  static constexpr int32_t PreviewBoxHeight = 380;
  static constexpr int32_t LeastPreviewBoxWidth = 240;

  // Section: the registry section of the dialog's settings (its class name).
  TAdjustmentDialog(const char* Section, QWidget* Parent);
  ~TAdjustmentDialog() override;

  void PreparePreview();
  // The preview box's width now.
  int32_t BoxWidth() const { return FBoxWidth; }
  // The box as wide as the screen leaves it beside the dialog's other columns (at most as
  // designed), the dialog no wider than the screen; the fitted pictures follow the box.
  void FitPreviewBox();
  // The full, preview and (with an image layer current) alpha pictures of the current layer.
  void CreatePreviewPictures();
  // Picture (the layer's pixels) becomes the source: its colours in full and fitted into the box,
  // and with an image layer current its alpha in both sizes.
  void TakeSourcePictures(std::shared_ptr<TBitmap> Picture);
  // Renders the shown part (or, ForApply, the whole picture, which becomes Result); ShowOriginal
  // shows the picture without the effect.
  virtual void RenderPreview(bool ShowOriginal, bool ForApply);
  void RefreshPreview();
  void RequestPreviewRefresh(bool Final);
  void ApplyChanges();
  void ScrollPreview(int32_t DX, int32_t DY);
  void SpeedButton1Click();
  void SpeedButton2Click();
  void BitBtn2Click();
  void BitBtn1Click();
  void ComboBox4Change();
  // A change notice of an outside palette: dropped while Timer_Changing runs, else one refresh.
  void RequestChangingRefresh();
  void SetPreviewMouseMode(TPreviewMouseMode Mode, Qt::CursorShape Cursor);
  // The limits set in the frame's "Applying Method" and "Color Mask" groups.
  TLimitSettings FrameLimits() const;
  // The limits the effect runs with (the frame's, and a dialog's own channel limit).
  virtual TLimitSettings EffectLimits() const;
  TPreviewMouseMode PreviewMouseMode() const { return FMouseMode; }

  int32_t ApplyCount = 0;
  float PreviewZoom = 1;
  TRect TargetRect{};
  // The last Apply's picture, the record of what Ok stores; it is also the source the next
  // render starts from, so a preview draws on it and puts back what it drew over.
  std::shared_ptr<TBitmap> Result;

  QToolButton* SpeedButton1 = nullptr;
  QToolButton* SpeedButton2 = nullptr;
  QWidget* ScrollBox1 = nullptr;
  QLabel* Image1 = nullptr;
  QComboBox* ComboBox2 = nullptr;
  QLabel* Label8 = nullptr;
  QSpinBox* Edit1 = nullptr;
  QComboBox* ComboBox4 = nullptr;
  QWidget* Panel_ColorMaskCtrls = nullptr;
  QToolButton* button_pickerSelectivity = nullptr;
  TColorBox* Shape_SelectivityColor = nullptr;
  QCheckBox* CheckBox_ExcludeColor = nullptr;
  QSlider* Slider_ColorMask = nullptr;
  QPushButton* Btn_ViewOriginal = nullptr;
  QPushButton* btnApply = nullptr;
  QPushButton* BitBtn2 = nullptr;
  QPushButton* BitBtn1 = nullptr;
  QTimer* Timer_RefreshPreview = nullptr;
  QTimer* Timer_Changing = nullptr;

 protected:
  // The effect on B inside Rect with the limiting chain; Untouched is the unprocessed piece.
  virtual void RunEffect(TBitmap& B, const TBitmap& Untouched, bool ForApply, int32_t LayerLeft, int32_t LayerTop,
                         float Zoom, const TRect& Rect) = 0;
  // The effect of an Apply on B inside Rect, as a job that reads no widget and may run on another
  // thread while the window keeps painting (BusyPump_RunAside); null: RunEffect on this thread.
  using TDetachedEffect = std::function<void(TBitmap& B, const TBitmap& Untouched)>;
  virtual TDetachedEffect DetachedApplyEffect(int32_t /*LayerLeft*/, int32_t /*LayerTop*/, const TRect& /*Rect*/,
                                              const TBitmap& /*B*/) {
    return {};
  }
  // Whether that job runs all its long work in row bands, whose waits keep the window painting: it
  // then runs on the GUI thread, without the hand-over to the job's thread and back, which cost a
  // tenth of a short correction.
  virtual bool ApplyEffectInBands() const { return false; }
  // Whether the effect writes outside the rectangle it is given (a mirror): a preview, which puts
  // back only that rectangle, then runs it on a copy of the source.
  virtual bool EffectReachesWholeBitmap() const { return false; }
  // For such a job: resets the controls an Apply puts back to their start as the bands start, so
  // that the window paints them beside the bands (the job has taken their values); Ok is enabled
  // once the result is there.
  virtual void ResetControlsBesideBands() {}
  // Whether the Apply under way did so.
  bool ControlsResetBesideBands() const { return FControlsResetBeside; }
  // After the effect of a render, before it is shown or stored.
  virtual void AfterEffect(bool /*ShowOriginal*/, bool /*ForApply*/, int32_t /*LayerLeft*/, int32_t /*LayerTop*/) {}
  // After a successful Apply, before the refresh.
  virtual void AfterApply() {}
  // A picked colour, for the picker that is down (the colour mask's is handled here).
  virtual void ColorPicked(TColor Color) = 0;
  // Every mouse release over the preview, before its refresh.
  virtual void PreviewMouseUp() {}
  // The picker buttons; each group releases its other members.
  virtual std::vector<QToolButton*> PickerButtons() const = 0;
  // A release in PlacePoint mode at P, in the coordinates of the processed picture.
  virtual void PreviewPointPlaced(QPoint /*P*/) {}
  // A line drawn in DrawLine mode, in the preview's coordinates.
  virtual void PreviewLineDrawn(QPoint /*Start*/, QPoint /*End*/) {}
  // The scroll offsets moved; the default renders the newly shown part.
  virtual void PreviewScrolled() { RenderPreview(false, false); }
  // The size the scroll offsets range over.
  virtual TSize ScrollExtent() const { return FFullSize; }
  // An Apply's result becomes the working source (the default keeps the alpha streams).
  virtual void TakeApplyResult();
  // Ok: the result into the layer or the background, as one undo step.
  virtual void StoreResult();
  // What a dialog makes from the fitted preview of an Apply's result. It runs off the GUI thread
  // and reads only Preview; the function it returns runs on the GUI thread and takes the result.
  using TPreviewWork = std::function<std::function<void()>(const TBitmap& Preview)>;
  virtual TPreviewWork ApplyPreviewWork() { return {}; }
  // Takes the fitted preview of the last Apply, waiting for it when it is still being made.
  void FinishApplyFollowUp();

  // The preview column: the view buttons and Title over the box, the applying method and the
  // colour mask under it. PercentLabel becomes the colour mask's percentage label.
  QVBoxLayout* BuildPreviewColumn(QWidget* Title, QLabel*& PercentLabel, bool WithLimits = true);
  // The Ok/Cancel bar under the dialog.
  void BuildOkBar(QVBoxLayout* Root);
  // The frame's wiring of the controls it built.
  void WireFrame(QLabel* PercentLabel);
  void ReadZoomSetting();
  // The picker Sender went down or up; Group are the pickers it releases.
  void StartColorPick(QToolButton* Sender, const std::vector<QToolButton*>& Group);
  void closeEvent(QCloseEvent* Event) override;
  void reject() override;
  bool eventFilter(QObject* Watched, QEvent* Event) override;
  TBitmap& GetSourceBitmap(bool ForApply);
  // The source fitted into the box; after an Apply it is made from the full source when first needed.
  TBitmap& SourcePreview();
  // The layer's alpha for the current view mode (0 opaque, 255 transparent); null for the background.
  const TBitmap* GetAlphaMask();
  // The part (X0, Y0, W, H) of Shown for the screen, a layer's transparent parts over the checkerboard.
  QImage GetCheckerComposite(const TBitmap& Shown, int32_t X0, int32_t Y0, int32_t W, int32_t H);
  void ClearPictures();
  // The fitted pictures made again for the box's width now.
  void RefitPreviewPictures();
  // Every colour box of the window shows the colours tried in its chooser in the preview.
  void HookColorBoxes();

  const char* FSection;
  bool FBusy = false;
  bool FControlsResetBeside = false;
  bool FFirstShow = false;
  // The first render after showing shows the picture without the effect.
  bool FFirstShowsOriginal = false;
  bool FRenderBusyCursor = true;
  bool FHasLayer = false;
  bool FClosingByOk = false;
  bool FAskPendingChanges = true;
  bool FPicking = false;
  bool FDragging = false;
  QPoint FDragStart;
  TPreviewMouseMode FMouseMode = TPreviewMouseMode::Scroll;
  Qt::CursorShape FModeCursor = Qt::ArrowCursor;
  QPoint FLineStart;
  QPoint FLastLineEnd{-1000, 0};
  bool FMousePressed = false;
  int32_t FScrollX = 0;
  int32_t FScrollY = 0;
  int32_t FSavedScrollX = 0;
  int32_t FSavedScrollY = 0;
  int32_t FLastDuration = 150;
  int32_t FBoxWidth = PreviewBoxWidth;
  TSize FFullSize{};
  TSize FPreviewSize{};
  // The current layer's colours in full and fitted into the box, and for an image layer its alpha
  // (0 opaque, 255 transparent) in both sizes.
  std::shared_ptr<TBitmap> FSourceFull;
  std::shared_ptr<TBitmap> FSourcePreview;
  std::shared_ptr<TBitmap> FAlphaFull;
  std::shared_ptr<TBitmap> FAlphaPreview;

 private:
  bool FormCloseQuery();
  void DrawXorLine(QPoint From, QPoint To);
  void StartApplyFollowUp();
  void ApplyFollowUpReady(uint32_t Generation);
  void customEvent(QEvent* Event) override;

  // After an Apply the fitted preview of the result (and what the dialog makes from it) is made
  // off the GUI thread; the refresh follows when it is ready. Every render, Ok and close takes it
  // first (starting it when it is still to start), since they write into or free the picture it
  // reads; a later Apply makes the ready notice of an earlier one stale.
  std::future<std::function<void()>> FFollowUp;
  bool FFollowUpPending = false;
  uint32_t FFollowUpGeneration = 0;
};
