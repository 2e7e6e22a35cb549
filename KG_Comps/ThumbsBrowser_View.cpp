// The thumbnails browser's grid: layout, the scroll bar, drawing into the back buffer, and
// scrolling by keys and wheel.
#include <QtGui/QKeyEvent>
#include <QtGui/QPainter>
#include <QtGui/QWheelEvent>
#include <QtWidgets/QStyle>

#include <algorithm>
#include <cmath>

#include "KG_Comps/Thumb.h"
#include "KG_Comps/ThumbsBrowser.h"
#include "KG_Comps/ThumbsLoader.h"
#include "platform/vcl/Bitmap.h"

namespace {

// Rounded to the nearest integer, ties to the even one.
int32_t RoundEven(double v) { return int32_t(std::nearbyint(v)); }

// Restores a flag whatever happens in between.
struct TFlagScope {
  bool& Flag;
  // The earlier value comes back rather than false, so a nested scope, such as ScrollTo called
  // from UpdateView, does not clear the flag its caller still needs.
  bool Old;
  explicit TFlagScope(bool& f) : Flag(f), Old(f) { Flag = true; }
  ~TFlagScope() { Flag = Old; }
};

}  // namespace

int32_t ScrollBarExtent(const QWidget* w) { return w->style()->pixelMetric(QStyle::PM_ScrollBarExtent); }

void TThumbsBrowser::AlignScrollBar() {
  const int32_t e = ScrollBarExtent(this);
  if (FBrowsingOrientation == tbo_horz) {
    ScrollBar->setOrientation(Qt::Horizontal);
    ScrollBar->setGeometry(0, height() - e, width(), e);
  } else {
    ScrollBar->setOrientation(Qt::Vertical);
    ScrollBar->setGeometry(width() - e, 0, e, height());
  }
}

void TThumbsBrowser::SetBrowsingOrientation(TTB_Browser_Orientation Value) {
  if (Value == FBrowsingOrientation) return;
  FBrowsingOrientation = Value;
  // The bar starts hidden in the new direction; UpdateView shows it again while measuring and
  // decides whether it stays.
  ScrollBar->hide();
  AlignScrollBar();
  update();
  UpdateView(true);
}

// With 6 columns, index 7 is in row 1 and column 1. A horizontal strip has the single row 0, and
// its column is the index itself. The lower bound of 1 avoids a division by zero.
int32_t TThumbsBrowser::RowOf(int32_t Index) const {
  return FBrowsingOrientation == tbo_vert ? Index / std::max(1, Columns) : 0;
}

int32_t TThumbsBrowser::ColumnOf(int32_t Index) const {
  return FBrowsingOrientation == tbo_vert ? Index % std::max(1, Columns) : Index;
}

// Converts a pixel offset in the content to a position on the bar's Min..Max scale. With Min 16,
// Max 416 and a content of 2000 pixels, offset 500 gives 500 / 2000 * 400 + 16 = 116, and
// OffsetOfPosition(116) gives 500 again.
int32_t TThumbsBrowser::PositionOfOffset(double Offset) const {
  const double range = std::max(1, ContentExtent - ScrollOrigin);
  return RoundEven((Offset - ScrollOrigin) / range * (ScrollBar->Max - ScrollBar->Min)) + ScrollBar->Min;
}

int32_t TThumbsBrowser::OffsetOfPosition(int32_t Position) const {
  const double span = std::max(1, ScrollBar->Max - ScrollBar->Min);
  // Positions past Max count as the content's end. There is no lower bound here: ScrollTo keeps
  // positions from falling below Min.
  return RoundEven(std::min(double(Position - ScrollBar->Min) / span, 1.0) * (ContentExtent - ScrollOrigin)) +
         ScrollOrigin;
}

int32_t TThumbsBrowser::PixelOffset() const { return OffsetOfPosition(ScrollBar->value()); }

