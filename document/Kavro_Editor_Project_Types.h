#pragma once
// A project: everything the editor knows about one open picture apart from its pixels (which
// live in the layer stack while the project is current), and the shell of open projects.
#include <QtCore/QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "document/Kavro_Editor_Undo_Defs.h"
#include "platform/vcl/InclusiveRect.h"
#include "platform/vcl/Types.h"

class TBitmap;
class TKavro_Output;
class TKavro_Output_Img_Layer;
class TKavro_Output_Txt_Layer;
class TKavro_Projects_Shell;

// Members of TKavro_Project::SavedState.
constexpr uint8_t SAVEDSTATE_PICTURE = 1;  // stored in a picture file
constexpr uint8_t SAVEDSTATE_PROJECT = 2;  // stored in a project file

// How the next picture save of a project writes. Transparent sends the quick save through the save
// dialog again; the others are ordinary pictures, told apart by the samples per pixel the writer
// last wrote.
enum class TSaveMode : uint8_t {
  // Opened from a picture with alpha, or last saved with the transparent writer.
  Transparent = 0,
  // Three samples per pixel; also every new project.
  ThreeSamples = 1,
  OneSample = 2,
  OtherSamples = 3,
};

class TKavro_Project {
 public:
  TKavro_Project();
  ~TKavro_Project();
  TKavro_Project(const TKavro_Project&) = delete;
  TKavro_Project& operator=(const TKavro_Project&) = delete;

  // Every field to its default, the naming defaults from the global options.
  void Init();
  void ResetUndo();
  // Keeps the layer stack (not owned) and makes the project's counts follow its lists.
  void BindOutput(TKavro_Output* AOutput);
  // The tab picture: the composition fitted into 100 x 100.
  void UpdateThumbnail();
  // FileName, and ProjectFileName or PictureFileName by the extension.
  void SetFileName(const QString& Name);
  TKavro_Output_Img_Layer* CurrentImgLayer() const;
  TKavro_Output_Txt_Layer* CurrentTxtLayer() const;
  // The effective names: the global option while the matching UseGlobal flag is set.
  QString SaveSuffix() const;
  QString NewLayerName() const;
  QString BackgroundLayerName() const;
  QString LayerFromCopyName() const;

  QString ProjectSaveSuffix;
  QString ProjectNewLayerName;
  QString ProjectBackgroundName;
  QString ProjectLayerFromCopyName;
  std::unique_ptr<TBitmap> Thumbnail;
  QString FirstSavedFileName;
  QString FileName;
  QString SourceFileName;
  QString ProjectFileName;
  QString PictureFileName;
  TKavro_Output* Output = nullptr;
  bool UseGlobalSaveSuffix = true;
  bool UseGlobalNewLayerName = true;
  bool UseGlobalBackgroundName = true;
  bool UseGlobalLayerFromCopyName = true;
  int32_t UndoDepth = UNDO_DEFAULT_DEPTH;
  int32_t GridX = 10;
  int32_t GridY = 10;
  bool SnapToGrid = false;
  bool ShowGrid = false;
  bool ShowGuides = false;
  // Slot of the most recent undo record; 0 = none yet.
  int32_t UndoPosition = 0;
  TKavro_Undo_Records UndoRecords;
  int32_t CanvasWidth = 0;
  int32_t CanvasHeight = 0;
  TInclusiveRect WorkArea{0, 0, 0, 0};
  TKavro_Projects_Shell* Shell = nullptr;
  // A project file or snapshot is being read: the counts do not follow the layer lists.
  bool Loading = false;
  bool Ready = false;
  // SAVEDSTATE_PICTURE | SAVEDSTATE_PROJECT.
  uint8_t SavedState = 0;
  int32_t ImgLayerCount = 0;
  int32_t CurrentImgLayerIndex = 0;
  int32_t TxtLayerCount = 0;
  int32_t CurrentTxtLayerIndex = 1;
  int32_t ResolutionX = 120;
  int32_t ResolutionY = 120;
  int64_t PictureBytes = 0;
  int32_t FrameIndex = 0;
  // What was said when the source picture opened with only part of its rows; batch runs repeat it.
  QString SourceDamage;
  bool IsFrame = false;
  int32_t JpegQuality = 100;
  TSaveMode SaveMode = TSaveMode::ThreeSamples;
  // The layer stack of a project parked in memory (none while current, or parked on disc).
  std::unique_ptr<TKavro_Output> ParkedOutput;

 private:
  void ImgLayersChanged(TKavro_Output* Sender);
  void TxtLayersChanged(TKavro_Output* Sender);
};

class TKavro_Projects_Shell {
 public:
  using TProjectEvent = std::function<void(TKavro_Projects_Shell* Sender, int32_t Index)>;

  TKavro_Projects_Shell() = default;
  int32_t Count() const { return int32_t(Projects.size()); }
  // Raises "Assertion failure" for an index at or above Count.
  TKavro_Project* Item(int32_t Index) const;
  TKavro_Project* AddProject(bool MakeActive);
  // Nothing for an index at or above Count. ActiveIndex is left as it is.
  void DeleteProject(int32_t Index);
  void SetActiveIndex(int32_t Index);
  TKavro_Project* ActiveProject() const { return Item(ActiveIndex); }

  std::vector<std::unique_ptr<TKavro_Project>> Projects;
  int32_t ActiveIndex = 0;
  TProjectEvent OnProjectAdded;
  TProjectEvent OnProjectRemoved;
};

extern std::unique_ptr<TKavro_Projects_Shell> G_ProjectsShell;
// Set by the main window only, to a project of G_ProjectsShell.
extern TKavro_Project* G_CurrentProject;

// Program start and end: create and free G_ProjectsShell.
void ProjectsShell_Initialize();
void ProjectsShell_Finalize();
