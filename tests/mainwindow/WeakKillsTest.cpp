// Commands whose faults only tests below the window used to see, now checked as the user meets
// them: Unsharp Mask from its menu item through the Filters window, and Invert Selection followed
// by a fill, saved and read back.
#include <QtGui/QImage>
#include <QtGui/QKeySequence>
#include <QtGui/QMouseEvent>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QDoubleSpinBox>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QSlider>
#include <QtWidgets/QSpinBox>
#include <QtWidgets/QToolBar>

#include "DragSteps.h"
#include "KG_Lib/BEScanlines.h"
#include "KG_Lib/BitmapEditor.h"
#include "UserPath.h"
#include "UserSteps.h"
#include "adjustments/FormFilters.h"
#include "dialogs/Form_Save.h"
#include "document/GlobalHelpers.h"
#include "document/Kavro_Editor_BackgroundSave.h"
#include "document/Kavro_Editor_Notifications.h"
#include "document/Kavro_Editor_Project_Types.h"
#include "document/Kavro_Editor_ViewCoords.h"
#include "document/Kavro_Output.h"
#include "mainwindow/FormMain.h"
#include "platform/vcl/Bitmap.h"
#include "support/PictureCompare.h"

namespace {

class WeakKillsTest : public UserPathTest {
 protected:
  bool Run(const QStringList& Path) { return RunMenu(Form, Path); }
  void OpenImage(const QImage& Image) {
    const QString file = Temp.File(QStringLiteral("picture.png"));
    ASSERT_TRUE(Image.save(file));
    OpenPicture(file);
    ASSERT_TRUE(Project_IsOpen());
  }
  // A mouse event on the canvas at the window point At.
  void Mouse(QEvent::Type Type, QPoint At) {
    QWidget* canvas = Form->Image1;
    const Qt::MouseButtons held = (Type == QEvent::MouseButtonRelease || (Type == QEvent::MouseMove && !FHeld))
                                      ? Qt::NoButton
                                      : Qt::MouseButtons(Qt::LeftButton);
    QMouseEvent e(Type, QPointF(At), QPointF(canvas->mapToGlobal(At)),
                  Type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, held, Qt::NoModifier);
    QApplication::sendEvent(canvas, &e);
  }
  // A drag over the canvas from picture point A to B, in steps the drag engine samples.
  void DragPicture(TPoint A, TPoint B) {
    const QPoint from(View_ImageToScreenX(A.X), View_ImageToScreenY(A.Y)),
        to(View_ImageToScreenX(B.X), View_ImageToScreenY(B.Y));
    Mouse(QEvent::MouseMove, from);
    FHeld = true;
    Mouse(QEvent::MouseButtonPress, from);
    for (int i = 1; i <= 3; ++i) {
      const QPoint at = from + (to - from) * i / 3;
      Mouse(QEvent::MouseMove, at);
      EXPECT_TRUE(WaitForDragTick(*Form, at));
    }
    FHeld = false;
    Mouse(QEvent::MouseButtonRelease, to);
    QApplication::processEvents();
  }

 private:
  bool FHeld = false;
};

// The Filters window's values, each different, reach the library's unsharp mask in their places.
TEST_F(WeakKillsTest, UnsharpMaskThroughItsWindowIsTheLibrarysWithTheWindowsValues) {
  QImage image(64, 48, QImage::Format_RGB32);
  for (int y = 0; y < 48; ++y)
    for (int x = 0; x < 64; ++x)
      image.setPixel(x, y, ((x / 6 + y / 5) % 2) ? qRgb(200, 180, 160) : qRgb(40, 70, 90 + x));
  OpenImage(image);
  TBitmap expected;
  expected.Assign(*G_Output->Background);

  ASSERT_TRUE(Run({QStringLiteral("Detail/Noise/Lens"), QStringLiteral("Unsharp Mask..")}));
  TFormFilters* d = Form->FormFilters;
  ASSERT_TRUE(d && d->isVisible());
  d->Slider[0]->setValue(-30);  // blacks
  d->Slider[1]->setValue(40);   // whites
  d->Slider[2]->setValue(6);    // threshold
  d->Slider_USM_Equalize->setValue(70);
  d->FSpinEdit_USM_Radius->setValue(2.2);
  d->FSpinEdit_USM_Amount->setValue(3.5);
  QApplication::processEvents();
  ASSERT_TRUE(ClickButton(d->btnApply));
  ASSERT_TRUE(ClickButton(d->BitBtn2));
  BackgroundSave_WaitAll();
  QApplication::processEvents();

  G_BitmapEditor->UnsharpMask(&expected, BE_WholeRect(expected), 70, 40, -30, 6, 0, 3.5f, 2.2);
  EXPECT_TRUE(PicturesEqual(expected, *G_Output->Background));
}

// A rectangle selected, the selection inverted (Ctrl+I) and filled with the paint colour: every
// pixel outside the rectangle, to the picture's last row and column, takes the colour; inside,
// the picture stays.
TEST_F(WeakKillsTest, InvertSelectionThenFillFillsExactlyWhatLayOutsideTheRectangle) {
  QImage image(80, 60, QImage::Format_RGB32);
  image.fill(qRgb(50, 60, 70));
  OpenImage(image);
  ASSERT_TRUE(ClickToolButton(Form->toolbar1, QStringLiteral("Geometric Selection")));
  const TPoint a{20, 15}, b{50, 40};
  DragPicture(a, b);
  PressShortcut(QKeySequence(QStringLiteral("Ctrl+I")), Form);
  ASSERT_TRUE(Run({QStringLiteral("Process"), QStringLiteral("Fill with Color")}));
  const QImage saved =
      SavePictureAs(Form, Temp.File(QStringLiteral("filled.png"))).convertToFormat(QImage::Format_RGB32);
  ASSERT_EQ(saved.size(), QSize(80, 60));
  const QRgb fill = qRgb(GetRValue(G_PaintColor), GetGValue(G_PaintColor), GetBValue(G_PaintColor));
  ASSERT_NE(fill, qRgb(50, 60, 70));
  int wrong = 0;
  for (int y = 0; y < 60; ++y)
    for (int x = 0; x < 80; ++x) {
      // The rectangle's edges are the tool's to draw; one pixel either side is not judged.
      const bool nearEdge = x >= a.X - 1 && x <= b.X + 1 && y >= a.Y - 1 && y <= b.Y + 1 &&
                            !(x > a.X + 1 && x < b.X - 1 && y > a.Y + 1 && y < b.Y - 1);
      if (nearEdge) continue;
      const bool inside = x > a.X && x < b.X && y > a.Y && y < b.Y;
      const QRgb want = inside ? qRgb(50, 60, 70) : fill;
      if ((saved.pixel(x, y) & 0xFFFFFF) != (want & 0xFFFFFF) && wrong++ < 5)
        ADD_FAILURE() << "at " << x << ", " << y << (inside ? " (inside)" : " (outside)");
    }
  EXPECT_EQ(wrong, 0);
}

}  // namespace
