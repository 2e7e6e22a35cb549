#pragma once
// A project's life in the model: made from a picture or a project file, given a fresh layer stack,
// marked saved.
// The window adds only what it shows (the tab's caption, the zoom, the palettes).
#include <QtCore/QString>
#include <cstdint>

class TBitmap;
class TImageEnView;
class TKavro_Project;
enum class TSaveMode : uint8_t;
struct TPictureFile;

// A fresh layer stack for the current project: the layer counts and the selection's undo ring
// start again, the stack is made and bound, the project is ready and nothing is selected.
void Project_BindNewOutput();
// The current project's stack is freed (or, with Park, kept in the project to come back to) and
// the project is no longer ready.
void Project_Unbind(bool Park);
// The project's own view switches, each turned over by its command; the view is told.
enum class TProjectSwitch { Grid, Guides, SnapToGrid };
void Project_Toggle(TKavro_Project& Project, TProjectSwitch Switch);
// The settings of a project its options page edits: its own layer names and save suffix, each
// with whether the program's one is used instead, its undo depth and its grid.
struct TProjectSettings {
  QString NewLayerName{}, BackgroundName{}, LayerFromCopyName{}, SaveSuffix{};
  bool UseGlobalNewLayerName = true, UseGlobalBackgroundName = true, UseGlobalLayerFromCopyName = true,
       UseGlobalSaveSuffix = true;
  int32_t UndoDepth = 0;
  int32_t GridX = 0, GridY = 0;
  bool SnapToGrid = false, ShowGrid = false, ShowGuides = false;
};
// Project takes Settings: its undo ring follows a new depth (Undo_SetDepth), and the view is told
// when the grid, the guides or the snap changed.
void Project_ApplySettings(TKavro_Project& Project, const TProjectSettings& Settings);
// Both resolutions, in dots per inch; the window is told when the current project's changed.
void Project_SetResolution(TKavro_Project& Project, int32_t X, int32_t Y);
// What was said when the project's picture opened with only part of its rows; a batch run
// repeats it.
void Project_NoteSourceDamage(TKavro_Project& Project, const QString& Words);
// A new current project whose background is Picture (left empty), read from FileName (also the
// name it is saved under) at the given resolution; frame FrameIndex of a file of several when
// IsFrame. It counts as saved in its picture file.
TKavro_Project& Project_CreateFromPicture(TBitmap&& Picture, const QString& FileName, int32_t ResolutionX,
                                          int32_t ResolutionY, bool IsFrame, int32_t FrameIndex);
// Project's picture was written to FileName: its names follow the file (the first name saved
// under is kept), it counts as saved there at its first frame, with the JPEG quality and the
// save mode the file was written with, and its thumbnail follows the composition.
void Project_MarkPictureSaved(TKavro_Project& Project, const QString& FileName, int32_t JpegQuality,
                              TSaveMode SaveMode);
// A new current project with a fresh, empty stack for the project file FileName, before its
// descriptor is read: it counts as saved both as a picture and as that project.
TKavro_Project& Project_CreateFromProjectFile(const QString& FileName);
// Writes the current project as the project file FileName. The file records it as saved, so it is
// marked so before the write and goes back to what it was when the write fails or throws. Once
// written, its name follows the file (the first name saved under is kept) and its thumbnail
// follows the composition. False when the descriptor could not be created.
bool Project_SaveAsProjectFile(const QString& FileName);
// A picture with alpha opens as a white background of its size (made here) with the picture as
// the current project's one image layer, made current; saved as a picture it is written flat.
void Project_WhiteBackgroundFor(const TBitmap& Picture, TBitmap& Background);
void Project_AddAlphaPictureLayer(TBitmap& Picture);
// The stack of a layered PSD over the current project, whose background is View's first layer:
// each later layer at its place with its opacity and visibility, then File's merged picture as a
// hidden layer, kept as the staging object as well so it can be pasted again.
void Project_AddPsdLayers(const TImageEnView& View, const TPictureFile& File);
