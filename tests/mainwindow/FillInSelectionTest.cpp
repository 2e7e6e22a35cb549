// The paint bucket and the replace-colour tool inside a selection, from the started window: the
// similar pixels inside the selection take the paint, nothing outside it changes; and the pixel
// magnifier shows the picture as it is after the fill.
#include <QtCore/QPoint>
#include <QtGui/QMouseEvent>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QToolBar>

#include "DragSteps.h"
#include "UserPath.h"
#include "adjustments/FormColorZoom.h"
#include "dialogs/FormProgramOptions.h"
#include "document/KavroMask.h"
#include "document/Kavro_Editor_ViewCoords.h"
#include "document/Kavro_Output.h"
#include "mainwindow/FormMain.h"
#include "platform/vcl/Bitmap.h"
#include "platform/vcl/ColorUtils.h"
#include "platform/win/ModalForms.h"

namespace {

constexpr int W = 120, H = 90;
const QRgb Left = qRgb(200, 40, 40), Right = qRgb(30, 60, 220);

class FillInSelectionTest : public UserPathTest {
 protected:
  void SetUp() override {
    UserPathTest::SetUp();
    // Two halves, so that a fill has a border to stop at.
    QImage image(W, H, QImage::Format_RGB32);
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x) image.setPixel(x, y, x < W / 2 ? Left : Right);
    const QString file = Temp.File(QStringLiteral("halves.png"));
    ASSERT_TRUE(image.save(file));
    OpenPicture(file);
    ASSERT_TRUE(Form->ProjectIsOpen());
    QTest::qWait(50);
    Original.Assign(*G_Output->Background);
  }

  static QPoint Screen(int X, int Y) { return {View_ImageToScreenX(X), View_ImageToScreenY(Y)}; }
  void Mouse(QEvent::Type Type, QPoint At, Qt::MouseButton Button = Qt::LeftButton) {
    const Qt::MouseButtons held = Type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(Button);
    QMouseEvent e(Type, QPointF(At), QPointF(Form->Image1->mapToGlobal(At)),
                  Type == QEvent::MouseMove ? Qt::NoButton : Button, held, Qt::NoModifier);
    QApplication::sendEvent(Form->Image1, &e);
    QApplication::processEvents();
  }
  // A rectangle drawn with the geometric selection tool (rectangular, as it starts) from picture
  // point A to B.
  void SelectRectangle(QPoint A, QPoint B) {
    ASSERT_TRUE(ClickToolButton(Form->toolbar1, QStringLiteral("Geometric Selection")));
    const QPoint from = Screen(A.x(), A.y()), to = Screen(B.x(), B.y());
    Mouse(QEvent::MouseMove, from, Qt::NoButton);
    Mouse(QEvent::MouseButtonPress, from);
    for (int i = 1; i <= 3; ++i) {
      const QPoint at = from + (to - from) * i / 3;
      Mouse(QEvent::MouseMove, at);
      EXPECT_TRUE(WaitForDragTick(*Form, at));
    }
    Mouse(QEvent::MouseButtonRelease, to);
    ASSERT_TRUE(G_Mask && G_Mask->Active) << "the drag made no selection";
  }
  void ClickWith(const char* Tool, int X, int Y) {
    ASSERT_TRUE(ClickToolButton(Form->toolbar1, QLatin1String(Tool)));
    const QPoint at = Screen(X, Y);
    Mouse(QEvent::MouseMove, at, Qt::NoButton);
    Mouse(QEvent::MouseButtonPress, at);
    Mouse(QEvent::MouseButtonRelease, at);
  }

  // Every pixel of the left colour for which Painted is true took the one paint colour; every
  // other pixel is as it was.
  void ExpectPaintedWhere(const std::function<bool(int, int)>& Painted) {
    const TBitmap& now = *G_Output->Background;
    TColor paint = clNone;
    int painted = 0, wrong = 0;
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x) {
        const TColor before = Original.PixelColor(x, y), after = now.PixelColor(x, y);
        const bool should = x < W / 2 && Painted(x, y);
        if (should && paint == clNone) paint = after;
        const bool right = should ? after == paint && after != before : after == before;
        painted += should && after != before;
        if (!right && wrong++ < 5)
          ADD_FAILURE() << "pixel " << x << ", " << y << (should ? " should be painted" : " should be unchanged")
                        << ": " << std::hex << before << " -> " << after;
      }
    EXPECT_GT(painted, 0) << "nothing was painted";
    EXPECT_EQ(wrong, 0);
  }

  TBitmap Original;
};

}  // namespace

