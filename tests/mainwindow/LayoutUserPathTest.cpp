// The window's layout as a new user meets it: the palette column through tool changes, rolls and
// closes; the picture where it was when the canvas changes width; the clone window beside the
// picture; the levels marks of Gamma & Levels apart from the first look; the picture bar still
// while a layer resize waits for Apply, and one row high on a 1280 px screen.
#include <QtCore/QCoreApplication>
#include <QtGui/QFont>
#include <QtGui/QImage>
#include <QtGui/QPalette>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QDoubleSpinBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLayout>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QStyleFactory>
#include <QtWidgets/QToolBar>
#include <QtWidgets/QToolButton>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "UserPath.h"
#include "UserSteps.h"
#include "adjustments/FormCorrections.h"
#include "dialogs/FormClone.h"
#include "dialogs/FormLayers.h"
#include "dialogs/FormTools.h"
#include "dialogs/PaletteFrame.h"
#include "document/Kavro_Editor_Clone.h"
#include "document/Kavro_Editor_Functions.h"
#include "document/Kavro_Editor_Project_Types.h"
#include "document/Kavro_Output.h"
#include "mainwindow/FormMain.h"

namespace {

const QRgb PictureColour = qRgb(200, 40, 30);

class LayoutUserPathTest : public UserPathTest {
 protected:
  void OpenFlatPicture(int W, int H) {
    QImage image(W, H, QImage::Format_RGB32);
    image.fill(PictureColour);
    const QString file = Temp.File(QStringLiteral("flat.png"));
    ASSERT_TRUE(image.save(file));
    OpenPicture(file);
    ASSERT_TRUE(Form->ProjectIsOpen());
    Settle();
  }

  static void Settle() {
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
  }

  // Where the picture shows on the screen: the box of its colour on the canvas.
  QRect PictureOnScreen() const {
    const QImage shot = Form->Image1->grab().toImage();
    QRect box;
    for (int y = 0; y < shot.height(); ++y)
      for (int x = 0; x < shot.width(); ++x)
        if ((shot.pixel(x, y) & 0xFFFFFF) == (PictureColour & 0xFFFFFF)) box |= QRect(x, y, 1, 1);
    return box.translated(Form->Image1->mapToGlobal(QPoint(0, 0)));
  }

  // No tool bar of the picture bar hides buttons behind its arrow; every group lies within the bar.
  void ExpectPictureBarWhole() const {
    for (QToolBar* strip : Form->Panel_PictureBar->findChildren<QToolBar*>()) {
      const QWidget* more = strip->findChild<QWidget*>(QStringLiteral("qt_toolbar_ext_button"));
      EXPECT_FALSE(more && more->isVisible()) << strip->objectName().toStdString();
    }
    for (QWidget* group : Form->Panel_PictureBar->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
      if (group->isVisible()) {
        EXPECT_TRUE(Form->Panel_PictureBar->rect().contains(group->geometry())) << group->objectName().toStdString();
      }
  }

  // Where the canvas lies on the screen, as "x,y w x h".
  std::string CanvasOnScreen() const {
    const QPoint at = Form->Image1->mapToGlobal(QPoint(0, 0));
    return QStringLiteral("%1,%2 %3 x %4")
        .arg(at.x())
        .arg(at.y())
        .arg(Form->Image1->width())
        .arg(Form->Image1->height())
        .toStdString();
  }

  // The palettes shown, and the first two of them over one another (empty when none).
  static QString Overlap() {
    std::vector<TPaletteFrame*> shown;
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* p = qobject_cast<TPaletteFrame*>(w); p && p->isVisible()) shown.push_back(p);
    for (size_t i = 0; i < shown.size(); ++i)
      for (size_t k = i + 1; k < shown.size(); ++k)
        if (shown[i]->frameGeometry().intersects(shown[k]->frameGeometry()))
          return shown[i]->SectionName() + QStringLiteral(" over ") + shown[k]->SectionName();
    return {};
  }

  void ShowEveryPalette() {
    for (auto [command, caption] : {std::pair{"ToolsWindow1", "Tools Options"}, std::pair{"LayersWindow1", "Layers"},
                                    std::pair{"Textures1", "Textures"}, std::pair{"MenuGradienti1", "Gradients"},
                                    std::pair{"Histogram1", "Histogram"}})
      if (!Form->Command(QLatin1String(command))->isChecked())
        RunMenu(Form, {QStringLiteral("View"), QLatin1String(caption)});
    Settle();
  }
};

}  // namespace

