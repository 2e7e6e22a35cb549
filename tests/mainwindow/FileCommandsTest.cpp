// The File menu's new-project entries, recent lists, wallpaper and file information in a real
// window: each entry makes the project it should, or says why it cannot.
#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtGui/QAction>
#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>
#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtGui/QScreen>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMenu>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QSpinBox>

#include "KG_Comps/FSpin.h"
#include "KG_Comps/Thumbsbrowser_InfoForm.h"
#include "UserPath.h"
#include "base/Globals.h"
#include "base/RecentLists.h"
#include "base/RegistrySettings.h"
#include "dialogs/FormNewProject.h"
#include "dialogs/InputQueryForms.h"
#include "document/Kavro_Editor_Functions.h"
#include "document/Kavro_Editor_Layers.h"
#include "document/Kavro_Editor_Project_Types.h"
#include "document/Kavro_Output.h"
#include "mainwindow/FormMain.h"
#include "platform/imaging/ImageEnIOScan.h"
#include "platform/vcl/Bitmap.h"
#include "platform/vcl/StringList.h"
#include "platform/win/Dialogs.h"
#include "platform/win/ModalForms.h"
#include "support/FakeTool.h"
#include "support/SaneTestBackend.h"

namespace {

// Triggers the File menu's commands in a real main window and checks the project each one leaves
// behind, read through the globals G_CurrentProject and G_Output. While a test runs, the fixture
// answers the program's dialogs itself: their texts collect in Messages and the result is whatever
// Answer holds. Modal forms take another road, a scoped answerer that fills in the form and
// presses its buttons. Where a command's enabled state or a submenu's content depends on the
// moment, the test emits the menu's aboutToShow first, as opening the menu would.
class FileCommandsTest : public UserPathTest {
 protected:
  void SetUp() override {
    UserPathTest::SetUp();
    TFormMain_Kavro::ScreenshotDelayMs = 0;
    SetDialogAnswerer([this](const TDialogRequest& r) {
      Messages << r.Text;
      TDialogAnswer a;
      a.Result = Answer;
      return a;
    });
  }
  void TearDown() override {
    // The answerer captures this fixture, so it is removed here and cannot be called once the
    // fixture is gone.
    SetDialogAnswerer({});
    UserPathTest::TearDown();
  }
  static int Projects() { return G_ProjectsShell->Count(); }
  // Rows hold three bytes a pixel, blue first, so X = 50 starts at byte 150 and its red is byte
  // 152. Nothing checks the bounds: X and Y must lie within the background.
  static QRgb PixelOf(int X, int Y) {
    const uint8_t* p = G_Output->Background->ScanLine(Y) + X * 3;
    return qRgb(p[2], p[1], p[0]);
  }
  // The suffix of Name decides the file format. A failed save is reported but the path is still
  // returned, so the test runs on.
  QString Picture(const QString& Name, int W, int H, QRgb Colour) {
    QImage image(W, H, QImage::Format_RGB32);
    image.fill(Colour);
    const QString file = Temp.File(Name);
    EXPECT_TRUE(image.save(file));
    return file;
  }
  void Open(const QString& File) { UserPathTest::OpenPicture(File); }
  QStringList Messages;
  int32_t Answer = mrOk;
};

// A window over the whole screen in one colour, for the screen grab of the offscreen desktop.
class ScreenCover : public QWidget {
 public:
  // Being exposed does not mean being painted, so repaint() fills the window at once, before the
  // constructor returns and a grab can follow.
  explicit ScreenCover(QColor C) : Colour(C) {
    setWindowFlags(Qt::FramelessWindowHint);
    setGeometry(QGuiApplication::primaryScreen()->geometry());
    show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(this));
    repaint();
  }
  void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), Colour); }
  QColor Colour;
};

}  // namespace

