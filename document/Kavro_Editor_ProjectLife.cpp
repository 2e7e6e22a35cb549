/*
 * Takes projects through their life: adding them to the shell, giving them a layer stack, applying
 * settings, marking them saved, and parking or freeing the stack. Both creation functions assign
 * G_CurrentProject first, because Project_BindNewOutput works on that global, and the fields that
 * record where the project is saved are filled in afterwards. Functions handed a project may get
 * one that is not current, so the view callbacks run only when it is. The layer importers work on
 * the current project and expect its stack to be bound already.
 */
#include "document/Kavro_Editor_ProjectLife.h"

#include <cmath>

#include "document/ImageIO.h"
#include "document/KavroObject.h"
#include "document/KavroObject_Container.h"
#include "document/Kavro_Editor_Clipboard.h"
#include "document/Kavro_Editor_ImageProcessing.h"
#include "document/Kavro_Editor_Layers.h"
#include "platform/imaging/IEBitmap.h"
#include "platform/imaging/ImageEnView.h"

#include "document/KavroMask.h"
#include "document/Kavro_Editor_Functions.h"
#include "document/Kavro_Editor_Notifications.h"
#include "document/Kavro_Editor_ProjectFile.h"
#include "document/Kavro_Editor_Project_Types.h"
#include "document/Kavro_Editor_Undo.h"
#include "document/Kavro_Editor_UndoWalk.h"
#include "document/Kavro_Output.h"
#include "platform/vcl/Bitmap.h"

// G_CurrentProject is used unchecked, so it must be set before the call. The mask is a global that
// outlives any one project, so a selection left active would carry over to the new stack.
void Project_BindNewOutput() {
  Layers_ResetCounts();
  SelUndo_ResetRing();
  Editor_CreateOutput();
  G_CurrentProject->Ready = true;
  if (G_Mask) G_Mask->Active = false;
}

void Project_Unbind(bool Park) {
  if (Park)
    Editor_ParkOutput();
  else
    Editor_FreeOutput();
  // The pointer can be null here, since deleting the current project from the shell clears it.
  if (G_CurrentProject) G_CurrentProject->Ready = false;
}

void Project_Toggle(TKavro_Project& Project, TProjectSwitch Switch) {
  bool& flag = Switch == TProjectSwitch::Grid     ? Project.ShowGrid
               : Switch == TProjectSwitch::Guides ? Project.ShowGuides
                                                  : Project.SnapToGrid;
  flag = !flag;
  // The second argument tells the view whether something drawn has changed: true for the grid and
  // the guides, false for snapping.
  if (&Project == G_CurrentProject && Editor_OnProjectViewChanged)
    Editor_OnProjectViewChanged(nullptr, Switch != TProjectSwitch::SnapToGrid);
}

void Project_ApplySettings(TKavro_Project& Project, const TProjectSettings& Settings) {
  Project.ProjectNewLayerName = Settings.NewLayerName;
  Project.ProjectBackgroundName = Settings.BackgroundName;
  Project.ProjectLayerFromCopyName = Settings.LayerFromCopyName;
  Project.ProjectSaveSuffix = Settings.SaveSuffix;
  Project.UseGlobalNewLayerName = Settings.UseGlobalNewLayerName;
  Project.UseGlobalBackgroundName = Settings.UseGlobalBackgroundName;
  Project.UseGlobalLayerFromCopyName = Settings.UseGlobalLayerFromCopyName;
  Project.UseGlobalSaveSuffix = Settings.UseGlobalSaveSuffix;
  Undo_SetDepth(Project, Settings.UndoDepth);
  // Both comparisons must come before the assignments below, which overwrite the old values.
  // Changing GridX from 10 to 20 makes drawn true; changing only SnapToGrid leaves drawn false and
  // snap true, so the view is still told, but with false.
  const bool drawn = Project.GridX != Settings.GridX || Project.GridY != Settings.GridY ||
                     Project.ShowGrid != Settings.ShowGrid || Project.ShowGuides != Settings.ShowGuides;
  const bool snap = Project.SnapToGrid != Settings.SnapToGrid;
  Project.GridX = Settings.GridX;
  Project.GridY = Settings.GridY;
  Project.SnapToGrid = Settings.SnapToGrid;
  Project.ShowGrid = Settings.ShowGrid;
  Project.ShowGuides = Settings.ShowGuides;
  if ((drawn || snap) && &Project == G_CurrentProject && Editor_OnProjectViewChanged)
    Editor_OnProjectViewChanged(nullptr, drawn);
}

void Project_SetResolution(TKavro_Project& Project, int32_t X, int32_t Y) {
  // Compared before the assignment, so setting 120 by 120 over 120 by 120 tells the window
  // nothing.
  const bool changed = Project.ResolutionX != X || Project.ResolutionY != Y;
  Project.ResolutionX = X;
  Project.ResolutionY = Y;
  if (changed && &Project == G_CurrentProject && Editor_OnResolutionChanged) Editor_OnResolutionChanged(nullptr);
}

void Project_NoteSourceDamage(TKavro_Project& Project, const QString& Words) { Project.SourceDamage = Words; }

TKavro_Project& Project_CreateFromPicture(TBitmap&& Picture, const QString& FileName, int32_t ResolutionX,
                                          int32_t ResolutionY, bool IsFrame, int32_t FrameIndex) {
  // OnProjectAdded runs inside AddProject, before this assignment, so its handler still sees the
  // previous G_CurrentProject.
  G_CurrentProject = G_ProjectsShell->AddProject(true);
  TKavro_Project& project = *G_CurrentProject;
  project.SetFileName(FileName);
  project.SourceFileName = FileName;
  project.ResolutionX = ResolutionX;
  project.ResolutionY = ResolutionY;
  project.IsFrame = IsFrame;
  project.FrameIndex = FrameIndex;
  project.SaveMode = TSaveMode::ThreeSamples;
  Project_BindNewOutput();
  project.SavedState = SAVEDSTATE_PICTURE;
  // This has to follow Project_BindNewOutput, which makes the stack whose Background takes over
  // the pixels.
  G_Output->Background->Swap(Picture);
  return project;
}

