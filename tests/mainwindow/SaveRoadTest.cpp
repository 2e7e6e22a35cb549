// Saving pictures and projects: the writers, the proposed names and what a failed save leaves.
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtGui/QImage>

#include "UserPath.h"
#include "base/Globals.h"
#include "base/Kavro_GlobalOptions.h"
#include "base/RegistrySettings.h"
#include "base/Utils.h"
#include "dialogs/FormLayers.h"
#include "dialogs/FormTools.h"
#include "dialogs/PaletteFrame.h"
#include "document/KavroMask.h"
#include "document/Kavro_Editor_BackgroundSave.h"
#include "document/Kavro_Editor_Functions.h"
#include "document/Kavro_Editor_Project_Types.h"
#include "document/Kavro_Editor_ViewCoords.h"
#include "document/Kavro_Output.h"
#include "mainwindow/FormMain.h"
#include "platform/imaging/ImageEnIO.h"
#include "platform/vcl/Bitmap.h"
#include "platform/vcl/StringList.h"
#include "platform/vcl/SysUtils.h"
#include "platform/win/Dialogs.h"

namespace {

// These tests run the save commands of the File menu with scripted dialog answers, then check the
// files on disc, the current project's names and SavedState, and the dialogs that were asked for.
// A test makes a small flat-coloured picture, opens it so that it becomes G_CurrentProject,
// installs an answerer and only then runs the command, because the questions come up while the
// command runs. DialogLog is read inside the answerer's scope, and its sizes and indexes count the
// requests of that scope's command. The saving options, the last folders and the current project
// are globals, so the tests set the ones they depend on before saving.
class SaveRoadTest : public UserPathTest {
 protected:
  // An ASSERT that fails in a helper returns from the helper only; the test that called it goes
  // on, with the failure recorded.
  void Open(const QString& Name) {
    UserPathTest::OpenPicture(Name);
    ASSERT_TRUE(Project_IsOpen());
  }
  // The extension of Name chooses the file format. The check is an EXPECT because ASSERT cannot be
  // used in a function that returns a value.
  QString Picture(const QString& Name, QImage::Format Format, QRgb Color) {
    QImage image(24, 16, Format);
    image.fill(Color);
    const QString path = Temp.File(Name);
    EXPECT_TRUE(image.save(path));
    return path;
  }
  // A file dialog that picks Name; every other question is answered Yes.
  static TDialogAnswerer Pick(const QString& Name) {
    // Name is captured by value, since the answerer is called after Pick has returned.
    return [Name](const TDialogRequest& r) {
      TDialogAnswer a;
      a.Result = mrYes;
      if (r.Kind == dkSaveFile || r.Kind == dkOpenFile) {
        a.Result = mrOk;
        a.FileNames = {Name};
      }
      return a;
    };
  }
  void SaveAs() { ASSERT_TRUE(RunMenu(Form, {QStringLiteral("File"), QStringLiteral("Save Picture As..")})); }
  void SaveProject() { ASSERT_TRUE(RunMenu(Form, {QStringLiteral("File"), QStringLiteral("Save Kavro Project..")})); }
  void QuickSave() { ASSERT_TRUE(RunMenu(Form, {QStringLiteral("File"), QStringLiteral("Quick Save")})); }
};

TEST_F(SaveRoadTest, APictureSavedAsJpegOrPngOpensAgainWithItsPixels) {
  const QString source = Picture(QStringLiteral("source.bmp"), QImage::Format_RGB32, qRgb(200, 100, 50));
  // Tolerance is the difference allowed per colour channel: JPEG is lossy, so 200 may come back as
  // 194 to 206, while PNG must give the exact value.
  struct TCase {
    const char* Name;
    int Tolerance;
  };
  // The desktop's file dialog rather than the program's save window (a program option).
  G_GlobalOptions->GL_OPT_SAVE_DLGSTYLE = 0;
  for (const TCase& c : {TCase{"out.jpg", 6}, TCase{"out.png", 0}}) {
    Open(source);
    // SavedState holds flags; cleared here, the value checked below can come only from this save.
    G_CurrentProject->SavedState = 0;
    const QString target = Temp.File(QLatin1String(c.Name));
    {
      ScopedDialogAnswerer answer(Pick(target));
      SaveAs();
      ASSERT_FALSE(DialogLog().empty());
      EXPECT_EQ(DialogLog()[0].Kind, dkSaveFile);
      EXPECT_EQ(DialogLog()[0].Value, QStringLiteral("source_edited.bmp"));  // the source exists
    }
    ASSERT_TRUE(QFile::exists(target)) << c.Name;
    const TKavro_Project& p = *G_CurrentProject;
    // Saving as a picture moves all four names to the new file, the source name included, so the
    // project no longer refers to source.bmp.
    EXPECT_EQ(p.FileName, target);
    EXPECT_EQ(p.PictureFileName, target);
    EXPECT_EQ(p.FirstSavedFileName, target);
    EXPECT_EQ(p.SourceFileName, target);
    EXPECT_EQ(p.SavedState, SAVEDSTATE_PICTURE);
    EXPECT_EQ(p.SaveMode, TSaveMode::ThreeSamples);
    EXPECT_EQ(G_LastFolder_SaveRaster, QDir(Temp.Path()).absolutePath() + QLatin1Char('/'));
    EXPECT_EQ(Form->TabPageControl->tabText(G_ProjectsShell->ActiveIndex), QStringLiteral(" out.") + QFileInfo(target).suffix());
    if (QLatin1String(c.Name).endsWith(QLatin1String(".jpg"))) {
      EXPECT_EQ(p.JpegQuality, 100);  // the source's quality, not the remembered one
    }

    Open(target);
    // The picture is 24 by 16 in one colour, so row 8 lies well inside it. At three bytes a pixel,
    // pixel 10 starts at byte 10 * 3 = 30.
    const uint8_t* row = static_cast<const uint8_t*>(G_Output->Background->ScanLine(8));
    EXPECT_EQ(G_Output->Background->Width(), 24);
    EXPECT_NEAR(row[30], 50, c.Tolerance) << c.Name;  // blue, green, red of pixel 10
    EXPECT_NEAR(row[31], 100, c.Tolerance) << c.Name;
    EXPECT_NEAR(row[32], 200, c.Tolerance) << c.Name;
  }
}

TEST_F(SaveRoadTest, AProjectWithLayersIsSavedThroughTheProjectDialogAndOpensWithThem) {
  // The alpha of 200 matters: this picture opens with one image layer, which gives the project a
  // layer to save.
  Open(Picture(QStringLiteral("alpha.png"), QImage::Format_ARGB32, qRgba(0, 0, 255, 200)));
  ASSERT_EQ(G_Output->ImgLayerCount(), 1);
  G_CurrentProject->SavedState = 0;
  G_LastFolder_SaveProject = Temp.Path();
  const QString kcs = Temp.File(QStringLiteral("layers.kcs"));
  {
    ScopedDialogAnswerer answer(Pick(kcs));
    SaveProject();
    ASSERT_EQ(DialogLog().size(), 1u);
    EXPECT_EQ(DialogLog()[0].Filter, QStringLiteral("Kavro 4.0 Project|*.kcs"));
    // The proposal is the remembered project folder plus the picture's name without its extension,
    // so alpha.png gives "/alpha" in that folder.
    EXPECT_EQ(DialogLog()[0].Value, QDir(Temp.Path()).absolutePath() + QStringLiteral("/alpha"));
  }
  EXPECT_TRUE(QFile::exists(kcs));
  // Saving a project sets the picture flag as well as its own, whereas Save Picture As sets the
  // picture flag alone.
  EXPECT_EQ(G_CurrentProject->SavedState, SAVEDSTATE_PICTURE | SAVEDSTATE_PROJECT);
  EXPECT_EQ(G_CurrentProject->FileName, kcs);
  EXPECT_EQ(G_CurrentProject->FirstSavedFileName, kcs);
  EXPECT_EQ(G_LastFolder_SaveProject, QDir(Temp.Path()).absolutePath() + QLatin1Char('/'));

  Open(kcs);
  // Opening the saved project adds a second one beside the first, so the G_Output checks below
  // look at the reopened copy.
  EXPECT_EQ(G_ProjectsShell->Count(), 2);
  EXPECT_EQ(G_Output->ImgLayerCount(), 1);
  EXPECT_EQ(G_Output->Background->Width(), 24);
}

TEST_F(SaveRoadTest, QuickSaveOfAPictureWritesBesideItUnderTheSuffixThenOverwritesThatName) {
  const QString photo = Picture(QStringLiteral("photo.jpg"), QImage::Format_RGB32, qRgb(30, 60, 90));
  // The suffixed name is taken too: the next free one is numbered.
  QFile::copy(photo, Temp.File(QStringLiteral("photo_edited.jpg")));
  Open(photo);
  // photo.jpg exists, so the suffix gives photo_edited.jpg; that exists as well, so the number (1)
  // is added before the extension.
  const QString expected = Temp.File(QStringLiteral("photo_edited(1).jpg"));
  EXPECT_EQ(Form->SuggestSaveName(), QDir::cleanPath(expected));
  {
    ScopedDialogAnswerer answer(Pick(QString()));
    QuickSave();
    EXPECT_TRUE(DialogLog().empty());  // no dialog, and nothing to overwrite
  }
  ASSERT_TRUE(QFile::exists(expected));
  EXPECT_EQ(G_CurrentProject->FileName, QDir::cleanPath(expected));
  // Saved once, the name is final: the next quick save overwrites it, asking first.
  EXPECT_EQ(Form->SuggestSaveName(), QDir::cleanPath(expected));
  {
    // The No answers the overwrite question; the one logged request shows that it was asked.
    ScopedDialogAnswerer answer(mrNo);
    QuickSave();
    ASSERT_EQ(DialogLog().size(), 1u);
    EXPECT_EQ(DialogLog()[0].Kind, dkMessageDlg);
  }
  G_GlobalOptions->GL_OPT_ASKOWQUICKSAVE = false;
  {
    ScopedDialogAnswerer answer(mrNo);
    QuickSave();
    // An EXPECT, unlike an ASSERT, lets the test go on to the line that switches the option back
    // on.
    EXPECT_TRUE(DialogLog().empty());
  }
  G_GlobalOptions->GL_OPT_ASKOWQUICKSAVE = true;
}

TEST_F(SaveRoadTest, ANewFrameProposesItsFrameNameAndANameWithoutExtensionTheBitmap) {
  Open(Picture(QStringLiteral("page.png"), QImage::Format_RGB32, qRgb(1, 2, 3)));
  G_CurrentProject->IsFrame = true;
  G_CurrentProject->FrameIndex = 4;
  // The frame number goes in unchanged between the base name and the extension: page.png with
  // FrameIndex 4 gives page_Frame_4.png.
  EXPECT_EQ(QFileInfo(Form->SuggestSaveName()).fileName(), QStringLiteral("page_Frame_4.png"));
  G_CurrentProject->IsFrame = false;
  // This name has neither folder nor extension, so the proposal takes the folder from
  // G_LastFolder_SaveRaster and the extension .bmp.
  G_CurrentProject->SetFileName(QStringLiteral("Untitled"));
  G_LastFolder_SaveRaster = Temp.Path();
  EXPECT_EQ(Form->SuggestSaveName(), IncludeBackslash(Temp.Path()) + QStringLiteral("Untitled.bmp"));
}

TEST_F(SaveRoadTest, TheRememberedJpegQualityIsProposedAtNinetyAtLeast) {
  Open(Picture(QStringLiteral("q.png"), QImage::Format_RGB32, qRgb(1, 2, 3)));
  // The proposal is the larger of the stored quality and 90: 80 is raised to 90, 95 stays as it
  // is.
  for (const auto& [stored, proposed] : {std::pair{80, 90}, std::pair{95, 95}}) {
    RegWriteInteger(QStringLiteral("Settings_General"), QStringLiteral("Last_JPEG_Qty"), stored);
    TImageEnIO writer;
    Form->SetDefaultSaveParams(writer);
    EXPECT_EQ(writer.Params.JPEG_Quality, proposed);
    EXPECT_EQ(writer.Params.DpiX, G_CurrentProject->ResolutionX);
    EXPECT_EQ(writer.Params.ICO_Sizes.front().cx, 16);  // (24 + 16) / 2 is under 32
  }
}

TEST_F(SaveRoadTest, AFailedSaveLeavesTheProjectUnsavedAndItsNamesAsTheyWere) {
  const QString photo = Picture(QStringLiteral("keep.png"), QImage::Format_RGB32, qRgb(5, 6, 7));
  Open(photo);
  TKavro_Project& p = *G_CurrentProject;
  p.SavedState = 0;
  // The folder is never created, so the writer cannot make the file, although the dialog itself is
  // answered with OK.
  const QString missing = Temp.File(QStringLiteral("no_such_folder/out.png"));
  G_GlobalOptions->GL_OPT_SAVE_DLGSTYLE = 0;
  {
    ScopedDialogAnswerer answer(Pick(missing));
    SaveAs();
    // The file dialog, then the reason the file could not be written.
    ASSERT_EQ(DialogLog().size(), 2u);
    EXPECT_FALSE(DialogLog()[1].Text.isEmpty());
  }
  // The state and names may change only after a successful write; the first saved name, empty
  // until then, must stay empty.
  EXPECT_EQ(p.SavedState, 0);
  EXPECT_EQ(p.FileName, photo);
  EXPECT_TRUE(p.FirstSavedFileName.isEmpty());
  EXPECT_FALSE(QFile::exists(missing));
  {
    ScopedDialogAnswerer answer(Pick(Temp.File(QStringLiteral("no_such_folder/p.kcs"))));
    SaveProject();
    ASSERT_EQ(DialogLog().size(), 2u);  // after the file dialog the writer says so, and why
    EXPECT_TRUE(DialogLog()[1].Text.endsWith(QStringLiteral("does not exist"))) << DialogLog()[1].Text.toStdString();
  }
  // The failed project save must set neither flag and must not give the project the .kcs name.
  EXPECT_EQ(p.SavedState, 0);
  EXPECT_EQ(p.FileName, photo);
}

}  // namespace
