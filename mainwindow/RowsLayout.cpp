#include "mainwindow/RowsLayout.h"

#include <QtWidgets/QWidget>

#include <algorithm>

TRowsLayout::TRowsLayout(QWidget* Parent) : QLayout(Parent) {}

TRowsLayout::~TRowsLayout() {
  for (QLayoutItem* item : FItems) delete item;
}

void TRowsLayout::addItem(QLayoutItem* Item) { FItems.push_back(Item); }

QLayoutItem* TRowsLayout::itemAt(int Index) const {
  return Index >= 0 && Index < count() ? FItems[size_t(Index)] : nullptr;
}

QLayoutItem* TRowsLayout::takeAt(int Index) {
  if (Index < 0 || Index >= count()) return nullptr;
  QLayoutItem* item = FItems[size_t(Index)];
  FItems.erase(FItems.begin() + Index);
  return item;
}

void TRowsLayout::InsertWidget(int Index, QWidget* Widget) {
  removeWidget(Widget);
  addChildWidget(Widget);
  FItems.insert(FItems.begin() + std::clamp(Index, 0, count()), new QWidgetItem(Widget));
  invalidate();
}

int TRowsLayout::heightForWidth(int Width) const { return Arrange(QRect(0, 0, Width, 0), false); }

QSize TRowsLayout::sizeHint() const {
  const QMargins m = contentsMargins();
  int width = 0, height = 0;
  for (QLayoutItem* item : FItems) {
    if (item->isEmpty()) continue;
    width += (width > 0 ? spacing() : 0) + item->sizeHint().width();
    height = std::max(height, item->sizeHint().height());
  }
  return {width + m.left() + m.right(), height + m.top() + m.bottom()};
}

// As narrow as the widest group: the others go on below it.
QSize TRowsLayout::minimumSize() const {
  const QMargins m = contentsMargins();
  QSize least;
  for (QLayoutItem* item : FItems)
    if (!item->isEmpty()) least = least.expandedTo(item->sizeHint());
  return least + QSize(m.left() + m.right(), m.top() + m.bottom());
}

void TRowsLayout::setGeometry(const QRect& Rect) {
  QLayout::setGeometry(Rect);
  Arrange(Rect, true);
}

int TRowsLayout::Arrange(const QRect& Rect, bool Place) const {
  const QRect area = Rect.marginsRemoved(contentsMargins());
  // Every row as high as the highest group: the bar's height changes only with the number of
  // rows, not with what a group shows for the moment.
  int rowHeight = 0;
  for (QLayoutItem* item : FItems)
    if (!item->isEmpty()) rowHeight = std::max(rowHeight, item->sizeHint().height());
  int x = area.left(), y = area.top();
  // The items of the row under way, placed once its height is known (centred in it).
  std::vector<std::pair<QLayoutItem*, QPoint>> row;
  const auto endRow = [&] {
    if (Place)
      for (auto [item, at] : row) {
        const QSize size = item->sizeHint();
        item->setGeometry(QRect(QPoint(at.x(), at.y() + (rowHeight - size.height()) / 2), size));
      }
    row.clear();
  };
  for (QLayoutItem* item : FItems) {
    if (item->isEmpty()) continue;
    const QSize size = item->sizeHint();
    if (!row.empty() && x + size.width() > area.right() + 1) {
      endRow();
      x = area.left();
      y += rowHeight + spacing();
    }
    row.emplace_back(item, QPoint(x, y));
    x += size.width() + spacing();
  }
  endRow();
  const QMargins m = contentsMargins();
  return y + rowHeight - area.top() + m.top() + m.bottom();
}
