// Where windows land and where keys go while a palette is the active window: every window the
// program shows lies wholly on the main window's screen, beside its menus and tools; the
// palettes stack as one column that comes back as it was; the main window's shortcuts work from
// a palette unless a text field there takes the key.
#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>
#include <QtGui/QAction>
#include <QtGui/QImage>
#include <QtGui/QMouseEvent>
#include <QtGui/QScreen>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QDialog>
#include <QtWidgets/QSpinBox>
#include <QtWidgets/QToolBar>
#include <QtWidgets/QToolButton>

#include <vector>

#include "UserPath.h"
#include "KG_Comps/Thumbsbrowser_InfoForm.h"
#include "dialogs/FormClone.h"
#include "dialogs/FormLayers.h"
#include "dialogs/FormTools.h"
#include "dialogs/Form_Save.h"
#include "dialogs/PaletteFrame.h"
#include "mainwindow/FormMain.h"
#include "document/KavroMask.h"
#include "document/Kavro_Editor_Notifications.h"
#include "document/Kavro_Editor_ViewCoords.h"
#include "base/RegistrySettings.h"
#include "platform/win/Dialogs.h"
#include "platform/win/ModalForms.h"

namespace {

class WindowPlacementTest : public UserPathTest {
 protected:
  void SetUp() override {
    UserPathTest::SetUp();
    Form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Form));
    Form->setGeometry(Screen());
    QImage image(400, 300, QImage::Format_RGB32);
    image.fill(qRgb(90, 120, 150));
    ASSERT_TRUE(image.save(Temp.File("pic.png")));
    OpenPicture(Temp.File("pic.png"));
    ASSERT_TRUE(Project_IsOpen());
  }
  static QRect Screen() { return QGuiApplication::primaryScreen()->availableGeometry(); }
  // The part below the menus and right of the tools.
  QRect WorkArea() const {
    return QRect(Form->centralWidget()->mapToGlobal(QPoint(0, 0)), Form->centralWidget()->size());
  }

  void Run(const QStringList& Path) {
    ASSERT_TRUE(RunMenu(Form, Path));
    QCoreApplication::processEvents();
  }

  void ActivatePalette(TPaletteFrame* Palette) {
    ASSERT_TRUE(Palette && Palette->isVisible());
    Palette->activateWindow();
    QTRY_COMPARE(QApplication::activeWindow(), static_cast<QWidget*>(Palette));
  }

  // A key pressed where the palette's keyboard focus is.
  static void PressIn(TPaletteFrame* Palette, Qt::Key Key, Qt::KeyboardModifiers Modifiers) {
    QWidget* focus = QApplication::focusWidget();
    QTest::keyClick(focus && focus->window() == Palette ? focus : Palette, Key, Modifiers);
    QCoreApplication::processEvents();
  }

  void ExpectBesideMenus(QWidget* W, const char* What) {
    const QRect frame = W->frameGeometry();
    EXPECT_TRUE(Screen().contains(frame)) << What << " at " << frame.x() << "," << frame.y() << " " << frame.width()
                                          << "x" << frame.height();
    EXPECT_GE(frame.top(), WorkArea().top()) << What << " over the menus";
    EXPECT_GE(frame.left(), WorkArea().left()) << What << " over the tools";
  }

  std::vector<TPaletteFrame*> ShownPalettes() const {
    std::vector<TPaletteFrame*> shown;
    for (TPaletteFrame* p : {static_cast<TPaletteFrame*>(Form->FormTools), static_cast<TPaletteFrame*>(Form->FormLayers),
                             Form->FormTexture, Form->FormGradients, Form->FormProjectInfo})
      if (p && p->isVisible()) shown.push_back(p);
    return shown;
  }

  // The column top to bottom: each palette starts where the one above ends.
  void ExpectOneColumn() {
    std::vector<TPaletteFrame*> shown = ShownPalettes();
    std::sort(shown.begin(), shown.end(), [](QWidget* a, QWidget* b) { return a->y() < b->y(); });
    const int top = Form->Panel_Container->mapToGlobal(QPoint(0, 0)).y();
    for (size_t i = 0; i < shown.size(); ++i)
      EXPECT_EQ(shown[i]->y(), i == 0 ? top : shown[i - 1]->geometry().bottom() + 1)
          << shown[i]->SectionName().toStdString();
  }
};

}  // namespace

TEST_F(WindowPlacementTest, WindowsOpenedFromAnActivePaletteLandOnTheScreenBesideTheMenus) {
  ActivatePalette(Form->FormTools);
  Run({QStringLiteral("File"), QStringLiteral("Save Picture As..")});
  ASSERT_TRUE(Form->Form_Save && Form->Form_Save->isVisible());
  EXPECT_TRUE(Screen().contains(Form->Form_Save->frameGeometry()))
      << Form->Form_Save->x() << "," << Form->Form_Save->y();
  Form->Form_Save->close();

  ActivatePalette(Form->FormLayers);
  Run({QStringLiteral("File"), QStringLiteral("File Information")});
  QWidget* info = Form->FileInfoForm;
  ASSERT_TRUE(info && info->isVisible());
  ExpectBesideMenus(info, "picture information");
  info->close();
}