// Each tool shows its own page in the Tools palette, which grows or shrinks with it; the others
// follow at once, and closing one keeps the column's width and the picture where it was.
TEST_F(LayoutUserPathTest, ThePaletteColumnFollowsToolChangesWithoutOverlapOrJump) {
  OpenFlatPicture(320, 240);
  ShowEveryPalette();
  ASSERT_TRUE(Overlap().isEmpty()) << Overlap().toStdString();
  for (const char* tool : {"Paint Brush tool", "Clone Brush tool", "Create Selection by painting tool",
                           "History Brush tool", "Paint Brush tool", "No tool selected"}) {
    ASSERT_TRUE(ClickToolButton(Form->toolbar1, QLatin1String(tool)));
    Settle();
    EXPECT_TRUE(Overlap().isEmpty()) << "after " << tool << ": " << Overlap().toStdString();
    // The Layers palette keeps its rows while the others can give up room.
    EXPECT_EQ(Form->FormLayers->height(), Form->FormLayers->NaturalHeight()) << "after " << tool;
  }
  const int width = Form->Panel_Container->width();
  const QRect picture = PictureOnScreen();
  ASSERT_FALSE(picture.isEmpty());
  for (TPaletteFrame* p : {Form->FormGradients, Form->FormTexture}) {
    ASSERT_TRUE(ClickButton(p->SpeedButton_Close));
    Settle();
    EXPECT_EQ(Form->Panel_Container->width(), width) << p->SectionName().toStdString();
    EXPECT_EQ(PictureOnScreen(), picture) << p->SectionName().toStdString();
    EXPECT_TRUE(Overlap().isEmpty()) << Overlap().toStdString();
  }
  // Rolled up and down again, each palette leaves the others whole.
  for (TPaletteFrame* p : {static_cast<TPaletteFrame*>(Form->FormTools), static_cast<TPaletteFrame*>(Form->FormLayers)})
    for (int i = 0; i < 2; ++i) {
      ASSERT_TRUE(ClickButton(p->SpeedButton_roll));
      Settle();
      EXPECT_TRUE(Overlap().isEmpty()) << p->SectionName().toStdString() << ": " << Overlap().toStdString();
    }
}

// Docked at the canvas's side, the Quick Fix panel narrows the canvas: the picture is centred
// again in what is left.
TEST_F(LayoutUserPathTest, TheQuickFixPanelDockedLeavesThePictureCentred) {
  OpenFlatPicture(160, 120);
  ASSERT_TRUE(RunMenu(Form, {QStringLiteral("One-Click Fix"), QStringLiteral("Quick Fix Wizard..")}));
  Settle();
  const QRect canvas(Form->Image1->mapToGlobal(QPoint(0, 0)), Form->Image1->size());
  const QRect picture = PictureOnScreen();
  ASSERT_FALSE(picture.isEmpty());
  EXPECT_NEAR(picture.center().x(), canvas.center().x(), 1);
  EXPECT_NEAR(picture.center().y(), canvas.center().y(), 1);
}

// The clone window opens beside the picture to be cloned, not over it.
TEST_F(LayoutUserPathTest, TheCloneWindowOpensBesideThePicture) {
  OpenFlatPicture(320, 240);
  ASSERT_TRUE(ClickToolButton(Form->toolbar1, QStringLiteral("Clone Brush tool")));
  Settle();
  ASSERT_TRUE(Form->FormClone && Form->FormClone->isVisible());
  const QRect picture = PictureOnScreen();
  ASSERT_FALSE(picture.isEmpty());
  EXPECT_FALSE(Form->FormClone->frameGeometry().intersects(picture));
}

namespace {

// The two small screens a user may have, each with a fresh start: the clone window's first place
// is decided once.
class CloneWindowFirstPlaceTest : public LayoutUserPathTest, public testing::WithParamInterface<QSize> {};

}  // namespace

// The clone window's first place leaves the Layers palette and the picture in sight: the user
// picks the source on the picture and the layer in the palette while it is open.
TEST_P(CloneWindowFirstPlaceTest, CoversNeitherTheLayersPaletteNorThePicture) {
  const QSize screen = GetParam();
  Form->PaletteScreenArea = [screen] { return QRect(QPoint(0, 0), screen); };
  Form->setWindowState(Qt::WindowNoState);
  // The window maximised on a screen of that size.
  Form->setGeometry(QRect(QPoint(0, 0), screen));
  Settle();
  // A photo: shown as large as the canvas takes it.
  OpenFlatPicture(1600, 1200);
  ASSERT_TRUE(ClickToolButton(Form->toolbar1, QStringLiteral("Clone Brush tool")));
  Settle();
  TFormClone* clone = Form->FormClone;
  ASSERT_TRUE(clone && clone->isVisible());
  ASSERT_TRUE(Form->FormLayers->isVisible());
  const QRect window = clone->frameGeometry(), picture = PictureOnScreen();
  ASSERT_FALSE(picture.isEmpty());
  EXPECT_FALSE(window.intersects(Form->FormLayers->frameGeometry()));
  EXPECT_FALSE(window.intersects(picture));
  EXPECT_TRUE(Form->frameGeometry().contains(window));
  // Still a window to work in: nothing squeezed below what its controls need.
  EXPECT_GE(clone->width(), clone->minimumSizeHint().width());
  EXPECT_GE(clone->height(), clone->minimumSizeHint().height());
  // Shift and a click on the picture pick the source: the window stays up to show it.
  const QPoint at = Form->Image1->mapFromGlobal(picture.center());
  QTest::mouseMove(Form->Image1, at);
  QTest::mouseClick(Form->Image1, Qt::LeftButton, Qt::ShiftModifier, at);
  Settle();
  EXPECT_TRUE(G_CloneSourcePicked);
  EXPECT_TRUE(clone->isVisible());
}

