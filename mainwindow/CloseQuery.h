#pragma once
// The unsaved-work questions asked before a project goes away.
#include <QtCore/QString>

inline constexpr QLatin1String ProjectNotSavedText("The Project contains Layers and was not saved!: Close without saving ?");
inline constexpr QLatin1String FileNotSavedText("File was not saved!: Close without saving ?");

// What is known of one project's saved state.
struct TProjectSaveState {
  bool HasLayers = false;     // image or text layers besides the background
  bool PictureSaved = false;  // the picture member of its saved state
  bool ProjectSaved = false;  // the project member of its saved state
};

// Whether the project holds work that going would lose: the close question asks about it.
bool CloseQuery_HasUnsavedWork(const TProjectSaveState& State);
// Asks the questions the state calls for; true when the project may go.
bool CloseQuery_AskProject(const TProjectSaveState& State);
