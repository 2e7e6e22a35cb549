/*
 * Checks the life of a project: its defaults and names, its place in the shell, how it is made
 * from a picture, a project file or a layered PSD, and how saves and changed settings mark it. The
 * tests work on the globals G_CurrentProject, G_Output and G_ProjectsShell that the fixture
 * provides. A new current project is made only after Editor_FreeOutput has let go of the output
 * before it. Options, object container and view callback are global as well, so a test that sets
 * one up also takes it down.
 */
#include <gtest/gtest.h>

#include <QtCore/QFile>
#include <functional>
#include <memory>
#include <vector>

#include "DocumentFixture.h"
#include "base/Kavro_GlobalOptions.h"
#include "document/ImageIO.h"
#include "document/KavroMask.h"
#include "document/KavroObject.h"
#include "document/KavroObject_Container.h"
#include "document/Kavro_Editor_Functions.h"
#include "document/Kavro_Editor_Notifications.h"
#include "document/Kavro_Editor_ProjectFile.h"
#include "document/Kavro_Editor_ProjectLife.h"
#include "document/Kavro_Editor_Project_Types.h"
#include "document/Kavro_Output.h"
#include "platform/imaging/ImageEnView.h"
#include "platform/vcl/Bitmap.h"
#include "platform/vcl/SysUtils.h"
#include "platform/win/Dialogs.h"
#include "support/TestPictures.h"

using Project = DocumentTest;

TEST_F(Project, NewProjectHasItsDefaults) {
  TKavro_Project p;
  EXPECT_EQ(p.UndoDepth, 200);
  EXPECT_EQ(p.UndoPosition, 0);
  EXPECT_EQ(p.GridX, 10);
  EXPECT_EQ(p.GridY, 10);
  EXPECT_EQ(p.ResolutionX, 120);
  EXPECT_EQ(p.ResolutionY, 120);
  EXPECT_EQ(p.CurrentTxtLayerIndex, 1);
  EXPECT_EQ(p.CurrentImgLayerIndex, 0);
  EXPECT_EQ(p.SaveMode, TSaveMode::ThreeSamples);
  EXPECT_EQ(p.JpegQuality, 100);
  EXPECT_EQ(p.SavedState, 0);
  EXPECT_TRUE(p.UseGlobalSaveSuffix && p.UseGlobalNewLayerName && p.UseGlobalBackgroundName &&
              p.UseGlobalLayerFromCopyName);
  // Undo records are numbered from 1 to 1000. Both neighbours, 0 and 1001, raise an assertion
  // error instead of reaching outside the array.
  for (int s = 1; s <= 1000; ++s) ASSERT_FALSE(p.UndoRecords[s].InUse);
  EXPECT_THROW(p.UndoRecords[0], EAssertionFailed);
  EXPECT_THROW(p.UndoRecords[1001], EAssertionFailed);
}

TEST_F(Project, EffectiveNamesFollowTheGlobalOptionsWhileFlagged) {
  GlobalOptions_Initialize();
  TKavro_Project p;
  EXPECT_EQ(p.ProjectSaveSuffix, QStringLiteral("_edited"));
  // While the flag is set, SaveSuffix() follows the option at once, yet the project's own text
  // stays "_edited". Clearing the flag brings that text back into use.
  G_GlobalOptions->GL_OPT_SAVE_SUFFIX = QStringLiteral("_new");
  EXPECT_EQ(p.SaveSuffix(), QStringLiteral("_new"));
  EXPECT_EQ(p.ProjectSaveSuffix, QStringLiteral("_edited"));
  p.UseGlobalSaveSuffix = false;
  EXPECT_EQ(p.SaveSuffix(), QStringLiteral("_edited"));
  p.UseGlobalBackgroundName = false;
  p.ProjectBackgroundName = QStringLiteral("Base");
  EXPECT_EQ(p.BackgroundLayerName(), QStringLiteral("Base"));
  // These two flags are still set, so clearing the others has not touched them.
  EXPECT_EQ(p.NewLayerName(), QStringLiteral("Layer"));
  EXPECT_EQ(p.LayerFromCopyName(), QStringLiteral("Layer From Copy"));
  G_GlobalOptions->GL_OPT_SAVE_SUFFIX = QStringLiteral("_edited");
  GlobalOptions_Finalize();
}

