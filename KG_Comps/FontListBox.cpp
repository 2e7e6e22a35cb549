/*
 * Fills a sorted list with the installed font families and paints its rows itself. The delegate
 * sends painting and row height back to the list, to DrawItem and ItemHeight. A change of either
 * option reloads the names through Rebuild, and a font change reloads them through CreateWnd; a
 * reload starts with row 0 selected, so an earlier selection is not kept.
 */
#include "KG_Comps/FontListBox.h"

#include <QtCore/QEvent>
#include <QtGui/QFontDatabase>
#include <QtGui/QPainter>
#include <QtWidgets/QStyledItemDelegate>

namespace {
// The list is the delegate's parent as well as its target, so the pointer stays valid for the
// delegate's lifetime.
class TFontItemDelegate : public QStyledItemDelegate {
 public:
  explicit TFontItemDelegate(TFontListBox* list) : QStyledItemDelegate(list), List(list) {}
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    List->DrawItem(*painter, index.row(), option.rect, option.state & QStyle::State_Selected);
  }
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override {
    return {option.rect.width(), List->ItemHeight()};
  }

 private:
  TFontListBox* List;
};

// One letter T of the mark with its origin at (x, y); the end points of the strokes are not drawn.
void DrawT(QImage& img, int x, int y, const QColor& c) {
  // Strokes must run straight right or straight down, since the loop below ends when it meets the
  // end point exactly. The first one sets x to x + 6, and the second begins at the corner x + 7.
  const int strokes[][4] = {{x, y, x + 7, y},         {x + 7, y, x + 7, y + 3}, {x, y, x, y + 3},
                            {x + 1, y, x + 1, y + 1}, {x + 6, y, x + 6, y + 1}, {x + 3, y, x + 3, y + 8},
                            {x + 4, y, x + 4, y + 8}, {x + 1, y + 8, x + 6, y + 8}};
  for (const auto& s : strokes) {
    const int dx = s[2] > s[0] ? 1 : 0, dy = s[3] > s[1] ? 1 : 0;
    for (int px = s[0], py = s[1]; px != s[2] || py != s[3]; px += dx, py += dy)
      if (px >= 0 && py >= 0 && px < img.width() && py < img.height()) img.setPixelColor(px, py, c);
  }
}
}  // namespace

TFontListBox::TFontListBox(QWidget* parent) : QListWidget(parent) {
  setSortingEnabled(true);
  setItemDelegate(new TFontItemDelegate(this));
  setUniformItemSizes(true);
  // pointSize is -1 for a font sized in pixels; the max keeps the row height positive. A 9-point
  // font gives 18.
  FItemHeight = 2 * std::max(1, font().pointSize());
  CreateWnd();
}

TFontListBox::~TFontListBox() = default;

void TFontListBox::LoadFontNames() {
  clear();
  QStringList names = QFontDatabase::families();
  names.removeAll(QStringLiteral("Default"));
  addItems(names);
  if (count() > 0) setCurrentRow(0);
}

void TFontListBox::CreateWnd() { LoadFontNames(); }

void TFontListBox::Rebuild() {
  LoadFontNames();
  // Going backwards keeps the remaining row numbers right while rows are taken out. takeItem gives
  // up ownership, hence the delete.
  if (FTTonly)
    for (int i = count() - 1; i >= 0; --i)
      if (!IsTrueTypeFont(item(i)->text())) delete takeItem(i);
}

void TFontListBox::SetTTonly(bool value) {
  FTTonly = value;
  Rebuild();
}

void TFontListBox::SetUseItemFont(bool value) {
  FUseItemFont = value;
  Rebuild();
}

QString TFontListBox::SelectedFontName() const {
  const int i = currentRow();
  return i >= 0 && i < count() ? item(i)->text() : QStringLiteral("system");
}

void TFontListBox::SetSelectedFontName(const QString& name) {
  for (int i = 0; i < count(); ++i)
    if (item(i)->text().compare(name, Qt::CaseInsensitive) == 0) {
      setCurrentRow(i);
      return;
    }
}

// The test is smooth scalability, so scalable fonts of other formats pass as well.
bool TFontListBox::IsTrueTypeFont(const QString& face) { return QFontDatabase::isSmoothlyScalable(face); }

QImage TFontListBox::TrueTypeMark(const QColor& background) {
  QImage mark(12, 12, QImage::Format_RGB32);
  mark.fill(background);
  DrawT(mark, 0, 0, QColor(0x80, 0x80, 0x80));
  // Drawn second, so the black letter covers the grey one where they overlap. From (4, 3) its
  // strokes reach 11 both ways, the last pixel of the picture.
  DrawT(mark, 4, 3, Qt::black);
  return mark;
}

void TFontListBox::DrawItem(QPainter& painter, int32_t Index, const QRect& Rect, bool Selected) const {
  if (Index < 0 || Index >= count()) return;
  const QString face = item(Index)->text();
  painter.save();
  const QColor back = palette().color(Selected ? QPalette::Highlight : QPalette::Base);
  QFont f = font();
  if (FUseItemFont) {
    f = QFont(face);
    // QFontInfo gives the pixel size actually in use, also when the list's font is set in points,
    // so different faces appear at one size.
    f.setPixelSize(std::max(1, QFontInfo(font()).pixelSize()));
    f.setBold(font().bold());
    f.setItalic(font().italic());
    f.setUnderline(font().underline());
    f.setStrikeOut(font().strikeOut());
  }
  painter.fillRect(Rect, back);
  if (IsTrueTypeFont(face)) painter.drawImage(Rect.left() + 2, Rect.top() + 2, TrueTypeMark(back));
  painter.setFont(f);
  painter.setPen(palette().color(Selected ? QPalette::HighlightedText : QPalette::Text));
  // The mark covers pixels 2 to 13 from the left, so names begin at 16 with or without it.
  // drawText takes the baseline, hence the ascent.
  painter.drawText(Rect.left() + 16, Rect.top() + QFontMetrics(f).ascent(), face);
  painter.restore();
}

void TFontListBox::changeEvent(QEvent* event) {
  QListWidget::changeEvent(event);
  if (event->type() != QEvent::FontChange) return;
  FItemHeight = 2 * std::max(1, font().pointSize());
  // The window is made again: the list reloads without the TrueType filter.
  CreateWnd();
  // The rows must be laid out again, because the delegate's size hint now returns the new
  // FItemHeight.
  doItemsLayout();
  update();
}
