// The thumbnails browser's mouse handling: clicks on thumbs and their buttons, the selection
// rules, and dragging thumbs out of the control or to another place inside it.
#include <QtGui/QCursor>
#include <QtGui/QKeyEvent>
#include <QtGui/QMouseEvent>

#include <algorithm>
#include <cstdlib>

#include "KG_Comps/Thumb.h"
#include "KG_Comps/ThumbsBrowser.h"

// An Index without a shown thumb is ignored here and in the three methods below, so the range
// methods need not check their bounds.
void TThumbsBrowser::SelectThumb(int32_t Index) {
  if (TThumbEx* t = GetShownThumb(Index)) t->SetSelected(true);
}

void TThumbsBrowser::DeselectThumb(int32_t Index) {
  TThumbEx* t = GetShownThumb(Index);
  if (t && t->Selected) t->SetSelected(false);
}

void TThumbsBrowser::SetThumbChecked(int32_t Index, bool Checked) {
  if (TThumbEx* t = GetShownThumb(Index)) t->SetChecked(Checked);
}

void TThumbsBrowser::SetThumbRotation(int32_t Index, uint8_t Mark) {
  if (TThumbEx* t = GetShownThumb(Index)) t->SetRotation(Mark);
}

// Takes thumbs from the back instead of iterating, because SetSelected itself changes
// SelectedThumbs. Each pass must shorten the list, or the loop would not end.
void TThumbsBrowser::ClearSelection() {
  while (!SelectedThumbs.empty()) {
    TThumbEx* t = SelectedThumbs.back();
    t->SetSelected(false);
    // A thumb that left the all list no longer reports back: it is dropped here.
    if (!SelectedThumbs.empty() && SelectedThumbs.back() == t) SelectedThumbs.pop_back();
  }
}

void TThumbsBrowser::DeselectAll() {
  ClearSelection();
  UpdateView(true);
}

void TThumbsBrowser::SelectAll() {
  for (int32_t i = 0; i < ShownThumbsCount(); ++i) SelectThumb(i);
  UpdateView(true);
}

void TThumbsBrowser::CheckAll(bool Checked) {
  for (int32_t i = 0; i < ShownThumbsCount(); ++i) SetThumbChecked(i, Checked);
  UpdateView(true);
}

// Both ends are included and may come in either order: 7 and 3 select thumbs 3 to 7.
void TThumbsBrowser::SelectRange(int32_t A, int32_t B) {
  if (A > B) std::swap(A, B);
  for (int32_t i = A; i <= B; ++i) SelectThumb(i);
}

void TThumbsBrowser::DeselectRange(int32_t A, int32_t B) {
  if (A > B) std::swap(A, B);
  for (int32_t i = A; i <= B; ++i) DeselectThumb(i);
}

// What picks the selected (0), checked (1) or all (2) thumbs in view. The bounds are clamped
// because the visible range may start below 0 or reach past the last shown thumb. The list holds
// plain pointers, good only until a thumb is deleted.
void TThumbsBrowser::CollectVisible(std::vector<TThumbEx*>& List, int32_t What) const {
  List.clear();
  for (int32_t i = std::max(0, FirstVisibleIndex); i <= LastVisibleIndex && i < ShownThumbsCount(); ++i) {
    TThumbEx* t = ShownThumbs[size_t(i)];
    if (What == 2 || (What == 0 && t->Selected) || (What == 1 && t->Checked())) List.push_back(t);
  }
}

// A plain click leaves one thumb selected and makes it the anchor. Ctrl keeps the others and
// toggles the clicked thumb without moving the anchor. Shift selects from the anchor to the click:
// after a plain click on 3, Shift on 7 selects 3 to 7, and Shift on 5 then leaves 3 to 5. Without
// FMultiSelect both keys are ignored.
void TThumbsBrowser::ClickSelect(int32_t Index) {
  const bool m = FMultiSelect, s = m && ShiftHeld, c = m && CtrlHeld;
  if (!c) ClearSelection();
  if (s) {
    if (ShiftAnchor == -1) ShiftAnchor = Index;
    // Matters when Ctrl is held as well: the selection was not cleared then, so the previous Shift
    // range has to be taken back before the new one is set.
    if (LastShiftIndex != -1) DeselectRange(ShiftAnchor, LastShiftIndex);
    SelectRange(ShiftAnchor, Index);
    LastShiftIndex = Index;
    return;
  }
  if (!c) ShiftAnchor = Index;
  TThumbEx* t = GetShownThumb(Index);
  if (!t) return;
  if (!t->Selected) {
    SelectThumb(Index);
    return;
  }
  if (SelectedThumbs.size() > 1 || m) DeselectThumb(Index);
}

