/*
 * Checks the ownership of a view and its widget through QPointers, which become null once their
 * object is destroyed.
 */
#include <gtest/gtest.h>

#include <QtCore/QPointer>
#include <QtWidgets/QWidget>

#include "platform/imaging/ImageEnVect.h"

TEST(ImageEnVect, TheWindowThatHoldsTheViewFreesIt) {
  auto* window = new QWidget;
  QPointer<TImageEnVect> view = new TImageEnVect(window);
  QPointer<QWidget> widget = view->Widget();
  ASSERT_EQ(widget->parentWidget(), window);
  delete window;
  EXPECT_TRUE(view.isNull());
  EXPECT_TRUE(widget.isNull());
  // Without a parent the owner frees it, widget and all.
  auto* alone = new TImageEnVect;
  // Already null from the first half, so without this the last check would pass regardless.
  widget = alone->Widget();
  delete alone;
  EXPECT_TRUE(widget.isNull());
}
