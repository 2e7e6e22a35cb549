// Picking a colour from the screen: the frozen screen, the picker button beside the pointer, and
// the gradient key that takes the colour.
#include <gtest/gtest.h>

#include <QtCore/QTimer>
#include <QtGui/QGuiApplication>
#include <QtGui/QPainter>
#include <QtGui/QScreen>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QToolButton>

#include "KG_Lib/Kavro_Editor_GradientsTypes.h"
#include "dialogs/FormGradients.h"
#include "dialogs/Form_ScreenShot.h"
#include "document/Kavro_Editor_WorkArea.h"
#include "platform/vcl/Bitmap.h"
#include "platform/win/Dialogs.h"

namespace {

// A window over the whole screen: red left half, blue right half.
class TwoColourScreen : public QWidget {
 public:
  // The window must be exposed and painted before a test grabs the screen, or the grab could hold
  // what was there before; repaint draws at once instead of queuing.
  TwoColourScreen() {
    setWindowFlags(Qt::FramelessWindowHint);
    setGeometry(QGuiApplication::primaryScreen()->geometry());
    show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(this));
    repaint();
  }
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(0, 0, width() / 2, height(), QColor(255, 0, 0));
    // The right half takes the remainder, so an odd width leaves no unpainted column: 1367 splits
    // into 683 and 684.
    p.fillRect(width() / 2, 0, width() - width() / 2, height(), QColor(0, 0, 255));
  }
};

class ScreenPickTest : public ::testing::Test {
 protected:
  void SetUp() override { ScreenPick_Install(); }
  // Both pointers are usually null by now, and deleting null does nothing. The deletes matter when
  // a test stops early, as a window left open would be found by the next one.
  void TearDown() override {
    delete Form_ScreenShot.data();
    delete Form_PickColor.data();
  }
};

}  // namespace

TEST_F(ScreenPickTest, TheFrozenScreenGivesTheColourUnderTheClick) {
  TwoColourScreen screen;
  // Neither red nor blue, so a callback that never ran shows up.
  TColor picked = 1;
  QObject* sender = nullptr;
  // The callback reads the colour from the form through the global pointer, so the form has to be
  // alive while it runs and may be freed only afterwards.
  Editor_ShowScreenShotForm([&](QObject* s) {
    sender = s;
    picked = Form_ScreenShot->PickedColor;
  });
  ASSERT_TRUE(Form_ScreenShot);
  TForm_ScreenShot* form = Form_ScreenShot;
  EXPECT_EQ(form->geometry(), QGuiApplication::primaryScreen()->geometry());
  // The real screen changes after the grab: the frozen picture still answers.
  screen.hide();
  QTest::mouseClick(form->Image1, Qt::LeftButton, {}, QPoint(10, 10));
  EXPECT_EQ(sender, form);
  // TColor keeps red in the lowest byte and blue in the highest, hence 0x0000FF here and 0xFF0000
  // for blue.
  EXPECT_EQ(picked, TColor(0x0000FF));  // red as a TColor
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_FALSE(Form_ScreenShot);
}

TEST_F(ScreenPickTest, APickerLeftAloneClosesAndAReopenMovesTheSameWindow) {
  Editor_ShowPickColorForm(30, 40, 1, 50, {});
  QPointer<TForm_PickColor> first = Form_PickColor;
  ASSERT_TRUE(first);
  EXPECT_EQ(first->pos(), QPoint(30, 40));
  Editor_ShowPickColorForm(60, 70, 1, 50, {});
  EXPECT_EQ(Form_PickColor, first);
  EXPECT_EQ(first->pos(), QPoint(60, 70));
  EXPECT_TRUE(first->Timer1->isActive());
  // Well beyond the 50 given above, so the timer has run out and the close has happened; the next
  // line carries out the deferred delete.
  QTest::qWait(120);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_FALSE(first);
}

TEST_F(ScreenPickTest, AScreenColourGoesIntoTheSelectedColourKeyOfTheGradient) {
  TwoColourScreen screen;
  const TColor ends[] = {TColor(0x000000), TColor(0xFFFFFF)};
  TKavroGradient g(ends, 1);
  TFormGradients palette(&g);
  palette.show();
  palette.GradientBar1->SetSelectedKey(1);
  // Called directly, so the test does not depend on where the real pointer is.
  palette.GradientBar1Enter();
  ASSERT_TRUE(Form_PickColor);
  EXPECT_EQ(Form_PickColor->Timer1->interval(), 2000);
  QTest::mousePress(Form_PickColor->button_picker, Qt::LeftButton);
  // The press stops the timer; otherwise the picker could close itself while the user is still
  // choosing a point on the frozen screen.
  EXPECT_FALSE(Form_PickColor->Timer1->isActive());
  ASSERT_TRUE(Form_ScreenShot);
  const QSize s = Form_ScreenShot->size();
  // Five pixels from the right edge lies in the blue half.
  QTest::mouseClick(Form_ScreenShot->Image1, Qt::LeftButton, {}, QPoint(s.width() - 5, s.height() / 2));
  EXPECT_EQ(g.Color().Keys().Keys(1)->Color(), TColor(0xFF0000));  // blue
  // The key that was not selected keeps its black.
  EXPECT_EQ(g.Color().Keys().Keys(0)->Color(), TColor(0x000000));
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_FALSE(Form_PickColor);
}