TEST_F(Project, SetFileNameSortsProjectAndPictureNames) {
  struct Case {
    const char* name;
    bool project;
    bool picture;
  };
  // FileName takes any name. The extension, in either case, decides whether the project name or
  // the picture name is filled as well; an unknown or absent one fills neither.
  for (const Case c : {Case{"/a/b.kcs", true, false}, Case{"/a/b.jpg", false, true}, Case{"/a/b.JPG", false, true},
                       Case{"/a/b.xyz", false, false}, Case{"/a/noext", false, false}}) {
    TKavro_Project p;
    p.SetFileName(QString::fromLatin1(c.name));
    EXPECT_EQ(p.FileName, QString::fromLatin1(c.name));
    EXPECT_EQ(!p.ProjectFileName.isEmpty(), c.project) << c.name;
    EXPECT_EQ(!p.PictureFileName.isEmpty(), c.picture) << c.name;
  }
}

TEST_F(Project, ThumbnailFitsTheCompositionInto100Pixels) {
  struct Case {
    int w, h, tw, th;
  };
  // The longer side is brought down to 100 and the other follows: 300 x 100 becomes 100 x 33, the
  // third of a pixel being dropped. 40 x 80 already fits and is not enlarged.
  for (const Case c : {Case{300, 100, 100, 33}, Case{40, 80, 40, 80}, Case{100, 300, 33, 100}}) {
    G_Output->Composition->SetSize(c.w, c.h);
    G_CurrentProject->UpdateThumbnail();
    EXPECT_EQ(G_CurrentProject->Thumbnail->Width(), c.tw);
    EXPECT_EQ(G_CurrentProject->Thumbnail->Height(), c.th);
  }
}

TEST_F(Project, ShellAddsActivatesAndDeletes) {
  TKavro_Projects_Shell shell;
  std::vector<int> added, removed;
  // The callbacks note the index of each project added or removed, to be compared at the end.
  shell.OnProjectAdded = [&](TKavro_Projects_Shell*, int i) { added.push_back(i); };
  shell.OnProjectRemoved = [&](TKavro_Projects_Shell*, int i) { removed.push_back(i); };
  TKavro_Project* a = shell.AddProject(true);
  // Added without being activated, so the active index stays at 0 until it is set.
  TKavro_Project* b = shell.AddProject(false);
  EXPECT_EQ(shell.ActiveIndex, 0);
  EXPECT_EQ(shell.ActiveProject(), a);
  EXPECT_EQ(b->Shell, &shell);
  shell.SetActiveIndex(1);
  EXPECT_EQ(shell.ActiveProject(), b);
  // Two projects make 1 the last valid index. Selecting or fetching beyond it is an error, whereas
  // deleting beyond it does nothing.
  EXPECT_THROW(shell.SetActiveIndex(2), EAssertionFailed);
  EXPECT_THROW(shell.Item(2), EAssertionFailed);
  shell.DeleteProject(5);  // ignored
  shell.DeleteProject(0);
  EXPECT_EQ(shell.Count(), 1);
  // The projects after a deleted one move down, so an index kept from before may mean another
  // project now.
  EXPECT_EQ(shell.Item(0), b);
  EXPECT_EQ(added, (std::vector<int>{0, 1}));
  // The ignored deletion of index 5 was not reported; only the real one was.
  EXPECT_EQ(removed, (std::vector<int>{0}));
}

