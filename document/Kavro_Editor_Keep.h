#pragma once
// The unsaved work kept when the program ends without its close question (a signal, the desktop
// session's end, the display lost): every project with unsaved work, current and parked, is
// written as a project file from the model alone, each under a name of its own. No window is
// touched and nothing is shown, so it also runs after the display's connection broke.
#include <QtCore/QString>
#include <functional>

class TKavro_Project;

// Whether a project holds work that going would lose: a picture never saved, or layers never
// saved as a project.
bool Project_WorkUnsaved(bool HasLayers, bool PictureSaved, bool ProjectSaved);
bool Project_HasUnsavedWork(const TKavro_Project& Project);

// A project file name in Folder that neither it nor its descriptor takes yet, after Base.
QString Keep_FreeProjectName(const QString& Folder, QString Base);

// Writes each open project with unsaved work into Folder (made when missing), the current one
// first; OnKept(File) runs once each file is in place. Called again while a keep runs (a second
// report of the end, from inside the first keep), it goes on where that one is: what is kept is
// not written again, and a project whose write was cut short twice is given up. True when every
// project with unsaved work was kept; OnLost(Project, Why) names each one that was not.
bool Projects_KeepUnsaved(const QString& Folder, const std::function<void(const QString& File)>& OnKept,
                          const std::function<void(const QString& Project, const QString& Why)>& OnLost = {});
