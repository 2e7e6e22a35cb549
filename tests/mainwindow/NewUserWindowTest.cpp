// The window as a new user meets it: a 1280 x 800 screen, a picture handed over or opened, the
// palettes shown, the side panel moved, the window shrunk, a project saved for the first time.
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTimer>
#include <QtGui/QImage>
#include <QtGui/QScreen>
#include <QtWidgets/QApplication>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QLayout>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QMenu>
#include <QtWidgets/QMenuBar>
#include <QtWidgets/QToolBar>
#include <QtWidgets/QToolButton>
#include <QtTest/QTest>

#include "UserPath.h"
#include "base/Globals.h"
#include "dialogs/FormLayers.h"
#include "dialogs/FormTools.h"
#include "document/Kavro_Editor_Project_Types.h"
#include "document/Kavro_Editor_ViewCoords.h"
#include "document/Kavro_Output.h"
#include "mainwindow/FormMain.h"
#include "platform/vcl/Bitmap.h"
#include "platform/vcl/StringList.h"
#include "platform/win/Dialogs.h"
#include "platform/win/Messages.h"
#include "support/ProcessUntil.h"

namespace {

// Drives the main window with pictures, menu commands and a copy-data message, then checks where
// its parts lie, which scroll bars and items it shows and what it asks. The fixture answers every
// dialog itself and records each request in Asked, so a test can afterwards count messages or read
// the values a dialog started with. Tests write plain one-colour pictures into the Temp folder and
// open them through the base class. Geometry is compared in screen coordinates, and only after the
// event loop has run, because a layout settles when its events are delivered.
const QSize Screen1280(1280, 800);

class NewUserWindowTest : public UserPathTest {
 protected:
  void SetUp() override {
    UserPathTest::SetUp();
    // Every request is recorded before it is answered. The answer is OK, except that a save dialog
    // returns SaveAs and counts as cancelled while SaveAs is empty, which it is unless a test sets
    // it.
    SetDialogAnswerer([this](const TDialogRequest& r) {
      Asked.push_back(r);
      TDialogAnswer a;
      a.Result = mrOk;
      if (r.Kind == dkSaveFile) a.FileNames = {SaveAs};
      if (r.Kind == dkSaveFile && SaveAs.isEmpty()) a.Result = mrCancel;
      return a;
    });
  }
  void TearDown() override {
    // The answerer captures this fixture by pointer, so it is removed before the fixture goes
    // away.
    SetDialogAnswerer(nullptr);
    UserPathTest::TearDown();
  }
  // The file format follows from the extension in Name. The image has no alpha channel, so no
  // transparency reaches the file.
  QString Picture(const QString& Name, int W, int H, QRgb Color) {
    QImage image(W, H, QImage::Format_RGB32);
    image.fill(Color);
    const QString path = Temp.File(Name);
    EXPECT_TRUE(image.save(path));
    return path;
  }
  void Open(const QString& Name) { UserPathTest::OpenPicture(Name); }
  // The window as the start shows it on a 1280 x 800 screen, laid out.
  void ShowOnScreen() {
    ProcessUntil([this] { return Form->isVisible(); });
    // Showing the window queues resize and layout events. Without this round a test could read
    // positions from before the layout.
    QApplication::processEvents();
  }
  int Messages() const {
    int n = 0;
    // Each comparison adds 0 or 1. File dialogs are also in Asked but do not count as messages.
    for (const TDialogRequest& r : Asked) n += r.Kind == dkShowMessage || r.Kind == dkMessageDlg;
    return n;
  }

  std::vector<TDialogRequest> Asked;
  QString SaveAs;
};

// The structure is a local and lpData points into Bytes, so both are valid only while the call
// runs. cbData is the byte count without a closing zero, so the receiver has to go by the length.
intptr_t SendCopyData(QObject* Target, const QByteArray& Bytes) {
  TCopyDataStruct data;
  data.cbData = uint32_t(Bytes.size());
  data.lpData = Bytes.constData();
  return SendMessage(Target, WM_COPYDATA, 0, reinterpret_cast<intptr_t>(&data));
}

}  // namespace