TEST_F(Project, APictureBecomesANewProjectThatASaveRenames) {
  // Set so that the check below can show that a new project starts without the mask of the one
  // before.
  G_Mask->Active = true;
  Editor_FreeOutput();  // the project before is parked
  TBitmap picture(30, 20, pf24bit);
  TKavro_Project& p =
      Project_CreateFromPicture(std::move(picture), QStringLiteral("/pictures/frames.gif"), 300, 150, true, 4);
  EXPECT_EQ(&p, G_CurrentProject);
  EXPECT_EQ(G_ProjectsShell->Count(), 2);
  EXPECT_EQ(G_ProjectsShell->ActiveIndex, 1);
  // The project points to the same output the global owns, so the two must change together.
  ASSERT_EQ(p.Output, G_Output.get());
  EXPECT_EQ(G_Output->Background->Width(), 30);
  // The picture was moved into the background, not copied, and the caller's bitmap is left empty.
  EXPECT_TRUE(picture.Empty());
  EXPECT_EQ(p.FileName, QStringLiteral("/pictures/frames.gif"));
  EXPECT_EQ(p.SourceFileName, p.FileName);
  EXPECT_EQ(p.PictureFileName, p.FileName);
  // A project made from a picture file counts as saved as a picture from the start.
  EXPECT_EQ((std::vector<int>{p.ResolutionX, p.ResolutionY, p.IsFrame, p.FrameIndex, p.SavedState}),
            (std::vector<int>{300, 150, 1, 4, SAVEDSTATE_PICTURE}));
  EXPECT_EQ(p.SaveMode, TSaveMode::ThreeSamples);
  EXPECT_TRUE(p.Ready);
  EXPECT_FALSE(G_Mask->Active);

  // The thumbnail is drawn from the composition, so it needs a picture before a save refreshes it.
  G_Output->Composition->Assign(*G_Output->Background);
  Project_MarkPictureSaved(p, QStringLiteral("/out/a.png"), 85, TSaveMode::Transparent);
  // A second save to another name tells what follows the latest save (name, quality, save mode)
  // from what keeps the first, FirstSavedFileName. The frame index, 4 before, is 0 afterwards.
  Project_MarkPictureSaved(p, QStringLiteral("/out/b.jpg"), 70, TSaveMode::ThreeSamples);
  EXPECT_EQ(p.FileName, QStringLiteral("/out/b.jpg"));
  EXPECT_EQ(p.SourceFileName, p.FileName);
  EXPECT_EQ(p.FirstSavedFileName, QStringLiteral("/out/a.png"));
  EXPECT_EQ((std::vector<int>{p.JpegQuality, p.FrameIndex, p.SavedState}),
            (std::vector<int>{70, 0, SAVEDSTATE_PICTURE}));
  EXPECT_EQ(p.SaveMode, TSaveMode::ThreeSamples);
  EXPECT_EQ(p.Thumbnail->Width(), 30);
}

// Saved as a project file, the project counts as saved there (and is left as it was when the
// write fails); opened again, it is a new current project saved both as picture and project.
TEST_F(Project, AProjectFileSaveMarksItSavedAndOpensAgainAsANewProject) {
  GlobalOptions_Initialize();
  G_Output->Background->SetPixelFormat(pf24bit);
  G_Output->Background->SetSize(40, 10);
  G_Output->Composition->Assign(*G_Output->Background);
  TKavro_Project& p = *G_CurrentProject;
  p.SetFileName(QStringLiteral("/pictures/a.png"));
  p.SavedState = SAVEDSTATE_PICTURE;
  {
    ScopedDialogAnswerer ok(mrOk);
    // The folder does not exist, so the write fails after the project already has a name and a
    // saved state. None of that, nor the empty thumbnail, may change.
    EXPECT_FALSE(Project_SaveAsProjectFile(Temp.File(QStringLiteral("no-such-folder/x.kcs"))));
  }
  EXPECT_EQ((std::vector<int>{p.SavedState, p.FirstSavedFileName.isEmpty(), p.Thumbnail->Empty()}),
            (std::vector<int>{SAVEDSTATE_PICTURE, true, true}));
  EXPECT_EQ(p.FileName, QStringLiteral("/pictures/a.png"));

  const QString first = Temp.File(QStringLiteral("first.kcs")), second = Temp.File(QStringLiteral("second.kcs"));
  ASSERT_TRUE(Project_SaveAsProjectFile(first));
  // As with pictures, the second save moves FileName on while FirstSavedFileName stays with the
  // first.
  ASSERT_TRUE(Project_SaveAsProjectFile(second));
  EXPECT_EQ(p.FileName, second);
  EXPECT_EQ(p.ProjectFileName, second);
  EXPECT_EQ(p.FirstSavedFileName, first);
  // The states are bits: saving as a project adds its bit and keeps the one for the picture.
  EXPECT_EQ(p.SavedState, SAVEDSTATE_PICTURE | SAVEDSTATE_PROJECT);
  EXPECT_EQ(p.Thumbnail->Width(), 40);

  // Values other than the defaults on the old project, so that anything carried over into the
  // opened one would show.
  p.IsFrame = true;
  p.FrameIndex = 3;
  p.SaveMode = TSaveMode::Transparent;
  Editor_FreeOutput();  // the project before is parked
  TKavro_Project& opened = Project_CreateFromProjectFile(second);
  EXPECT_EQ(&opened, G_CurrentProject);
  EXPECT_EQ(G_ProjectsShell->Count(), 2);
  EXPECT_EQ(G_ProjectsShell->ActiveIndex, 1);
  ASSERT_EQ(opened.Output, G_Output.get());
  EXPECT_TRUE(opened.Ready);
  EXPECT_EQ(opened.FileName, second);
  EXPECT_EQ(opened.ProjectFileName, second);
  EXPECT_EQ(opened.SourceFileName, second);
  EXPECT_EQ((std::vector<int>{opened.IsFrame, opened.FrameIndex, opened.SavedState}),
            (std::vector<int>{0, 0, SAVEDSTATE_PICTURE | SAVEDSTATE_PROJECT}));
  EXPECT_EQ(opened.SaveMode, TSaveMode::ThreeSamples);
  // The contents are read in a separate step, once the new project is current and has an output
  // for the read to fill.
  ProjectDescriptorRead(second);
  EXPECT_EQ(G_Output->Background->Width(), 40);
  GlobalOptions_Finalize();
}

