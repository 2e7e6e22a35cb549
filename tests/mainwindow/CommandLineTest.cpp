// The options a console asks about: answered on the console and the program ends, on a machine
// with no display at all.
#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtCore/QProcess>

#include "kg_paths.h"
#include "kg_version.h"
#include "support/TempFolder.h"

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
    kavro.start(QStringLiteral(KG_KAVRO_BINARY), c.Arguments);
    ASSERT_TRUE(kavro.waitForFinished(60000));
    EXPECT_EQ(kavro.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(kavro.exitCode(), 0);
    const QString out = QString::fromUtf8(kavro.readAllStandardOutput());
    EXPECT_TRUE(out.startsWith(c.Starts)) << out.toStdString();
    EXPECT_EQ(kavro.readAllStandardError(), QByteArray());
    // No instance was started: no working folder, no lock, no settings.
    for (const char* sub : {"run", "config", "tmp"})
      EXPECT_TRUE(QDir(temp.File(QLatin1String(sub))).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden))
          << sub;
  }
}
