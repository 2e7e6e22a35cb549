// The command line a console gets an answer to: help, the version and a refused option are
// answered on the console and the program ends, on a machine with no display at all.
#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtCore/QProcess>

#include "kg_paths.h"
#include "kg_version.h"
#include "support/TempFolder.h"

namespace {

struct TAnswered {
  int Status = -1;
  QString Out, Error;
};

// The program run with Arguments and no display; no instance may start: no working folder, no
// lock, no settings.
TAnswered RunWithoutADisplay(const QStringList& Arguments) {
  TempFolder temp;
  for (const char* sub : {"run", "config", "data", "tmp"}) QDir().mkpath(temp.File(QLatin1String(sub)));
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) env.remove(QLatin1String(name));
  env.insert(QStringLiteral("XDG_RUNTIME_DIR"), temp.File(QStringLiteral("run")));
  env.insert(QStringLiteral("XDG_CONFIG_HOME"), temp.File(QStringLiteral("config")));
  env.insert(QStringLiteral("XDG_DATA_HOME"), temp.File(QStringLiteral("data")));
  env.insert(QStringLiteral("TMPDIR"), temp.File(QStringLiteral("tmp")));
  QProcess kavro;
  kavro.setProcessEnvironment(env);
  kavro.start(QStringLiteral(KG_KAVRO_BINARY), Arguments);
  TAnswered answered;
  EXPECT_TRUE(kavro.waitForFinished(60000));
  EXPECT_EQ(kavro.exitStatus(), QProcess::NormalExit);
  answered.Status = kavro.exitCode();
  answered.Out = QString::fromUtf8(kavro.readAllStandardOutput());
  answered.Error = QString::fromUtf8(kavro.readAllStandardError());
  for (const char* sub : {"run", "config", "tmp"})
    EXPECT_TRUE(QDir(temp.File(QLatin1String(sub))).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden))
        << sub;
  return answered;
}

}  // namespace

TEST(CommandLineTest, HelpAndVersionAnswerWithoutADisplay) {
  struct Case {
    QStringList Arguments;
    QString Starts;
  };
  const QString usage = QStringLiteral("Usage: kavro [OPTION] [PICTURE...]\n");
  const Case cases[] = {{{QStringLiteral("--help")}, usage},
                        {{QStringLiteral("-h")}, usage},
                        {{QStringLiteral("picture.png"), QStringLiteral("--help")}, usage},
                        {{QStringLiteral("--version")}, QStringLiteral("Kavro Glimmerpane " KG_VERSION "\n")}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Arguments.join(QLatin1Char(' ')).toStdString());
    const TAnswered answered = RunWithoutADisplay(c.Arguments);
    EXPECT_EQ(answered.Status, 0);
    EXPECT_TRUE(answered.Out.startsWith(c.Starts)) << answered.Out.toStdString();
    EXPECT_EQ(answered.Error.toStdString(), "");
  }
}

// An option the program does not know is no picture: it is refused with a pointer to the help,
// before the display is reached for; so is one of Qt's options without its value.
TEST(CommandLineTest, UnknownOptionsAreRefusedWithoutADisplay) {
  struct Case {
    QStringList Arguments;
    QString Told;
  };
  const Case cases[] = {
      {{QStringLiteral("--bogus")}, QStringLiteral("unknown option '--bogus'")},
      {{QStringLiteral("-x")}, QStringLiteral("unknown option '-x'")},
      {{QStringLiteral("picture.png"), QStringLiteral("-dash.png")}, QStringLiteral("unknown option '-dash.png'")},
      {{QStringLiteral("--bogus"), QStringLiteral("--help")}, QStringLiteral("unknown option '--bogus'")},
      {{QStringLiteral("-platform=offscreen")}, QStringLiteral("unknown option '-platform=offscreen'")},
      {{QStringLiteral("-style")}, QStringLiteral("option '-style' needs a value")}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Arguments.join(QLatin1Char(' ')).toStdString());
    const TAnswered answered = RunWithoutADisplay(c.Arguments);
    EXPECT_EQ(answered.Status, 2);
    EXPECT_EQ(answered.Out.toStdString(), "");
    EXPECT_EQ(answered.Error.toStdString(),
              "kavro: " + c.Told.toStdString() + "\nTry 'kavro --help' for more information.\n");
  }
}