INSTANTIATE_TEST_SUITE_P(SmallScreens, CloneWindowFirstPlaceTest, testing::Values(QSize(1280, 800), QSize(1024, 768)),
                         [](const testing::TestParamInfo<QSize>& Info) {
                           return std::to_string(Info.param.width()) + "x" + std::to_string(Info.param.height());
                         });

// Gamma & Levels opens with its two marks at the ends of the histogram, apart.
TEST_F(LayoutUserPathTest, TheLevelsMarksOpenApart) {
  OpenFlatPicture(64, 48);
  ASSERT_TRUE(RunMenu(Form, {QStringLiteral("Exposure"), QStringLiteral("Gamma / Levels..")}));
  Settle();
  TFormCorrections* f = Form->FormCorrections;
  ASSERT_TRUE(f && f->isVisible());
  const QRect min = f->Label_Min->geometry(), max = f->Label_Max->geometry();
  EXPECT_FALSE(min.intersects(max)) << min.x() << " " << max.x();
  EXPECT_EQ(min.left(), 0);
  EXPECT_EQ(max.right() + 1, f->Label_Max->parentWidget()->width());
  ClickButton(f->BitBtn1);
}

// With the palettes a first start shows, the Objects Stamp page fits the Tools palette whole:
// nothing to scroll, no control squeezed.
TEST_F(LayoutUserPathTest, TheObjectStampPageFitsTheToolsPalette) {
  OpenFlatPicture(320, 240);
  ASSERT_TRUE(ClickToolButton(Form->toolbar1, QStringLiteral("Objects Stamp tool")));
  Settle();
  TPaletteFrame* tools = Form->FormTools;
  ASSERT_TRUE(tools && tools->isVisible());
  EXPECT_EQ(tools->height(), tools->NaturalHeight());
  for (QScrollBar* bar : tools->findChildren<QScrollBar*>()) EXPECT_FALSE(bar->isVisible()) << bar->orientation();
  QWidget* page = tools->findChild<QWidget*>(QStringLiteral("Panel_TabObjectStampTool"));
  ASSERT_TRUE(page && page->isVisible());
  for (QWidget* c : page->findChildren<QWidget*>()) {
    if (c->isVisible() && c->minimumSizeHint().isValid()) {
      EXPECT_GE(c->width(), c->minimumSizeHint().width()) << c->objectName().toStdString();
    }
  }
  for (QComboBox* combo : page->findChildren<QComboBox*>()) EXPECT_GE(combo->width(), combo->sizeHint().width());
}

