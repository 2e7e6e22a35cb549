/*
 * Holds the open projects in one global shell and keeps each project's defaults, file names, layer
 * counts and thumbnail. The shell owns the projects; G_CurrentProject merely points at one of
 * them, as Output points at the bound layer stack. Once BindOutput has hooked the stack's change
 * events, the counts follow the layer lists, except while Loading is set. The effective names are
 * chosen at each call between the global options and the project's own fields.
 */
#include "document/Kavro_Editor_Project_Types.h"

#include <QtCore/QFileInfo>
#include <cmath>

#include "base/FileFormats.h"
#include "base/Kavro_GlobalOptions.h"
#include "document/Kavro_Editor_Composition.h"
#include "document/Kavro_Output.h"
#include "platform/imaging/ImagingProc.h"
#include "platform/vcl/Bitmap.h"
#include "platform/vcl/SysUtils.h"

std::unique_ptr<TKavro_Projects_Shell> G_ProjectsShell;
TKavro_Project* G_CurrentProject = nullptr;

void ProjectsShell_Initialize() { G_ProjectsShell = std::make_unique<TKavro_Projects_Shell>(); }

void ProjectsShell_Finalize() {
  // Cleared first, because it points at a project that goes away with the shell.
  G_CurrentProject = nullptr;
  G_ProjectsShell.reset();
}

// ---- Project ----

TKavro_Project::TKavro_Project() { Init(); }

TKavro_Project::~TKavro_Project() = default;

void TKavro_Project::Init() {
  ResetUndo();
  Thumbnail = std::make_unique<TBitmap>();
  // The names are copied, so a later change of the global options reaches the project only through
  // the UseGlobal flags. Without global options they keep their values, which are empty in a newly
  // constructed project.
  if (G_GlobalOptions) {
    ProjectSaveSuffix = G_GlobalOptions->GL_OPT_SAVE_SUFFIX;
    ProjectNewLayerName = G_GlobalOptions->GL_OPT_NAMINGCONVENTIONS_DEF_NEWLAYER;
    ProjectBackgroundName = G_GlobalOptions->GL_OPT_NAMINGCONVENTIONS_DEF_BGLAYER;
    ProjectLayerFromCopyName = G_GlobalOptions->GL_OPT_NAMINGCONVENTIONS_DEF_LAYERFROMCOPY;
  }
  Output = nullptr;
  UseGlobalSaveSuffix = UseGlobalNewLayerName = UseGlobalBackgroundName = UseGlobalLayerFromCopyName = true;
  GridX = GridY = 10;
  SnapToGrid = ShowGrid = ShowGuides = false;
  CanvasWidth = CanvasHeight = 0;
  WorkArea = TInclusiveRect::FromEdges(0, 0, 0, 0);
  Shell = nullptr;
  Loading = Ready = false;
  SavedState = 0;
  ImgLayerCount = 0;
  CurrentImgLayerIndex = 0;
  TxtLayerCount = 0;
  CurrentTxtLayerIndex = 1;
  ResolutionX = ResolutionY = 120;
  PictureBytes = 0;
  FrameIndex = 0;
  IsFrame = false;
  JpegQuality = 100;
  SaveMode = TSaveMode::ThreeSamples;
  FirstSavedFileName.clear();
  FileName.clear();
  SourceFileName.clear();
  ProjectFileName.clear();
  PictureFileName.clear();
}

// Position, depth and records are reset together, since a position has meaning only against the
// records it points into.
void TKavro_Project::ResetUndo() {
  UndoPosition = 0;
  UndoDepth = UNDO_DEFAULT_DEPTH;
  UndoRecords = TKavro_Undo_Records();
}

void TKavro_Project::BindOutput(TKavro_Output* AOutput) {
  Output = AOutput;
  if (!Output) return;
  // The handlers capture this, so the stack must not raise them once the project is gone. Binding
  // null returns before this point and leaves the former stack's handlers in place.
  Output->OnImgLayersChanged = [this](TKavro_Output* sender) { ImgLayersChanged(sender); };
  Output->OnTxtLayersChanged = [this](TKavro_Output* sender) { TxtLayersChanged(sender); };
}

void TKavro_Project::ImgLayersChanged(TKavro_Output* Sender) {
  if (Loading || !Sender) return;
  ImgLayerCount = Sender->ImgLayerCount();
  // The index is only ever pulled down to the last layer: at 5, with the count falling to 3, it
  // becomes 3. Added layers do not move it.
  if (ImgLayerCount < CurrentImgLayerIndex) CurrentImgLayerIndex = ImgLayerCount;
}

void TKavro_Project::TxtLayersChanged(TKavro_Output* Sender) {
  if (Loading || !Sender) return;
  TxtLayerCount = Sender->TxtLayerCount();
  if (TxtLayerCount < CurrentTxtLayerIndex) CurrentTxtLayerIndex = TxtLayerCount;
}

