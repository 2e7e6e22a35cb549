// The anchored palette column on small screens: all five palettes opened from the View menu and
// rolled down stay inside the screen, beside one another without overlapping, each still usable;
// a palette cut to fit takes its own height again once there is room.
#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>
#include <QtGui/QAction>
#include <QtGui/QImage>
#include <QtTest/QTest>
#include <QtWidgets/QToolButton>

#include <vector>

#include "UserPath.h"
#include "base/RegistrySettings.h"
#include "dialogs/FormLayers.h"
#include "dialogs/FormTools.h"
#include "dialogs/PaletteFrame.h"
#include "mainwindow/FormMain.h"
#include "platform/vcl/StringList.h"

namespace {

class PaletteColumnTest : public UserPathTest {
 protected:
  void OpenPicture() {
    QImage image(64, 48, QImage::Format_RGB32);
    image.fill(qRgb(90, 120, 150));
    ASSERT_TRUE(image.save(Temp.File("pic.png")));
    UserPathTest::OpenPicture(Temp.File("pic.png"));
  }

  // The window on a 1024 x 768 screen, a picture open.
  void ShowAt1024WithAPicture() {
    Form->PaletteScreenArea = [] { return QRect(0, 0, 1024, 768); };
    Form->show();
    Form->setWindowState(Qt::WindowNoState);
    Form->setGeometry(0, 0, 1024, 768);
    QCoreApplication::processEvents();
    OpenPicture();
  }

  std::vector<TPaletteFrame*> Palettes() const {
    return {Form->FormTools, Form->FormLayers, Form->FormTexture, Form->FormGradients, Form->FormProjectInfo};
  }

  // Opens the palettes that are closed through their View menu items, and rolls every palette
  // down with its own roll button.
  void OpenAllRolledDown() {
    for (const char* item : {"ToolsWindow1", "LayersWindow1", "Textures1", "MenuGradienti1", "Histogram1"}) {
      QAction* a = Form->Command(QLatin1String(item));
      ASSERT_TRUE(a && a->isEnabled()) << item;
      if (!a->isChecked()) a->trigger();
    }
    for (TPaletteFrame* p : Palettes()) {
      ASSERT_TRUE(p && p->isVisible());
      if (!p->RolledDown) QTest::mouseClick(p->SpeedButton_roll, Qt::LeftButton);
      EXPECT_TRUE(p->RolledDown) << p->SectionName().toStdString();
    }
    QCoreApplication::processEvents();
  }

  // Wide: whether the window's least width leaves room for the whole column on that screen.
  void ExpectColumnInside(const QRect& Screen, bool Wide) {
    const QRect column(Form->Panel_Container->mapToGlobal(QPoint(0, 0)), Form->Panel_Container->size());
    const std::vector<TPaletteFrame*> all = Palettes();
    for (size_t i = 0; i < all.size(); ++i) {
      TPaletteFrame* p = all[i];
      const std::string name = p->SectionName().toStdString();
      const QRect r = p->frameGeometry();
      // The test platform draws a frame of a few pixels around the window that a screen would not.
      const int frame = Form->geometry().left() - Form->frameGeometry().left();
      const QRect wide = Screen.adjusted(-frame, 0, frame, 0);
      const QRect screen = Wide ? wide : QRect(r.left(), Screen.top(), r.width(), Screen.height());
      EXPECT_TRUE(screen.contains(r)) << name << " at " << r.x() << "," << r.y() << " " << r.width() << "x"
                                      << r.height();
      EXPECT_TRUE(column.contains(r)) << name << " outside the palette column";
      // Cut or not, a rolled-down palette shows its title and some of its content.
      EXPECT_GE(p->height(), 100) << name;
      for (size_t k = i + 1; k < all.size(); ++k)
        EXPECT_FALSE(r.intersects(all[k]->frameGeometry()))
            << name << " overlaps " << all[k]->SectionName().toStdString();
    }
  }
};

}  // namespace

TEST_F(PaletteColumnTest, AllFivePalettesFitInTheColumnOfSmallScreens) {
  Form->show();
  Form->setWindowState(Qt::WindowNoState);
  OpenPicture();
  for (const QRect area : {QRect(0, 0, 1024, 768), QRect(0, 0, 1280, 800)}) {
    SCOPED_TRACE(testing::Message() << area.width() << "x" << area.height());
    Form->PaletteScreenArea = [area] { return area; };
    OpenAllRolledDown();
    // The window maximised on a screen of that size.
    Form->setGeometry(area);
    QCoreApplication::processEvents();
    Form->ArrangeAnchoredPalettes(nullptr);
    QCoreApplication::processEvents();
    Form->ArrangeAnchoredPalettes(nullptr);
    // At 1024 the window's least width without the column (side panel and picture bar) is more
    // than the screen leaves: the column is only checked top to bottom there.
    const bool wide = area.width() >= 1280;
    if (wide) {
      EXPECT_TRUE(area.contains(Form->geometry()));
    }
    ExpectColumnInside(area, wide);
  }
}

