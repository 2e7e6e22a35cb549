// The side panel's painting mode and colours, and pictures dropped on the window.
#include <QtCore/QCoreApplication>
#include <QtCore/QMimeData>
#include <QtCore/QUrl>
#include <QtGui/QDropEvent>
#include <QtGui/QImage>
#include <QtTest/QTest>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QTabWidget>
#include <QtWidgets/QToolButton>

#include "KG_Comps/PaletteGrid.h"
#include "KG_Comps/Slider.h"
#include "UserPath.h"
#include "base/RegistrySettings.h"
#include "document/Kavro_Editor_Project_Types.h"
#include "mainwindow/FormMain.h"

namespace {

// A 40 x 30 picture open, so that the side panel shows.
class SidePanelTest : public UserPathTest {
 protected:
  void SetUp() override {
    UserPathTest::SetUp();
    // A failed ASSERT in the base SetUp only returns from that function; without this check
    // OpenImage would go on after a start that failed.
    if (HasFatalFailure()) return;
    QImage image(40, 30, QImage::Format_RGB32);
    image.fill(qRgb(90, 120, 150));
    OpenImage(image);
  }
  // Picks Item from the retouch list as a user does.
  void ChooseRetouch(const QString& Item) {
    QComboBox* list = Form->ComboBox_Retouch;
    // An ASSERT here ends only this helper, not the test that called it; the callers check
    // G_EditMode afterwards.
    ASSERT_TRUE(list->isVisible() && list->isEnabled()) << "the retouch list is not usable";
    const int index = list->findText(Item);
    ASSERT_GE(index, 0) << Item.toStdString();
    list->setCurrentIndex(index);
    // Qt emits activated only for a choice made by the user, not for setCurrentIndex, so the
    // signal is sent by hand.
    Q_EMIT list->activated(index);
    QCoreApplication::processEvents();
  }
  // A left click on the middle of cell Index of a palette grid.
  static void ClickCell(TPaletteGrid* Grid, int Index) {
    ASSERT_TRUE(Grid->isVisible()) << Grid->objectName().toStdString();
    const int s = Grid->CellSize();
    // CellsAcross counts the cells along a row of a row-major grid, or down a column otherwise.
    // With 8 across and cells of 10, index 10 gives along 2 and across 1, so the row-major click
    // lands 25 right and 15 down from the offsets, and the other layout swaps the two. The max
    // keeps a count of 0 from dividing by zero.
    const int along = Index % std::max(1, Grid->CellsAcross()), across = Index / std::max(1, Grid->CellsAcross());
    const QPoint cell = Grid->RowMajor()
                            ? QPoint(Grid->OffsetX() + along * s + s / 2, Grid->OffsetY() + across * s + s / 2)
                            : QPoint(Grid->OffsetX() + across * s + s / 2, Grid->OffsetY() + along * s + s / 2);
    QTest::mouseClick(Grid, Qt::LeftButton, Qt::NoModifier, cell);
  }
};

TEST_F(SidePanelTest, EditModeShowsItsPageAndSetsTheRetouchRange) {
  ClickButton(Form->Button_EditMode_Retouch);
  ChooseRetouch(QStringLiteral("+/- Green"));
  EXPECT_EQ(G_EditMode, 7);
  EXPECT_EQ(Form->PageControl_EditMode->currentIndex(), 2);
  EXPECT_TRUE(Form->Button_EditMode_Retouch->isChecked());
  EXPECT_EQ(Form->Slider_RetouchIntensity->MinValue(), -50);
  EXPECT_EQ(Form->Slider_RetouchIntensity->MaxValue(), 50);
  ChooseRetouch(QStringLiteral("Sharpen"));  // an amount again
  EXPECT_EQ(G_EditMode, 15);
  EXPECT_EQ(Form->Slider_RetouchIntensity->MinValue(), 0);
  EXPECT_EQ(Form->Slider_RetouchIntensity->MaxValue(), 100);
  EXPECT_GE(Form->Slider_RetouchIntensity->SliderPos(), 0);
}

TEST_F(SidePanelTest, AColourChoiceLeavesRetouchModesExceptRedEye) {
  // Two known colours go into the grid, so that clicks on cells 0 and 1 have a known result.
  Form->PaletteGrid1->AssignColors({RGB(200, 10, 20), RGB(1, 2, 3)});
  // ClickCell needs the grid visible, so its page is brought to the front first.
  Form->PageControl2->setCurrentWidget(Form->PaletteGrid1);
  ClickButton(Form->Button_EditMode_Retouch);
  ChooseRetouch(QStringLiteral("+/- Saturation"));
  // Mode 0 is the result expected after the click, so the test must first prove that another mode
  // was on.
  ASSERT_EQ(G_EditMode, 4);
  ClickCell(Form->PaletteGrid1, 0);
  EXPECT_EQ(G_PaintColor, RGB(200, 10, 20));
  EXPECT_EQ(G_EditMode, 0);
  EXPECT_EQ(Form->PageControl_EditMode->currentIndex(), 0);
  EXPECT_EQ(Form->Shape_Color->toolTip(), QStringLiteral("R: 200 G: 10 B: 20"));
  // "Anti Red-Eye" stays.
  ClickButton(Form->Button_EditMode_Retouch);
  ChooseRetouch(QStringLiteral("Anti Red-Eye"));
  ASSERT_EQ(G_EditMode, 2);
  ClickCell(Form->PaletteGrid1, 1);
  EXPECT_EQ(G_PaintColor, RGB(1, 2, 3));
  EXPECT_EQ(G_EditMode, 2);
  // The eye colour (the first cell, a mid grey) is painted at least 60 % light; the work colour
  // does not move.
  ClickCell(Form->PaletteGrid_eyecolor, 0);
  // 153 is 60 % of 255: a grey has equal channels, so raising its light to the limit puts all
  // three there.
  EXPECT_EQ(G_ColorizeColor, RGB(153, 153, 153));
  EXPECT_EQ(G_PaintColor, RGB(1, 2, 3));
  EXPECT_EQ(TFormMain_Kavro::LightenEyeColor(RGB(255, 0, 0)), RGB(255, 51, 51));
  EXPECT_EQ(TFormMain_Kavro::LightenEyeColor(RGB(200, 220, 240)), RGB(200, 220, 240));
}

// The user's settings name a painting mode this program does not have.
class StoredPaintingModeTest : public UserPathTest {
 protected:
  void BeforeStart() override {
    // The key is written before the window is made, so the mode is already in the settings when
    // start-up reads them.
    RegWriteInteger(QStringLiteral("Settings_General"), QStringLiteral("Last_EditMode"), 250);
  }
};

TEST_F(StoredPaintingModeTest, AStoredPaintingModeOutsideTheModesStartsInColourMode) {
  EXPECT_EQ(G_EditMode, 0);
  EXPECT_EQ(Form->PageControl_EditMode->currentIndex(), 0);
}

TEST_F(UserPathTest, DroppedLocalFilesOpenInOrder) {
  // By name the second file would sort before the first, so the checks below tell drop order from
  // sorted order.
  const QString first = Temp.File(QStringLiteral("b.png")), second = Temp.File(QStringLiteral("a b.png"));
  // The files are really opened here, so they must exist as readable pictures; their pixels are
  // left unset, as only the names are compared.
  ASSERT_TRUE(QImage(30, 20, QImage::Format_RGB32).save(first));
  ASSERT_TRUE(QImage(12, 10, QImage::Format_RGB32).save(second));
  QMimeData data;
  data.setUrls(
      {QUrl::fromLocalFile(first), QUrl(QStringLiteral("https://example.org/x.png")), QUrl::fromLocalFile(second)});
  // A drop reaches the window the drag entered.
  QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(Form, &enter);
  EXPECT_TRUE(enter.isAccepted());
  QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(Form, &drop);
  // Pending events are run before the count is taken, so opening work that was queued is included.
  QCoreApplication::processEvents();
  ASSERT_EQ(Form->OpenProjectCount(), 2);
  EXPECT_EQ(G_ProjectsShell->Item(0)->FileName, first);
  EXPECT_EQ(G_ProjectsShell->Item(1)->FileName, second);
  // A drop with no local file opens nothing.
  QMimeData remote;
  remote.setUrls({QUrl(QStringLiteral("https://example.org/x.png"))});
  QDragEnterEvent refusedEnter(QPoint(5, 5), Qt::CopyAction, &remote, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(Form, &refusedEnter);
  EXPECT_FALSE(refusedEnter.isAccepted());
  QDropEvent refused(QPointF(5, 5), Qt::CopyAction, &remote, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(Form, &refused);
  QCoreApplication::processEvents();
  EXPECT_EQ(Form->OpenProjectCount(), 2);
}

}  // namespace