TEST_F(FillInSelectionTest, TheBucketAndReplaceColourPaintOnlyTheSelectedSimilarPixels) {
  const QRect box(QPoint(20, 20), QPoint(79, 59));  // across the border between the halves
  const auto inBox = [&box](int x, int y) { return box.contains(x, y); };
  struct Case {
    const char* Tool;
    bool Invert;
    QPoint Click;
  };
  for (const Case c : {Case{"Paint Bucket tool", false, {30, 30}}, Case{"Replace color tool", false, {30, 30}},
                       Case{"Paint Bucket tool", true, {5, 5}}, Case{"Replace color tool", true, {5, 5}}}) {
    SCOPED_TRACE(std::string(c.Tool) + (c.Invert ? ", inverted selection" : ""));
    SelectRectangle(box.topLeft(), box.bottomRight() + QPoint(1, 1));
    ASSERT_TRUE(G_Mask->Cells[20][20] && G_Mask->Cells[79][59] && !G_Mask->Cells[80][60] && !G_Mask->Cells[19][20]);
    if (c.Invert) {
      ASSERT_TRUE(RunMenu(Form, {QStringLiteral("Selection"), QStringLiteral("Invert Selection")}));
    }
    ClickWith(c.Tool, c.Click.x(), c.Click.y());
    ExpectPaintedWhere([&](int x, int y) { return inBox(x, y) != c.Invert; });
    ASSERT_TRUE(RunMenu(Form, {QStringLiteral("Edit"), QStringLiteral("Undo")}));
    ASSERT_EQ(G_Output->Background->PixelColor(30, 30), Original.PixelColor(30, 30));
    ASSERT_EQ(G_Output->Background->PixelColor(5, 5), Original.PixelColor(5, 5));
  }
}

// With the pixel magnifier on, the pointer standing still over the picture: after a fill the
// magnifier and the read-out give the painted colour; over the margin beside the picture there is
// nothing to magnify.
TEST_F(FillInSelectionTest, TheMagnifierFollowsTheFillAndShowsNothingBesideThePicture) {
  {
    ScopedModalFormAnswerer options([](QDialog& d) {
      auto& f = static_cast<TFormProgramOptions&>(d);
      f.CheckBox_EnablePixelMagnification->setChecked(true);
      f.Button_Apply->click();
      return d.result();
    });
    ASSERT_TRUE(RunMenu(Form, {QStringLiteral("Options"), QStringLiteral("Program..")}));
  }
  ClickWith("Paint Bucket tool", 10, 10);
  QApplication::processEvents();
  const TColor painted = G_Output->Background->PixelColor(10, 10);
  ASSERT_NE(painted, Original.PixelColor(10, 10));
  ASSERT_TRUE(FormColorZoom && FormColorZoom->isVisible()) << "the magnifier is not shown over the picture";
  const QString expected =
      QStringLiteral(" R: %1  G: %2  B: %3").arg(GetRValue(painted)).arg(GetGValue(painted)).arg(GetBValue(painted));
  EXPECT_EQ(FormColorZoom->Hint, expected);
  EXPECT_EQ(Form->Label_Red->text(), QStringLiteral(" R: %1").arg(GetRValue(painted)));

  // The margin right of the picture (the view is wider than the 120 pixels).
  const QPoint margin(View_ImageToScreenX(W) + 20, View_ImageToScreenY(H / 2));
  ASSERT_LT(margin.x(), Form->Image1->width());
  Mouse(QEvent::MouseMove, margin, Qt::NoButton);
  EXPECT_FALSE(FormColorZoom && FormColorZoom->isVisible()) << "the magnifier reads the margin";
}
