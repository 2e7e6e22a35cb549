#pragma once
// What the album-project and batch-script fuzz targets check of each input, shared with the test
// that replays their seeds. Reading never crashes; what was read, written and read again is what
// was read.
#include <QtCore/QByteArray>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>

#include "production/BatchScriptFile.h"
#include "production/WebAlbum_Project.h"

inline QString KgFuzz_TempFile(const char* Name) {
  static QTemporaryDir dir;
  return dir.filePath(QLatin1String(Name));
}

inline QByteArray KgFuzz_FileBytes(const QString& Name) {
  QFile f(Name);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

inline bool KgFuzz_PutFile(const QString& Name, const QByteArray& Bytes) {
  QFile f(Name);
  return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(Bytes) == Bytes.size();
}

// A project that read is saved; that file, read and saved again, is the same file.
inline bool KgFuzz_WebProjectReader(const QByteArray& Input) {
  const QString in = KgFuzz_TempFile("in.wpf"), first = KgFuzz_TempFile("first.wpf"),
                second = KgFuzz_TempFile("second.wpf");
  if (!KgFuzz_PutFile(in, Input)) return false;
  TWebAlbumProject project;
  try {
    if (!project.LoadWebProject(in)) return true;
  } catch (const EKavroError&) {
    return true;
  }
  try {
    project.SaveWebProject(first);
    TWebAlbumProject again;
    if (!again.LoadWebProject(first)) return false;
    again.SaveWebProject(second);
  } catch (const EKavroError&) {
    return false;
  }
  return KgFuzz_FileBytes(first) == KgFuzz_FileBytes(second);
}

// The actions of a script that read come back from the file written of them.
inline bool KgFuzz_BatchScriptReader(const QByteArray& Input) {
  const QString in = KgFuzz_TempFile("in.kbs"), out = KgFuzz_TempFile("out.kbs");
  if (!KgFuzz_PutFile(in, Input)) return false;
  QStringList actions;
  try {
    actions = BatchScriptFile_Load(in);
  } catch (const EKavroError&) {
    return true;
  }
  // A version-1 script may hold lines that a version-2 file uses as its markers.
  for (const QString& a : actions)
    if (a.startsWith(QLatin1Char('[')) && a.endsWith(QLatin1Char(']'))) return true;
  try {
    BatchScriptFile_Save(out, actions);
    return BatchScriptFile_Load(out) == actions;
  } catch (const EKavroError&) {
    return false;
  }
}