// A picture with alpha: a white background of its size and the picture as the one layer, current,
// written flat when saved as a picture.
TEST_F(Project, APictureWithAlphaBecomesAWhiteBackgroundUnderItsOneLayer) {
  TBitmap picture(20, 10, pf32bit);
  TBitmap background;
  Project_WhiteBackgroundFor(picture, background);
  EXPECT_EQ((std::vector<int>{background.Width(), background.Height(), background.PixelFormat()}),
            (std::vector<int>{20, 10, pf24bit}));
  // The last pixel, at the corner opposite the origin, shows that the white reaches the far edges.
  EXPECT_EQ(background.Canvas().Pixels(19, 9), clWhite);
  Project_AddAlphaPictureLayer(picture);
  // With transparency to keep, the save mode differs from the ThreeSamples of a project made from
  // a plain picture.
  EXPECT_EQ(G_CurrentProject->SaveMode, TSaveMode::Transparent);
  ASSERT_EQ(G_Output->ImgLayerCount(), 1);
  EXPECT_EQ(G_CurrentProject->CurrentImgLayerIndex, 1);
  EXPECT_EQ(G_Output->ImgLayer(1)->StoredWidth, 20);
  EXPECT_EQ(picture.Width(), 20);  // shared, not taken
}

// A layered PSD: each layer after the first at its place with its opacity and visibility, and the
// merged picture hidden on top, also kept (opaque) as the staging object.
TEST_F(Project, ALayeredPsdStacksItsLayersAndTheMergedPictureHidden) {
  const QString psd = Temp.File(QStringLiteral("layers.psd"));
  ASSERT_TRUE(WritePsd(psd));
  // The merged picture is also put into this container, so it has to exist before the layers are
  // added.
  G_ObjectContainer = std::make_unique<TKavroObject_Container>();
  const TPictureFile file = ImgIO_ReadPictureFile(psd);
  TImageEnView view;
  ImgIO_LoadIntoView(view, file);
  ASSERT_EQ(view.LayersCount(), 2);
  // The first PSD layer becomes the background. Of the view's two layers only the second is
  // stacked as an image layer, and the merged picture makes the count two again.
  view.Layers[0].Bitmap.CopyToBitmap(*G_Output->Background);
  G_Output->Background->SetPixelFormat(pf24bit);
  Project_AddPsdLayers(view, file);
  ASSERT_EQ(G_Output->ImgLayerCount(), 2);
  const TKavro_Output_Img_Layer& top = *G_Output->ImgLayer(1);
  EXPECT_EQ((std::vector<int>{top.X, top.Y, top.Transparency, top.Visible}), (std::vector<int>{2, 1, 50, false}));
  const TKavro_Output_Img_Layer& merged = *G_Output->ImgLayer(2);
  EXPECT_EQ(merged.Name, QStringLiteral("PSD Merged (Added Importing)"));
  EXPECT_FALSE(merged.Visible);
  QString name;
  // -2 is the staging object's place in the container; it bears the same name as the merged layer.
  G_ObjectContainer->GetName(-2, name);
  EXPECT_EQ(name, merged.Name);
  TKavroObject staged;
  ASSERT_TRUE(G_ObjectContainer->GetObject(-2, false, staged));
  // Takes over the raw bitmap pointer that GetObject filled in, so it is deleted when the test
  // ends.
  std::unique_ptr<TBitmap> picture(staged.Bitmap);
  EXPECT_EQ(picture->Width(), 6);
  // Index 3 is the fourth byte of the first pixel; 0 is its opaque value.
  EXPECT_EQ(picture->ScanLine(0)[3], 0);
  G_ObjectContainer.reset();
}

