/*
 * Keeps the recent files and recent projects as two global string lists, filled from numbered
 * settings values at start and written back at the end. Both kinds share the same load, save and
 * search helpers and differ only in the list and the value prefix. The helpers accept a null list,
 * so calls outside the span between initialize and finalize do nothing or find nothing.
 */
#include "base/RecentLists.h"

#include "base/RegistrySettings.h"
#include "base/Utils.h"
#include "platform/vcl/StringList.h"

std::unique_ptr<TStringList> G_RecentFiles;
std::unique_ptr<TStringList> G_RecentProjects;

namespace {

const QLatin1String kSection("Files_History");
constexpr int kHistorySize = 5;

void LoadHistory(TStringList* List, const QString& Prefix) {
  if (!List) return;
  List->Clear();
  // Gaps close up on loading: with "File_0" and "File_2" set and "File_1" empty, the list gets two
  // entries, at indexes 0 and 1.
  for (int n = 0; n < kHistorySize; ++n) {
    const QString v = RegReadString(kSection, Prefix + QString::number(n), QString());
    if (!v.isEmpty()) List->Add(v);
  }
}

void SaveHistory(const TStringList* List, const QString& Prefix) {
  if (!List) return;
  for (int n = 0; n < std::min(kHistorySize, List->Count()); ++n)
    RegWriteString(kSection, Prefix + QString::number(n), List->Strings(n));
}

// An entry beyond the fifth counts as absent even when the list holds it, matching what
// SaveHistory would keep.
int HistoryIndexOf(const TStringList* List, const QString& Name) {
  if (!List) return -1;
  for (int n = 0; n < std::min(kHistorySize, List->Count()); ++n)
    if (QString::compare(List->Strings(n), Name, Qt::CaseInsensitive) == 0) return n;
  return -1;
}

}  // namespace

void LoadFileHistory() { LoadHistory(G_RecentFiles.get(), QStringLiteral("File_")); }
void LoadProjectHistory() { LoadHistory(G_RecentProjects.get(), QStringLiteral("Project_")); }
void SaveFileHistory() { SaveHistory(G_RecentFiles.get(), QStringLiteral("File_")); }
void SaveProjectHistory() { SaveHistory(G_RecentProjects.get(), QStringLiteral("Project_")); }

void History_LoadAll() {
  LoadFileHistory();
  LoadProjectHistory();
}

void History_SaveAll() {
  SaveFileHistory();
  SaveProjectHistory();
}

int FileHistory_IndexOf(const QString& Name) { return HistoryIndexOf(G_RecentFiles.get(), Name); }
int ProjectHistory_IndexOf(const QString& Name) { return HistoryIndexOf(G_RecentProjects.get(), Name); }

QString Path_Join(const QString& Folder, const QString& Name) { return Path_IncludeBackslash(Folder) + Name; }

void RecentLists_Initialize() {
  G_RecentFiles = std::make_unique<TStringList>();
  G_RecentProjects = std::make_unique<TStringList>();
  History_LoadAll();
}

// Saving has to come before the resets, because SaveHistory returns at once on a null list.
void RecentLists_Finalize() {
  History_SaveAll();
  G_RecentFiles.reset();
  G_RecentProjects.reset();
}
