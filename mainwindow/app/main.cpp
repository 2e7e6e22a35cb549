// Kavro Glimmerpane 6: the program entry.
#include <cstdio>
#include <cstring>

#include "kg_version.h"
#include "mainwindow/Startup.h"

namespace {

const char Usage[] =
    "Usage: kavro [OPTION] [PICTURE...]\n"
    "Kavro Glimmerpane 6, a photo editor. Each picture given opens in its own project; while the\n"
    "editor already runs, the pictures go to it.\n"
    "\n"
    "  -h, --help     show this help and exit\n"
    "      --version  show the version and exit\n";

// The options a console asks about are answered before anything reaches for a display or a
// running instance: they must work where there is neither. -1 when none was given.
int AnswerConsoleOptions(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--help") || !std::strcmp(argv[i], "-h")) {
      std::fputs(Usage, stdout);
      return 0;
    }
    if (!std::strcmp(argv[i], "--version")) {
      std::fputs("Kavro Glimmerpane " KG_VERSION "\n", stdout);
      return 0;
    }
  }
  return -1;
}

}  // namespace

int main(int argc, char** argv) {
  if (const int answered = AnswerConsoleOptions(argc, argv); answered >= 0) return answered;
  TKavroApplication app(argc, argv);
  return Kavro_Main(app);
}