// The view is told what the switches and the options change: whether the view draws differently
// (grid, guides) or only the snap changed; a project that is not current tells nothing.
TEST_F(Project, ChangedGridSettingsTellTheView) {
  std::vector<bool> told;
  // One entry for each call, holding its Drawn flag: an empty list means silence, and false means
  // a change that needs no redraw.
  Editor_OnProjectViewChanged = [&told](QObject*, bool Drawn) { told.push_back(Drawn); };
  TKavro_Project& p = *G_CurrentProject;
  // Reads the project's values afresh for each case, so a case differs from the present state only
  // by its own change. What an earlier case applied, such as GridY 25, stays and is not told
  // twice.
  auto settings = [&p] {
    return TProjectSettings{.UndoDepth = p.UndoDepth,
                            .GridX = p.GridX,
                            .GridY = p.GridY,
                            .SnapToGrid = p.SnapToGrid,
                            .ShowGrid = p.ShowGrid,
                            .ShowGuides = p.ShowGuides};
  };
  struct Case {
    const char* Name;
    std::function<void(TProjectSettings&)> Change;
    std::vector<bool> Told;
  };
  const Case cases[] = {
      {"nothing", [](TProjectSettings&) {}, {}},
      {"grid size", [](TProjectSettings& s) { s.GridY = 25; }, {true}},
      {"grid shown", [](TProjectSettings& s) { s.ShowGrid = true; }, {true}},
      {"guides shown", [](TProjectSettings& s) { s.ShowGuides = true; }, {true}},
      {"snap", [](TProjectSettings& s) { s.SnapToGrid = true; }, {false}},
      {"names and depth",
       [](TProjectSettings& s) { s.SaveSuffix = "_x", s.UseGlobalSaveSuffix = false, s.UndoDepth = 30; },
       {}},
  };
  for (const Case& c : cases) {
    told.clear();
    TProjectSettings s = settings();
    c.Change(s);
    Project_ApplySettings(p, s);
    EXPECT_EQ(told, c.Told) << c.Name;
  }
  EXPECT_EQ(p.GridY, 25);
  EXPECT_TRUE(p.ShowGrid && p.ShowGuides && p.SnapToGrid);
  EXPECT_EQ(p.SaveSuffix(), "_x");
  EXPECT_EQ(p.UndoDepth, 30);
  told.clear();
  Project_Toggle(p, TProjectSwitch::Grid);
  Project_Toggle(p, TProjectSwitch::SnapToGrid);
  EXPECT_EQ(told, (std::vector<bool>{true, false}));
  // This project is not the current one. The settings passed to it do change it, GridY from 10 to
  // 25 for one, yet the list stays at the two entries of the toggles above.
  TKavro_Project other;
  Project_Toggle(other, TProjectSwitch::Guides);
  Project_ApplySettings(other, settings());
  EXPECT_EQ(told.size(), 2u);
  // The callback refers to the local list and would outlive it, so it is removed before the test
  // returns.
  Editor_OnProjectViewChanged = nullptr;
}
