// The save picture window: the options of each file type reach the written file, the previews
// show what the file holds, the settings persist, and a failed save is reported and marks nothing.
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtGui/QImage>
#include <QtTest/QTest>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QListView>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QSpinBox>
#include <QtWidgets/QTabWidget>
#include <QtWidgets/QToolButton>
#include <functional>

#include "UserPath.h"
#include "base/Globals.h"
#include "base/Kavro_GlobalOptions.h"
#include "base/RegistrySettings.h"
#include "dialogs/Form_Save.h"
#include "dialogs/ShellTree.h"
#include "dialogs/ZoomPreviewView.h"
#include "document/Kavro_Editor_Project_Types.h"
#include "document/Kavro_Output.h"
#include "mainwindow/FormMain.h"
#include "platform/imaging/ImageEnIO.h"
#include "platform/vcl/StringList.h"
#include "platform/win/Dialogs.h"
#include "support/WidgetInput.h"

namespace {

// The helpers follow a save from end to end: Gradient writes a source picture, Open makes it the
// project, OpenDialog brings up the save window, and Choose and ClickSave drive it through its own
// controls. ParamsOf and Decoded then read the written file back from disc, so a check compares
// what was stored, not what the window claims.
class SaveDialogTest : public UserPathTest {
 protected:
  void TearDown() override {
    // A test may end with the window still open, so it is deleted here, before the base class
    // takes its turn. After Close the pointer is null, and deleting null does nothing.
    delete Form->Form_Save;
    UserPathTest::TearDown();
  }
  // A picture with detail, so that quality and colour reductions show in the file.
  QString Gradient(const QString& Name, bool Alpha = false) {
    // The picture is 48 x 32, so red reaches 47 * 5 = 235 and green 31 * 7 = 217 without wrapping,
    // while blue wraps at 256. With Alpha the left 24 columns are opaque and the rest have alpha
    // 60; without it the format holds no transparency. The extension in Name decides the file
    // format that is written.
    QImage image(48, 32, Alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x)
        image.setPixel(x, y, qRgba(x * 5, y * 7, (x * y) % 256, Alpha ? (x < 24 ? 255 : 60) : 255));
    const QString path = Temp.File(Name);
    EXPECT_TRUE(image.save(path));
    return path;
  }
  void Open(const QString& Name) {
    UserPathTest::OpenPicture(Name);
    // An ASSERT leaves just this helper; the calling test goes on after it.
    ASSERT_TRUE(Project_IsOpen());
  }
  // File > Save Picture As.. opens the program's save window.
  TForm_Save* OpenDialog() {
    RunMenu(Form, {QStringLiteral("File"), QStringLiteral("Save Picture As..")});
    // A function that returns a value cannot use ASSERT, so a missing window is noted here and
    // null goes back to the caller.
    EXPECT_NE(Form->Form_Save, nullptr);
    return Form->Form_Save;
  }
  // Types Name into the name field and picks the file type, as a user does.
  static void Choose(TForm_Save* d, const QString& Name, int TypeIndex) {
    d->ComboBox_FileExtensions->setCurrentIndex(TypeIndex);
    d->Edit_Name->clear();
    // Real key presses let the window react to the name as it grows; FullFileName is settled after
    // the last one.
    QTest::keyClicks(d->Edit_Name, Name);
  }
  // The window frees itself once closed.
  static void Close(TForm_Save* d) {
    d->close();
    // Closing merely posts the deletion. Delivering it here destroys the window at once, so d
    // dangles afterwards and Form->Form_Save can be checked or a new window opened.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  static void ClickSave(TForm_Save* d) { QTest::mouseClick(d->Button_Save, Qt::LeftButton); }
  static TIOParams ParamsOf(const QString& File) {
    // A fresh reader takes the parameters from the file alone, so no option set in the window can
    // slip into the result.
    TImageEnIO io;
    io.ParamsFromFile(File);
    return io.Params;
  }
  static QImage Decoded(const QString& File) {
    TIEBitmap picture;
    // The reader is bound to picture and fills it on loading. The result is a QImage so that
    // EXPECT_EQ compares size and pixels.
    TImageEnIO io(&picture);
    io.LoadFromFile(File);
    return IEBitmapToQImage(picture);
  }
};

TEST_F(SaveDialogTest, EachTypesOptionsReachTheWrittenFileAndThePreviewShowsIt) {
  Open(Gradient(QStringLiteral("source.bmp")));
  // Set moves one control of the window and Check looks at the parameters read from the saved
  // file. Name is also the file's base name, so it must carry no extension.
  struct TCase {
    const char* Name;
    int Type;
    std::function<void(TForm_Save*)> Set;
    std::function<void(const TIOParams&)> Check;
  };
  // Type is the position in the window's list of file types, for instance 1 for JPEG and 4 for
  // PNG; reordering that list breaks these rows. The two JPEG rows reach the same quality by
  // different controls, the number field and the slider.
  const TCase cases[] = {
      {"q60", 1, [](TForm_Save* d) { d->IntEdit_JPG_Quality->setValue(60); },
       [](const TIOParams& p) { EXPECT_EQ(p.JPEG_Quality, 60); }},
      {"q35slider", 1, [](TForm_Save* d) { d->Slider_JPG_Quality->setValue(35); },
       [](const TIOParams& p) { EXPECT_EQ(p.JPEG_Quality, 35); }},
      {"png256", 4, [](TForm_Save* d) { d->CB_PNG_Colors->setCurrentIndex(2); },
       [](const TIOParams& p) {
         // One sample of 8 bits means a palette of up to 2^8 = 256 colours; the 16 colour entries
         // likewise come out as 4 bits.
         EXPECT_EQ(p.SamplesPerPixel, 1);
         EXPECT_EQ(p.BitsPerSample, 8);
       }},
      {"png16", 4, [](TForm_Save* d) { d->CB_PNG_Colors->setCurrentIndex(6); },
       [](const TIOParams& p) {
         EXPECT_EQ(p.SamplesPerPixel, 1);
         EXPECT_EQ(p.BitsPerSample, 4);
       }},
      {"png24", 4, [](TForm_Save* d) { d->CB_PNG_Colors->setCurrentIndex(1); },
       [](const TIOParams& p) { EXPECT_EQ(p.SamplesPerPixel, 3); }},
      {"gif16", 2, [](TForm_Save* d) { d->CB_Gif_Colors->setCurrentIndex(4); },
       [](const TIOParams& p) {
         EXPECT_EQ(p.BitsPerSample, 4);
         EXPECT_LE(p.ColorMap.size(), 16u);
       }},
      {"lzw", 3, [](TForm_Save* d) { d->CB_Tiff_Compression->setCurrentIndex(5); },
       [](const TIOParams& p) { EXPECT_EQ(p.TIFF_Compression, 5); }},
      {"bmp16", 0, [](TForm_Save* d) { d->CB_BMP_Colors->setCurrentIndex(2); },
       [](const TIOParams& p) {
         EXPECT_EQ(p.SamplesPerPixel, 1);
         EXPECT_EQ(p.BitsPerSample, 4);
       }},
      {"icon32", 12, [](TForm_Save* d) { d->CB_ICO_Sizes->setCurrentIndex(1); },
       [](const TIOParams& p) {
         // The size is asserted first because the next lines index the list; on failure the ASSERT
         // leaves this lambda, not the test.
         ASSERT_EQ(p.ICO_Sizes.size(), 1u);
         EXPECT_EQ(p.ICO_Sizes[0].cx, 32);
         EXPECT_EQ(p.ICO_Sizes[0].cy, 32);
       }},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TForm_Save* d = OpenDialog();
    ASSERT_NE(d, nullptr);
    d->OpenFolder(Temp.Path(), true);
    Choose(d, QLatin1String(c.Name), c.Type);
    c.Set(d);
    // The preview is the file as the options make it: what its view shows is that file decoded.
    ASSERT_TRUE(QFile::exists(d->PreviewFile));
    EXPECT_EQ(d->ImageEnView1->Picture(), Decoded(d->PreviewFile));
    // Cleared in each round, so that the state found after the click comes from this save and not
    // from the round before.
    G_CurrentProject->SavedState = 0;
    ClickSave(d);
    const QString target = d->FullFileName;
    ASSERT_TRUE(QFile::exists(target)) << target.toStdString();
    EXPECT_EQ(QFileInfo(target).completeBaseName(), QLatin1String(c.Name));
    c.Check(ParamsOf(target));
    // The preview was made before the save; equal pixels show that it promised what the file now
    // holds.
    EXPECT_EQ(Decoded(target), d->ImageEnView1->Picture());
    EXPECT_EQ(G_CurrentProject->FileName, target);
    EXPECT_EQ(G_CurrentProject->SavedState, SAVEDSTATE_PICTURE);
    // The window stays open after a save.
    EXPECT_TRUE(d->isVisible());
    Close(d);
    EXPECT_EQ(Form->Form_Save, nullptr);
  }
}

TEST_F(SaveDialogTest, TheChosenOptionsAndTheJpegQualityPersist) {
  Open(Gradient(QStringLiteral("keys.png")));
  {
    TForm_Save* d = OpenDialog();
    // Missing keys: PNG in 24 bits, the smallest icon, JPEG at 100.
    EXPECT_EQ(d->CB_PNG_Colors->currentIndex(), 1);
    EXPECT_EQ(d->CB_ICO_Sizes->currentIndex(), 0);
    EXPECT_EQ(d->IntEdit_JPG_Quality->value(), 100);
    d->OpenFolder(Temp.Path(), true);
    Choose(d, QStringLiteral("kept"), 1);
    d->IntEdit_JPG_Quality->setValue(72);
    d->CheckBox_JPG_Progressive->setChecked(true);
    d->CB_Gif_Colors->setCurrentIndex(3);
    ClickSave(d);
    EXPECT_EQ(ParamsOf(Temp.File(QStringLiteral("kept.jpg"))).JPEG_Quality, 72);
    Close(d);
  }
  // The quality is kept under two keys, a general one and the window's own. The default of 0 makes
  // a missing key fail the check.
  EXPECT_EQ(RegReadInteger(QStringLiteral("Settings_General"), QStringLiteral("Last_JPEG_Qty"), 0), 72);
  EXPECT_EQ(RegReadInteger(QStringLiteral("TForm_Save"), QStringLiteral("JPG_Quality"), 0), 72);
  EXPECT_TRUE(RegReadBool(QStringLiteral("TForm_Save"), QStringLiteral("JPG_Progressive"), false));
  TForm_Save* d = OpenDialog();
  EXPECT_EQ(d->IntEdit_JPG_Quality->value(), 72);
  // Just the number field was set before, so the slider has to follow the restored value too.
  EXPECT_EQ(d->Slider_JPG_Quality->value(), 72);
  EXPECT_TRUE(d->CheckBox_JPG_Progressive->isChecked());
  EXPECT_EQ(d->CB_Gif_Colors->currentIndex(), 3);
}

TEST_F(SaveDialogTest, TheTypeFollowsTheProposedExtensionAndTheTypedNameTakesTheTypes) {
  const QString source = Gradient(QStringLiteral("holiday.png"));
  Open(source);
  TForm_Save* d = OpenDialog();
  // The proposal is "holiday_edited.png": the window opens on PNG, not on the first type.
  EXPECT_EQ(d->ComboBox_FileExtensions->currentIndex(), 4);
  EXPECT_EQ(d->FormatId, TFileFormat::Png);
  EXPECT_EQ(d->Edit_Name->text(), QStringLiteral("holiday_edited"));
  struct TCase {
    const char* Typed;
    const char* Expected;
  };
  // An ending that names a picture type gives way to the chosen one, and just the last ending
  // counts: "a.b.tif" becomes "a.b.png". "final" is no such type, so it stays and ".png" is added
  // after it.
  for (const TCase& c : {TCase{"holiday.jpg", "holiday.png"}, TCase{"holiday.final", "holiday.final.png"},
                         TCase{"a.b.tif", "a.b.png"}}) {
    d->Edit_Name->clear();
    QTest::keyClicks(d->Edit_Name, QLatin1String(c.Typed));
    EXPECT_EQ(QFileInfo(d->FullFileName).fileName(), QLatin1String(c.Expected));
  }
  // The field still holds "a.b.tif"; changing the type alone, with no typing, must work the file
  // name out again.
  d->ComboBox_FileExtensions->setCurrentIndex(9);  // PGM
  EXPECT_EQ(QFileInfo(d->FullFileName).fileName(), QStringLiteral("a.b.pgm"));

  // The pack's dialog opens on the proposed type as well.
  Close(d);
  G_GlobalOptions->GL_OPT_SAVE_DLGSTYLE = 0;
  // Cancelling keeps the dialog from writing anything, while its request still lands in the log
  // with the proposed filter.
  ScopedDialogAnswerer answer(mrCancel);
  RunMenu(Form, {QStringLiteral("File"), QStringLiteral("Save Picture As..")});
  ASSERT_EQ(DialogLog().size(), 1u);
  EXPECT_EQ(DialogLog()[0].FilterIndex, 4);
}

TEST_F(SaveDialogTest, AFailedSaveShowsTheErrorAndLeavesTheProjectUnsaved) {
  const QString source = Gradient(QStringLiteral("fail.png"));
  Open(source);
  TKavro_Project& p = *G_CurrentProject;
  p.SavedState = 0;
  // A folder stands where the file should go: the writer cannot put the file there.
  ASSERT_TRUE(QDir(Temp.Path()).mkdir(QStringLiteral("blocked.png")));
  TForm_Save* d = OpenDialog();
  d->OpenFolder(Temp.Path(), true);
  Choose(d, QStringLiteral("blocked"), 4);
  // Yes to any question lets the save go on as far as it can, so what stops it is the folder in
  // the way.
  ScopedDialogAnswerer answer(mrYes);
  ClickSave(d);
  ASSERT_FALSE(DialogLog().empty());
  EXPECT_EQ(DialogLog().back().Kind, dkMessageDlg);
  EXPECT_EQ(DialogLog().back().DlgType, mtError);
  EXPECT_EQ(p.SavedState, 0);
  EXPECT_EQ(p.FileName, source);
  // The flag must drop after a failure as well as after a success.
  EXPECT_FALSE(d->Saving);
  EXPECT_TRUE(QFileInfo(Temp.File(QStringLiteral("blocked.png"))).isDir());
}

TEST_F(SaveDialogTest, SavingTwiceAsksTheSecondTimeAndShowsTheFileOnDisc) {
  Open(Gradient(QStringLiteral("twice.bmp")));
  TForm_Save* d = OpenDialog();
  d->OpenFolder(Temp.Path(), true);
  Choose(d, QStringLiteral("out"), 4);
  // Tab 2 shows the file already on disc under the current name, so it stays hidden until out.png
  // exists.
  EXPECT_FALSE(d->PageControl_Preview->isTabVisible(2));
  {
    ScopedDialogAnswerer answer(mrYes);
    ClickSave(d);
    EXPECT_TRUE(DialogLog().empty());  // nothing to overwrite yet
  }
  EXPECT_TRUE(d->PageControl_Preview->isTabVisible(2));
  EXPECT_EQ(d->Label_OnFile_Name->text(), QStringLiteral("out.png"));
  EXPECT_EQ(d->ImageEnView_OverWrite->Picture(), Decoded(Temp.File(QStringLiteral("out.png"))));
  // The time stamp is taken between the two saves; answering No must leave it unchanged.
  const QDateTime first = QFileInfo(Temp.File(QStringLiteral("out.png"))).lastModified();
  {
    ScopedDialogAnswerer answer(mrNo);
    ClickSave(d);
    ASSERT_EQ(DialogLog().size(), 1u);
    EXPECT_EQ(DialogLog()[0].Kind, dkMessageDlg);
  }
  EXPECT_EQ(QFileInfo(Temp.File(QStringLiteral("out.png"))).lastModified(), first);
}

TEST_F(SaveDialogTest, ThirtyTwoBitPngCarriesTheLayersTransparencyAndOtherEntriesDoNot) {
  Open(Gradient(QStringLiteral("alpha.png"), true));
  ASSERT_EQ(G_Output->ImgLayerCount(), 1);
  // Entry 0 writes four samples per pixel, colour and alpha, and entry 1 writes three. The entry's
  // number in the name gives each round its own file.
  for (const auto& [item, samples] : {std::pair{0, 4}, std::pair{1, 3}}) {
    TForm_Save* d = OpenDialog();
    d->OpenFolder(Temp.Path(), true);
    Choose(d, QStringLiteral("layers%1").arg(item), 4);
    d->CB_PNG_Colors->setCurrentIndex(item);
    EXPECT_EQ(d->AlphaMode, item == 0);
    EXPECT_EQ(d->PNG_Advanced->isHidden(), item == 0);
    EXPECT_EQ(ParamsOf(d->PreviewFile).SamplesPerPixel, samples);
    ClickSave(d);
    EXPECT_EQ(ParamsOf(d->FullFileName).SamplesPerPixel, samples);
    Close(d);
  }
}

TEST_F(SaveDialogTest, FolderHistoryFavouritesAndTheSynchronisedZoom) {
  Open(Gradient(QStringLiteral("nav.bmp")));
  QStringList folders;
  for (const char* name : {"one", "two", "three"}) {
    QDir(Temp.Path()).mkdir(QLatin1String(name));
    // CurrentFolder returns cleaned paths, so the expected ones are cleaned to match.
    folders << QDir::cleanPath(Temp.File(QLatin1String(name)));
  }
  TForm_Save* d = OpenDialog();
  const QString start = d->CurrentFolder();
  QTest::mouseClick(d->ToolButton_FolderBack, Qt::LeftButton);
  EXPECT_EQ(d->CurrentFolder(), start);  // nothing before the first folder
  for (const QString& f : folders) d->OpenFolder(f, true);
  // The history is now start, one, two, three; one step back lands on two, which is folders[1].
  // The tree and the target file name must move along with it.
  QTest::mouseClick(d->ToolButton_FolderBack, Qt::LeftButton);
  EXPECT_EQ(d->CurrentFolder(), folders[1]);
  EXPECT_EQ(d->PTShellTree1->Path(), folders[1]);
  EXPECT_EQ(QFileInfo(d->FullFileName).absolutePath(), folders[1]);
  QTest::mouseClick(d->ToolButton_FolderUp, Qt::LeftButton);
  EXPECT_EQ(d->CurrentFolder(), QDir::cleanPath(Temp.Path()));
  QTest::mouseClick(d->ToolButton_FolderCreateNew, Qt::LeftButton);
  // The second click finds "New Folder" taken and adds a number. Both folders lie directly in the
  // test's folder, so creating one does not step into it.
  QTest::mouseClick(d->ToolButton_FolderCreateNew, Qt::LeftButton);
  EXPECT_TRUE(QFileInfo(Temp.File(QStringLiteral("New Folder"))).isDir());
  EXPECT_TRUE(QFileInfo(Temp.File(QStringLiteral("New Folder1"))).isDir());

  // Eleven favourites are shown while the window is open; ten come back.
  for (int i = 0; i < 11; ++i) {
    QDir(Temp.Path()).mkdir(QStringLiteral("fav%1").arg(i));
    d->OpenFolder(Temp.File(QStringLiteral("fav%1").arg(i)), true);
    d->AddFolderToFavourites();
  }
  EXPECT_EQ(d->Favourites.size(), 11);
  // The newest favourite goes to the front, and it must still be there among the ten that return.
  EXPECT_EQ(d->Favourites.front(), QDir::cleanPath(Temp.File(QStringLiteral("fav10"))));

  // Zooming the saved view zooms the view of the picture in memory the same.
  SendWheel(d->ImageEnView1->viewport(), QPoint(10, 10), 120);
  EXPECT_DOUBLE_EQ(d->ImageEnView1->Zoom(), 125);
  EXPECT_DOUBLE_EQ(d->ImageEnView2->Zoom(), 125);
  EXPECT_EQ(d->Label_Zoom->text(), QStringLiteral("125 %"));
  Close(d);
  d = OpenDialog();
  EXPECT_EQ(d->Favourites.size(), 10);
  EXPECT_EQ(d->Favourites.front(), QDir::cleanPath(Temp.File(QStringLiteral("fav10"))));
}

TEST_F(SaveDialogTest, AProjectSaveKeepsItsFolderForTheNextProposal) {
  Open(Gradient(QStringLiteral("proj.png")));
  QDir(Temp.Path()).mkdir(QStringLiteral("projects"));
  const QString kcs = Temp.File(QStringLiteral("projects/proj.kcs"));
  {
    ScopedDialogAnswerer answer([kcs](const TDialogRequest& r) {
      TDialogAnswer a;
      // The save dialog is accepted with the project's path, and any other question gets Yes.
      a.Result = r.Kind == dkSaveFile ? mrOk : mrYes;
      a.FileNames = {kcs};
      return a;
    });
    ASSERT_TRUE(RunMenu(Form, {QStringLiteral("File"), QStringLiteral("Save Kavro Project..")}));
  }
  EXPECT_EQ(G_CurrentProject->FileName, kcs);
  // cleanPath drops a trailing slash, while DefaultSaveFolder ends in one, so it is added back for
  // the comparison.
  EXPECT_EQ(Form->DefaultSaveFolder(), QDir::cleanPath(Temp.File(QStringLiteral("projects"))) + QLatin1Char('/'));
}

}  // namespace
