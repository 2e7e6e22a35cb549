#include "dialogs/PaletteFrame.h"

#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QApplication>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>
#include <utility>

#include "KG_Comps/ScreenAdjust.h"
#include "base/RegistrySettings.h"
#include "platform/win/WindowPlacement.h"
#include "platform/win/WindowStacking.h"

// The painted title bar: it hands its painting to the palette and drags it.
class TPaletteTitleBar : public QWidget {
 public:
  explicit TPaletteTitleBar(TPaletteFrame* Owner) : QWidget(Owner), FOwner(Owner) {
    setObjectName(QStringLiteral("Panel_MoveForm"));
    SetControlTag(this, 99);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    FOwner->PaintTitle(p, rect());
  }
  void mousePressEvent(QMouseEvent* e) override { FOwner->TitleMouseDown(e->globalPosition().toPoint()); }
  void mouseMoveEvent(QMouseEvent* e) override { FOwner->TitleMouseMove(e->globalPosition().toPoint()); }
  void mouseReleaseEvent(QMouseEvent*) override { FOwner->TitleMouseUp(); }
  void mouseDoubleClickEvent(QMouseEvent*) override { FOwner->TitleDoubleClick(); }

 private:
  TPaletteFrame* FOwner;
};

namespace {

// Holds a palette's content: laid out at the content's own size, but scrolled instead of squeezed
// when the palette has to be shorter (a full column of anchored palettes on a small screen).
class TPaletteContentScroller : public QScrollArea {
 public:
  explicit TPaletteContentScroller(QWidget* Parent) : QScrollArea(Parent) {
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  }
  QSize sizeHint() const override { return widget() ? widget()->sizeHint() : QScrollArea::sizeHint(); }
  QSize minimumSizeHint() const override { return {0, 0}; }
};

QToolButton* TitleButton(QWidget* parent, const char* name, const QString& glyph) {
  auto* b = new QToolButton(parent);
  b->setObjectName(QLatin1String(name));
  b->setFixedSize(13, 13);
  b->setText(glyph);
  b->setAutoRaise(true);
  b->setFocusPolicy(Qt::NoFocus);
  QFont f = b->font();
  f.setPixelSize(10);
  b->setFont(f);
  return b;
}

}  // namespace

TPaletteFrame::TPaletteFrame(const QString& Caption, QWidget* Parent)
    : QWidget(Parent, Qt::Tool | Qt::FramelessWindowHint) {
  setWindowTitle(Caption);
  setAttribute(Qt::WA_ShowWithoutActivating);
  // Above the main window as its tool window, and below every dialog of the program: no
  // stay-on-top hint, which would cover the dialogs (the stacking rule makes it so).
  SetWindowIsPalette(this);
  // The main window lays the palettes out as its column.
  SetWindowPlacedByOwner(this);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  // A bottom grip sits right below the area, so that a rolled-up palette is its caption and grip.
  outer->setSpacing(0);
  Panel_FormArea = new QWidget(this);
  Panel_FormArea->setObjectName(QStringLiteral("Panel_FormArea"));
  outer->addWidget(Panel_FormArea);
  auto* area = new QVBoxLayout(Panel_FormArea);
  area->setContentsMargins(1, 1, 1, 1);
  area->setSpacing(2);
  Panel_Top = new QWidget(Panel_FormArea);
  Panel_Top->setObjectName(QStringLiteral("Panel_Top"));
  Panel_Top->setFixedHeight(18);
  area->addWidget(Panel_Top);
  auto* top = new QHBoxLayout(Panel_Top);
  top->setContentsMargins(0, 0, 0, 0);
  Panel_MoveForm = new TPaletteTitleBar(this);
  Panel_MoveForm->setParent(Panel_Top);
  top->addWidget(Panel_MoveForm);
  auto* bar = new QHBoxLayout(Panel_MoveForm);
  bar->setContentsMargins(3, 2, 3, 2);
  SpeedButton_roll = TitleButton(Panel_MoveForm, "SpeedButton_roll", QStringLiteral("\u25B4"));
  SpeedButton_Close = TitleButton(Panel_MoveForm, "SpeedButton_Close", QStringLiteral("\u2715"));
  bar->addWidget(SpeedButton_roll);
  bar->addStretch(1);
  bar->addWidget(SpeedButton_Close);
  connect(SpeedButton_roll, &QToolButton::clicked, this, [this] { SpeedButton_rollClick(); });
  connect(SpeedButton_Close, &QToolButton::clicked, this, [this] { SpeedButton_CloseClick(); });
  FScroller = new TPaletteContentScroller(Panel_FormArea);
  FContentHost = new QWidget;
  FContentHost->setObjectName(QStringLiteral("Panel_Content"));
  FContent = new QVBoxLayout(FContentHost);
  FContent->setContentsMargins(2, 0, 2, 2);
  FScroller->setWidget(FContentHost);
  area->addWidget(FScroller, 1);
  // The palette's height is its own (rolled up, resized by a grip), not the layout's.
  outer->setSizeConstraint(QLayout::SetNoConstraint);
  setMinimumWidth(120);
  resize(212, 300);
}

