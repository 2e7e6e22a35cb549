/*
 * Keeps a chain of action names as a plain text file and creates and frees the batch settings
 * store. Writing and reading each ask for a file name first and touch nothing on cancel. A file
 * holds the header, a version line, the action names and a registry block; the loader accepts two
 * layouts of it and hands back only the names. It builds a list of its own, so an error leaves the
 * caller's list alone.
 */
#include "production/BatchScriptFile.h"

#include <QtCore/QFileInfo>

#include "base/Globals.h"
#include "base/Kavro_XML_INIHandler.h"
#include "platform/vcl/FileRoad.h"
#include "platform/vcl/StringList.h"
#include "platform/win/Dialogs.h"
#include "production/BatchLibrary.h"
#include "production/BatchScript.h"

// Compared exactly, case included, when a file is loaded: a changed text would make the files
// already saved unreadable.
const QString BatchScriptFileHeader = QStringLiteral("Kavro Glimmerpane Batch Script File");
const QString BatchScriptRegistryKey = QStringLiteral("\\Software\\Varnhold_software\\Kavro_6_0\\Batch");

namespace {

const QString kStartScripts = QStringLiteral("[START_SCRIPTS]");
const QString kEndScripts = QStringLiteral("[END_SCRIPTS]");
const QString kStartReg = QStringLiteral("[START_REG_FILE]");
const QString kStopReg = QStringLiteral("[STOP_REG_FILE]");

// Never returns, so code after a failed check may rely on the indexes and counts it tested.
[[noreturn]] void Damaged(const QString& fileName, const QString& why) {
  throw EBatchScriptFileError(QStringLiteral("\"%1\" is not a valid batch script file: %2.").arg(fileName, why));
}

}  // namespace

bool TBatchScriptDialog::Execute(bool Save) {
  return PromptForFileName(FileName, Filter, DefaultExt, Title, InitialDir, Save);
}

void FindMarkerPair(int32_t& StartIndex, int32_t& EndIndex, const QString& StartMarker, int32_t FromLine,
                    const QStringList& Lines, const QString& EndMarker) {
  StartIndex = -1;
  EndIndex = -1;
  // The order of the two markers is not checked here; the loader rejects an end before its start.
  // A repeated start marker replaces the earlier one: starts at 2 and 4 with an end at 6 give 4
  // and 6.
  for (int32_t i = std::max(FromLine, 0); i < Lines.size(); ++i) {
    if (Lines[i].compare(StartMarker, Qt::CaseInsensitive) == 0)
      StartIndex = i;
    else if (Lines[i].compare(EndMarker, Qt::CaseInsensitive) == 0)
      EndIndex = i;
    if (StartIndex >= 0 && EndIndex >= 0) break;
  }
}

void BatchScriptFile_Save(const QString& FileName, const QStringList& Lines) {
  TStringList list;
  list.Add(BatchScriptFileHeader);
  // The version line. The loader tests only for "1" and reads any other value by the markers.
  list.Add(QStringLiteral("2"));
  list.Add(kStartScripts);
  for (const QString& name : Lines) list.Add(name);
  list.Add(kEndScripts);
  list.Add(kStartReg);
  const QFileInfo info(FileName);
  const QString suffix = info.suffix();
  // Records the file name without its extension and dot: "set.v2.kbs" becomes "set.v2", as only
  // the part after the last dot is the suffix.
  list.Add(suffix.isEmpty() ? FileName : FileName.left(FileName.size() - suffix.size() - 1));
  list.Add(BatchScriptRegistryKey);
  list.Add(kStopReg);
  list.SaveToFile(FileName);
}

QStringList BatchScriptFile_Load(const QString& FileName) {
  TStringList file;
  file.LoadFromFile(FileName);
  QStringList lines;
  for (int i = 0; i < file.Count(); ++i) lines.append(file.Strings(i));
  const int32_t count = int32_t(lines.size());
  // The count is tested first, which also makes the reading of lines[1] below valid.
  if (count < 2 || lines[0] != BatchScriptFileHeader) Damaged(FileName, QStringLiteral("the header is missing"));
  QStringList actions;
  if (lines[1] != QStringLiteral("1")) {
    int32_t start, end;
    FindMarkerPair(start, end, kStartScripts, 2, lines, kEndScripts);
    // Markers on neighbouring lines pass and give an empty list of actions.
    if (start < 0 || end < 0 || end < start) Damaged(FileName, QStringLiteral("the list of actions is incomplete"));
    for (int32_t i = start + 1; i < end; ++i) actions.append(lines[i]);
    // The registry block that follows is read past; nothing uses it.
  } else {
    // Version 1: the actions, one further line, then the three lines of the registry block.
    if (count < 6) Damaged(FileName, QStringLiteral("the file is cut short"));
    for (int32_t i = 2; i < count - 4; ++i) actions.append(lines[i]);
  }
  // Names this version does not know are returned too: the caller ticks the ones it knows and
  // says which it skipped.
  return actions;
}

bool BatchScriptFileWrite(TBatchScriptDialog& SaveDialog, const QStringList& Lines) {
  if (!SaveDialog.Execute(true)) return false;
  BatchScriptFile_Save(SaveDialog.FileName, Lines);
  return true;
}

bool BatchScriptFileRead(TBatchScriptDialog& OpenDialog, QStringList& Lines) {
  if (!OpenDialog.Execute(false)) return false;
  Lines = BatchScriptFile_Load(OpenDialog.FileName);
  return true;
}

void BatchSettings_Create() {
  // Created before the check for the file, so G_BatchSettings is set even when there is nothing to
  // load.
  G_BatchSettings = std::make_unique<TKavro_XML_INIHandler>(G_BatchIniFileName, QStringLiteral("KG_BATCH_ROOT"));
  if (!FileRoad_IsFile(G_BatchIniFileName)) return;
  try {
    G_BatchSettings->Load();
  } catch (const EKavroXmlError&) {
    // Settings never stop the start: a damaged store reads as empty.
  }
}

void BatchSettings_Free() { G_BatchSettings.reset(); }
