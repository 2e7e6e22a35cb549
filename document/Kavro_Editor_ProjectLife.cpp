#include "document/Kavro_Editor_ProjectLife.h"

#include "document/KavroMask.h"
#include "document/Kavro_Editor_Functions.h"
#include "document/Kavro_Editor_Notifications.h"
#include "document/Kavro_Editor_ProjectFile.h"
#include "document/Kavro_Editor_Project_Types.h"
#include "document/Kavro_Editor_Undo.h"
#include "document/Kavro_Output.h"
#include "platform/vcl/Bitmap.h"

void Project_BindNewOutput() {
  Layers_ResetCounts();
  SelUndo_ResetRing();
  Editor_CreateOutput();
  G_CurrentProject->Ready = true;
  if (G_Mask) G_Mask->Active = false;
}

TKavro_Project& Project_CreateFromPicture(TBitmap&& Picture, const QString& FileName, int32_t ResolutionX,
                                          int32_t ResolutionY, bool IsFrame, int32_t FrameIndex) {
  G_CurrentProject = G_ProjectsShell->AddProject(true);
  TKavro_Project& project = *G_CurrentProject;
  project.SetFileName(FileName);
  project.SourceFileName = FileName;
  project.ResolutionX = ResolutionX;
  project.ResolutionY = ResolutionY;
  project.IsFrame = IsFrame;
  project.FrameIndex = FrameIndex;
  project.SaveMode = 1;
  Project_BindNewOutput();
  project.SavedState = SAVEDSTATE_PICTURE;
  G_Output->Background->Swap(Picture);
  return project;
}

void Project_MarkPictureSaved(TKavro_Project& Project, const QString& FileName, int32_t JpegQuality, uint8_t SaveMode) {
  Project.JpegQuality = JpegQuality;
  Project.SetFileName(FileName);
  if (Project.FirstSavedFileName.isEmpty()) Project.FirstSavedFileName = FileName;
  Project.SourceFileName = FileName;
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
  project.SaveMode = 1;
  project.FrameIndex = 0;
  project.SetFileName(FileName);
  project.SourceFileName = FileName;
  return project;
}

bool Project_SaveAsProjectFile(const QString& FileName) {
  TKavro_Project& p = *G_CurrentProject;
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