QString TPaletteFrame::SectionName() const { return QString::fromLatin1(metaObject()->className()); }

QFont TPaletteFrame::TitleFont() {
  // The screen adjuster's UI font, which the palettes' controls have.
  QFont f = QApplication::font();
  if (!ScreenAdjust_FontName.isEmpty()) f.setFamily(ScreenAdjust_FontName);
  f.setPointSize(ScreenAdjust_FontSize);
  f.setBold(true);
  return f;
}

void TPaletteFrame::InitTitle() {
  const QFont f = TitleFont();
  Panel_MoveForm->setFont(f);
  TitleText = windowTitle();
  TitleFontSize = font().pointSize();
  const QFontMetrics m(f);
  TitleTextHeight = m.height();
  TitleTextWidth = m.horizontalAdvance(TitleText);
  Dragging = false;
  RolledDown = true;
  // Never shorter than its controls need: a palette that scrolls at its own height hides some.
  const QLayout* area = Panel_FormArea->layout();
  const QMargins margins = area->contentsMargins();
  FullHeight = std::max(height(), margins.top() + Panel_Top->height() + area->spacing() +
                                      FContentHost->minimumSizeHint().height() + margins.bottom());
}

int32_t TPaletteFrame::RolledUpHeight() const { return Panel_Top->height() + 2; }

void TPaletteFrame::SetClientHeight(int32_t Height) {
  FNaturalHeight = Height;
  ApplyHeight();
}

int32_t TPaletteFrame::NaturalHeight() const { return FNaturalHeight >= 0 ? FNaturalHeight : height(); }

void TPaletteFrame::FitHeight(int32_t Limit) {
  if (FNaturalHeight < 0) FNaturalHeight = height();
  FHeightLimit = std::max(0, Limit);
  ApplyHeight();
}

// Never narrower than the content needs beside a vertical scroll bar (which a column short of
// room gives it): a palette that scrolls sideways hides controls.
// Taken once, at the first fitting: a width that followed the texts shown would make the column,
// and with it the canvas, change width under the user's hands.
int32_t TPaletteFrame::NaturalWidth() const {
  if (FNaturalWidth >= 0) return FNaturalWidth;
  const QMargins area = Panel_FormArea->layout()->contentsMargins();
  const int32_t content = FContentHost->minimumSizeHint().width() + FScroller->verticalScrollBar()->sizeHint().width() +
                          area.left() + area.right();
  return std::max(width(), content);
}

void TPaletteFrame::FitWidth(int32_t Limit) {
  if (FNaturalWidth < 0) FNaturalWidth = NaturalWidth();
  const int32_t natural = NaturalWidth();
  const int32_t w = Limit > 0 ? std::min(natural, std::max(Limit, minimumWidth())) : natural;
  if (w != width()) resize(w, height());
}

int32_t TPaletteFrame::ShownHeight() const {
  const int32_t h = NaturalHeight();
  return FHeightLimit > 0 ? std::min(h, std::max(FHeightLimit, RolledUpHeight())) : h;
}

int32_t TPaletteFrame::WholeHeight() const {
  const QLayout* area = Panel_FormArea->layout();
  const QMargins m = area->contentsMargins();
  const int32_t whole =
      m.top() + Panel_Top->height() + area->spacing() + FContentHost->minimumSizeHint().height() + m.bottom();
  return std::min(NaturalHeight(), std::max(whole, RolledUpHeight()));
}

void TPaletteFrame::FollowContentHeight() { FContentHost->installEventFilter(this); }

bool TPaletteFrame::eventFilter(QObject* Watched, QEvent* Event) {
  // The content's layout has just been redone (the layout sees the request before any filter).
  if (Watched == FContentHost && Event->type() == QEvent::LayoutRequest) FitHeightToContent();
  return QWidget::eventFilter(Watched, Event);
}

