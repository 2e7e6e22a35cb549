/*
 * Shows checked names as one comma-separated text in a read-only edit and lets the user change
 * them in a pop-up check list. SetChecked tries a change on a copy of the text first; if the text
 * accepts it, the mark, the count and OnChange follow. A click in the list takes the same way
 * through ListClickCheck, while CheckAll and UncheckAll write text, marks and count directly. One
 * index serves both FItems and the list rows, so the two are loaded together. Events of the child
 * widgets arrive in eventFilter, which opens and closes the drop-down.
 */
#include "KG_Comps/CheckCombo.h"

#include <QtGui/QCursor>
#include <QtGui/QKeyEvent>
#include <QtGui/QPainter>
#include <QtGui/QScreen>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMenu>
#include <QtWidgets/QStyle>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>

#include "platform/vcl/CheckListBox.h"
#include "platform/vcl/SystemColors.h"
#include "platform/win/Dialogs.h"

namespace {
constexpr int32_t kTextLimit = 256;
constexpr int32_t kButtonWidth = 16;

// The drop-down arrow of the button, 13 x 13.
QPixmap PopupArrow() {
  QPixmap pm(13, 13);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setPen(Qt::NoPen);
  p.setBrush(QApplication::palette().color(QPalette::ButtonText));
  p.drawPolygon(QPolygon({QPoint(3, 5), QPoint(10, 5), QPoint(6, 9)}));
  return pm;
}

// Base is the palette role that edits and item views fill their background with; the other roles
// keep their colours.
void SetBackground(QWidget* w, TColor color) {
  QPalette pal = w->palette();
  pal.setColor(QPalette::Base, TColorToQColor(color));
  w->setPalette(pal);
}
}  // namespace

bool CheckCombo_TextHasItem(const QString& Text, const QString& Item) {
  // Comparing the whole text first lets a name that itself contains a comma match when it stands
  // alone: "a,b" would be split into "a" and "b" below.
  if (Text.left(kTextLimit) == Item) return true;
  const QStringList pieces = Text.split(QLatin1Char(','));
  return pieces.contains(Item);
}

bool CheckCombo_AddItem(QString& Text, const QString& Item) {
  // The 1 counts the comma, also for an empty text. With 250 characters present, a name of 4 gives
  // 255 and fits; a name of 5 gives 256 and is refused.
  if (Text.size() + Item.size() + 1 >= kTextLimit) {
    ShowMessage(QStringLiteral("There is no room for Selected"));
    return false;
  }
  if (Text.isEmpty()) {
    Text = Item;
    return true;
  }
  if (CheckCombo_TextHasItem(Text, Item)) return false;
  Text += QLatin1Char(',') + Item;
  return true;
}

bool CheckCombo_RemoveItem(QString& Text, const QString& Item) {
  // A comma on both sides makes whole names match: removing "b" from "ab,b" finds ",b," at the end
  // and not the tail of "ab". Positions in T are one higher than in Text.
  const QString T = QLatin1Char(',') + Text + QLatin1Char(',');
  const qsizetype pos = T.indexOf(QLatin1Char(',') + Item + QLatin1Char(','));
  if (pos < 0) return false;
  QString result;
  if (pos == 0) {
    // The first name goes together with the comma after it. If it was the sole name, mid starts
    // past the end and gives an empty text.
    result = Text.mid(Item.size() + 1);
  } else {
    // For "a,b,c" without "b", T is ",a,b,c," and pos is 2: "a," and "c," join to "a,c,", and the
    // chop drops the last comma.
    result = T.mid(1, pos) + T.mid(pos + Item.size() + 2);
    if (result.endsWith(QLatin1Char(','))) result.chop(1);
  }
  // Removing an empty name from an empty text finds a match but alters nothing, so the result is
  // compared instead of assumed to differ.
  const bool changed = result != Text;
  Text = result;
  return changed;
}

