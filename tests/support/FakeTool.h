#pragma once
// A stand-in for a desktop tool the program runs: a script named Tool in Folder that appends
// each argument it gets, one a line, to Folder/args.txt. Put Folder first on PATH to use it.
#include <QtCore/QFile>
#include <QtCore/QString>

#include "support/TempFolder.h"

inline QString WriteArgumentRecorder(const TempFolder& Folder, const QString& Tool) {
  const QString args = Folder.File(QStringLiteral("args.txt"));
  QFile script(Folder.File(Tool));
  if (!script.open(QIODevice::WriteOnly)) return {};
  script.write(QString(QStringLiteral("#!/bin/sh\nprintf '%s\\n' \"$@\" >> '") + args + QStringLiteral("'\n")).toUtf8());
  script.close();
  script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  return args;
}