// Serves real releases and is also called by mouseMoveEvent, to select a thumb as a drag begins
// and to finish a drop. A point outside the thumbs changes nothing, so a drop there moves no
// thumb; Dragging is then cleared by the next press or by a move with no button held.
void TThumbsBrowser::HandleThumbMouseUp(QObject*, Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int32_t X,
                                        int32_t Y) {
  const int32_t i = ThumbIndexAt(X, Y);
  if (i < 0) return;
  TThumbEx* t = ShownThumbs[size_t(i)];
  ClickedThumb = t;
  t->LastClickPoint = {LocalX(X, i), LocalY(Y, i)};
  const int32_t area = t->HitTest(Button, t->LastClickPoint.Y, t->LastClickPoint.X);
  if (Dragging) {
    MoveSelectedThumbs(Shift, MouseDownPoint, QPoint(X, Y));
    UpdateView(true);
    Dragging = false;
    SetScreenCursor(crDefault);
    return;
  }
  if (area != ThumbHit_None) {
    switch (area) {
      case ThumbHit_CheckBox: t->SetChecked(!t->Checked()); break;
      // The rotation marks are 2 for left, 1 for none and 0 for right, so 0 is not the neutral
      // value.
      case ThumbHit_RotateLeft: t->SetRotation(2); break;
      case ThumbHit_RotateNone: t->SetRotation(1); break;
      case ThumbHit_RotateRight: t->SetRotation(0); break;
      default: break;
    }
    // A click on a button of a thumb keeps an existing multiple selection, so boxes can be ticked
    // without losing it.
    if (area != ThumbHit_Body && area != ThumbHit_Caption && FMultiSelect && !SelectedThumbs.empty()) {
      RedrawThumb(i, true);
    } else if (FMultiSelect && ShiftHeld) {
      ClickSelect(i);
      UpdateView(true);
    } else {
      std::vector<TThumbEx*> before;
      // Taken before the click changes the selection: these thumbs may lose their mark and need
      // redrawing. Only those in view matter, which spares a full update.
      CollectVisible(before, 0);
      ClickSelect(i);
      RedrawThumbList(before);
      RedrawThumb(i, true);
    }
    if (InfoForm) ShowThumbInfo(t);
  }
  // The events come after the state has changed, so a handler sees the new check or rotation mark.
  // A caption click raises the caption event and then the general one.
  switch (area) {
    case ThumbHit_Body:
      if (OnThumbClicked) OnThumbClicked(t, i);
      break;
    case ThumbHit_Caption:
      if (OnThumbCaptionClicked) OnThumbCaptionClicked(t, i);
      if (OnThumbClicked) OnThumbClicked(t, i);
      break;
    case ThumbHit_CheckBox:
      if (OnThumbCheckClicked) OnThumbCheckClicked(t, i);
      break;
    case ThumbHit_Info:
      if (OnThumbInfoClicked) OnThumbInfoClicked(t, i);
      break;
    case ThumbHit_RotateLeft:
    case ThumbHit_RotateNone:
    case ThumbHit_RotateRight:
      if (OnThumbRotateClicked) OnThumbRotateClicked(t, i);
      break;
    default: break;
  }
}

// Gives the shown index to insert before. With a thumb 100 wide, a point 30 into it gives that
// thumb; at 70 the point 50 further right is looked up, which normally lies in the next thumb. If
// it hits none the result is -1 and nothing is moved. The right half of the last thumb gives the
// count, meaning the end.
int32_t TThumbsBrowser::DropIndexAt(int32_t X, int32_t Y) const {
  const int32_t c = ThumbIndexAt(X, Y);
  if (c < 0) return -1;
  const int32_t d = LocalX(X, c), h = int32_t(ShownThumbs[size_t(c)]->ThumbWidth) / 2;
  if (c == ShownThumbsCount() - 1) return d > h ? c + 1 : c;
  return d > h ? ThumbIndexAt(X + h, Y) : c;
}

void TThumbsBrowser::MoveSelectedThumbs(Qt::KeyboardModifiers Shift, QPoint, QPoint DropPoint) {
  if (SelectedThumbs.empty()) return;
  const int32_t drop = DropIndexAt(DropPoint.x(), DropPoint.y());
  if (drop < 0) return;
  const int32_t a = AllIndexOfShown(drop);
  // A copy of the list, since deselecting and deleting below change SelectedThumbs.
  const std::vector<TThumbEx*> sources = SelectedThumbs;
  std::vector<TThumbEx*> copies;
  for (size_t k = 0; k < sources.size(); ++k) {
    auto* t = new TThumbEx;
    t->Assign(*sources[k]);
    // Copies go in before originals are deleted, so the index stays valid. With A B C D and B
    // dropped before D, the list becomes A B C B D and, once the old B is deleted, A C B D. Adding
    // k keeps several thumbs in their selection order.
    if (a < 0) AllThumbs.push_back(t);
    else AllThumbs.insert(AllThumbs.begin() + a + ptrdiff_t(k), t);
    copies.push_back(t);
  }
  const bool copy = Shift & Qt::ControlModifier;
  for (auto it = sources.rbegin(); it != sources.rend(); ++it) {
    if (copy) (*it)->SetSelected(false);
    else DeleteThumb(int32_t(std::find(AllThumbs.begin(), AllThumbs.end(), *it) - AllThumbs.begin()));
  }
  for (TThumbEx* t : copies) {
    t->SetShown(t->Shown());
    t->SetChecked(t->Checked());
    t->SetSelected(t->Selected);
    t->SetRotation(t->Rotation());
  }
}