// Sizes the back buffer and works out the grid and its visible band from the widget's size, the
// given thumb's size and the bar's position. It draws nothing. One thumb's size stands for all
// cells, and the results go stale as soon as the bar, the list or the widget changes.
void TThumbsBrowser::ComputeLayout(TThumbEx* Thumb) {
  if (!Thumb) return;
  if (BackBuffer->PixelFormat() != pf24bit) BackBuffer->SetPixelFormat(pf24bit);
  BackBuffer->Canvas().Brush.Color = BackgroundColor;
  const int32_t sp = int32_t(FThumbsSpacing);
  // A hidden bar takes no room, which is why UpdateView repeats the layout after hiding or showing
  // it.
  const int32_t e = ScrollBar->isHidden() ? 0 : ScrollBarExtent(this);
  const bool vert = FBrowsingOrientation == tbo_vert;
  int32_t bw, bh;
  if (vert) {
    bw = std::max(1, width() - e);
    bh = std::max(1, height());
  } else {
    // A strip needs no more height than one cell: thumbs 100 high with a spacing of 5 give at most
    // 110, and less in a lower widget.
    bh = std::max(std::min(height() - e, 2 * sp + int32_t(Thumb->ThumbHeight)), 1);
    bw = std::max(1, width());
  }
  if (BackBuffer->Width() != bw || BackBuffer->Height() != bh) BackBuffer->SetSize(bw, bh);
  CellWidth = int32_t(Thumb->ThumbWidth) + 2 * sp;
  CellHeight = int32_t(Thumb->ThumbHeight) + 2 * sp;
  VisibleRows = double(bh) / CellHeight;
  VisibleColumns = double(bw) / CellWidth;
  const int32_t n = ShownThumbsCount();
  ScrollOrigin = 0;
  if (!vert) {
    Rows = 1;
    Columns = n;
    FracRows = 1.0;
    FracColumns = n;
    MaxScrollOffset = std::max(Columns * CellWidth - bw, 1);
    ContentExtent = std::max(Columns * CellWidth, 1);
    GridLeftMargin = 0;
  } else {
    // A buffer 1000 wide with cells of 160 holds 6 columns, but 4 thumbs make only 4, so that a
    // short row is centred by GridLeftMargin.
    Columns = std::max(1, std::min(n, bw / CellWidth));
    Rows = n / Columns + (n % Columns ? 1 : 0);
    FracColumns = std::max(1.0, std::min(double(n), double(bw) / CellWidth));
    // The fraction of a last, partly filled row is counted on top of a whole row: 14 thumbs in 6
    // columns give 3 Rows but a FracRows of 3.33. ContentExtent is therefore longer than the rows,
    // and MaxScrollOffset, which goes by Rows, is the limit that ScrollTo observes.
    FracRows = double(n) / Columns + (n % Columns ? 1 : 0);
    MaxScrollOffset = std::max(Rows * CellHeight - bh, 1);
    ContentExtent = std::max(RoundEven(CellHeight * FracRows), 1);
    // Half of what the columns leave over: (1000 - 6 * 160) / 2 = 20.
    GridLeftMargin = (bw - Columns * CellWidth) / 2;
  }
  // Must come after ContentExtent and ScrollOrigin are set, since the bar's position is converted
  // to pixels through them.
  const int32_t p = PixelOffset();
  FirstVisibleRow = std::min(p / CellHeight, Rows - 1);
  // One past the last row in view. With cells 250 high, a buffer of 600 and an offset of 150, (150
  // + 600) / 250 = 3, so EndRow is 4 and LastVisibleIndex would be 23 with 6 columns; the bound by
  // n - 1 makes it 13 for 14 thumbs.
  EndRow = std::min((p + bh) / CellHeight, Rows) + 1;
  FirstVisibleColumn = std::min(p / CellWidth, Columns - 1);
  EndColumn = std::min((p + bw) / CellWidth, Columns) + 1;
  if (vert) {
    FirstVisibleIndex = FirstVisibleRow * Columns;
    LastVisibleIndex = std::min(EndRow * Columns - 1, n - 1);
  } else {
    FirstVisibleIndex = FirstVisibleColumn;
    LastVisibleIndex = std::min(EndColumn - 1, n - 1);
  }
}

void TThumbsBrowser::UpdateScrollBar() {
  const int32_t e = ScrollBarExtent(this);
  const bool vert = FBrowsingOrientation == tbo_vert;
  TThumbsScrollbar& sb = *ScrollBar;
  // The scale is the bar's own length in pixels less one extent at each end, and at least one unit
  // long so that conversions have a span.
  sb.Min = e;
  sb.Max = std::max(e + 1, (vert ? sb.height() : sb.width()) - e);
  ContentToViewRatio = vert ? FracRows / VisibleRows : FracColumns / VisibleColumns;
  // The page takes the same share of the scale as the view takes of the content: a scale of 400
  // with 3.33 rows against 2.4 visible ones gives 288.
  sb.PageSize = std::max(1, int32_t(std::trunc((sb.Max - sb.Min) / ContentToViewRatio)));
  const int32_t small = std::max(1, PositionOfOffset(vert ? CellHeight : CellWidth) / 2);
  // Qt's range ends one page before the scale does, as a value marks the start of the page. The
  // Min and Max fields keep the full scale, and the conversions between position and offset must
  // go on using those.
  sb.setRange(sb.Min, std::max(sb.Min, sb.Max - sb.PageSize + 1));
  sb.setPageStep(sb.PageSize);
  sb.setSingleStep(small);
  sb.LargeChange = 2 * small;
}