void Project_MarkPictureSaved(TKavro_Project& Project, const QString& FileName, int32_t JpegQuality,
                              TSaveMode SaveMode) {
  Project.JpegQuality = JpegQuality;
  Project.SetFileName(FileName);
  if (Project.FirstSavedFileName.isEmpty()) Project.FirstSavedFileName = FileName;
  Project.SourceFileName = FileName;
  // The bit is added rather than assigned, so a project also stored in a project file keeps that
  // mark: 2 becomes 3.
  Project.SavedState |= SAVEDSTATE_PICTURE;
  Project.FrameIndex = 0;
  Project.SaveMode = SaveMode;
  Project.UpdateThumbnail();
}

TKavro_Project& Project_CreateFromProjectFile(const QString& FileName) {
  G_CurrentProject = G_ProjectsShell->AddProject(true);
  Project_BindNewOutput();
  TKavro_Project& project = *G_CurrentProject;
  project.SavedState = SAVEDSTATE_PICTURE | SAVEDSTATE_PROJECT;
  project.IsFrame = false;
  project.SaveMode = TSaveMode::ThreeSamples;
  project.FrameIndex = 0;
  project.SetFileName(FileName);
  project.SourceFileName = FileName;
  return project;
}

bool Project_SaveAsProjectFile(const QString& FileName) {
  TKavro_Project& p = *G_CurrentProject;
  // The old flags are put back on both failure paths, the exception and the false result. The
  // names and the thumbnail change only after a successful write, so a failed save leaves them
  // alone.
  const uint8_t before = p.SavedState;
  p.SavedState = SAVEDSTATE_PICTURE | SAVEDSTATE_PROJECT;
  bool written = false;
  try {
    written = ProjectDescriptorWrite(FileName);
  } catch (...) {
    p.SavedState = before;
    throw;
  }
  if (!written) {
    p.SavedState = before;
    return false;
  }
  p.SetFileName(FileName);
  if (p.FirstSavedFileName.isEmpty()) p.FirstSavedFileName = FileName;
  p.UpdateThumbnail();
  return true;
}

void Project_WhiteBackgroundFor(const TBitmap& Picture, TBitmap& Background) {
  Background.SetPixelFormat(pf24bit);
  Background.SetSize(Picture.Width(), Picture.Height());
  Background.Canvas().Brush.Color = clWhite;
  // The right and bottom edges of this rectangle are exclusive, so the width and height reach the
  // last column and row.
  Background.Canvas().FillRect({0, 0, Picture.Width(), Picture.Height()});
}

void Project_AddAlphaPictureLayer(TBitmap& Picture) {
  G_CurrentProject->SaveMode = TSaveMode::Transparent;
  TKavroObject layer;
  layer.Bitmap = &Picture;
  layer.Shared = true;
  const int32_t index = Layers_AddImageLayer(layer, true, -1);
  // Only an index above 0 is taken as an added layer; otherwise the current layer stays as it was.
  if (index > 0) Layers_SetCurrentImageLayer(index);
}

void Project_AddPsdLayers(const TImageEnView& View, const TPictureFile& File) {
  const int32_t count = View.LayersCount();
  for (int32_t i = 1; i < count; ++i) {
    const TIELayer& source = View.Layers[size_t(i)];
    TBitmap picture;
    source.Bitmap.CopyToTransparency32(picture);
    TKavroObject object;
    object.Bitmap = &picture;
    object.Shared = true;
    object.X = source.PosX;
    object.Y = source.PosY;
    const bool last = i == count - 1;
    // Updates are held back while every layer but the last is added, so a view of four layers
    // locks for 1 and 2 and lets 3 through. Each lock needs its unlock, also when the add throws,
    // or updates would stay held.
    if (!last) Updates_Lock(3);
    int32_t index = -1;
    try {
      index = Layers_AddImageLayer(object, true, -1);
    } catch (...) {
      if (!last) Updates_Unlock(3);
      throw;
    }
    if (!last) Updates_Unlock(3);
    if (index > 0) {
      TKavro_Output_Img_Layer& layer = *G_Output->ImgLayer(index);
      // Turns an opacity of 0 to 255 into a transparency percentage: 255 gives 0, 0 gives 100, and
      // 128 gives 127 / 255 * 100 = 49.8, rounded to 50.
      layer.Transparency = int32_t(std::nearbyint((255 - source.Transparency) / 255.0 * 100));
      layer.Visible = source.Visible;
    }
  }
  if (count > 1) {
    TBitmap merged;
    int32_t dpi = 0;
    ImgIO_LoadPictureForProject(merged, File, 0, QString(), dpi);
    merged.SetPixelFormat(pf24bit);
    ImgProc_AlphaFromColorKey(merged, ALPHA_OPAQUE, 0, clWhite);
    const QString name = QStringLiteral("PSD Merged (Added Importing)");
    // The paste below names the same slot, -2, so the object has to be stored there first.
    G_ObjectContainer->SetObjectAt(-2, name, &merged, TPoint{0, 0});
    int32_t index = 0;
    if (Objects_PasteAsLayer(-2, index) && index > 0) {
      G_Output->ImgLayer(index)->Name = name;
      Layers_SetVisible(index, false);
    }
  }
}
