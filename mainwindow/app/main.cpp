// Kavro Glimmerpane 6: the program entry.
#include <cstdio>
#include <vector>

#include "mainwindow/CommandLine.h"
#include "mainwindow/Startup.h"

int main(int argc, char** argv) {
  // The command line is answered before anything reaches for a display or a running instance:
  // help, the version and a refused option must work where there is neither.
  QList<QByteArray> arguments;
  for (int i = 1; i < argc; ++i) arguments << QByteArray(argv[i]);
  const TCommandLine line = CommandLine_Read(arguments);
  if (line.Answer != TCommandLine::Start) {
    std::fputs(line.Told.constData(), line.Answer == TCommandLine::Refused ? stderr : stdout);
    return CommandLine_ExitStatus(line);
  }
  // Qt reads only its own options: a picture after "--" is never taken for one of them.
  QList<QByteArray> qtArguments = line.QtOptions;
  std::vector<char*> qtArgv{argv[0]};
  for (QByteArray& a : qtArguments) qtArgv.push_back(a.data());
  qtArgv.push_back(nullptr);
  int qtArgc = int(qtArgv.size()) - 1;
  TKavroApplication app(qtArgc, qtArgv.data(), line.Files);
  return Kavro_Main(app);
}
