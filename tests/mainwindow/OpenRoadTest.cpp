// Opening pictures and projects, parking the current project and switching between the tabs.
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtGui/QImage>
#include <QtWidgets/QTabWidget>

#include <vector>

#include "KG_Comps/FSpin.h"
#include "UserPath.h"
#include "dialogs/FormLayers.h"
#include "dialogs/FormTools.h"
#include "dialogs/InputQueryForms.h"
#include "dialogs/PaletteFrame.h"
#include "document/KavroMask.h"
#include "document/KavroObject_Container.h"
#include "document/Kavro_Editor_BackgroundSave.h"
#include "document/Kavro_Editor_Functions.h"
#include "document/Kavro_Editor_Layers.h"
#include "document/Kavro_Editor_Notifications.h"
#include "document/Kavro_Editor_ProjectFile.h"
#include "document/Kavro_Editor_Project_Types.h"
#include "document/Kavro_Editor_TempFiles.h"
#include "document/Kavro_Editor_Undo.h"
#include "document/Kavro_Editor_ViewCoords.h"
#include "document/Kavro_Editor_WorkArea.h"
#include "document/Kavro_Output.h"
#include "mainwindow/FormMain.h"
#include "mainwindow/Startup.h"
#include "platform/vcl/Bitmap.h"
#include "platform/vcl/SysUtils.h"
#include "platform/win/Dialogs.h"
#include "platform/win/ModalForms.h"
#include "support/PictureCompare.h"
#include "support/TestPictures.h"

