/*
 * Turns the argument list into one answer in a single pass from left to right. Qt options and
 * pictures gather in one result, while help, version or a refusal returns a fresh one at once, so
 * whatever was gathered before it is dropped. The helpers only tell which Qt names are known and
 * whether they take a value; the reader itself steps over that value.
 */
#include "mainwindow/CommandLine.h"

#include "kg_version.h"
#include "platform/vcl/FileRoad.h"

namespace {

const char Usage[] =
    "Usage: kavro [OPTION] [PICTURE...]\n"
    "Kavro Glimmerpane 6, a photo editor. Each picture given opens in its own project; while the\n"
    "editor already runs, the pictures go to it.\n"
    "\n"
    "  -h, --help     show this help and exit\n"
    "      --version  show the version and exit\n"
    "  --             end of the options: the arguments after it are pictures\n"
    "\n"
    "Qt's options (-platform, -display, -style, -session, ...) are taken as well.\n";

// Qt's own options as the application object reads them, with "-" or "--": those that take the
// next argument as their value (the style options also "=value"), and those alone.
bool QtOptionWithValue(const QByteArray& Name) {
  // Each joined literal but the last needs its trailing space, or two names would fuse into one at
  // the split.
  static const QList<QByteArray> names = QByteArray(
                                             "platform platformpluginpath platformtheme plugin qwindowgeometry "
                                             "qwindowicon qwindowtitle session display geometry title icon name "
                                             "visual style stylesheet")
                                             .split(' ');
  return names.contains(Name);
}

bool QtOptionAlone(const QByteArray& Name) {
  static const QList<QByteArray> names = QByteArray("reverse widgetcount nograb dograb sync testability").split(' ');
  return names.contains(Name);
}

TCommandLine Refuse(const QByteArray& Why) {
  TCommandLine line;
  line.Answer = TCommandLine::Refused;
  line.Told = "kavro: " + Why + "\nTry 'kavro --help' for more information.\n";
  return line;
}

}  // namespace

TCommandLine CommandLine_Read(const QList<QByteArray>& Arguments) {
  TCommandLine line;
  bool options = true;
  for (qsizetype i = 0; i < Arguments.size(); ++i) {
    const QByteArray& a = Arguments[i];
    // A lone "-" is a name, as a file of that name would be.
    if (!options || !a.startsWith('-') || a == "-") {
      line.Files << FileName_FromBytes(a);
      continue;
    }
    if (a == "--") {
      options = false;
      continue;
    }
    if (a == "--help" || a == "-h") {
      TCommandLine help;
      help.Answer = TCommandLine::Help;
      help.Told = Usage;
      return help;
    }
    if (a == "--version") {
      TCommandLine version;
      version.Answer = TCommandLine::Version;
      version.Told = "Kavro Glimmerpane " KG_VERSION "\n";
      return version;
    }
    // The name ends at the first '=', so "--style=fusion" gives the name "style" and carries its
    // value within the same argument.
    const QByteArray bare = a.mid(a.startsWith("--") ? 2 : 1);
    const qsizetype equals = bare.indexOf('=');
    const QByteArray name = equals < 0 ? bare : bare.left(equals);
    const bool withValue = QtOptionWithValue(name);
    // Only the two style options may carry '=': "-platform=xcb" is refused although "platform" is
    // a known name.
    if ((!withValue && !QtOptionAlone(name)) || (equals >= 0 && name != "style" && name != "stylesheet"))
      return Refuse("unknown option '" + a + "'");
    line.QtOptions << a;
    if (withValue && equals < 0) {
      if (i + 1 == Arguments.size()) return Refuse("option '" + a + "' needs a value");
      // The value is taken unread, whatever it looks like: in "-title --help" the second word
      // becomes the title and no help is shown.
      line.QtOptions << Arguments[++i];
    }
  }
  return line;
}

int CommandLine_ExitStatus(const TCommandLine& Line) { return Line.Answer == TCommandLine::Refused ? 2 : 0; }
