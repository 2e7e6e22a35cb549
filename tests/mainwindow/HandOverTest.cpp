// A later start hands its files to the first instance, which queues them and opens them through
// its timer.
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QProcess>
#include <QtCore/QTimer>
#include <QtGui/QImage>
#include <QtTest/QTest>

#include "UserPath.h"
#include "document/Kavro_Editor_Project_Types.h"
#include "kg_paths.h"
#include "mainwindow/FormMain.h"
#include "mainwindow/SingleInstance.h"
#include "platform/vcl/StringList.h"
#include "platform/win/Dialogs.h"
#include "support/ProcessUntil.h"

namespace {

intptr_t SendCopyData(QObject* target, const QByteArray& bytes, uint32_t count) {
  TCopyDataStruct data;
  data.cbData = count;
  data.lpData = bytes.constData();
  return SendMessage(target, WM_COPYDATA, 0, reinterpret_cast<intptr_t>(&data));
}

class HandOverTest : public UserPathTest {
 protected:
  // A small picture file at Name below the test's folder; its full name.
  QString Picture(const QString& Name) {
    const QString file = Temp.File(Name);
    QDir().mkpath(QFileInfo(file).path());
    EXPECT_TRUE(QImage(16, 12, QImage::Format_RGB32).save(file, "PNG")) << Name.toStdString();
    return file;
  }
  // The files of the open projects, in the order they opened.
  static QStringList Opened() {
    QStringList names;
    for (int i = 0; G_ProjectsShell && i < G_ProjectsShell->Count(); ++i) names << G_ProjectsShell->Item(i)->FileName;
    return names;
  }
  // A later start of the program on this start's runtime folder, with folders of its own.
  void StartLater(QProcess& Later, const QStringList& Arguments) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), qEnvironmentVariable("XDG_RUNTIME_DIR"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), Temp.File(QStringLiteral("later/config")));
    env.insert(QStringLiteral("XDG_DATA_HOME"), Temp.File(QStringLiteral("later/data")));
    env.insert(QStringLiteral("TMPDIR"), Temp.File(QStringLiteral("later/tmp")));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    Later.setProcessEnvironment(env);
    Later.start(QStringLiteral(KG_KAVRO_BINARY), Arguments);
  }
};

}  // namespace

TEST_F(HandOverTest, ASecondStartHandsOverItsNamesAndEnds) {
  ASSERT_TRUE(Form->HandOver->IsListening());
  const QString spaced = Picture(QStringLiteral("holiday photo 1.png"));
  const QString second = Picture(QStringLiteral("b.png"));
  const QString missing = Temp.File(QStringLiteral("missing.jpg"));
  QProcess later;
  StartLater(later, {spaced, missing, second});
  ASSERT_TRUE(ProcessUntil([&] { return later.state() == QProcess::NotRunning && Opened().size() == 2; }));
  EXPECT_EQ(later.exitCode(), 0);
  // A missing name goes over too: the running editor tells the user it cannot be opened, and
  // opens the others.
  EXPECT_EQ(Opened(), (QStringList{spaced, second}));
  EXPECT_FALSE(Form->Timer_CheckParametersQue->isActive());
  EXPECT_EQ(G_HandOverFiles->Count(), 0);
  // The start that only handed over made no folder of its own.
  EXPECT_TRUE(QDir(Temp.File(QStringLiteral("later/tmp"))).isEmpty());
}

TEST_F(HandOverTest, ASecondStartFromAnotherFolderHandsOverItsRelativeNamesMadeAbsolute) {
  const QString file = Picture(QStringLiteral("elsewhere/relative.png"));
  QProcess later;
  later.setWorkingDirectory(QFileInfo(file).path());
  StartLater(later, {QStringLiteral("relative.png")});
  ASSERT_TRUE(ProcessUntil([&] { return later.state() == QProcess::NotRunning && !Opened().isEmpty(); }));
  EXPECT_EQ(Opened(), QStringList{QFileInfo(file).absoluteFilePath()});
}

namespace {

// Started in the folder of its picture with the picture's bare name.
class RelativeStartTest : public HandOverTest {
 protected:
  void BeforeStart() override {
    Picture(QStringLiteral("start.png"));
    FBefore = QDir::currentPath();
    QDir::setCurrent(Temp.Path());
  }
  QStringList Arguments() const override { return {QStringLiteral("start.png")}; }
  void TearDown() override {
    QDir::setCurrent(FBefore);
    HandOverTest::TearDown();
  }
  QString FBefore;
};

}  // namespace

TEST_F(RelativeStartTest, ARelativeCommandLineNameOpensThePictureOfTheStartFolder) {
  ASSERT_TRUE(ProcessUntil([&] { return !Opened().isEmpty(); }));
  EXPECT_EQ(Opened(), QStringList{QFileInfo(Temp.File(QStringLiteral("start.png"))).absoluteFilePath()});
}