TCheckedComboBox::TCheckedComboBox(QWidget* parent) : QFrame(parent) {
  setFrameStyle(QFrame::Panel | QFrame::Sunken);
  setLineWidth(1);
  FEdit = new QLineEdit(this);
  FEdit->setReadOnly(true);
  FEdit->setFrame(false);
  FEdit->installEventFilter(this);
  // With tracking on, moves arrive without a pressed button, which OnMouseMove relies on.
  FEdit->setMouseTracking(true);
  FButton = new QLabel(this);
  FButton->setPixmap(PopupArrow());
  FButton->setAlignment(Qt::AlignCenter);
  FButton->installEventFilter(this);

  // A window of its own can reach beyond the combo box's parent; as a child object it is still
  // deleted with the combo box.
  FDropDown = new QWidget(this, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
  FDropDown->installEventFilter(this);
  auto* layout = new QVBoxLayout(FDropDown);
  layout->setContentsMargins(0, 0, 0, 0);
  FList = new TCheckListBox(FDropDown);
  layout->addWidget(FList);
  FList->OnClickCheck = [this](QObject*) { ListClickCheck(); };
  FList->installEventFilter(this);
  // The drop-down is as wide as the longest name: a sideways scroll bar, shown while the list was
  // laid out narrower, left a blank below the last row, and a click then moved the rows under the
  // pointer.
  FList->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // ShowDropDown addresses these actions by position: 0 is select all, 1 is deselect all. Keep the
  // order when adding entries.
  FMenu = new QMenu(FList);
  FMenu->addAction(CapSelectAll, this, &TCheckedComboBox::CheckAll);
  FMenu->addAction(CapDeSelectAll, this, &TCheckedComboBox::UncheckAll);
  FList->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(FList, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& pos) { FMenu->popup(FList->mapToGlobal(pos)); });

  SetBackColor(clWhite);
  SetBackground(FEdit, FNotKavroColor);
  resize(121, 24);
}

TCheckedComboBox::~TCheckedComboBox() = default;

// The list keeps this colour. The edit takes white or FNotKavroColor at its next focus change.
void TCheckedComboBox::SetBackColor(TColor value) {
  FBackColor = value;
  SetBackground(FEdit, value);
  SetBackground(FList, value);
}

void TCheckedComboBox::SetNotKavroColor(TColor value) {
  if (value == FNotKavroColor) return;
  FNotKavroColor = value;
  SetBackground(FEdit, value);
}

void TCheckedComboBox::SetItems(const QStringList& items) {
  FItems = items;
  if (FSorted) FItems.sort();
  ReloadList();
}

// The checked set starts again: no mark, no text.
void TCheckedComboBox::ReloadList() {
  FList->SetItems(FItems);
  FCheckedCount = 0;
  FEdit->clear();
}

// Switching sorting on reorders the names and so clears the checked set; switching it off leaves
// the names in their present order.
void TCheckedComboBox::SetSorted(bool value) {
  if (value == FSorted) return;
  FSorted = value;
  if (value) {
    FItems.sort();
    ReloadList();
  }
}

void TCheckedComboBox::SetColumns(int32_t value) {
  if (value == FColumns) return;
  FColumns = value;
  // Columns fill top to bottom, then wrap to the next column.
  FList->setFlow(QListView::TopToBottom);
  FList->setWrapping(value > 1);
}

void TCheckedComboBox::SetDropDownLines(int32_t value) {
  if (value != FDropDownLines && value >= 1 && value <= 1000) FDropDownLines = value;
}

QString TCheckedComboBox::Text() const { return FEdit->text(); }

void TCheckedComboBox::SetText(const QString& text) { FEdit->setText(text); }

// An index outside the items is ignored. A name already in the requested state, or one without
// room, leaves mark, count and text alone and does not call OnChange.
void TCheckedComboBox::SetChecked(int32_t Index, bool Checked) {
  if (Index < 0 || Index >= FItems.size()) return;
  QString text = FEdit->text();
  const bool changed = Checked ? CheckCombo_AddItem(text, FItems[Index]) : CheckCombo_RemoveItem(text, FItems[Index]);
  if (!changed) return;
  FList->SetChecked(Index, Checked);
  SetText(text);
  FCheckedCount += Checked ? 1 : -1;
  // Called last, so a handler reads the new text, mark and count.
  if (OnChange) OnChange(this);
}