// While a layer resize waits for Apply, the picture bar shows every button as before, in as many
// rows: the canvas stays where it was under the pointer, and Apply is there to be clicked.
TEST_F(LayoutUserPathTest, APendingLayerResizeLeavesThePictureBarWholeAndTheCanvasStill) {
  OpenFlatPicture(320, 240);
  Form->setWindowState(Qt::WindowNoState);
  TFormLayers* palette = Form->FormLayers;
  ASSERT_TRUE(palette && palette->isVisible());
  const std::pair<QSize, QAbstractButton*> cases[] = {{QSize(1280, 800), Form->button_applyresize},
                                                      {QSize(1024, 768), palette->Button_OkResize}};
  for (auto [screen, apply] : cases) {
    SCOPED_TRACE(testing::Message() << screen.width() << "x" << screen.height());
    // The window maximised on a screen of that size.
    Form->setGeometry(QRect(QPoint(0, 0), screen));
    AddFilledLayer(Form, 100, 80, clBlue);
    Settle();
    const std::string canvas = CanvasOnScreen();
    const int bar = Form->Panel_PictureBar->height();
    // Half the layer's size, typed into the Layers palette.
    QDoubleSpinBox* percent = palette->FloatEdit_ImageLayerPercentSize;
    ASSERT_TRUE(percent->isVisible() && percent->isEnabled());
    QTest::mouseClick(percent, Qt::LeftButton, {}, percent->rect().center());
    QTest::keyClick(percent, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(percent, QStringLiteral("50"));
    QTest::keyClick(percent, Qt::Key_Return);
    Settle();
    ASSERT_TRUE(Form->Panel_ApplyResize->isVisible());
    ExpectPictureBarWhole();
    EXPECT_EQ(Form->Panel_PictureBar->height(), bar);
    EXPECT_EQ(CanvasOnScreen(), canvas);
    ASSERT_TRUE(ClickButton(apply));
    Settle();
    EXPECT_FALSE(Form->Panel_ApplyResize->isVisible());
    EXPECT_EQ(G_Output->ImgLayer(G_CurrentProject->CurrentImgLayerIndex)->GetHeight(), 40);
    EXPECT_EQ(CanvasOnScreen(), canvas);
  }
}

// On a 1280 px screen the picture bar is one row with a picture open: the room kept for Apply
// takes no second row of the canvas.
TEST_F(LayoutUserPathTest, ThePictureBarIsOneRowHighOnA1280Screen) {
  OpenFlatPicture(320, 240);
  Form->setWindowState(Qt::WindowNoState);
  Form->setGeometry(QRect(0, 0, 1280, 800));
  Settle();
  int row = 0;
  for (QWidget* group : Form->Panel_PictureBar->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
    if (group->isVisible()) row = std::max(row, group->sizeHint().height());
  const QMargins m = Form->Panel_PictureBar->layout()->contentsMargins();
  EXPECT_EQ(Form->Panel_PictureBar->height(), row + m.top() + m.bottom());
}

namespace {

// The application's palette and style sheet as the desktop had them before the first start.
class SecondStartTest : public LayoutUserPathTest {
 protected:
  void BeforeStart() override {
    DesktopPalette = QApplication::palette();
    DesktopSheet = qApp->styleSheet();
  }
  QPalette DesktopPalette;
  QString DesktopSheet;
};

}  // namespace

// The program ended and started again in the same process shows the picture bar as the first start
// did: the first run's skin does not stay with the application for the second to take as the desktop's.
TEST_F(SecondStartTest, ASecondStartInOneProcessLaysThePictureBarOutAsTheFirst) {
  const auto barHeight = [this] {
    OpenFlatPicture(320, 240);
    Form->setWindowState(Qt::WindowNoState);
    Form->setGeometry(QRect(0, 0, 1280, 800));
    Settle();
    return Form->Panel_PictureBar->height();
  };
  const int first = barHeight();
  StartAgain([&] {
    EXPECT_TRUE(QApplication::palette() == DesktopPalette) << "the ended run left its palette";
    EXPECT_EQ(qApp->styleSheet(), DesktopSheet) << "the ended run left its style sheet";
  });
  EXPECT_EQ(barHeight(), first);
}

namespace {

// The desktop's theme as a dark Fusion theme sets it before the program makes its windows: the
// style, a dark palette and a larger font.
class DarkThemeLayoutTest : public LayoutUserPathTest {
 protected:
  void SetUp() override {
    FStyle = QApplication::style()->name();
    FPalette = QApplication::palette();
    FFont = QApplication::font();
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    QPalette dark;
    dark.setColor(QPalette::Window, QColor(53, 53, 53));
    dark.setColor(QPalette::WindowText, Qt::white);
    dark.setColor(QPalette::Base, QColor(35, 35, 35));
    dark.setColor(QPalette::Text, Qt::white);
    dark.setColor(QPalette::Button, QColor(53, 53, 53));
    dark.setColor(QPalette::ButtonText, Qt::white);
    QApplication::setPalette(dark);
    QFont larger = FFont;
    larger.setPointSizeF(FFont.pointSizeF() * 1.3);
    QApplication::setFont(larger);
    LayoutUserPathTest::SetUp();
  }
  void TearDown() override {
    LayoutUserPathTest::TearDown();
    QApplication::setFont(FFont);
    QApplication::setPalette(FPalette);
    QApplication::setStyle(QStyleFactory::create(FStyle));
  }

 private:
  QString FStyle;
  QPalette FPalette;
  QFont FFont;
};

}  // namespace

// Under a theme's style and font the picture bar shows every button and the layer's whole name:
// its groups go on in a second row rather than behind an arrow.
TEST_F(DarkThemeLayoutTest, ThePictureBarShowsEveryButtonAndTheWholeLayerName) {
  OpenFlatPicture(320, 240);
  ExpectPictureBarWhole();
  ASSERT_FALSE(Form->Label_layer->text().isEmpty());
  EXPECT_GE(Form->Label_layer->width(), Form->Label_layer->fontMetrics().horizontalAdvance(Form->Label_layer->text()));
}
