#pragma once
// The command line as the program reads it, before anything reaches for a display or a running
// instance: the options a console asks about, Qt's own options (for the application object) and
// the pictures. "--" ends the options: every argument after it is a picture.
#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtCore/QStringList>

struct TCommandLine {
  enum TAnswer { Start, Help, Version, Refused };
  TAnswer Answer = Start;
  // What the console is told: the usage, the version, or why the line is refused.
  QByteArray Told;
  // Qt's options with their values, in their order.
  QList<QByteArray> QtOptions;
  // The pictures, each name with its bytes kept.
  QStringList Files;
};

// Reads the arguments after the program's name. The first of help, version and a refused option
// decides the answer.
TCommandLine CommandLine_Read(const QList<QByteArray>& Arguments);
// The process's exit status for an answer that ends it (0, or 2 for a refused line).
int CommandLine_ExitStatus(const TCommandLine& Line);
