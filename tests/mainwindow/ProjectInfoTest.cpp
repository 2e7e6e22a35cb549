// The project information palette beside a picture: its histogram is the composed picture's, its
// title follows the page, and the object page shows the current object.
#include <gtest/gtest.h>

#include <algorithm>

#include <QtGui/QAction>
#include <QtGui/QImage>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMenu>
#include <QtWidgets/QTabBar>
#include <QtWidgets/QTabWidget>
#include <QtWidgets/QToolButton>

#include "KG_Comps/RGBCurvesdiagrammer.h"
#include "UserPath.h"
#include "dialogs/FormProjectInfo.h"
#include "document/KavroObject.h"
#include "document/KavroObject_Container.h"
#include "document/Kavro_Editor_Composition.h"
#include "document/Kavro_Output.h"
#include "mainwindow/FormMain.h"
#include "platform/vcl/Bitmap.h"
#include "platform/vcl/StringList.h"

namespace {

class ProjectInfoTest : public UserPathTest {
 protected:
  void SetUp() override {
    UserPathTest::SetUp();
    QImage image(20, 10, QImage::Format_RGB32);
    image.fill(qRgb(10, 20, 30));
    for (int y = 0; y < 10; ++y)
      for (int x = 15; x < 20; ++x) image.setPixel(x, y, qRgb(200, 100, 50));
    ASSERT_TRUE(image.save(Temp.File("two.png")));
    UserPathTest::OpenPicture(Temp.File("two.png"));
    Info = qobject_cast<TFormProjectInfo*>(Form->FormProjectInfo);
  }
  TFormProjectInfo* Info = nullptr;
};

}  // namespace

TEST_F(ProjectInfoTest, TheHistogramIsThatOfTheComposedPicture) {
  ASSERT_TRUE(Info);
  EXPECT_TRUE(Form->Command("Histogram1")->isChecked());
  Info->RollDown();
  const TCurveHistogramRecord& h = Info->Histogram->Histogram();
  ASSERT_TRUE(h.Computed);
  EXPECT_EQ(h.Counts[0][10], 150);   // red
  EXPECT_EQ(h.Counts[0][200], 50);
  EXPECT_EQ(h.Counts[1][20], 150);   // green
  EXPECT_EQ(h.Counts[2][50], 50);    // blue
  int64_t grey = 0;
  for (int64_t c : h.Counts[3]) grey += c;
  EXPECT_EQ(grey, 200);
  Info->grab().save(Temp.File("info.png"));
}

TEST_F(ProjectInfoTest, PagesSetTheTitleAndTheObjectPageShowsTheCurrentObject) {
  ASSERT_TRUE(Info);
  QTabBar* tabs = Info->PageControl1->tabBar();
  QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(1).center());
  EXPECT_EQ(Info->TitleText, "Current Object");
  QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(0).center());
  EXPECT_EQ(Info->TitleText, "Histogram");
  // No object yet, and no menu remembered: the view is empty and a click does nothing.
  Info->PageControl1->setCurrentIndex(1);
  QTest::mouseClick(Info->ImageEnView_Object, Qt::LeftButton);
  EXPECT_TRUE(Info->ImageEnView_Object->pixmap().isNull());

  // An object becomes current (Edit > Copy of the picture): the palette turns to it.
  ASSERT_TRUE(RunMenu(Form, {QStringLiteral("Edit"), QStringLiteral("Copy")}));
  QApplication::processEvents();
  EXPECT_EQ(Info->PageControl1->currentIndex(), 1);
  EXPECT_EQ(Info->TitleText, "Current Object");
  EXPECT_FALSE(Info->ImageEnView_Object->pixmap().isNull());
  EXPECT_TRUE(Info->button_objectmenu->isEnabled());
  EXPECT_EQ(Info->ObjectMenu, Form->PopupMenu_Object);
}

TEST_F(ProjectInfoTest, RollingDownOnTheObjectPageWorksTheHistogramOutAndStaysOnThatPage) {
  ASSERT_TRUE(Info);
  Info->RollDown();
  QTabBar* tabs = Info->PageControl1->tabBar();
  QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(1).center());
  // The picture changes while the palette is rolled up.
  QTest::mouseClick(Info->SpeedButton_roll, Qt::LeftButton);
  TBitmap& composed = Layers_ShownPicture();
  for (int y = 0; y < composed.Height(); ++y)
    std::fill_n(composed.ScanLine(y), composed.Width() * (composed.PixelFormat() == pf32bit ? 4 : 3), uint8_t(77));
  QTest::mouseClick(Info->SpeedButton_roll, Qt::LeftButton);
  EXPECT_TRUE(Info->RolledDown);
  EXPECT_EQ(Info->PageControl1->currentIndex(), 1);
  EXPECT_EQ(Info->Histogram->Histogram().Counts[0][77], 200);
}