bool TCheckedComboBox::IsChecked(int32_t Index) const { return FList->Checked(Index); }

// Runs after the list has changed the mark, so the mark's present state is the state the user asks
// for.
void TCheckedComboBox::ListClickCheck() {
  const int32_t i = FList->ItemIndex();
  if (i < 0 || i >= FItems.size()) return;
  SetChecked(i, FList->Checked(i));
  // A refused check (no room, or already in the text) takes its mark back.
  FList->SetChecked(i, CheckCombo_TextHasItem(FEdit->text(), FItems[i]) && FList->Checked(i));
}

// Works on the marks directly instead of through SetChecked, so OnChange is called once and not
// for each name.
void TCheckedComboBox::UncheckAll() {
  FCheckedCount = 0;
  for (int32_t i = 0; i < FList->Count(); ++i) FList->SetChecked(i, false);
  SetText(QString());
  if (OnChange) OnChange(this);
}

void TCheckedComboBox::CheckAll() {
  for (int32_t i = 0; i < FList->Count(); ++i) FList->SetChecked(i, true);
  // The names come in list order here, not in the order of earlier checks.
  SetText(FItems.join(QLatin1Char(',')));
  FCheckedCount = int32_t(FItems.size());
  FEdit->update();
  if (OnChange) OnChange(this);
}

QString TCheckedComboBox::GetCheckedText() const {
  QString t = FEdit->text();
  if (t.isEmpty() || QuoteStyle == qsNone) return t;
  const QString q = QuoteStyle == qsSingle ? QStringLiteral("'") : QStringLiteral("\"");
  // With single quotes a,b first becomes a','b, and the outer pair then makes it 'a','b'. An empty
  // text has returned before this, so it never turns into a pair of quotes.
  t.replace(QLatin1Char(','), q + QLatin1Char(',') + q);
  return q + t + q;
}

void TCheckedComboBox::Clear() {
  FItems.clear();
  ReloadList();
}

int32_t TCheckedComboBox::GetItemHeight() const {
  const int32_t h = FList->count() > 0 ? FList->sizeHintForRow(0) : -1;
  // An empty list has no row to measure, so the height comes from the font and the drop-down still
  // gets a usable size.
  return h > 0 ? h : QFontMetrics(FList->font()).height() + 2;
}

bool TCheckedComboBox::DroppedDown() const { return FDropDown->isVisible(); }

void TCheckedComboBox::CloseDropDown() { FDropDown->hide(); }

void TCheckedComboBox::ShowDropDown() {
  if (DroppedDown()) {
    CloseDropDown();
    return;
  }
  // With several columns the line count follows the items and replaces the value set before: 10
  // names in 3 columns give 10 / 3 + 1 = 4 lines.
  if (FColumns > 1) FDropDownLines = int32_t(FItems.size()) / FColumns + 1;
  FDropDownLines = std::clamp<int32_t>(FDropDownLines, 1, 1000);
  FDropDown->setFont(font());
  // The captions are public fields that may have changed since the menu was built, so they are
  // copied at each opening.
  FMenu->actions()[0]->setText(CapSelectAll);
  FMenu->actions()[1]->setText(CapDeSelectAll);
  const int32_t h = GetItemHeight() * FDropDownLines + 4;
  QPoint at = mapToGlobal(QPoint(0, height()));
  const QScreen* screen = this->screen();
  // Too near the bottom, the drop-down goes above the combo box. On a screen 800 high, a box 24
  // high with its lower edge at 724 and h = 100 gives 724 - 100 - 24 = 600, so the drop-down ends
  // at the box's top edge, 700.
  if (screen && at.y() + h > screen->geometry().height() - 20) at.setY(at.y() - h - height());
  // As wide as the longest name needs (beside a scroll bar), within the screen.
  const int names = FList->sizeHintForColumn(0) + 2 * FList->frameWidth() +
                    FList->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, FList);
  int w = std::max(width(), names);
  if (screen) {
    // Limiting the width first keeps the upper bound of the clamp below from falling under the
    // lower one, which std::clamp requires.
    w = std::min(w, screen->availableGeometry().width());
    at.setX(std::clamp(at.x(), screen->availableGeometry().left(), screen->availableGeometry().right() + 1 - w));
  }
  FDropDown->setGeometry(at.x(), at.y(), w, h);
  FDropDown->show();
  // The window has to become active: its later WindowDeactivate is what closes it on a click
  // elsewhere, and the list needs the focus to receive Escape.
  FDropDown->activateWindow();
  FList->setFocus();
}

