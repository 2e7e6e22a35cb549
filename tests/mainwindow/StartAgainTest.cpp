// The program ended and started again in one process begins as a new process does: what the first
// run chose on its own (no setting keeps it) is not there for the second run to work with.
#include <QtGui/QImage>
#include <QtGui/QMouseEvent>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QComboBox>

#include <string>

#include "UserPath.h"
#include "UserSteps.h"
#include "document/Kavro_Editor_Functions.h"
#include "document/Kavro_Editor_Notifications.h"
#include "document/Kavro_Editor_ViewCoords.h"
#include "document/Kavro_Editor_WorkArea.h"
#include "mainwindow/FormMain.h"

namespace {

class StartAgainTest : public UserPathTest {
 protected:
  // A picture open, so that the side panel shows.
  void OpenAPicture() {
    QImage image(40, 30, QImage::Format_RGB32);
    image.fill(qRgb(90, 120, 150));
    OpenImage(image);
  }
  // The view and the canvas drag as the model holds them, in words.
  std::string ViewAndDrag() const {
    return QStringLiteral("zoom %1 of %2, scrolled %3 %4, offset %5 %6, work area %7 %8 %9 %10, %11")
        .arg(double(View_Zoom))
        .arg(double(View_MaxZoom))
        .arg(View_ScrollX)
        .arg(View_ScrollY)
        .arg(View_OffsetX)
        .arg(View_OffsetY)
        .arg(G_WorkArea.WorkArea_Left)
        .arg(G_WorkArea.WorkArea_Top)
        .arg(G_WorkArea.WorkArea_Right)
        .arg(G_WorkArea.WorkArea_Bottom)
        .arg(Form->PressHeld ? QStringLiteral("a press held") : QStringLiteral("no press held"))
        .toStdString();
  }
  // Item Index of a list chosen with the arrow keys, as the side panel's lists are.
  static void ChooseWithKeys(QComboBox* Combo, int Index) {
    Combo->setFocus();
    while (Combo->currentIndex() < Index) QTest::keyClick(Combo, Qt::Key_Down);
    while (Combo->currentIndex() > Index) QTest::keyClick(Combo, Qt::Key_Up);
  }
};

}  // namespace

// A colour blend chosen in the side panel (no setting keeps it): the next start paints at the blend
// its panel shows, Normal, not at the ended run's.
TEST_F(StartAgainTest, TheColourBlendStartsAsNew) {
  OpenAPicture();
  const int blend = Form->ComboBox_ColorBlendMode->currentIndex();
  ASSERT_EQ(blend, G_PaintBlendMode);
  ChooseWithKeys(Form->ComboBox_ColorBlendMode, blend + 3);
  ASSERT_EQ(G_PaintBlendMode, blend + 3);
  StartAgain();
  OpenAPicture();
  EXPECT_EQ(Form->ComboBox_ColorBlendMode->currentIndex(), blend);
  EXPECT_EQ(G_PaintBlendMode, blend);
}

// The program ended while the picture was zoomed and scrolled and a drag on the canvas was still
// held: the next start has no picture and no drag, as a new process.
TEST_F(StartAgainTest, TheViewAndAHeldDragStartAsNew) {
  const std::string fresh = ViewAndDrag();
  QImage image(900, 700, QImage::Format_RGB32);
  image.fill(qRgb(90, 120, 150));
  OpenImage(image);
  ZoomTo(Form, 4);
  ChooseTool(Form, ToolId::RectangleSelection);
  // Sent to the canvas alone: the application's own record of the buttons held is no run's state.
  const QPoint at = Form->Image1->rect().center();
  QMouseEvent press(QEvent::MouseButtonPress, QPointF(at), QPointF(Form->Image1->mapToGlobal(at)), Qt::LeftButton,
                    Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(Form->Image1, &press);
  ASSERT_TRUE(Form->PressHeld);
  ASSERT_NE(ViewAndDrag(), fresh);
  StartAgain();
  EXPECT_EQ(ViewAndDrag(), fresh);
}

namespace {
QStringList LockWarnings;
QtMessageHandler BeforeLockWatch = nullptr;
void WatchLockWarnings(QtMsgType Type, const QMessageLogContext& Context, const QString& Message) {
  if (Message.contains(QStringLiteral("lock file"), Qt::CaseInsensitive)) LockWarnings << Message;
  if (BeforeLockWatch) BeforeLockWatch(Type, Context, Message);
}
}  // namespace

// An ended run gives up its instance lock before its folder goes: the next start, in the same
// process, has no lock left over to complain about.
TEST_F(StartAgainTest, AnEndedRunLeavesNoLockBehind) {
  LockWarnings.clear();
  BeforeLockWatch = qInstallMessageHandler(WatchLockWarnings);
  StartAgain();
  StartAgain();
  qInstallMessageHandler(BeforeLockWatch);
  EXPECT_TRUE(LockWarnings.isEmpty()) << LockWarnings.join(QLatin1Char('\n')).toStdString();
}