// Settles the layout and the bar, then, when Full is set, redraws the visible thumbs into the back
// buffer. Without Full the widget is only asked to show the buffer as it stands.
void TThumbsBrowser::UpdateView(bool Full) {
  // FChangeDetached also stops re-entry: moving the bar below leads back here through ScrollTo.
  if (Loading || Destroying || UpdateLock || FChangeDetached) return;
  if (ShownThumbs.empty()) {
    if (BackBuffer->PixelFormat() != pf24bit) BackBuffer->SetPixelFormat(pf24bit);
    BackBuffer->SetSize(std::max(1, width()), std::max(1, height()));
    ScrollBar->hide();
    BackBuffer->Canvas().Brush.Color = BackgroundColor;
    BackBuffer->Canvas().Brush.Style = bsSolid;
    BackBuffer->Canvas().FillRect(TRect{0, 0, BackBuffer->Width(), BackBuffer->Height()});
    update();
    return;
  }
  {
    TFlagScope detached(FChangeDetached);
    // The bar is shown before measuring, so the fit is tested with its room taken off. If all fits
    // even so, the bar goes and the layout is done again at full size.
    if (ScrollBar->isHidden()) ScrollBar->show();
    ComputeLayout(ShownThumbs.front());
    const bool vert = FBrowsingOrientation == tbo_vert;
    const bool fits = vert ? Rows * CellHeight + int32_t(FThumbsSpacing) <= BackBuffer->Height()
                           : Columns * CellWidth <= BackBuffer->Width();
    if (fits) {
      // Brings the offset back to the content's start before the bar disappears; otherwise the
      // grid would stay shifted with no bar to move it.
      ScrollTo(ScrollBar->Min);
      ScrollBar->hide();
      ComputeLayout(ShownThumbs.front());
    } else {
      ScrollBar->show();
      UpdateScrollBar();
      // The range may have moved the position: the visible band follows it.
      ComputeLayout(ShownThumbs.front());
    }
  }
  update();
  if (!Full) return;
  TCanvas& cv = BackBuffer->Canvas();
  cv.Brush.Color = BackgroundColor;
  cv.Brush.Style = bsSolid;
  cv.FillRect(TRect{0, 0, BackBuffer->Width(), BackBuffer->Height()});
  const int32_t sp = int32_t(FThumbsSpacing), p = PixelOffset();
  const bool fast = IsLoading();
  if (FBrowsingOrientation == tbo_vert) {
    const int32_t x0 = sp + GridLeftMargin;
    // The first visible row may begin above the buffer: an offset of 300 with cells 250 high and a
    // spacing of 5 gives 5 - 300 % 250 = -45.
    int32_t x = x0, y = sp - p % CellHeight;
    for (int32_t i = FirstVisibleIndex; i <= LastVisibleIndex; ++i) {
      // Starts a new row when another cell would not fit. The first thumb is exempt, or a buffer
      // narrower than one cell would push it down a row.
      if (i != FirstVisibleIndex && x - x0 + CellWidth > BackBuffer->Width()) {
        y += CellHeight;
        x = x0;
      }
      ShownThumbs[size_t(i)]->Paint(&cv, x, y, fast);
      x += CellWidth;
    }
  } else {
    int32_t x = sp - p % CellWidth;
    const int32_t y = sp + GridLeftMargin;
    for (int32_t i = FirstVisibleIndex; i <= LastVisibleIndex; ++i) {
      ShownThumbs[size_t(i)]->Paint(&cv, x, y, fast);
      x += CellWidth;
    }
  }
}

void TThumbsBrowser::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const QImage image = BackBuffer->WrapQImage();
  // The buffer can be smaller than the widget, as for a horizontal strip, so the background is
  // painted first over the whole area.
  painter.fillRect(rect(), QColor(GetRValue(BackgroundColor), GetGValue(BackgroundColor), GetBValue(BackgroundColor)));
  if (!image.isNull()) painter.drawImage(0, 0, image);
}