bool TCheckedComboBox::eventFilter(QObject* watched, QEvent* event) {
  if ((watched == FEdit || watched == FButton) && event->type() == QEvent::MouseButtonPress && isEnabled()) {
    ShowDropDown();
    // The button's press ends here; the edit's press goes on to the edit for its normal handling.
    return watched == FButton;
  }
  if (watched == FEdit) {
    if (event->type() == QEvent::FocusIn) {
      SetBackground(FEdit, clWhite);
      if (OnEnter) OnEnter(this);
    } else if (event->type() == QEvent::FocusOut) {
      SetBackground(FEdit, FNotKavroColor);
      if (OnExit) OnExit(this);
    } else if (event->type() == QEvent::MouseMove && OnMouseMove) {
      const QPoint p = FEdit->mapTo(this, static_cast<QMouseEvent*>(event)->position().toPoint());
      OnMouseMove(this, p.x(), p.y());
    }
  }
  if (watched == FDropDown && event->type() == QEvent::WindowDeactivate) {
    // A click on the edit or the button toggles the drop-down itself.
    const QPoint cursor = QCursor::pos();
    // Were the drop-down hidden here for a click on the edit or button, the press that follows
    // would find it closed and open it again.
    const bool onEdit = FEdit->rect().contains(FEdit->mapFromGlobal(cursor));
    const bool onButton = FButton->rect().contains(FButton->mapFromGlobal(cursor));
    if (!onEdit && !onButton) CloseDropDown();
  }
  if (watched == FList && event->type() == QEvent::KeyPress &&
      static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
    CloseDropDown();
    return true;
  }
  return QFrame::eventFilter(watched, event);
}

void TCheckedComboBox::ArrangeChildren() {
  // The resize below can come back here through resizeEvent; the flag stops that inner call, and
  // the outer one goes on with the corrected height.
  if (FArranging) return;
  FArranging = true;
  // The height follows the font, so a height set from outside is replaced.
  const int32_t wanted = QFontMetrics(font()).height() + 8;
  if (height() != wanted) resize(width(), wanted);
  const int32_t h = height();
  // At a width of 121 the edit gets 121 - 16 - 3 = 102 pixels and the button starts at 103. The
  // max keeps the width from going negative in a very narrow box.
  const int32_t editWidth = std::max(0, width() - kButtonWidth - 3);
  FEdit->setGeometry(0, 0, editWidth, h);
  FButton->setGeometry(editWidth + 1, 2, kButtonWidth, std::max(0, h - 2));
  FArranging = false;
}

void TCheckedComboBox::resizeEvent(QResizeEvent* event) {
  QFrame::resizeEvent(event);
  ArrangeChildren();
}

void TCheckedComboBox::changeEvent(QEvent* event) {
  QFrame::changeEvent(event);
  if (event->type() == QEvent::FontChange) ArrangeChildren();
  if (event->type() == QEvent::EnabledChange) {
    FEdit->setEnabled(isEnabled());
    FButton->setEnabled(isEnabled());
  }
}