TEST_F(NewUserWindowTest, AnUnreadableHandedOverFileIsReportedOnceAndTheNextOneOpens) {
  // The name ends in .png but the content is text, so the file exists and fails only when it is
  // decoded.
  QFile text(Temp.File(QStringLiteral("notes.png")));
  ASSERT_TRUE(text.open(QIODevice::WriteOnly));
  text.write("not a picture at all\n");
  text.close();
  const QString good = Picture(QStringLiteral("good.bmp"), 30, 20, qRgb(0, 128, 0));
  // The message carries the names as UTF-8, each one ended by a semicolon, with the unreadable
  // file first. The good file can open only if the failure before it does not stop the queue.
  ASSERT_EQ(SendCopyData(Form, (text.fileName() + QLatin1Char(';') + good + QLatin1Char(';')).toUtf8()), 1);
  // Two names were handed over but only one project may appear, as the unreadable file must not
  // leave one behind.
  ASSERT_TRUE(ProcessUntil([] { return G_ProjectsShell->Count() == 1; }));
  // Several more ticks of the hand-over timer would each report again.
  QTest::qWait(600);
  EXPECT_EQ(Messages(), 1);
  // A stopped timer and an empty queue show that the failed name was taken out and not just passed
  // over for now.
  EXPECT_FALSE(Form->Timer_CheckParametersQue->isActive());
  EXPECT_EQ(G_HandOverFiles->Count(), 0);
  EXPECT_EQ(G_CurrentProject->FileName, good);
  EXPECT_EQ(G_Output->Background->Width(), 30);
}

namespace {

// The four correction buttons a screen narrower than 850 pixels hides; a 1280 screen shows them.
void ShowWideScreenButtons(TFormMain_Kavro& Form) {
  // The buttons are looked up by object name, and a name that is not found is passed over.
  for (const char* name : {"ToolButton_whitebalance", "ToolButton_autocontrast", "ToolButton_GammaLevels", "ToolButton_ColorizeHLS"})
    if (auto* b = Form.findChild<QWidget*>(QLatin1String(name))) b->show();
}

// Maps the widget's own top left corner to the screen, so that widgets with different parents can
// be compared with each other and with the window's frame.
QRect OnScreen(const QWidget* W) { return QRect(W->mapToGlobal(QPoint(0, 0)), W->size()); }

}  // namespace

TEST_F(NewUserWindowTest, WithAPictureOpenTheWindowFits1280x800AndEveryPaletteLiesOnIt) {
  ShowWideScreenButtons(*Form);
  ShowOnScreen();
  // At 1600 x 1200 the picture is larger than the screen both ways, so a window that grew with its
  // picture would fail here.
  Open(Picture(QStringLiteral("photo.jpg"), 1600, 1200, qRgb(200, 40, 40)));
  QApplication::processEvents();
  // Takes the larger of the layout's hint and the set minimum for each dimension, which is the
  // smallest size the window accepts.
  const QSize least = Form->minimumSizeHint().expandedTo(Form->minimumSize());
  EXPECT_LE(least.width(), 1280);
  EXPECT_LE(least.height(), 800);
  // Nothing lies beyond the window's edges, and the window on the screen.
  const QRect frame = Form->frameGeometry();
  // The checks against Screen1280 mean something only if the test platform really offers a screen
  // of that size, so the test stops here otherwise.
  ASSERT_EQ(QGuiApplication::primaryScreen()->size(), Screen1280);
  EXPECT_TRUE(QRect(QPoint(0, 0), Screen1280).contains(frame))
      << frame.x() << "," << frame.y() << " " << frame.width() << "x" << frame.height() << " state "
      << int(Form->windowState());
  ASSERT_TRUE(Form->FormTools && Form->FormLayers);
  for (QWidget* palette : std::initializer_list<QWidget*>{Form->FormTools, Form->FormLayers}) {
    ASSERT_TRUE(palette->isVisible()) << palette->objectName().toStdString();
    EXPECT_TRUE(frame.contains(palette->frameGeometry())) << palette->objectName().toStdString();
  }
  EXPECT_TRUE(frame.contains(OnScreen(Form->Panel_Container)));
  EXPECT_TRUE(frame.contains(OnScreen(Form->Panel_Side)));
  EXPECT_TRUE(frame.contains(OnScreen(Form->Image1)));
}