// Draws one shown thumb into the back buffer if it lies in the visible band; an index outside the
// list is ignored. Blit asks for a repaint of just that thumb's rectangle, while a caller passing
// false must call update itself.
void TThumbsBrowser::RedrawThumb(int32_t Index, bool Blit) {
  if (UpdateLock || Index < 0 || Index >= ShownThumbsCount()) return;
  // The band tested below and the coordinates from ThumbLeft and ThumbTop come from this layout,
  // so it has to be done first.
  ComputeLayout(ShownThumbs[size_t(Index)]);
  const bool visible = FBrowsingOrientation == tbo_vert
                           ? FirstVisibleRow <= RowOf(Index) && RowOf(Index) <= EndRow
                           : FirstVisibleColumn <= ColumnOf(Index) && ColumnOf(Index) <= EndColumn;
  if (!visible) return;
  ShownThumbs[size_t(Index)]->Paint(&BackBuffer->Canvas(), ThumbLeft(0, Index), ThumbTop(0, Index), IsLoading());
  if (Blit) {
    const TRect r = ThumbRect(Index);
    update(QRect(r.Left, r.Top, r.Right - r.Left, r.Bottom - r.Top));
  }
}

void TThumbsBrowser::RedrawThumbList(const std::vector<TThumbEx*>& List) {
  // Nothing is put on screen per thumb; the single update afterwards covers the whole list.
  for (TThumbEx* t : List) RedrawThumb(ShownIndexOf(t), false);
  update();
}

// Turns a coordinate A inside the thumb into a widget coordinate; LocalX is the inverse. With
// cells of 160, a spacing of 5 and a margin of 20, index 7 in 6 columns starts at 160 + 5 + 20 =
// 185, and LocalX(185, 7) is 0.
int32_t TThumbsBrowser::ThumbLeft(int32_t A, int32_t Index) const {
  const int32_t sp = int32_t(FThumbsSpacing);
  if (FBrowsingOrientation == tbo_vert) return A + ColumnOf(Index) * CellWidth + sp + GridLeftMargin;
  return A - PixelOffset() + ColumnOf(Index) * CellWidth + sp;
}

int32_t TThumbsBrowser::ThumbTop(int32_t A, int32_t Index) const {
  const int32_t sp = int32_t(FThumbsSpacing);
  if (FBrowsingOrientation == tbo_vert) return A - PixelOffset() + RowOf(Index) * CellHeight + sp;
  return A + sp + GridLeftMargin;
}

int32_t TThumbsBrowser::LocalX(int32_t X, int32_t Index) const {
  // A point one pixel before the thumb also gives -1, so the result alone does not tell that the
  // list is empty.
  if (ShownThumbs.empty()) return -1;
  const int32_t sp = int32_t(FThumbsSpacing);
  if (FBrowsingOrientation == tbo_vert) return X - ColumnOf(Index) * CellWidth - sp - GridLeftMargin;
  return X + PixelOffset() - ColumnOf(Index) * CellWidth - sp;
}

int32_t TThumbsBrowser::LocalY(int32_t Y, int32_t Index) const {
  if (ShownThumbs.empty()) return -1;
  const int32_t sp = int32_t(FThumbsSpacing);
  if (FBrowsingOrientation == tbo_vert) return Y + PixelOffset() - RowOf(Index) * CellHeight - sp;
  return Y - sp - GridLeftMargin;
}

// Index of the cell under a widget point, its spacing included, or -1. Points beyond the last
// column or row count as the last one. With the offset 150, cells of 160 by 250, 6 columns and a
// margin of 20, the point (500, 200) is row 1, column 3, so index 9; an empty cell in the last row
// gives -1.
int32_t TThumbsBrowser::ThumbIndexAt(int32_t X, int32_t Y) const {
  if (ShownThumbs.empty() || CellWidth <= 0 || CellHeight <= 0) return -1;
  const int32_t p = PixelOffset();
  int32_t i;
  if (FBrowsingOrientation == tbo_vert)
    i = std::min((Y + p) / CellHeight, Rows - 1) * Columns + std::min((X - GridLeftMargin) / CellWidth, Columns - 1);
  else
    i = std::min((X + p) / CellWidth, Columns - 1);
  return i >= 0 && i < ShownThumbsCount() ? i : -1;
}

TThumbEx* TThumbsBrowser::ThumbAt(int32_t X, int32_t Y) const { return GetShownThumb(ThumbIndexAt(X, Y)); }

TRect TThumbsBrowser::ThumbRect(int32_t Index) const {
  const TThumbEx* t = GetShownThumb(Index);
  if (!t) return {};
  const TRect& r = t->WholeRect;
  return {ThumbLeft(r.Left, Index), ThumbTop(r.Top, Index), ThumbLeft(r.Right, Index), ThumbTop(r.Bottom, Index)};
}