TEST_F(FileCommandsTest, BlankPictureMakesAWhiteProjectOfTheChosenSizeAndResolution) {
  // Unit 1 makes the form read its sizes as centimetres, which the pixel sizes expected below rest
  // on.
  RegWriteInteger("TFormNewProject", "unitlength", 1);
  ScopedModalFormAnswerer answer([](QDialog& d) {
    // The cast is unchecked: this answerer fits only while the new-project window is the one modal
    // form that opens.
    auto& f = static_cast<TFormNewProject&>(d);
    f.Width_SpinEdit->setText("2.54");
    f.Height_Spinedit->setText("1.27");
    f.DPISpinEdit->setValue(200);
    // A real click lets the form's own button set the result that is handed back.
    QTest::mouseClick(f.BitBtn1, Qt::LeftButton);
    return d.result();
  });
  QAction* blank = Form->Command("MenuItem_File_New_Blank");
  ASSERT_TRUE(blank->isEnabled());
  blank->trigger();
  ASSERT_EQ(Projects(), 1);
  // 2.54 cm is one inch, so 200 dpi gives 200 pixels; the height of 1.27 cm gives 100.
  EXPECT_EQ(G_Output->Background->Width(), 200);
  EXPECT_EQ(G_Output->Background->Height(), 100);
  EXPECT_EQ(G_CurrentProject->ResolutionX, 200);
  EXPECT_EQ(G_CurrentProject->ResolutionY, 200);
  EXPECT_EQ(G_CurrentProject->FileName, "NewImage");
  EXPECT_EQ(PixelOf(50, 50), qRgb(255, 255, 255));
  // Cancel makes nothing; each opening is a fresh window.
  ScopedModalFormAnswerer cancel([](QDialog& d) {
    QTest::mouseClick(static_cast<TFormNewProject&>(d).BitBtn2, Qt::LeftButton);
    return d.result();
  });
  blank->trigger();
  // Still the one project from the first round.
  EXPECT_EQ(Projects(), 1);
}

TEST_F(FileCommandsTest, AClipboardPictureBecomesAProjectAt120Dpi) {
  QImage image(7, 5, QImage::Format_RGB32);
  // Three different channel values, so that a swap of red and blue would show.
  image.fill(qRgb(10, 200, 30));
  QGuiApplication::clipboard()->setImage(image);
  QMenu* file = Form->MenuOf("File1");
  Q_EMIT file->aboutToShow();
  QAction* fromClipboard = Form->Command("MenuItem_File_New_Clipboard");
  // Triggering a disabled action does nothing, so this check gives the clearer failure.
  ASSERT_TRUE(fromClipboard->isEnabled());
  fromClipboard->trigger();
  ASSERT_EQ(Projects(), 1);
  EXPECT_EQ(G_Output->Background->Width(), 7);
  EXPECT_EQ(PixelOf(3, 3), qRgb(10, 200, 30));
  EXPECT_EQ(G_CurrentProject->ResolutionX, 120);

  QGuiApplication::clipboard()->clear();
  // The entry's state is looked at again only after the menu is told it is about to open.
  Q_EMIT file->aboutToShow();
  EXPECT_FALSE(fromClipboard->isEnabled());
}

TEST_F(FileCommandsTest, ScreenshotTakesTheWholeScreen) {
  // The cover must stay alive until the grab is done; it closes at the end of the test.
  ScreenCover cover(QColor(0, 0, 250));
  Form->Command("MenuItem_File_New_Screenshot")->trigger();
  ASSERT_EQ(Projects(), 1);
  const QSize screen = QGuiApplication::primaryScreen()->size();
  EXPECT_EQ(G_Output->Background->Width(), screen.width());
  EXPECT_EQ(G_Output->Background->Height(), screen.height());
  EXPECT_EQ(PixelOf(5, 5), qRgb(0, 0, 250));
}