TEST_F(HandOverTest, HandOverTakesExactlyTheBytesCountedAndWaitsForAnOpenInProgress) {
  const QString spaced = Picture(QStringLiteral("a b/c.png")), other = Picture(QStringLiteral("d.png"));
  const QByteArray bytes = (spaced + QLatin1Char(';') + other + QStringLiteral(";TRAILING GARBAGE")).toUtf8();
  EXPECT_EQ(SendCopyData(Form, bytes, uint32_t(bytes.indexOf("TRAILING"))), 1);
  EXPECT_TRUE(Form->Timer_CheckParametersQue->isActive());
  EXPECT_EQ(Form->Timer_CheckParametersQue->interval(), 120);
  // An open is running: the queue waits for it, ticking.
  G_OpeningFiles = true;
  QTest::qWait(400);
  EXPECT_TRUE(Opened().isEmpty());
  EXPECT_TRUE(Form->Timer_CheckParametersQue->isActive());
  G_OpeningFiles = false;
  ASSERT_TRUE(ProcessUntil([&] { return Opened().size() == 2; }));
  EXPECT_EQ(Opened(), (QStringList{spaced, other}));
  EXPECT_FALSE(Form->Timer_CheckParametersQue->isActive());
}

TEST_F(HandOverTest, AnEmptyHandOverQueuesNothingAndOneAfterTheWindowEndedIsDropped) {
  SendCopyData(Form, QByteArray(), 0);
  QTest::qWait(300);
  EXPECT_TRUE(Opened().isEmpty());
  EXPECT_FALSE(Form->Timer_CheckParametersQue->isActive());
  // The window has ended (the program is on its way out): nothing is queued any more.
  Form->ShutdownMainForm();
  const QByteArray bytes = Picture(QStringLiteral("x.png")).toUtf8() + ';';
  EXPECT_EQ(SendCopyData(Form, bytes, uint32_t(bytes.size())), 0);
  EXPECT_FALSE(Form->Timer_CheckParametersQue->isActive());
}

namespace {

class TwoPictureStartTest : public HandOverTest {
 protected:
  void BeforeStart() override {
    for (const char* name : {"one.png", "two.png"}) Picture(QLatin1String(name));
  }
  QStringList Arguments() const override {
    return {Temp.File(QStringLiteral("one.png")), Temp.File(QStringLiteral("two.png"))};
  }
};

}  // namespace

TEST_F(TwoPictureStartTest, TheFirstShowOpensTheCommandLineThenTheHandedOverNames) {
  ASSERT_TRUE(ProcessUntil([&] { return Opened().size() == 2; }));
  EXPECT_EQ(Opened(), Arguments());
  const QString three = Picture(QStringLiteral("three.png"));
  const QByteArray bytes = three.toUtf8();
  SendCopyData(Form, bytes, uint32_t(bytes.size()));
  ASSERT_TRUE(ProcessUntil([&] { return Opened().size() == 3; }));
  EXPECT_EQ(Opened().last(), three);
  // Only the first show opens the command line.
  Form->hide();
  Form->show();
  QTest::qWait(200);
  EXPECT_EQ(Opened().size(), 3);
}

namespace {

// Started with a name between two pictures that is no file.
class MissingNameStartTest : public HandOverTest {
 protected:
  void BeforeStart() override {
    for (const char* name : {"a.png", "b.png", "c.png"}) Picture(QLatin1String(name));
    // The box about the missing name: what is open when it shows, and a later start handing a
    // picture over while it shows.
    SetDialogAnswerer([this](const TDialogRequest& r) {
      TDialogAnswer a;
      a.Result = mrOk;
      if (!r.Text.startsWith(QStringLiteral("These cannot be opened"))) return a;
      ++Boxes;
      OpenedAtBox = Opened();
      OpeningAtBox = G_OpeningFiles;
      StartLater(Later, {Temp.File(QStringLiteral("c.png"))});
      ProcessUntil([&] { return Opened().size() == 3; }, 20000);
      OpenedWhileBoxShows = Opened();
      return a;
    });
  }
  QStringList Arguments() const override {
    return {Temp.File(QStringLiteral("a.png")), Temp.File(QStringLiteral("missing.png")),
            Temp.File(QStringLiteral("b.png"))};
  }
  QProcess Later;
  int Boxes = 0;
  bool OpeningAtBox = true;
  QStringList OpenedAtBox, OpenedWhileBoxShows;
};

}  // namespace

TEST_F(MissingNameStartTest, TheBoxComesAfterTheOpenAndAPictureHandedOverMeanwhileOpens) {
  ASSERT_TRUE(ProcessUntil([&] { return Boxes > 0 && Later.state() == QProcess::NotRunning; }));
  const QString a = Temp.File(QStringLiteral("a.png")), b = Temp.File(QStringLiteral("b.png"));
  EXPECT_EQ(Boxes, 1);
  EXPECT_FALSE(OpeningAtBox) << "the box shows inside the open road";
  EXPECT_EQ(OpenedAtBox, (QStringList{a, b}));
  EXPECT_EQ(OpenedWhileBoxShows, (QStringList{a, b, Temp.File(QStringLiteral("c.png"))}))
      << "the picture handed over waits for the box";
  EXPECT_EQ(Later.exitCode(), 0);
}