// Moves the bar to a position held between Min and the one for MaxScrollOffset, then redraws. The
// redraw comes even when the position is unchanged, which callers use to refresh the view.
void TThumbsBrowser::ScrollTo(double Position) {
  int32_t pos = std::max(RoundEven(Position), ScrollBar->Min);
  if (OffsetOfPosition(pos) > MaxScrollOffset) pos = PositionOfOffset(MaxScrollOffset);
  if (pos != ScrollBar->value()) {
    // The bar's own notification would start a redraw in the middle of the change; both flags are
    // down again before the explicit redraw below.
    TFlagScope change(FChangeDetached), scroll(FScrollDetached);
    ScrollBar->setValue(pos);
  }
  if (!ShownThumbs.empty()) UpdateView(true);
}

void TThumbsBrowser::ScrollToOffset(int32_t Offset) {
  // With the bar hidden everything fits, so there is nowhere to scroll and only the layout is
  // refreshed.
  if (ScrollBar->isHidden()) {
    UpdateView(false);
    return;
  }
  Offset = std::min(Offset, ContentExtent);
  {
    TFlagScope scroll(FScrollDetached);
    ScrollTo(PositionOfOffset(std::max(Offset, 0)));
  }
  UpdateView(true);
}

void TThumbsBrowser::ScrollToRow(int32_t Row) { ScrollToOffset(Row * CellHeight); }

void TThumbsBrowser::ScrollToThumb(int32_t Index, bool Select) {
  if (ShownThumbs.empty()) return;
  // Out-of-range indexes go to the nearest thumb. The test for an empty list has to come first,
  // since the upper bound would be -1.
  Index = std::clamp(Index, 0, ShownThumbsCount() - 1);
  // A strip scrolls to the thumb's column, which brings it into view.
  if (FBrowsingOrientation == tbo_horz) ScrollToOffset(ColumnOf(Index) * CellWidth);
  else ScrollToRow(RowOf(Index));
  if (!Select) return;
  // With multiple selection, or with no current thumb to go by, the whole selection is dropped;
  // otherwise deselecting the current thumb is enough.
  if (FMultiSelect || CurrentIndex < 0) ClearSelection();
  else DeselectThumb(CurrentIndex);
  SelectThumb(Index);
  UpdateView(true);
}

void TThumbsBrowser::ScrollBarChanged() { ScrollTo(ScrollBar->value()); }

void TThumbsBrowser::ScrollBarScrolled() { ScrollBar->update(); }

void TThumbsBrowser::keyPressEvent(QKeyEvent* event) {
  QWidget::keyPressEvent(event);
  // The modifier state is recorded for each key press, also for keys that the switch does not
  // handle.
  ShiftHeld = event->modifiers() & Qt::ShiftModifier;
  CtrlHeld = event->modifiers() & Qt::ControlModifier;
  const int32_t s = ScrollBar->value(), small = ScrollBar->singleStep(), large = ScrollBar->LargeChange;
  switch (event->key()) {
    case Qt::Key_PageUp: ScrollTo(s - large); break;
    case Qt::Key_PageDown: ScrollTo(s + large); break;
    // Max lies beyond the last allowed offset; ScrollTo brings it back to the position of
    // MaxScrollOffset.
    case Qt::Key_End: ScrollTo(ScrollBar->Max); break;
    case Qt::Key_Home: ScrollTo(ScrollBar->Min); break;
    case Qt::Key_Up: ScrollTo(s - small); break;
    case Qt::Key_Down: ScrollTo(s + small); break;
    default: return;
  }
  // The base handler ignores the event, so handled keys are accepted after it, while others go on
  // to the parent.
  event->accept();
}

void TThumbsBrowser::wheelEvent(QWheelEvent* event) {
  // Accepted even when there is nothing to scroll, so that the parent does not scroll instead.
  event->accept();
  if (ScrollBar->isHidden()) return;
  const int32_t delta = event->angleDelta().y(), s = ScrollBar->value(), small = ScrollBar->singleStep();
  // One event moves one step by the sign of delta, whatever its size; a purely horizontal turn has
  // a delta of 0 and moves nothing.
  if (delta < 0) ScrollTo(std::min(s + small, PositionOfOffset(MaxScrollOffset)));
  else if (delta > 0) ScrollTo(s - small);
}

void TThumbsBrowser::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // The bar may be hidden by the new size, so the focus returns to the browser, where
  // keyPressEvent handles the keys.
  if (ScrollBar->hasFocus()) setFocus();
  AlignScrollBar();
  UpdateView(false);
  UpdateView(true);
}
