// The anchored palette column on small screens: all five palettes opened from the View menu and
// rolled down one after another stay inside the screen, beside one another without overlapping,
// each still usable, the ones unrolled longest ago rolled up where the column lacks room; a
// palette cut to fit takes its own height again once there is room.
#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>
#include <QtGui/QAction>
#include <QtGui/QImage>
#include <QtGui/QWindow>
#include <QtTest/QTest>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QAbstractItemView>
#include <QtWidgets/QAbstractSlider>
#include <QtWidgets/QAbstractSpinBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QToolButton>

#include <algorithm>
#include <vector>

#include "KG_Comps/Slider.h"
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

  TPaletteFrame* Palette(const QString& Section) const {
    for (TPaletteFrame* p : Palettes())
      if (p && p->SectionName() == Section) return p;
    return nullptr;
  }

  // A click on the palette's title text, away from its buttons.
  static void ClickTitle(TPaletteFrame* p) {
    QTest::mouseClick(p->Panel_MoveForm, Qt::LeftButton, {}, p->Panel_MoveForm->rect().center());
    QCoreApplication::processEvents();
  }

  // Every control of a rolled-down palette lies where the screen shows it: inside the palette's
  // content view (nothing scrolled away) and on the screen.
  static void ExpectControlsInView(TPaletteFrame* p, const QRect& Screen) {
    const std::string name = p->SectionName().toStdString();
    auto* content = p->findChild<QWidget*>(QStringLiteral("Panel_Content"));
    ASSERT_TRUE(content && content->parentWidget()) << name;
    const auto onScreen = [](const QWidget* w) { return QRect(w->mapToGlobal(QPoint(0, 0)), w->size()); };
    const QRect shown = onScreen(content->parentWidget()) & onScreen(p) & Screen;
    const auto isControl = [](const QWidget* w) {
      return qobject_cast<const QAbstractButton*>(w) || qobject_cast<const QComboBox*>(w) ||
             qobject_cast<const QAbstractSlider*>(w) || qobject_cast<const QAbstractSpinBox*>(w) ||
             qobject_cast<const QLineEdit*>(w) || qobject_cast<const QAbstractItemView*>(w) ||
             qobject_cast<const QLabel*>(w) || qobject_cast<const TLSlider*>(w);
    };
    for (const QWidget* w : content->findChildren<QWidget*>()) {
      if (!isControl(w) || !w->isVisibleTo(p) || w->size().isEmpty()) continue;
      // The parts of a control (a list's cells, a box's field) go with it.
      bool part = false;
      for (const QWidget* up = w->parentWidget(); up && up != content && !part; up = up->parentWidget())
        part = isControl(up);
      if (part) continue;
      QString what = w->objectName();
      if (const auto* label = qobject_cast<const QLabel*>(w)) what += QLatin1Char(' ') + label->text();
      if (const auto* button = qobject_cast<const QAbstractButton*>(w)) what += QLatin1Char(' ') + button->text();
      EXPECT_TRUE(shown.contains(onScreen(w)))
          << name << ": " << w->metaObject()->className() << " \"" << what.toStdString() << "\" out of view";
    }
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

  // Rolls the palette down as the one unrolled last (up first when it is down).
  static void UnrollLast(TPaletteFrame* p) {
    if (p->RolledDown) QTest::mouseClick(p->SpeedButton_roll, Qt::LeftButton);
    QTest::mouseClick(p->SpeedButton_roll, Qt::LeftButton);
    QCoreApplication::processEvents();
    EXPECT_TRUE(p->RolledDown) << p->SectionName().toStdString();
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
      if (p->RolledDown) {
        EXPECT_GE(p->height(), 100) << name;
      }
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
  // Texture, then Layers unrolled last: the others rolled up, Layers gives rows to Texture.
  UnrollLast(Form->FormTexture);
  UnrollLast(Form->FormLayers);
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
  UnrollLast(Form->FormTexture);
  UnrollLast(layers);
  ASSERT_LT(layers->height(), natural);
  Form->Command(QStringLiteral("Menu_AnchorFloatingWindows1"))->trigger();
  ASSERT_FALSE(Form->FloatingWindowsAnchored);
  for (TPaletteFrame* p : Palettes()) EXPECT_EQ(p->height(), p->NaturalHeight()) << p->SectionName().toStdString();
}

// View > Textures shows the palette in the column while the palettes are anchored; floating, it
// shows where it was stored.
TEST_F(PaletteColumnTest, TheTexturePaletteGoesToTheColumnOnlyWhenAnchored) {
  Form->show();
  Form->setWindowState(Qt::WindowNoState);
  Form->setGeometry(0, 0, 1280, 800);
  OpenPicture();
  const QStringList textures{QStringLiteral("View"), QStringLiteral("Textures")};
  if (Form->Command(QStringLiteral("Textures1"))->isChecked()) {
    ASSERT_TRUE(RunMenu(Form, textures));
  }
  ASSERT_TRUE(RunMenu(Form, textures));
  ASSERT_TRUE(Form->FormTexture && Form->FormTexture->isVisible());
  EXPECT_TRUE(Form->Command(QStringLiteral("Textures1"))->isChecked());
  const QRect column(Form->Panel_Container->mapToGlobal(QPoint(0, 0)), Form->Panel_Container->size());
  EXPECT_TRUE(column.contains(Form->FormTexture->frameGeometry()));
  ASSERT_TRUE(RunMenu(Form, textures));
  ASSERT_TRUE(RunMenu(Form, {QStringLiteral("View"), QStringLiteral("Floating Windows Anchored")}));
  RegWriteInteger(QStringLiteral("TFormTexture"), QStringLiteral("xpos"), 40);
  RegWriteInteger(QStringLiteral("TFormTexture"), QStringLiteral("ypos"), 50);
  ASSERT_TRUE(RunMenu(Form, textures));
  ASSERT_TRUE(Form->FormTexture->isVisible());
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

// At 1024 x 768 the user unrolls and opens palettes until the column lacks room: the palette
// unrolled longest ago rolls up first, never the one just opened, and every palette left open
// shows all its controls, the Layers list with at least its five rows.
TEST_F(PaletteColumnTest, ALongColumnRollsUpThePaletteUnrolledLongestAgoSoThatEachShowsItsControls) {
  ShowAt1024WithAPicture();
  const QRect screen(0, 0, 1024, 768);
  // The first start opens Tools, then Layers; the others come rolled up.
  QStringList unrolled{QStringLiteral("TFormTools"), QStringLiteral("TFormLayers")};
  struct Step {
    const char* Section;  // the palette
    const char* Caption;  // its View menu item
    bool Reopen;          // closed and opened again through the menu, else unrolled where it is
  };
  const Step steps[] = {{"TFormProjectInfo", "Histogram", false}, {"TFormGradients", "Gradients", false},
                        {"TFormTexture", "Textures", false},      {"TFormLayers", "Layers", false},
                        {"TFormTools", "Tools Options", true},    {"TFormTexture", "Textures", true},
                        {"TFormProjectInfo", "Histogram", false}};
  for (const Step& step : steps) {
    SCOPED_TRACE(step.Caption);
    if (step.Reopen) {
      ASSERT_TRUE(Palette(QLatin1String(step.Section)) && Palette(QLatin1String(step.Section))->isVisible());
      ASSERT_TRUE(RunMenu(Form, {QStringLiteral("View"), QLatin1String(step.Caption)}));
      ASSERT_TRUE(RunMenu(Form, {QStringLiteral("View"), QLatin1String(step.Caption)}));
    }
    QCoreApplication::processEvents();
    TPaletteFrame* opened = Palette(QLatin1String(step.Section));
    ASSERT_TRUE(opened && opened->isVisible());
    const bool wasDown = opened->RolledDown;
    if (!wasDown) ClickTitle(opened);
    if (step.Reopen || !wasDown) {
      unrolled.removeAll(opened->SectionName());
      unrolled.append(opened->SectionName());
    }
    EXPECT_TRUE(opened->RolledDown) << "the palette just opened was rolled up";
    // Rolled up oldest first: no palette rolled up while one unrolled before it stays open.
    QString olderOpen;
    for (const QString& section : unrolled) {
      TPaletteFrame* p = Palette(section);
      if (p && p->isVisible() && p->RolledDown)
        olderOpen = section;
      else if (!olderOpen.isEmpty())
        ADD_FAILURE() << section.toStdString() << " rolled up while " << olderOpen.toStdString()
                      << ", unrolled before it, stays open";
    }
    for (TPaletteFrame* p : Palettes())
      if (p && p->isVisible() && p->RolledDown) ExpectControlsInView(p, screen);
    QListWidget* list = Form->FormLayers->ListBox_LayersImg;
    if (Form->FormLayers->RolledDown && list->count() > 0) {
      EXPECT_GE(list->viewport()->height(), 5 * list->sizeHintForRow(0)) << "the Layers list shows too few rows";
    }
  }
}

// After a click on a palette's roll button, the pointer still on it, the button shows its arrow:
// the look of a tool button under the pointer must not hide it.
TEST_F(PaletteColumnTest, TheRollButtonUnderThePointerShowsItsArrowAfterAClick) {
  ShowAt1024WithAPicture();
  for (TPaletteFrame* p :
       {static_cast<TPaletteFrame*>(Form->FormTools), static_cast<TPaletteFrame*>(Form->FormLayers)}) {
    const std::string name = p->SectionName().toStdString();
    QToolButton* roll = p->SpeedButton_roll;
    const QPoint middle = roll->rect().center();
    for (int click = 0; click < 2; ++click) {
      // Through the palette's window, as the pointer comes: the button learns it is under it.
      QTest::mouseMove(p->windowHandle(), roll->mapTo(p, middle));
      QTest::mouseClick(p->windowHandle(), Qt::LeftButton, {}, roll->mapTo(p, middle));
      QTest::mouseMove(p->windowHandle(), roll->mapTo(p, middle));
      QCoreApplication::processEvents();
      ASSERT_TRUE(roll->underMouse()) << name;
      // The inside of the button as the title bar shows it: the arrow against what lies behind it.
      const QImage shot = p->Panel_MoveForm->grab(roll->geometry().adjusted(2, 2, -2, -2)).toImage();
      int darkest = 255, lightest = 0;
      for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x) {
          const int grey = qGray(shot.pixel(x, y));
          darkest = std::min(darkest, grey);
          lightest = std::max(lightest, grey);
        }
      EXPECT_GE(lightest - darkest, 100) << name << " " << roll->text().toStdString() << ": the arrow is not seen";
    }
  }
}