void TPaletteFrame::ApplyHeight() {
  const int32_t h = ShownHeight();
  FScroller->setVisible(h > RolledUpHeight());
  setMinimumHeight(0);
  if (h != height()) resize(width(), h);
}

void TPaletteFrame::LayOutContent() {
  resize(width(), std::max(height(), sizeHint().height()));
  layout()->activate();
}

void TPaletteFrame::FitHeightToContent() {
  FContent->activate();
  const QLayout* area = Panel_FormArea->layout();
  const QMargins m = area->contentsMargins();
  const int32_t need = m.top() + Panel_Top->height() + area->spacing() + FContentHost->sizeHint().height() + m.bottom();
  if (need == FullHeight) return;
  FullHeight = need;
  if (!RolledDown) return;
  SetClientHeight(FullHeight);
  // Its column makes room now, not when the window system reports the new size.
  if (OnResized) OnResized(this);
}

// The new height is reported to the column (a resize), which must see the new state.
void TPaletteFrame::RollDown() {
  static uint64_t unrolls = 0;
  UnrolledAt = ++unrolls;
  RolledDown = true;
  SpeedButton_roll->setText(QStringLiteral("\u25B4"));
  RegWriteBool(SectionName(), QStringLiteral("rolled_down"), true);
  SetClientHeight(FullHeight);
}

void TPaletteFrame::RollUp() {
  RolledDown = false;
  SpeedButton_roll->setText(QStringLiteral("\u25BE"));
  RegWriteBool(SectionName(), QStringLiteral("rolled_down"), false);
  SetClientHeight(RolledUpHeight());
}

void TPaletteFrame::SpeedButton_rollClick() {
  if (RolledDown)
    RollUp();
  else
    RollDown();
}

void TPaletteFrame::SpeedButton_CloseClick() { close(); }

void TPaletteFrame::TitleMouseDown(QPoint ScreenPos) {
  Dragging = true;
  FTitleDragged = false;
  DragX = ScreenPos.x();
  DragY = ScreenPos.y();
}

void TPaletteFrame::TitleMouseMove(QPoint ScreenPos) {
  if (!Dragging || ScreenPos == QPoint(DragX, DragY)) return;
  FTitleDragged = true;
  int32_t left = x() + ScreenPos.x() - DragX;
  int32_t top = y() + ScreenPos.y() - DragY;
  if (OnMoving) OnMoving(this, left, top);
  move(left, top);
  if (OnMoved) OnMoved(this);
  DragX = ScreenPos.x();
  DragY = ScreenPos.y();
}

void TPaletteFrame::TitleMouseUp() {
  const bool click = Dragging && !FTitleDragged;
  Dragging = false;
  FClickUnrolled = click && !RolledDown;
  if (FClickUnrolled) RollDown();
}

void TPaletteFrame::TitleDoubleClick() {
  // The first click of the two has unrolled it already.
  if (std::exchange(FClickUnrolled, false)) return;
  if (RollOnDoubleClick) SpeedButton_rollClick();
}

void TPaletteFrame::PaintTitle(QPainter& Painter, const QRect& Rect) {
  if (OnPaintCaption) OnPaintCaption(this, Painter, TitleText, Rect);
}

void TPaletteFrame::showEvent(QShowEvent* Event) {
  QWidget::showEvent(Event);
  if (OnShown) OnShown(this, SectionName());
}

void TPaletteFrame::hideEvent(QHideEvent* Event) {
  QWidget::hideEvent(Event);
  if (OnHidden) OnHidden(this, SectionName());
}

void TPaletteFrame::resizeEvent(QResizeEvent* Event) {
  QWidget::resizeEvent(Event);
  // A palette just lent to a dialog can still get a late resize from the window system for the
  // window it was: it keeps the height it was fitted to, or the dialog's column would scroll.
  if (!isWindow() && FHeightLimit > 0 && height() > ShownHeight()) {
    resize(width(), ShownHeight());
    return;
  }
  if (OnResized) OnResized(this);
}

void TPaletteFrame::changeEvent(QEvent* Event) {
  QWidget::changeEvent(Event);
  if (Event->type() == QEvent::ActivationChange) Panel_MoveForm->update();
}

QToolButton* Palette_MakeButton(QWidget* Parent, const QString& Text, const QString& Hint) {
  auto* b = new QToolButton(Parent);
  b->setText(Text);
  b->setToolTip(Hint);
  b->setAutoRaise(true);
  return b;
}
