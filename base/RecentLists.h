#pragma once
// The recent picture files and recent projects (five of each), kept in settings section
// "Files_History" as "File_0".."File_4" and "Project_0".."Project_4".
#include <QtCore/QString>
#include <memory>

class TStringList;

extern std::unique_ptr<TStringList> G_RecentFiles;
extern std::unique_ptr<TStringList> G_RecentProjects;

// Empty values are skipped.
void LoadFileHistory();
void LoadProjectHistory();
// Writes at most five entries; values above the list's count stay as they were.
void SaveFileHistory();
void SaveProjectHistory();
void History_LoadAll();
void History_SaveAll();
// Index among the first five entries, ignoring letter case; -1 when none.
int FileHistory_IndexOf(const QString& Name);
int ProjectHistory_IndexOf(const QString& Name);

// Settings section names: "Batch" and "TFormBatch_Save" give "Batch\TFormBatch_Save".
QString Path_Join(const QString& Folder, const QString& Name);

// The module's start and end: creates the lists and loads them; saves and frees them.
void RecentLists_Initialize();
void RecentLists_Finalize();