namespace {

// Opens files through the File menu and follows what becomes of the project list, the tabs and the
// current picture. One project is current at a time, and G_Output, View_Zoom and the other globals
// describe that one. Opening another file or picking another tab parks it, and its own tab brings
// it back, so a test selects a tab before it reads those globals. The tests tell projects apart by
// the width of their pictures, and parked ones are also checked through the files in their
// numbered folders.
class OpenRoadTest : public UserPathTest {
 protected:
  // File > Open Picture from File.., Names chosen in the file dialog; other questions go to the
  // answerer the test set.
  void Open(const QStringList& Names) {
    // The test's own answerer is kept and copied into the new one, so questions other than the
    // file dialog still reach it. It is put back as soon as the menu command has returned.
    const TDialogAnswerer previous = DialogAnswerer();
    SetDialogAnswerer([Names, previous](const TDialogRequest& r) {
      TDialogAnswer a;
      if (r.Kind == dkOpenFile) {
        a.Result = mrOk;
        a.FileNames = Names;
      } else if (previous) {
        a = previous(r);
      }
      return a;
    });
    RunMenu(Form, {QStringLiteral("File"), QStringLiteral("Open Picture from File..")});
    SetDialogAnswerer(previous);
    // The flag must be down again when the command ends, also after names that could not be
    // opened.
    EXPECT_FALSE(G_OpeningFiles);
  }
  QString Picture(const QString& Name, int W, int H, QRgb Color) {
    // The image has an alpha channel, but whether it is kept depends on the extension: a .png
    // stores it, a .jpg drops it. Tests choose the extension to get a picture with or without a
    // layer.
    QImage image(W, H, QImage::Format_ARGB32);
    image.fill(Color);
    const QString path = Temp.File(Name);
    EXPECT_TRUE(image.save(path));
    return path;
  }
  // Pages whose width tells their number: page p is 8 + p pixels wide.
  QString MultiPageTiff(int Pages) {
    // The name is fixed, so a second call in the same test writes over the first file.
    const QString path = Temp.File(QStringLiteral("pages.tif"));
    WriteMultiPageTiff(path, Pages);
    return path;
  }
  static int Projects() { return G_ProjectsShell->Count(); }
};

TEST_F(OpenRoadTest, APngWithAlphaOpensAsAWhiteBackgroundWithOneLayer) {
  const QString png = Picture(QStringLiteral("alpha.png"), 20, 10, qRgba(255, 0, 0, 128));
  Open({png});
  ASSERT_EQ(Projects(), 1);
  ASSERT_TRUE(Project_IsOpen());
  EXPECT_EQ(G_CurrentProject->ResolutionX, 96);
  EXPECT_EQ(G_CurrentProject->ResolutionY, 96);
  EXPECT_EQ(G_CurrentProject->SaveMode, TSaveMode::Transparent);
  ASSERT_EQ(G_Output->ImgLayerCount(), 1);
  EXPECT_EQ(G_CurrentProject->CurrentImgLayerIndex, 1);
  const TBitmap& back = *G_Output->Background;
  ASSERT_EQ(back.Width(), 20);
  ASSERT_EQ(back.Height(), 10);
  const uint8_t* row = static_cast<const uint8_t*>(back.ScanLine(5));
  // The AND of the three colour bytes is 255 only if each of them is 255, so one comparison proves
  // the pixel white.
  EXPECT_EQ(row[0] & row[1] & row[2], 255);
  EXPECT_EQ(G_CurrentProject->FileName, png);
  EXPECT_EQ(Form->TabPageControl->count(), 1);
  EXPECT_EQ(Form->TabPageControl->tabText(0), QStringLiteral(" alpha.png"));
}

TEST_F(OpenRoadTest, AMultiPageTiffOpensThePagesOfTheRangeAndTheLastOne) {
  // Eleven pages are numbered 0 to 10, so 10 is the last page there is.
  const QString tif = MultiPageTiff(11);
  struct TCase {
    int To;
    std::vector<int> Pages;
  };
  // With a step of 3 from page 0, a range to 9 ends exactly on a step and gives 0, 3, 6, 9. A
  // range to 10 misses its end, so page 10 is added after 9. The first case also shows that an end
  // already reached is not opened twice.
  for (const TCase& c : {TCase{9, {0, 3, 6, 9}}, TCase{10, {0, 3, 6, 9, 10}}}) {
    const int before = Projects();
    // Fills in the first page, the last page and the step in the order of the form's edits, then
    // closes it with result 1.
    ScopedModalFormAnswerer answer([&c](QDialog& d) {
      auto& f = dynamic_cast<TFormInputQuery_Edits&>(d);
      f.SpinEdits(0)->SetValue(0);
      f.SpinEdits(1)->SetValue(c.To);
      f.SpinEdits(2)->SetValue(3);
      return 1;
    });
    Open({tif});
    // The projects of the first case stay open, so only the difference counts: 4 new ones, then 5
    // more.
    ASSERT_EQ(Projects() - before, int(c.Pages.size())) << "To " << c.To;
    for (size_t k = 0; k < c.Pages.size(); ++k) {
      const TKavro_Project* p = G_ProjectsShell->Item(before + int(k));
      EXPECT_EQ(p->FrameIndex, c.Pages[k]);
      EXPECT_TRUE(p->IsFrame);
      // Page 9, for example, must be 8 + 9 = 17 pixels wide, which proves that the right page was
      // read and not just the right number stored.
      EXPECT_EQ(p->CanvasWidth, 8 + c.Pages[k]);
    }
    EXPECT_EQ(G_CurrentProject, G_ProjectsShell->Item(Projects() - 1));
    EXPECT_EQ(G_Output->Background->Width(), 8 + c.Pages.back());
  }
  // Tab 1 still belongs to the first case, whose second page was page 3.
  EXPECT_EQ(Form->TabPageControl->tabText(1), QStringLiteral(" pages_Frame_3.tif"));
}

TEST_F(OpenRoadTest, AProjectFileOpensWithItsLayersAndMissingNamesAreSkipped) {
  Open({Picture(QStringLiteral("alpha.png"), 16, 12, qRgba(0, 0, 255, 200))});
  ASSERT_EQ(G_Output->ImgLayerCount(), 1);
  // Layer pictures may still be on their way to disc in the background. The project file is
  // written only after those saves have ended.
  BackgroundSave_WaitAll();
  const QString kcs = Temp.File(QStringLiteral("saved.kcs"));
  ProjectDescriptorWrite(kcs);
  // One missing name stands before the real project and one after it, so skipping must neither end
  // the list nor leave an empty project behind.
  Open({Temp.File(QStringLiteral("missing.jpg")), kcs, Temp.File(QStringLiteral("missing.kcs"))});
  ASSERT_EQ(Projects(), 2);
  ASSERT_TRUE(Project_IsOpen());
  EXPECT_EQ(G_CurrentProject, G_ProjectsShell->Item(1));
  EXPECT_EQ(G_Output->ImgLayerCount(), 1);
  EXPECT_EQ(G_Output->Background->Width(), 16);
  EXPECT_EQ(G_CurrentProject->SavedState, SAVEDSTATE_PICTURE | SAVEDSTATE_PROJECT);
  EXPECT_EQ(G_CurrentProject->ProjectFileName, kcs);
}

TEST_F(OpenRoadTest, OpeningASecondPictureParksTheFirstAndTheTabBringsItBack) {
  // A parked project stays in memory while there is room, else it is written to its folder:
  // either way its pictures, view and undo steps come back with its tab.
  const int64_t savedLimit = Undo_MemoryLimit;
  for (const bool inMemory : {true, false}) {
    SCOPED_TRACE(inMemory ? "in memory" : "on disc");
    // A limit of 0 leaves no room in memory, which forces the parked project to disc.
    Undo_MemoryLimit = inMemory ? savedLimit : 0;
    const QString first = Picture(QStringLiteral("first.png"), 30, 20, qRgba(10, 20, 30, 100));
    const QString second = Picture(QStringLiteral("second.jpg"), 40, 25, qRgb(200, 100, 50));
    Open({first});
    // The zoom is deliberately not a whole per cent, so the rounding by the stored value shows
    // when the project returns.
    View_Zoom = 0.333f;
    // One step on the background, to be undone once the project is back.
    Undo_AddLayerRecord(0);
    // The undo record is taken before the fill and this copy holds the same state. Undo must later
    // turn the red background back into exactly this picture.
    TBitmap unchanged;
    unchanged.Assign(*G_Output->Background);
    G_Output->Background->Canvas().Brush.Color = clRed;
    G_Output->Background->Canvas().FillRect(Rect(0, 0, 30, 20));
    TBitmap layer;
    Layers_LoadBitmap(false, 1, layer);
    Open({second});
    ASSERT_EQ(Projects(), 2);
    // A parked project is marked as not ready, and its data and environment files exist in both
    // cases. The background file tells the cases apart: it is there only when the project went to
    // disc.
    EXPECT_FALSE(G_ProjectsShell->Item(0)->Ready);
    EXPECT_TRUE(QFile::exists(TempFile_ProjectDatName(0)));
    EXPECT_TRUE(QFile::exists(TempFile_ProjectFolder(0) + QStringLiteral("environment.dat")));
    EXPECT_EQ(QFile::exists(TempFile_ProjectBackgroundName(0)), !inMemory);
    // The second picture is a .jpg without alpha, so it has no layer. A count of 1 would mean that
    // the first project's layer was left in the output.
    EXPECT_EQ(G_Output->ImgLayerCount(), 0);
    EXPECT_EQ(G_Output->Background->Width(), 40);

    Form->TabPageControl->setCurrentIndex(0);  // the user picks the first tab
    ASSERT_EQ(G_CurrentProject, G_ProjectsShell->Item(0));
    EXPECT_TRUE(G_CurrentProject->Ready);
    EXPECT_FALSE(G_ProjectsShell->Item(1)->Ready);
    ASSERT_EQ(G_Output->ImgLayerCount(), 1);
    EXPECT_EQ(G_Output->Background->Width(), 30);
    TBitmap layerBack;
    Layers_LoadBitmap(false, 1, layerBack);
    EXPECT_TRUE(PicturesEqual(layer, layerBack));
    EXPECT_FLOAT_EQ(View_Zoom, 0.33f);  // the stored zoom is whole per cent
    ASSERT_TRUE(Form->Command(QStringLiteral("Undo2"))->isEnabled());
    // The undo step was recorded before the project was parked, so it works only if the undo
    // history was parked and brought back as well.
    Form->Command(QStringLiteral("Undo2"))->trigger();
    EXPECT_TRUE(PicturesEqual(unchanged, *G_Output->Background));

    // Closing it (its changes given up) leaves the other one, renumbered to the first folder.
    {
      // The first project has a layer and was never saved, so closing it asks. The answer yes
      // gives the changes up, and it holds only inside this block.
      ScopedDialogAnswerer giveUp(mrYes);
      ASSERT_TRUE(RunMenu(Form, {QStringLiteral("File"), QStringLiteral("Close File")}));
      QStringList asked;
      for (const TDialogRequest& r : DialogLog()) asked << r.Text;
      EXPECT_TRUE(
          asked.contains(QStringLiteral("The Project contains Layers and was not saved!: Close without saving ?")))
          << asked.join(QLatin1String(" | ")).toStdString();
    }
    ASSERT_EQ(Projects(), 1);
    ASSERT_TRUE(Project_IsOpen());
    EXPECT_EQ(G_Output->Background->Width(), 40);
    EXPECT_EQ(Form->TabPageControl->count(), 1);
    EXPECT_EQ(Form->TabPageControl->tabText(0), QStringLiteral(" second.jpg"));
    // Closing the second project as well empties the list, so the next pass finds its two projects
    // at 0 and 1 again.
    ASSERT_TRUE(RunMenu(Form, {QStringLiteral("File"), QStringLiteral("Close File")}));
    EXPECT_EQ(Projects(), 0);
    // isVisibleTo asks whether the tabs would show if the window did, so the result does not
    // depend on the window being on the screen.
    EXPECT_FALSE(Form->TabPageControl->isVisibleTo(Form));
  }
  Undo_MemoryLimit = savedLimit;
}

TEST_F(OpenRoadTest, ClosingTheMiddleOfThreeProjectsRenumbersTheLastOne) {
  // The widths 11, 12 and 13 tell the three projects apart after their numbers have changed.
  Open({Picture(QStringLiteral("a.jpg"), 11, 5, qRgb(1, 1, 1)), Picture(QStringLiteral("b.jpg"), 12, 5, qRgb(1, 1, 1)),
        Picture(QStringLiteral("c.jpg"), 13, 5, qRgb(1, 1, 1))});
  ASSERT_EQ(Projects(), 3);
  Form->TabPageControl->setCurrentIndex(1);
  ASSERT_EQ(G_Output->Background->Width(), 12);
  ASSERT_TRUE(RunMenu(Form, {QStringLiteral("File"), QStringLiteral("Close File")}));
  EXPECT_EQ(Projects(), 2);
  EXPECT_EQ(Form->TabPageControl->count(), 2);
  EXPECT_EQ(Form->TabPageControl->tabText(1), QStringLiteral(" c.jpg"));
  // The last project moves from number 2 to 1, and its folder has to move with it: the data file
  // is now in folder 1 and folder 2 is gone.
  EXPECT_TRUE(QFile::exists(TempFile_ProjectDatName(1)));
  EXPECT_FALSE(QDir(TempFile_ProjectFolderName(2)).exists());
  Form->TabPageControl->setCurrentIndex(1);
  EXPECT_EQ(G_Output->Background->Width(), 13);
  // The size in the title is that of the picture at three bytes a pixel: 13 x 5 x 3 = 195.
  EXPECT_TRUE(Form->windowTitle().endsWith(QStringLiteral(" : 195 bytes    13 X 5 DPI= 96")))
      << Form->windowTitle().toStdString();
}

// A parked project keeps its view in its folder's environment file, read back when its tab is picked.
TEST_F(OpenRoadTest, TheEnvironmentFileRestoresTheViewState) {
  Open({Picture(QStringLiteral("env.jpg"), 30, 20, qRgb(1, 2, 3))});
  View_Zoom = 0.333f;
  G_WorkArea = {1, 2, 25, 18};
  G_CurrentToolId = ToolId::Lasso;
  G_EditMode = 1;
  G_TextLayersCurrent = false;
  // A second picture parks the first.
  Open({Picture(QStringLiteral("other.jpg"), 40, 30, qRgb(4, 5, 6))});
  ASSERT_EQ(Projects(), 2);
  QFile f(TempFile_ProjectFolder(0) + QStringLiteral("environment.dat"));
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  QList<QByteArray> lines = f.readAll().split('\n');
  f.close();
  // Splitting at LF leaves an empty piece after the last line, hence 17 for 16 lines. Each piece
  // keeps its CR, which the comparisons below include.
  ASSERT_EQ(lines.size(), 17);  // 16 lines, each ended by CR LF
  EXPECT_EQ(lines[0], QByteArray("Kavro Environment Data file v.\r"));
  // The zoom is stored as a whole per cent, so 0.333 becomes 33 and comes back as 0.33.
  EXPECT_EQ(lines[5], QByteArray("33\r"));

  // All of these are set to other values first, so the expected ones can only come from the first
  // project's file.
  View_Zoom = 1;
  G_WorkArea = {};
  G_EditMode = 0;
  G_TextLayersCurrent = true;  // the list kind comes from the file
  Form->TabPageControl->setCurrentIndex(0);  // the user picks the first tab
  ASSERT_EQ(G_CurrentProject, G_ProjectsShell->Item(0));
  EXPECT_FLOAT_EQ(View_Zoom, 0.33f);
  EXPECT_EQ(G_WorkArea.WorkArea_Right, 25);
  EXPECT_EQ(G_WorkArea.WorkArea_Bottom, 18);
  EXPECT_FALSE(G_TextLayersCurrent);
  EXPECT_EQ(G_EditMode, 1);

  // A layer mode other than 0 or 1 is ignored; a tool id keeps its low byte.
  Form->TabPageControl->setCurrentIndex(1);
  lines[13] = "5\r";
  // 300 does not fit into a byte: 300 - 256 = 44, the id expected below.
  lines[14] = "300\r";
  // Opening for writing empties the file first. Joined with LF, the pieces give the same line ends
  // as before, because each still carries its CR and the last one is empty.
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(lines.join('\n'));
  f.close();
  Form->TabPageControl->setCurrentIndex(0);
  ASSERT_EQ(G_CurrentProject, G_ProjectsShell->Item(0));
  EXPECT_FALSE(G_TextLayersCurrent);
  EXPECT_EQ(G_CurrentToolId, ToolId_FromByte(44));

  // A short file fails and says so.
  Form->TabPageControl->setCurrentIndex(1);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  // Four lines stand where sixteen are expected, so reading runs out before the view is complete.
  f.write("Kavro Environment Data file v.\r\n6.5.8\r\n658\r\n0\r\n");
  f.close();
  // The handler runs inside setCurrentIndex, so its exception comes out of this call.
  EXPECT_THROW(Form->TabPageControl->setCurrentIndex(0), EKavroError);
  G_TextLayersCurrent = false;
  G_EditMode = 0;
}

TEST_F(OpenRoadTest, ALayeredPsdOpensWithItsLayersAndTheMergedPictureHidden) {
  const QString psd = Temp.File(QStringLiteral("layers.psd"));
  ASSERT_TRUE(WritePsd(psd));
  // The import leaves the merged picture in this global container, so it must exist before the
  // file is opened. It is dropped again at the end of the test.
  G_ObjectContainer = std::make_unique<TKavroObject_Container>();
  Open({psd});
  ASSERT_TRUE(Project_IsOpen());
  EXPECT_EQ(G_CurrentProject->ResolutionX, 120);
  EXPECT_EQ(G_Output->Background->Width(), 6);
  ASSERT_EQ(G_Output->ImgLayerCount(), 2);
  const TKavro_Output_Img_Layer& top = *G_Output->ImgLayer(1);
  EXPECT_EQ(top.X, 2);
  EXPECT_EQ(top.Y, 1);
  // 128 / 255 is 50.2 per cent, kept as the whole number 50.
  EXPECT_EQ(top.Transparency, 50);  // opacity 128 of 255
  EXPECT_FALSE(top.Visible);
  const TKavro_Output_Img_Layer& merged = *G_Output->ImgLayer(2);
  EXPECT_EQ(merged.Name, QStringLiteral("PSD Merged (Added Importing)"));
  EXPECT_FALSE(merged.Visible);
  // The merged picture stays as the staging object, opaque.
  ASSERT_FALSE(G_ObjectContainer->IsEmpty(-2));
  QString name;
  G_ObjectContainer->GetName(-2, name);
  EXPECT_EQ(name, QStringLiteral("PSD Merged (Added Importing)"));
  TKavroObject staged;
  ASSERT_TRUE(G_ObjectContainer->GetObject(-2, false, staged));
  // Takes over the bitmap that GetObject handed out, so that it is freed when the test ends.
  std::unique_ptr<TBitmap> picture(staged.Bitmap);
  EXPECT_EQ(picture->Width(), 6);
  EXPECT_EQ(picture->PixelFormat(), pf32bit);
  // The fourth byte of a pixel is its alpha, and here 0 stands for opaque.
  EXPECT_EQ(picture->ScanLine(0)[3], 0);
  G_ObjectContainer.reset();
}

TEST_F(OpenRoadTest, TheOpenAndCloseCommandsHaveHandlers) {
  // Looks the commands up by name, so a command that was renamed or never connected shows up here
  // by its name.
  for (const char* name : {"MenuItem_File_OpenFile", "MenuItem_File_OpenKavro", "MenuItem_File_Close",
                           "MenuItem_File_CloseAll"})
    EXPECT_TRUE(Form->HasCommandHandler(QLatin1String(name))) << name;
}

}  // namespace
