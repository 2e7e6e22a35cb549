#pragma once
// File-name parts as the run-time library splits them. Only "/" ends a folder part: a "\" is a
// character of a name here, and a name holding one is shown whole.
#include <QtCore/QString>

inline int FileNames_LastSeparator(const QString& Name) { return int(Name.lastIndexOf(QLatin1Char('/'))); }
// Extension with its dot: after the last dot of the name part; empty when there is none.
inline QString ExtractFileExt(const QString& Name) {
  const int dot = int(Name.lastIndexOf(QLatin1Char('.')));
  return dot > FileNames_LastSeparator(Name) ? Name.mid(dot) : QString();
}
// The name part, without folder.
inline QString ExtractFileName(const QString& Name) { return Name.mid(FileNames_LastSeparator(Name) + 1); }
// The folder part with its trailing separator; empty for a bare name.
inline QString ExtractFilePath(const QString& Name) { return Name.left(FileNames_LastSeparator(Name) + 1); }
