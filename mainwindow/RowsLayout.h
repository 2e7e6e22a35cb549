#pragma once
// A row of groups of controls that goes on in a second row (and more) when the window is too
// narrow for one: each group keeps the width it asks for, so that no tool bar hides buttons and
// no label is cut.
#include <QtWidgets/QLayout>

#include <vector>

class TRowsLayout : public QLayout {
 public:
  explicit TRowsLayout(QWidget* Parent);
  ~TRowsLayout() override;

  void addItem(QLayoutItem* Item) override;
  int count() const override { return int(FItems.size()); }
  QLayoutItem* itemAt(int Index) const override;
  QLayoutItem* takeAt(int Index) override;
  Qt::Orientations expandingDirections() const override { return {}; }
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int Width) const override;
  QSize sizeHint() const override;
  QSize minimumSize() const override;
  void setGeometry(const QRect& Rect) override;
  // Puts Widget at Index among the groups (taken out of where it was).
  void InsertWidget(int Index, QWidget* Widget);

 private:
  // Lays the items out in Rect (or only measures); gives the height used.
  int Arrange(const QRect& Rect, bool Place) const;
  std::vector<QLayoutItem*> FItems;
};