TEST_F(WindowPlacementTest, TheCloneWindowAtAPlaceStoredOnALargerScreenComesBackOnThisOne) {
  RegWriteInteger(QStringLiteral("TFormClone"), QStringLiteral("Form_x"), Screen().width() + 300);
  RegWriteInteger(QStringLiteral("TFormClone"), QStringLiteral("Form_y"), -200);
  auto* tool = Form->toolbar1->findChild<QToolButton*>(QStringLiteral("speedbutton_Clone"));
  ASSERT_TRUE(ClickButton(tool));
  // Shift and a click on the picture pick the clone source and bring the clone window up.
  const QPoint at(View_ImageToScreenX(50), View_ImageToScreenY(50));
  for (QEvent::Type type : {QEvent::MouseMove, QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
    QMouseEvent e(type, QPointF(at), QPointF(Form->Image1->mapToGlobal(at)),
                  type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                  type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::ShiftModifier);
    QApplication::sendEvent(Form->Image1, &e);
  }
  QCoreApplication::processEvents();
  // (It steps aside again when it would cover the canvas: where it came up is what counts.)
  QWidget* clone = Form->FormClone;
  ASSERT_TRUE(clone);
  ExpectBesideMenus(clone, "clone window");
}

TEST_F(WindowPlacementTest, ThePaletteColumnStaysOneColumnWhilePalettesRollUpAndDown) {
  for (auto [item, caption] : {std::pair{"Textures1", "Textures"}, std::pair{"MenuGradienti1", "Gradients"},
                               std::pair{"Histogram1", "Histogram"}})
    if (!Form->Command(QLatin1String(item))->isChecked()) Run({QStringLiteral("View"), QLatin1String(caption)});
  QCoreApplication::processEvents();
  ExpectOneColumn();
  // Rolling palettes down and up one after another never piles them up nor leaves gaps.
  for (TPaletteFrame* p : ShownPalettes()) {
    QTest::mouseClick(p->SpeedButton_roll, Qt::LeftButton);
    SCOPED_TRACE(p->SectionName().toStdString());
    ExpectOneColumn();
  }
  for (TPaletteFrame* p : ShownPalettes())
    if (p != Form->FormTools && p->RolledDown) QTest::mouseClick(p->SpeedButton_roll, Qt::LeftButton);
  ExpectOneColumn();
}

TEST_F(WindowPlacementTest, MainWindowShortcutsWorkFromAPaletteUnlessItsTextFieldTakesTheKey) {
  ActivatePalette(Form->FormTools);
  // Ctrl+Shift+S: Save Picture As.
  PressIn(Form->FormTools, Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
  ASSERT_TRUE(Form->Form_Save && Form->Form_Save->isVisible());
  Form->Form_Save->close();
  // With the brush the Tools palette shows its brush number field.
  auto* brush = Form->toolbar1->findChild<QToolButton*>(QStringLiteral("speedbutton_Paint"));
  ASSERT_TRUE(ClickButton(brush));
  ActivatePalette(Form->FormTools);
  // Ctrl+A in the palette's number field selects its text, not the picture.
  QSpinBox* field = Form->FormTools->UpDown_browseBrushes;
  ASSERT_TRUE(field->isVisible());
  field->setFocus();
  QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
  EXPECT_FALSE(G_Mask && G_Mask->Active);
  // Elsewhere in the palette it selects the picture.
  field->clearFocus();
  PressIn(Form->FormTools, Qt::Key_A, Qt::ControlModifier);
  EXPECT_TRUE(G_Mask && G_Mask->Active);
}

TEST_F(WindowPlacementTest, EveryCanvasToolShowsOnTheToolsBarWithoutItsOverflow) {
  const QRect bar(Form->toolbar1->mapToGlobal(QPoint(0, 0)), Form->toolbar1->size());
  EXPECT_TRUE(Screen().contains(bar));
  int tools = 0;
  for (QToolButton* b : Form->toolbar1->findChildren<QToolButton*>()) {
    if (!b->defaultAction() || !b->defaultAction()->property("ToolId").isValid()) continue;
    ++tools;
    EXPECT_TRUE(b->isVisible()) << b->objectName().toStdString();
    EXPECT_TRUE(bar.contains(QRect(b->mapToGlobal(QPoint(0, 0)), b->size()))) << b->objectName().toStdString();
  }
  EXPECT_EQ(tools, 28);
  for (QWidget* ext : Form->toolbar1->findChildren<QWidget*>(QStringLiteral("qt_toolbar_ext_button")))
    EXPECT_FALSE(ext->isVisible());
}

TEST_F(WindowPlacementTest, TheAddTextWindowLeavesThePointOfItsPreviewFree) {
  auto* tool = Form->toolbar1->findChild<QToolButton*>(QStringLiteral("speedbutton_Text"));
  ASSERT_TRUE(ClickButton(tool));
  for (const QPoint picture : {QPoint(20, 20), QPoint(380, 280)}) {
    const QPoint at(View_ImageToScreenX(picture.x()), View_ImageToScreenY(picture.y()));
    const QPoint onScreen = Form->Image1->mapToGlobal(at);
    bool shown = false;
    ScopedModalFormAnswerer look([&](QDialog& d) {
      d.show();
      QCoreApplication::processEvents();
      shown = true;
      EXPECT_FALSE(d.frameGeometry().contains(onScreen)) << picture.x() << "," << picture.y();
      EXPECT_TRUE(Screen().contains(d.frameGeometry()));
      d.hide();
      return int32_t(mrCancel);
    });
    for (QEvent::Type type : {QEvent::MouseMove, QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
      QMouseEvent e(type, QPointF(at), QPointF(onScreen), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                    type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
      QApplication::sendEvent(Form->Image1, &e);
    }
    QCoreApplication::processEvents();
    EXPECT_TRUE(shown);
  }
}
