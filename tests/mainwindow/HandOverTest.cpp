// A later start hands its files to the first instance, which queues them and opens them through
// its timer.
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QProcess>
#include <QtCore/QTimer>

#include "MainWindowFixture.h"
#include "mainwindow/SingleInstance.h"
#include "platform/vcl/StringList.h"
#include "support/ProcessUntil.h"
#include "kg_paths.h"

namespace {

QString MakeFile(const TempFolder& t, const QString& name) {
  QFile f(t.File(name));
  f.open(QIODevice::WriteOnly);
  f.write("x");
  return f.fileName();
}

intptr_t SendCopyData(QObject* target, const QByteArray& bytes, uint32_t count) {
  TCopyDataStruct data;
  data.cbData = count;
  data.lpData = bytes.constData();
  return SendMessage(target, WM_COPYDATA, 0, reinterpret_cast<intptr_t>(&data));
}

// A later start of the program with its own folders beside the test's runtime folder.
void StartLater(QProcess& Later, const TempFolder& Temp, const QStringList& Arguments) {
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("XDG_RUNTIME_DIR"), Temp.Path());
  env.insert(QStringLiteral("XDG_CONFIG_HOME"), Temp.File(QStringLiteral("config")));
  env.insert(QStringLiteral("XDG_DATA_HOME"), Temp.File(QStringLiteral("data")));
  env.insert(QStringLiteral("TMPDIR"), Temp.File(QStringLiteral("tmp")));
  env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  Later.setProcessEnvironment(env);
  Later.start(QStringLiteral(KG_KAVRO_BINARY), Arguments);
}

}  // namespace

TEST_F(MainWindowTest, ASecondStartHandsOverItsNamesAndEnds) {
  QString unchanged = QStringLiteral("unchanged");
  ASSERT_FALSE(CheckSingleInstance(unchanged, {}));  // this process is the first instance
  EXPECT_EQ(unchanged, QStringLiteral("unchanged"));
  auto form = NewForm();
  ASSERT_TRUE(form->HandOver->IsListening());
  const QString spaced = MakeFile(Temp, QStringLiteral("holiday photo 1.jpg"));
  const QString second = MakeFile(Temp, QStringLiteral("b.png"));
  const QString missing = Temp.File(QStringLiteral("missing.jpg"));

  QProcess later;
  StartLater(later, Temp, {spaced, missing, second});
  ASSERT_TRUE(ProcessUntil([&] { return later.state() == QProcess::NotRunning && !form->Opened.isEmpty(); }));
  EXPECT_EQ(later.exitCode(), 0);
  ASSERT_EQ(form->Opened.size(), 1);
  // A missing name goes over too: the running editor tells the user it cannot be opened.
  EXPECT_EQ(form->Opened[0], (QStringList{spaced, missing, second}));
  EXPECT_FALSE(form->Timer_CheckParametersQue->isActive());
  EXPECT_EQ(G_HandOverFiles->Count(), 0);
  // The start that only handed over made no folder of its own.
  EXPECT_FALSE(QFile::exists(Temp.File(QStringLiteral("tmp/kavrotempdir"))));
}

TEST_F(MainWindowTest, ASecondStartFromAnotherFolderHandsOverItsRelativeNamesMadeAbsolute) {
  QString none;
  ASSERT_FALSE(CheckSingleInstance(none, {}));  // this process is the first instance
  auto form = NewForm();
  const QString file = MakeFile(Temp, QStringLiteral("relative.jpg"));
  QProcess later;
  later.setWorkingDirectory(Temp.Path());
  StartLater(later, Temp, {QStringLiteral("relative.jpg")});
  ASSERT_TRUE(ProcessUntil([&] { return later.state() == QProcess::NotRunning && !form->Opened.isEmpty(); }));
  ASSERT_EQ(form->Opened.size(), 1);
  EXPECT_EQ(form->Opened[0], QStringList{QFileInfo(file).absoluteFilePath()});
}

TEST_F(MainWindowTest, RelativeCommandLineNamesAreMadeAbsoluteAtStart) {
  const QString file = MakeFile(Temp, QStringLiteral("start.png"));
  const QString before = QDir::currentPath();
  QDir::setCurrent(Temp.Path());
  auto form = NewForm({QStringLiteral("start.png")});
  QDir::setCurrent(before);
  ASSERT_EQ(G_CommandLineFiles->Count(), 1);
  EXPECT_EQ(G_CommandLineFiles->Strings(0), QFileInfo(file).absoluteFilePath());
}

TEST_F(MainWindowTest, HandOverTakesExactlyTheBytesCountedAndWaitsForAnOpenInProgress) {
  auto form = NewForm();
  const QByteArray bytes = QByteArrayLiteral("/a b/c.jpg;/d.png;TRAILING GARBAGE");
  EXPECT_EQ(SendCopyData(form.get(), bytes, uint32_t(bytes.indexOf("TRAILING"))), 1);
  EXPECT_TRUE(form->Timer_CheckParametersQue->isActive());
  EXPECT_EQ(form->Timer_CheckParametersQue->interval(), 120);
  G_OpeningFiles = true;
  form->Timer_CheckParametersQueTimer();  // an open is running: try again later
  EXPECT_TRUE(form->Opened.isEmpty());
  EXPECT_TRUE(form->Timer_CheckParametersQue->isActive());
  G_OpeningFiles = false;
  form->Timer_CheckParametersQueTimer();
  ASSERT_EQ(form->Opened.size(), 1);
  EXPECT_EQ(form->Opened[0], (QStringList{QStringLiteral("/a b/c.jpg"), QStringLiteral("/d.png")}));
  EXPECT_FALSE(form->Timer_CheckParametersQue->isActive());
}

TEST_F(MainWindowTest, AHandOverBeforeTheWindowIsReadyIsDroppedAndAnEmptyOneQueuesNothing) {
  TTestMainForm early;
  const QByteArray bytes = QByteArrayLiteral("/x.jpg;");
  EXPECT_EQ(SendCopyData(&early, bytes, uint32_t(bytes.size())), 0);
  EXPECT_FALSE(early.Timer_CheckParametersQue->isActive());

  auto form = NewForm();
  SendCopyData(form.get(), QByteArray(), 0);
  form->Timer_CheckParametersQueTimer();
  EXPECT_TRUE(form->Opened.isEmpty());
}

TEST_F(MainWindowTest, TheFirstShowOpensTheCommandLineThenTheHandedOverNames) {
  auto form = NewForm({QStringLiteral("/one.jpg"), QStringLiteral("/two.jpg")});
  G_HandOverFiles->Add(QStringLiteral("/three.jpg"));
  form->FormShow();
  form->FormShow();  // only the first show opens
  ASSERT_EQ(form->Opened.size(), 2);
  EXPECT_EQ(form->Opened[0], (QStringList{QStringLiteral("/one.jpg"), QStringLiteral("/two.jpg")}));
  EXPECT_EQ(form->Opened[1], (QStringList{QStringLiteral("/three.jpg")}));
}