TEST_F(NewUserWindowTest, TheToolsPaletteShowsItsOptionsWhenRolledDown) {
  ShowOnScreen();
  Open(Picture(QStringLiteral("photo.jpg"), 200, 100, qRgb(0, 0, 200)));
  QApplication::processEvents();
  ASSERT_TRUE(Form->FormTools && Form->FormTools->isVisible());
  // The options of the current tool show below the caption, inside the palette.
  const QRect inside = Form->FormTools->rect();
  EXPECT_GT(Form->FormTools->height(), 100);
  ASSERT_TRUE(Form->FormTools->Panel_Brush);
  std::vector<const QWidget*> shown;
  // Children of 20 pixels or less in height are left out. The rest must lie inside the palette,
  // with their corners mapped to its coordinates because they may be nested several levels deep.
  for (const QWidget* w : Form->FormTools->findChildren<QWidget*>())
    if (w->isVisible() && w->parentWidget() && w->height() > 20) shown.push_back(w);
  EXPECT_FALSE(shown.empty());
  for (const QWidget* w : shown)
    EXPECT_TRUE(inside.contains(QRect(w->mapTo(Form->FormTools, QPoint(0, 0)), w->size()))) << w->objectName().toStdString();
  // Rolled up to its title bar and down again it shows them as before.
  const int full = Form->FormTools->height();
  // Rolled up, less than 40 pixels may remain. Rolling down has to find the earlier height again
  // exactly, not just some height that shows the options.
  Form->FormTools->RollUp();
  EXPECT_LT(Form->FormTools->height(), 40);
  Form->FormTools->RollDown();
  EXPECT_EQ(Form->FormTools->height(), full);
}

TEST_F(NewUserWindowTest, TheSidePanelGoesLeftOrRightOfTheCanvasInsideThePaletteColumn) {
  ShowOnScreen();
  Open(Picture(QStringLiteral("photo.jpg"), 300, 200, qRgb(0, 200, 0)));
  QApplication::processEvents();
  Form->Command(QStringLiteral("menu_Env_LayoutAlign_Right"))->trigger();
  QApplication::processEvents();
  // From left to right the order must be canvas, side panel, palette column. QRect::right() is the
  // last pixel inside, left + width - 1, so the comparisons also accept two neighbours that meet
  // in one pixel column.
  const QRect canvas = OnScreen(Form->Image1), side = OnScreen(Form->Panel_Side), column = OnScreen(Form->Panel_Container);
  EXPECT_GE(side.left(), canvas.right());
  EXPECT_LE(side.right(), column.left());
  EXPECT_TRUE(Form->frameGeometry().contains(side));
  Form->Command(QStringLiteral("menu_Env_LayoutAlign_Left"))->trigger();
  QApplication::processEvents();
  EXPECT_LE(OnScreen(Form->Panel_Side).right(), OnScreen(Form->Image1).left());
}

TEST_F(NewUserWindowTest, AShrunkWindowGetsScrollBarsAtOnceAndFitIgnoresTheBarsShownBefore) {
  ShowOnScreen();
  Open(Picture(QStringLiteral("photo.jpg"), 300, 500, qRgb(90, 90, 90)));
  QApplication::processEvents();
  ASSERT_FLOAT_EQ(View_Zoom, 1.0f);
  EXPECT_FALSE(Form->ScrollBar2->isVisible());
  // Only the height changes. The 520 pixels also hold the menu and bars, so less than the
  // picture's 500 pixels is left for the canvas and the vertical bar is needed.
  Form->resize(Form->width(), 520);
  ASSERT_TRUE(ProcessUntil([this] { return Form->ScrollBar2->isVisible(); }));
  QApplication::processEvents();
  // The bar covers what the shrunk area shows of the picture.
  EXPECT_LT(Form->ViewAreaHeight(), 500);
  EXPECT_EQ(Form->ScrollBar2->pageStep(), Form->ViewAreaHeight());
  EXPECT_EQ(Form->Image1->height(), Form->ViewAreaHeight());

  // The fitted zoom must be below 1 because the 500 pixel high picture no longer fits, and at that
  // zoom neither bar is needed.
  Form->Command(QStringLiteral("FittoScreen1"))->trigger();
  const float fitted = View_Zoom;
  EXPECT_LT(fitted, 1.0f);
  EXPECT_FALSE(Form->ScrollBar1->isVisible() || Form->ScrollBar2->isVisible());
  Form->Command(QStringLiteral("ActualPixels111"))->trigger();
  ASSERT_TRUE(Form->ScrollBar2->isVisible());
  // Actual size has brought the vertical bar back. A fit that took the space of that bar off the
  // canvas area would give another zoom than the first one.
  Form->Command(QStringLiteral("FittoScreen1"))->trigger();
  EXPECT_FLOAT_EQ(View_Zoom, fitted);
}