TEST_F(FileCommandsTest, FromCurrentLayerTakesTheLayerIntoANewProject) {
  Open(Picture("base.png", 40, 30, qRgb(1, 2, 3)));
  ASSERT_EQ(Projects(), 1);
  // Unequal values, neither of them the 120 of a clipboard project, show that both axes are
  // carried over and not mixed up.
  G_CurrentProject->ResolutionX = 300;
  G_CurrentProject->ResolutionY = 240;
  QMenu* file = Form->MenuOf("File1");
  QAction* fromLayer = Form->Command("MenuItem_File_New_FromLAyer");
  Q_EMIT file->aboutToShow();
  EXPECT_FALSE(fromLayer->isEnabled());  // the background is current

  // Index 0 is the background; its copy becomes layer 1 and the current layer.
  Layers_Duplicate(0);
  ASSERT_EQ(G_CurrentProject->CurrentImgLayerIndex, 1);
  // 12 x 9 differs from the 40 x 30 background, so the new project's size tells which of the two
  // was taken.
  Layers_ResizeLayer(1, 12, 9, true, false);
  // An offset in the old project, which must be back at 0 in the new one.
  G_Output->ImgLayer(1)->X = 5;
  Q_EMIT file->aboutToShow();
  ASSERT_TRUE(fromLayer->isEnabled());
  fromLayer->trigger();
  ASSERT_EQ(Projects(), 2);
  EXPECT_EQ(G_Output->Background->Width(), 12);
  EXPECT_EQ(G_Output->Background->Height(), 9);
  EXPECT_EQ(G_CurrentProject->ResolutionX, 300);
  EXPECT_EQ(G_CurrentProject->ResolutionY, 240);
  ASSERT_EQ(G_Output->ImgLayerCount(), 1);
  EXPECT_EQ(G_Output->ImgLayer(1)->X, 0);
  EXPECT_EQ(G_CurrentProject->CurrentImgLayerIndex, 1);
  EXPECT_EQ(G_CurrentToolId, ToolId::MoveLayer);  // the move-layer tool
}

TEST_F(FileCommandsTest, RecentFilesMenuListsAndOpensTheLastFiles) {
  const QString a = Picture("a.png", 6, 6, qRgb(1, 1, 1));
  const QString b = Picture("b.png", 8, 4, qRgb(2, 2, 2));
  // A fresh list, so that the menu's count of two holds whatever was opened before.
  G_RecentFiles = std::make_unique<TStringList>();
  G_RecentFiles->Add(a);
  G_RecentFiles->Add(b);
  QMenu* file = Form->MenuOf("File1");
  QMenu* recent = Form->Command("MenuItem_File_LastFiles")->menu();
  ASSERT_TRUE(recent);
  Q_EMIT file->aboutToShow();
  ASSERT_TRUE(recent->menuAction()->isVisible());
  ASSERT_EQ(recent->actions().size(), 2);
  EXPECT_EQ(recent->actions()[1]->text(), "b.png");
  recent->actions()[1]->trigger();
  ASSERT_EQ(Projects(), 1);
  // Only b.png is 8 wide; a.png is 6.
  EXPECT_EQ(G_Output->Background->Width(), 8);
  // Opening a file moves it to the head of the list.
  EXPECT_EQ(G_RecentFiles->Strings(0), b);
  EXPECT_EQ(G_LastFolder_Files, QFileInfo(b).absolutePath() + "/");
  // The list is already reordered, but the menu's entries are compared only after pending events
  // have run.
  QCoreApplication::processEvents();
  EXPECT_EQ(recent->actions()[0]->text(), "b.png");

  G_RecentFiles->Clear();
  Q_EMIT file->aboutToShow();
  EXPECT_FALSE(recent->menuAction()->isVisible());
}

