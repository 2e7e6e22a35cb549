/*
 * Decides whether a project may go, asking only about what is unsaved; with both questions due,
 * the layers come first and a No there skips the second.
 */
#include "mainwindow/CloseQuery.h"

#include "document/Kavro_Editor_Keep.h"
#include "platform/win/Dialogs.h"

bool CloseQuery_HasUnsavedWork(const TProjectSaveState& State) {
  return Project_WorkUnsaved(State.HasLayers, State.PictureSaved, State.ProjectSaved);
}

bool CloseQuery_AskProject(const TProjectSaveState& State) {
  if (!CloseQuery_HasUnsavedWork(State)) return true;
  auto confirm = [](const QString& text) { return MessageDlg(text, mtConfirmation, mbYesNo, 0) == mrYes; };
  if (!State.PictureSaved) {
    if (State.HasLayers && !confirm(ProjectNotSavedText)) return false;
    return confirm(FileNotSavedText);
  }
  // The picture is saved here, so only layers can still need a question.
  return !State.HasLayers || confirm(ProjectNotSavedText);
}