TEST_F(NewUserWindowTest, WithoutADocumentsFolderProjectDialogsStartInTheHomeFolder) {
  const QString home = QDir::homePath() + QLatin1Char('/');
  // Both remembered folders lie under a directory that does not exist, so the dialogs have to fall
  // back to the home folder.
  G_LastFolder_SaveProject = Temp.File(QStringLiteral("no such home/Documents/"));
  G_LastFolder_Projects = Temp.File(QStringLiteral("no such home/Documents/Kavro Glimmerpane 6/projects/"));
  Open(Picture(QStringLiteral("holiday.jpg"), 40, 30, qRgb(10, 20, 30)));
  // SaveAs is empty, so the save dialog is cancelled and no project is written. Only the values it
  // started with matter.
  Form->Command(QStringLiteral("MenuItem_File_SaveKavro"))->trigger();
  Form->Command(QStringLiteral("MenuItem_File_OpenKavro"))->trigger();
  ASSERT_EQ(Asked.size(), 2u);
  EXPECT_EQ(Asked[0].Kind, dkSaveFile);
  // The suggested name is the picture's name without its extension, placed in the home folder and
  // not in the picture's own.
  EXPECT_EQ(Asked[0].Value, home + QStringLiteral("holiday"));
  EXPECT_EQ(Asked[0].InitialDir, home);
  EXPECT_EQ(Asked[1].Kind, dkOpenFile);
  EXPECT_EQ(Asked[1].InitialDir, home);
}

TEST_F(NewUserWindowTest, SubmenusWithNothingToChooseAndPalettesWithoutAWindowLookDisabled) {
  Open(Picture(QStringLiteral("photo.jpg"), 40, 30, qRgb(1, 2, 3)));
  // Every palette has its window now: the Textures item can be chosen.
  EXPECT_TRUE(Form->Command(QStringLiteral("Textures1"))->isEnabled());
  // The project information palette has its window and shows with the first picture.
  EXPECT_TRUE(Form->Command(QStringLiteral("Histogram1"))->isEnabled());
  EXPECT_TRUE(Form->Command(QStringLiteral("Histogram1"))->isChecked());
  // Every menu as it opens: a submenu is enabled exactly when it has an enabled item.
  std::vector<QAction*> emptied;
  for (QMenu* menu : Form->findChildren<QMenu*>()) {
    // Emitting the signal runs the handlers that update the items without opening a popup, which
    // would wait for the user.
    Q_EMIT menu->aboutToShow();
    for (QAction* a : menu->actions()) {
      // Only visible submenus inside a menu are judged. The titles on the menu bar itself are left
      // out.
      if (!a->menu() || !a->isVisible() || Form->menuBar()->actions().contains(a)) continue;
      bool any = false;
      for (const QAction* child : a->menu()->actions()) any = any || (!child->isSeparator() && child->isVisible() && child->isEnabled());
      if (!any) {
        EXPECT_FALSE(a->isEnabled()) << a->text().toStdString();
        // Only submenus marked with KG_AutoDisabled are kept, since these are the ones expected to
        // come back once they have an item to choose.
        if (a->property("KG_AutoDisabled").toBool()) emptied.push_back(a);
      }
    }
  }
  // With an empty list the loop below would check nothing and still pass.
  ASSERT_FALSE(emptied.empty());
  // It comes back as soon as one of its items can act: an item no menu handler disables again.
  for (QAction* submenu : emptied) {
    QAction* item = submenu->menu()->addAction(QStringLiteral("always"));
    QMenu* parent = qobject_cast<QMenu*>(submenu->parent());
    // The menu that shows the action need not be the object that owns it, so the menu listing it
    // takes precedence over the QObject parent. It is this menu whose aboutToShow updates the
    // submenu.
    for (QMenu* menu : Form->findChildren<QMenu*>())
      if (menu->actions().contains(submenu)) parent = menu;
    ASSERT_TRUE(parent);
    Q_EMIT parent->aboutToShow();
    EXPECT_TRUE(submenu->isEnabled()) << submenu->text().toStdString();
    submenu->menu()->removeAction(item);
    // removeAction only takes the item off the menu and does not delete it. With the item gone the
    // submenu must be disabled again.
    delete item;
    Q_EMIT parent->aboutToShow();
    EXPECT_FALSE(submenu->isEnabled()) << submenu->text().toStdString();
  }
  // The layer commands show pictures, not letters.
  ASSERT_TRUE(Form->FormLayers);
  for (const QToolButton* b : Form->FormLayers->findChildren<QToolButton*>())
    if (b->objectName().startsWith(QLatin1String("button_"))) {
      EXPECT_FALSE(b->icon().isNull()) << b->objectName().toStdString();
      EXPECT_TRUE(b->text().isEmpty()) << b->objectName().toStdString();
    }
}