void TKavro_Project::UpdateThumbnail() {
  if (!Output || !Output->Background) return;
  const TBitmap& composition = Layers_ShownPicture(*Output);
  const int32_t w = composition.Width(), h = composition.Height();
  if (w == 0 || h == 0) return;
  // Caps the longer side at 100 and never enlarges: 4000 x 3000 becomes 100 x 75, while 40 x 30
  // stays as it is.
  const int32_t s = std::min(100, std::max(w, h));
  int32_t tw, th;
  if (w > h) {
    tw = s;
    th = int32_t(std::nearbyint(double(s) * h / w));
  } else {
    tw = int32_t(std::nearbyint(double(s) * w / h));
    th = s;
  }
  Thumbnail->Assign(composition);
  TImageEnProc proc(Thumbnail.get());
  // A very narrow picture can round to nothing: 1000 x 3 gives a height of 0.3, so 0, and is kept
  // at one pixel.
  proc.Resample(std::max(tw, 1), std::max(th, 1), 9);
}

void TKavro_Project::SetFileName(const QString& Name) {
  FileName = Name;
  const QString suffix = QFileInfo(Name).suffix();
  const QString ext = suffix.isEmpty() ? QString() : QLatin1Char('.') + suffix;
  if (ext.isEmpty()) return;
  // Project extensions are tested first, so one found in both lists counts as a project file. With
  // no extension, or an unknown one, only FileName changes and the other two names keep the last
  // file of their kind.
  if (FileFormats_IsExtensionOf(ext, TFileFormat::Project))
    ProjectFileName = Name;
  else if (FileFormats_IsExtensionOf(ext, TFileFormat::AllSavable))
    PictureFileName = Name;
}

TKavro_Output_Img_Layer* TKavro_Project::CurrentImgLayer() const {
  // A layer can be asked for only while a stack is bound; the index is passed on as it is.
  KG_ASSERT(Output, "Assertion failure");
  return Output->ImgLayer(CurrentImgLayerIndex);
}

TKavro_Output_Txt_Layer* TKavro_Project::CurrentTxtLayer() const {
  KG_ASSERT(Output, "Assertion failure");
  return Output->TxtLayer(CurrentTxtLayerIndex);
}

QString TKavro_Project::SaveSuffix() const {
  // With no global options the project's own suffix is used even when the flag is set; the three
  // name getters below follow the same rule.
  return UseGlobalSaveSuffix && G_GlobalOptions ? G_GlobalOptions->GL_OPT_SAVE_SUFFIX : ProjectSaveSuffix;
}

QString TKavro_Project::NewLayerName() const {
  return UseGlobalNewLayerName && G_GlobalOptions ? G_GlobalOptions->GL_OPT_NAMINGCONVENTIONS_DEF_NEWLAYER
                                                  : ProjectNewLayerName;
}

QString TKavro_Project::BackgroundLayerName() const {
  return UseGlobalBackgroundName && G_GlobalOptions ? G_GlobalOptions->GL_OPT_NAMINGCONVENTIONS_DEF_BGLAYER
                                                    : ProjectBackgroundName;
}

QString TKavro_Project::LayerFromCopyName() const {
  return UseGlobalLayerFromCopyName && G_GlobalOptions ? G_GlobalOptions->GL_OPT_NAMINGCONVENTIONS_DEF_LAYERFROMCOPY
                                                       : ProjectLayerFromCopyName;
}

// ---- Projects shell ----

TKavro_Project* TKavro_Projects_Shell::Item(int32_t Index) const {
  KG_ASSERT(Index >= 0 && Index < Count(), "Assertion failure");
  return Projects[size_t(Index)].get();
}

TKavro_Project* TKavro_Projects_Shell::AddProject(bool MakeActive) {
  Projects.push_back(std::make_unique<TKavro_Project>());
  // The vector holds owning pointers, so this address stays good when the list grows. The event
  // comes last, so its handler finds the project listed, linked to the shell and, if asked for,
  // active.
  TKavro_Project* project = Projects.back().get();
  project->Shell = this;
  const int32_t index = Count() - 1;
  if (MakeActive) SetActiveIndex(index);
  if (OnProjectAdded) OnProjectAdded(this, index);
  return project;
}

void TKavro_Projects_Shell::DeleteProject(int32_t Index) {
  if (Index < 0 || Index >= Count()) return;
  // Must come before the erase, which frees the project and would leave G_CurrentProject dangling.
  // The event follows the erase, so Index then names the place the project had, not the project
  // itself.
  if (G_CurrentProject == Projects[size_t(Index)].get()) G_CurrentProject = nullptr;
  Projects.erase(Projects.begin() + Index);
  if (OnProjectRemoved) OnProjectRemoved(this, Index);
}

void TKavro_Projects_Shell::SetActiveIndex(int32_t Index) {
  KG_ASSERT(Index >= 0 && Index < Count(), "Assertion failure");
  ActiveIndex = Index;
}
