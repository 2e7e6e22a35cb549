/*
 * Draws combo box items as a picture plus a caption taken from one text. The popup list paints
 * through TPictureItemDelegate and the closed box through paintEvent, and both end in DrawItem, so
 * an item looks the same in both places. FItemHeight is shared as well: it sets the row height in
 * the popup and centres the caption.
 */
#include "KG_Comps/PictureComboBox.h"

#include <QtGui/QPainter>
#include <QtWidgets/QAbstractItemView>
#include <QtWidgets/QStyledItemDelegate>
#include <QtWidgets/QStylePainter>

#include "platform/vcl/ImageList.h"
#include "platform/vcl/StrConv.h"
#include "platform/vcl/SystemColors.h"

namespace {
class TPictureItemDelegate : public QStyledItemDelegate {
 public:
  explicit TPictureItemDelegate(TPictureComboBox* combo) : QStyledItemDelegate(combo), Combo(combo) {}
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    // DrawItem fills the whole rectangle, so the focus frame has to come after it.
    Combo->DrawItem(*painter, index.row(), option.rect);
    // The only mark of the current item: the dotted frame.
    if (option.state & QStyle::State_HasFocus || option.state & QStyle::State_Selected) {
      QStyleOptionFocusRect focus;
      focus.rect = option.rect;
      focus.state = option.state;
      Combo->style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, painter, Combo);
    }
  }
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override {
    return {option.rect.width(), Combo->ItemHeight()};
  }

 private:
  TPictureComboBox* Combo;
};
}  // namespace

TPictureComboBox::TPictureComboBox(QWidget* parent) : QComboBox(parent) {
  setEditable(false);
  // The combo is the delegate's parent, so it deletes the delegate and outlives the pointer the
  // delegate keeps.
  setItemDelegate(new TPictureItemDelegate(this));
  FItemHeight = QFontMetrics(font()).height() + 2;
}

TPictureComboBox::~TPictureComboBox() = default;

void TPictureComboBox::SetImageList(TImageList* list) {
  if (!list) return;
  FImageList = list;
  if (font().pointSize() < list->Height + 4) SetItemHeight(list->Height + 4);
}

void TPictureComboBox::SetItemHeight(int32_t value) {
  FItemHeight = value;
  // Makes the view ask the delegate's sizeHint again; rows already laid out would keep their old
  // height.
  view()->doItemsLayout();
}

QString TPictureComboBox::ItemCaption(const QString& text) {
  const qsizetype bar = text.indexOf(QLatin1Char('|'));
  return bar < 0 ? text : text.left(bar);
}

// "Oak|12" gives 12, "Oak" gives 0 and "Oak|x" gives -1. The text after the first bar must be a
// number as a whole, so "A|1|2" also gives -1.
int32_t TPictureComboBox::ItemPictureIndex(const QString& text) {
  const qsizetype bar = text.indexOf(QLatin1Char('|'));
  if (bar < 0) return 0;
  int32_t index = -1;
  return TryStrToInt(text.mid(bar + 1), index) ? index : -1;
}

void TPictureComboBox::DrawItem(QPainter& painter, int32_t Index, const QRect& Rect) const {
  painter.save();
  painter.fillRect(Rect, TColorToQColor(BackgroundColour));
  // With no current item the index is -1, which yields an empty text instead of a lookup.
  const QString text = Index >= 0 && Index < count() ? itemText(Index) : QString();
  int32_t x = Rect.left();
  if (FImageList) {
    FImageList->Draw(painter, Rect.left(), Rect.top() + 2, ItemPictureIndex(text), true);
    x = Rect.left() + FImageList->Width + 4;
  }
  const QFontMetrics fm(font());
  // Centres by FItemHeight, not by the rectangle: height 20 with a 14-pixel font starts 3 pixels
  // down. The ascent is added below because drawText takes the baseline.
  const int32_t y = Rect.top() + FItemHeight / 2 - fm.height() / 2;
  const QString caption = ItemCaption(text);
  painter.setFont(font());
  // Drawn first, one pixel up and to the left, so the caption lies over its shadow.
  if (Shadow) {
    painter.setPen(TColorToQColor(ShadowColour));
    painter.drawText(x - 1, y - 1 + fm.ascent(), caption);
  }
  painter.setPen(palette().color(QPalette::Text));
  painter.drawText(x, y + fm.ascent(), caption);
  painter.restore();
}

void TPictureComboBox::paintEvent(QPaintEvent*) {
  QStylePainter p(this);
  QStyleOptionComboBox opt;
  initStyleOption(&opt);
  opt.currentText.clear();
  opt.currentIcon = QIcon();
  p.drawComplexControl(QStyle::CC_ComboBox, opt);
  // The style says where the field lies inside the frame, so the item does not paint over the
  // arrow.
  const QRect field = style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, this);
  DrawItem(p, currentIndex(), field);
}