// FScreenCursor remembers the last choice, so mouseMoveEvent restores the default only when
// needed. The default is the pointing hand, not the arrow.
void TThumbsBrowser::SetScreenCursor(TCursor Cursor) {
  FScreenCursor = Cursor;
  switch (Cursor) {
    case crThumbsCopyDrag: setCursor(Qt::DragCopyCursor); break;
    case crMultiDrag: setCursor(Qt::DragMoveCursor); break;
    case crArrow: setCursor(Qt::ArrowCursor); break;
    default: setCursor(Qt::PointingHandCursor); break;
  }
}

void TThumbsBrowser::mousePressEvent(QMouseEvent* event) {
  QWidget::mousePressEvent(event);
  // ClickSelect uses the keys as they were at the press, not at the release.
  ShiftHeld = event->modifiers() & Qt::ShiftModifier;
  CtrlHeld = event->modifiers() & Qt::ControlModifier;
  Dragging = false;
  MouseDownFlag = true;
  MouseDownPoint = event->position().toPoint();
  if (DoubleClickFlag) {
    DoubleClickFlag = false;
    MouseDownFlag = false;
  } else {
    setFocus();
  }
}

void TThumbsBrowser::DblClick() {
  DoubleClickFlag = true;
  if (OnDblClick) OnDblClick(this);
}

void TThumbsBrowser::mouseDoubleClickEvent(QMouseEvent* event) {
  // The second press of a double click: the double click first, then the press, as the class
  // library delivers them.
  DblClick();
  mousePressEvent(event);
}

void TThumbsBrowser::mouseReleaseEvent(QMouseEvent* event) {
  MouseDownFlag = false;
  // The flag is set while OnDblClick runs, so a release delivered meanwhile, for instance under a
  // dialog the handler opened, is not taken as a click.
  if (!DoubleClickFlag) {
    const QPoint p = event->position().toPoint();
    HandleThumbMouseUp(this, event->button(), event->modifiers(), p.x(), p.y());
  }
  QWidget::mouseReleaseEvent(event);
}

void TThumbsBrowser::mouseMoveEvent(QMouseEvent* event) {
  QWidget::mouseMoveEvent(event);
  // A popup menu or another window may have taken the release: with no button held there is no
  // press to select or drag from.
  if (event->buttons() == Qt::NoButton) {
    MouseDownFlag = false;
    Dragging = false;
  }
  if (DoubleClickFlag) return;
  const Qt::KeyboardModifiers shift = event->modifiers();
  if (Dragging) SetScreenCursor(shift & Qt::ControlModifier ? crThumbsCopyDrag : crMultiDrag);
  else if (FScreenCursor != crDefault) SetScreenCursor(crDefault);
  if (!MouseDownFlag || !Enable_MoveThumbs) return;
  const QPoint p = event->position().toPoint();
  // Up to 5 pixels on both axes still count as a click: from 100,100 a move to 105,95 is ignored,
  // one to 106,100 starts a drag.
  if (std::abs(p.x() - MouseDownPoint.x()) <= 5 && std::abs(p.y() - MouseDownPoint.y()) <= 5) return;
  TThumbEx* t = ThumbAt(p.x(), p.y());
  if (!t) return;
  // Runs as an ordinary click because Dragging is still false, so a drag that starts on an
  // unselected thumb takes that thumb along.
  if (!Dragging && !t->Selected) HandleThumbMouseUp(this, Qt::LeftButton, shift, p.x(), p.y());
  if (OnDragRequest) {
    setCursor(Qt::ArrowCursor);
    OnDragRequest(this);
    MouseDownFlag = false;
    setCursor(Qt::PointingHandCursor);
    // If the pointer is inside the control once the handler returns, the drag is finished here as
    // a move within the browser, using the modifier keys of this move event.
    const QPoint c = mapFromGlobal(QCursor::pos());
    if (c.x() > 0 && c.x() < width() && c.y() > 0 && c.y() < height()) {
      Dragging = true;
      HandleThumbMouseUp(this, Qt::LeftButton, shift, c.x(), c.y());
    }
  } else {
    Dragging = true;
  }
}

// Releasing a key, whichever it is, ends the Shift range. The next Shift click finds no anchor and
// starts a new range at its own thumb, unless a click without Ctrl or Shift has set one before.
void TThumbsBrowser::keyReleaseEvent(QKeyEvent* event) {
  QWidget::keyReleaseEvent(event);
  ShiftAnchor = -1;
  LastShiftIndex = -1;
  ShiftHeld = false;
  CtrlHeld = false;
}