TEST_F(PaletteColumnTest, ACutPaletteTakesItsOwnHeightAgainWhenRoomComes) {
  ShowAt1024WithAPicture();
  OpenAllRolledDown();
  TPaletteFrame* layers = Form->FormLayers;
  ASSERT_GT(layers->NaturalHeight(), 0);
  const int natural = layers->NaturalHeight();
  EXPECT_LT(layers->height(), natural);
  // Closing three palettes leaves room for the others' own heights.
  for (const char* item : {"Textures1", "MenuGradienti1", "Histogram1"}) Form->Command(QLatin1String(item))->trigger();
  EXPECT_EQ(layers->height(), natural);
  EXPECT_EQ(Form->FormTools->height(), Form->FormTools->NaturalHeight());
  // Rolling up and down again restores the height the user had, not the cut one.
  QTest::mouseClick(layers->SpeedButton_roll, Qt::LeftButton);
  QTest::mouseClick(layers->SpeedButton_roll, Qt::LeftButton);
  EXPECT_EQ(layers->height(), natural);
  // Floating, a palette is never cut.
  for (const char* item : {"Textures1", "MenuGradienti1", "Histogram1"}) Form->Command(QLatin1String(item))->trigger();
  for (TPaletteFrame* p : Palettes())
    if (!p->RolledDown) QTest::mouseClick(p->SpeedButton_roll, Qt::LeftButton);
  ASSERT_LT(layers->height(), natural);
  Form->Command(QStringLiteral("Menu_AnchorFloatingWindows1"))->trigger();
  ASSERT_FALSE(Form->FloatingWindowsAnchored);
  for (TPaletteFrame* p : Palettes()) EXPECT_EQ(p->height(), p->NaturalHeight()) << p->SectionName().toStdString();
}

TEST_F(PaletteColumnTest, TheTexturePaletteShownAtAPlaceGoesThereOnlyWhenFloating) {
  Form->show();
  Form->setWindowState(Qt::WindowNoState);
  Form->setGeometry(0, 0, 1280, 800);
  OpenPicture();
  Form->ShowTexturePalette(300, 200);
  ASSERT_TRUE(Form->FormTexture && Form->FormTexture->isVisible());
  EXPECT_TRUE(Form->Command(QStringLiteral("Textures1"))->isChecked());
  const QRect column(Form->Panel_Container->mapToGlobal(QPoint(0, 0)), Form->Panel_Container->size());
  EXPECT_TRUE(column.contains(Form->FormTexture->frameGeometry()));
  Form->Command(QStringLiteral("Menu_AnchorFloatingWindows1"))->trigger();
  Form->ShowTexturePalette(300, 200);
  EXPECT_EQ(Form->FormTexture->pos(), QPoint(300, 200));
  // -1234 places it as its first showing would: here where it was stored.
  RegWriteInteger(QStringLiteral("TFormTexture"), QStringLiteral("xpos"), 40);
  RegWriteInteger(QStringLiteral("TFormTexture"), QStringLiteral("ypos"), 50);
  Form->ShowTexturePalette(-1234, 0);
  EXPECT_EQ(Form->FormTexture->pos(), QPoint(40, 50));
}

// One click on a rolled-up palette's title (its text, away from the buttons) unrolls it.
TEST_F(PaletteColumnTest, OneClickOnARolledPalettesTitleUnrollsIt) {
  ShowAt1024WithAPicture();
  for (const char* item : {"ToolsWindow1", "LayersWindow1", "Textures1", "MenuGradienti1", "Histogram1"}) {
    QAction* a = Form->Command(QLatin1String(item));
    ASSERT_TRUE(a && a->isEnabled()) << item;
    if (!a->isChecked()) a->trigger();
  }
  for (TPaletteFrame* p : Palettes()) {
    const std::string name = p->SectionName().toStdString();
    if (p->RolledDown) QTest::mouseClick(p->SpeedButton_roll, Qt::LeftButton);
    ASSERT_FALSE(p->RolledDown) << name;
    QTest::mouseClick(p->Panel_MoveForm, Qt::LeftButton, {}, p->Panel_MoveForm->rect().center());
    QCoreApplication::processEvents();
    EXPECT_TRUE(p->RolledDown) << name << " not unrolled by a click on its title";
  }
}