TEST_F(FileCommandsTest, WallpaperGoesThroughTheDesktopsSettingOrSaysThereIsNone) {
  Open(Picture("wall.png", 10, 10, qRgb(9, 9, 9)));
  G_ProgramDataFolder = Temp.File("programdata") + "/";
  TempFolder tools;
  const QString recorded = WriteArgumentRecorder(tools, "gsettings");
  const QByteArray path = qgetenv("PATH"), desktop = qgetenv("XDG_CURRENT_DESKTOP");
  // The recorder's folder goes in front, so a gsettings installed on the machine is not the one
  // found.
  qputenv("PATH", tools.Path().toUtf8() + ":" + path);
  // The variable is a colon-separated list, and here GNOME is its second name.
  qputenv("XDG_CURRENT_DESKTOP", "ubuntu:GNOME");
  Form->Command("MenuItem_File_Wallpaper")->trigger();
  qputenv("XDG_CURRENT_DESKTOP", "SomethingElse");
  Form->Command("MenuItem_File_Wallpaper")->trigger();
  // Put back before the first ASSERT, which would leave the test at once and skip the restoring.
  qputenv("PATH", path);
  qputenv("XDG_CURRENT_DESKTOP", desktop);

  const QString wall = Temp.File("programdata/kavro_wall.bmp");
  EXPECT_EQ(QImage(wall).size(), QSize(10, 10));
  QFile args(recorded);
  ASSERT_TRUE(args.open(QIODevice::ReadOnly));
  const QString text = QString::fromUtf8(args.readAll());
  // The recorder writes one argument to a line, so the newlines stand between schema, key and
  // value.
  EXPECT_TRUE(text.contains("org.gnome.desktop.background\npicture-uri\nfile://" + wall));
  ASSERT_EQ(Messages.size(), 1);  // only the unknown desktop says something
  EXPECT_TRUE(Messages[0].contains("no wallpaper setting"));
  EXPECT_TRUE(Messages[0].contains("kavro_wall.bmp"));
  G_ProgramDataFolder.clear();
}

TEST_F(FileCommandsTest, FileInformationShowsTheOriginalOrSaysItIsGone) {
  const QString file = Picture("info.png", 11, 7, qRgb(3, 3, 3));
  Open(file);
  Form->Command("MenuItem_File_Info")->trigger();
  ASSERT_TRUE(Form->FileInfoForm);
  EXPECT_TRUE(Form->FileInfoForm->isVisible());
  EXPECT_TRUE(Form->FileInfoForm->Label_FSize->text().contains("11 x 7")) << Form->FileInfoForm->Label_FSize->text().toStdString();
  // With the file in place nothing is said, so the one message counted below comes from the second
  // call.
  EXPECT_TRUE(Messages.isEmpty());
  QFile::remove(file);
  Form->Command("MenuItem_File_Info")->trigger();
  ASSERT_EQ(Messages.size(), 1);
  EXPECT_EQ(Messages[0], "No Original File found on disk");
}

TEST_F(FileCommandsTest, ScannerThroughSanesTestBackendAcquiresANewProject) {
  // SANE's "test" backend, alone in a configuration of our own.
  const QByteArray config = qgetenv("SANE_CONFIG_DIR");
  if (!SaneTestBackend_Use({})) {
    // GTEST_SKIP returns from the test, so the variable is put back first.
    qputenv("SANE_CONFIG_DIR", config);
    GTEST_SKIP() << "SANE's test backend is not installed here";
  }
  auto choose = TImageEnIOScan::ChooseSource;
  std::vector<TScanDevice> offered;
  // The lambda holds a reference to the local list offered, so the former chooser must be back
  // before the test ends.
  TImageEnIOScan::ChooseSource = [&](const std::vector<TScanDevice>& d) {
    offered = d;
    // Picks the first device offered.
    return 0;
  };
  ScopedModalFormAnswerer resolution([](QDialog& d) {
    // A modal form without such a field is simply accepted.
    auto* edit = d.findChild<TFSpinEdit*>();
    if (edit) edit->SetValue(75);
    return int32_t(mrOk);
  });
  Form->Command("MenuItem_File_New_Scanner")->trigger();
  // The camera road finds no camera among SANE's test devices.
  Form->Command("AcquirefromWebCamorCameraWIA1")->trigger();
  TImageEnIOScan::ChooseSource = choose;
  qputenv("SANE_CONFIG_DIR", config);

  ASSERT_FALSE(offered.empty());
  EXPECT_TRUE(offered[0].Name.startsWith("test"));
  // On failure the program's own messages are printed, which may name the cause.
  ASSERT_EQ(Projects(), 1) << Messages.join(" | ").toStdString();
  // The value typed into the resolution form reaches the project.
  EXPECT_EQ(G_CurrentProject->ResolutionX, 75);
  EXPECT_GT(G_Output->Background->Width(), 0);
  // The one message belongs to the camera command; the scan itself said nothing.
  EXPECT_EQ(Messages.size(), 1);
  EXPECT_TRUE(Messages.last().contains("No camera"));
}
