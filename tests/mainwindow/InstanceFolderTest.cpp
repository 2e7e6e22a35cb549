// The running program's working folder: gone after an end by signal, and a folder that a killed
// instance left behind is removed by the next start.
#include <gtest/gtest.h>

#include <signal.h>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QProcess>

#include "base/Globals.h"
#include "support/ProcessUntil.h"
#include "support/TempFolder.h"
#include "kg_paths.h"

namespace {

const QLatin1String LockName("instance.lock");

// Starts of the whole program take their time on a busy machine: a longer limit than usual.
constexpr int StartLimitMs = 60000;

class InstanceFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* sub : {"run", "config", "data", "tmp"}) QDir().mkpath(Temp.File(QLatin1String(sub)));
    QFile::setPermissions(Temp.File(QStringLiteral("run")), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    Folder = Temp.File(QStringLiteral("tmp/")) + SessionTempRoot + QLatin1Char('/') + InstanceTempFolder + QLatin1Char('1');
  }
  // Starts the editor and waits until its instance folder stands and is locked.
  void Start(QProcess& Editor, bool Settle = true) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), Temp.File(QStringLiteral("run")));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), Temp.File(QStringLiteral("config")));
    env.insert(QStringLiteral("XDG_DATA_HOME"), Temp.File(QStringLiteral("data")));
    env.insert(QStringLiteral("TMPDIR"), Temp.File(QStringLiteral("tmp")));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    Editor.setProcessEnvironment(env);
    Editor.start(QStringLiteral(KG_KAVRO_BINARY), {});
    ASSERT_TRUE(Editor.waitForStarted());
    ASSERT_TRUE(ProcessUntil([this] { return QFileInfo::exists(Folder + QLatin1Char('/') + LockName); }, StartLimitMs));
    // The window stands a moment later.
    if (Settle) QTest_Wait(700);
  }
  static void QTest_Wait(int Ms) {
    QElapsedTimer t;
    t.start();
    ProcessUntil([&] { return t.elapsed() >= Ms; });
  }

  TempFolder Temp;
  QString Folder;
};

}  // namespace

TEST_F(InstanceFolderTest, AnEndBySignalRemovesTheInstanceFolder) {
  // The last one comes while the window is still being made.
  for (auto [sig, settle] : {std::pair{SIGTERM, true}, std::pair{SIGHUP, true}, std::pair{SIGINT, true}, std::pair{SIGTERM, false}}) {
    QProcess editor;
    Start(editor, settle);
    ::kill(pid_t(editor.processId()), sig);
    ASSERT_TRUE(editor.waitForFinished(60000)) << sig;
    EXPECT_EQ(editor.exitStatus(), QProcess::NormalExit) << sig;
    EXPECT_FALSE(QFileInfo::exists(Folder)) << sig;
  }
}

TEST_F(InstanceFolderTest, TheFolderOfAKilledInstanceIsRemovedAtTheNextStart) {
  QProcess killed;
  Start(killed);
  const QString working = Folder + QStringLiteral("/bkInitial.bmp");
  QFile file(working);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(QByteArray(1000, 'x'));
  file.close();
  killed.kill();
  ASSERT_TRUE(killed.waitForFinished(60000));
  ASSERT_TRUE(QFileInfo::exists(working));

  QProcess next;
  Start(next);
  // The next start took the freed folder name afresh, without the dead instance's files.
  EXPECT_TRUE(ProcessUntil([&] {
    return !QFileInfo::exists(working) && QFileInfo::exists(Folder + QLatin1Char('/') + LockName);
  }, StartLimitMs));
  next.terminate();
  ASSERT_TRUE(next.waitForFinished(60000));
  EXPECT_FALSE(QFileInfo::exists(Folder));
}
