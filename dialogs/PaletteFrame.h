#pragma once
// The frame every floating palette shares: a borderless tool window above the main window with its own
// title bar (drawn by the main window through OnPaintCaption), dragged by that bar, rolled up to
// it and down again, closed with its own button; every step is reported through the events.
#include <QtGui/QFont>
#include <QtWidgets/QWidget>

#include <cstdint>
#include <functional>

class QPainter;
class QScrollArea;
class QToolButton;
class QVBoxLayout;

class TPaletteFrame : public QWidget {
  Q_OBJECT
 public:
  // Caption: the form caption, taken as TitleText by InitTitle.
  explicit TPaletteFrame(const QString& Caption, QWidget* Parent = nullptr);

  // The settings section of this palette: its class name.
  QString SectionName() const;

  void InitTitle();
  virtual void RollDown();
  virtual void RollUp();
  void SpeedButton_rollClick();
  void SpeedButton_CloseClick();
  // The client height shown rolled up.
  virtual int32_t RolledUpHeight() const;
  // The height the palette takes when nothing limits it: rolled down, rolled up or as resized.
  int32_t NaturalHeight() const;
  // Shows the palette no taller than Limit (0: its natural height); the content scrolls where
  // it is cut. A column of anchored palettes that would leave the screen is fitted this way.
  void FitHeight(int32_t Limit);
  int32_t HeightLimit() const { return FHeightLimit; }
  // The height the palette takes: its natural height within the limit.
  int32_t ShownHeight() const;
  // The least height at which every control still shows, none scrolled away: lists and views
  // that stretch give up room down to their least.
  int32_t WholeHeight() const;
  // The same for the width: a column narrower than the palette cuts it to its width.
  int32_t NaturalWidth() const;
  void FitWidth(int32_t Limit);

  // Every palette's caption is drawn and measured in this one font, whatever the palette's own.
  static QFont TitleFont();
  // Where the caption starts in the title bar, right of the roll button.
  static constexpr int TitleTextLeft = 25;
  QString TitleText;
  int32_t TitleTextHeight = 0;
  int32_t TitleTextWidth = 0;
  int32_t TitleFontSize = 8;
  bool Dragging = false;
  int32_t DragX = 0;
  int32_t DragY = 0;
  bool RolledDown = true;
  int32_t FullHeight = 0;
  // When it was last rolled down (or opened rolled down), counted over all palettes: a column
  // short of room rolls up the palette unrolled longest ago first.
  uint64_t UnrolledAt = 0;

  QWidget* Panel_FormArea = nullptr;
  QWidget* Panel_Top = nullptr;
  QWidget* Panel_MoveForm = nullptr;
  QToolButton* SpeedButton_roll = nullptr;
  QToolButton* SpeedButton_Close = nullptr;

  std::function<void(QObject* Sender, QPainter& Canvas, const QString& Text, const QRect& Rect)> OnPaintCaption;
  std::function<void(QObject* Sender, const QString& Section)> OnShown;
  std::function<void(QObject* Sender, const QString& Section)> OnHidden;
  std::function<void(QObject* Sender, int32_t& Left, int32_t& Top)> OnMoving;
  std::function<void(QObject* Sender)> OnMoved;
  std::function<void(QObject* Sender)> OnResized;

  // The title-bar drag, by screen positions of the pointer.
  void TitleMouseDown(QPoint ScreenPos);
  void TitleMouseMove(QPoint ScreenPos);
  void TitleMouseUp();
  // A double click on the title bar rolls the palette (unless RollOnDoubleClick is off); a
  // single click, the pointer not moved, unrolls a rolled-up one.
  void TitleDoubleClick();
  bool RollOnDoubleClick = true;

 protected:
  // Where the palette puts its content, below the title bar.
  QVBoxLayout* ContentLayout() const { return FContent; }
  // Sets the natural height; a limit set by FitHeight still holds.
  void SetClientHeight(int32_t Height);
  // Lays the palette out now, before it is first shown, at least as high as its content needs,
  // so that heights measured at creation are real ones.
  void LayOutContent();
  // The rolled-down height becomes what the content needs now (its controls changed).
  void FitHeightToContent();
  // From now on the rolled-down height follows the content whenever its layout changes: a
  // control shown, hidden or given a longer text after the palette fitted itself.
  void FollowContentHeight();
  bool eventFilter(QObject* Watched, QEvent* Event) override;
  void showEvent(QShowEvent* Event) override;
  void hideEvent(QHideEvent* Event) override;
  void resizeEvent(QResizeEvent* Event) override;
  void changeEvent(QEvent* Event) override;

 private:
  friend class TPaletteTitleBar;
  void PaintTitle(QPainter& Painter, const QRect& Rect);
  void ApplyHeight();
  QVBoxLayout* FContent = nullptr;
  QWidget* FContentHost = nullptr;
  QScrollArea* FScroller = nullptr;
  int32_t FNaturalHeight = -1;
  int32_t FHeightLimit = 0;
  int32_t FNaturalWidth = -1;
  bool FTitleDragged = false;
  bool FClickUnrolled = false;
};

// A flat tool button of a palette's button rows.
QToolButton* Palette_MakeButton(QWidget* Parent, const QString& Text, const QString& Hint);
