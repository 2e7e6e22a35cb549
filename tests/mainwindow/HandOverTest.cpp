// A later start hands its files to the first instance, which queues them and opens them through
// its timer.
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QProcess>
#include <QtCore/QSet>
#include <QtCore/QTimer>
#include <QtGui/QImage>
#include <QtTest/QTest>

#include "UserPath.h"
#include "document/Kavro_Editor_BackgroundSave.h"
#include "document/Kavro_Editor_Project_Types.h"
#include "kg_paths.h"
#include "mainwindow/FormMain.h"
#include "mainwindow/SingleInstance.h"
#include "platform/vcl/FileRoad.h"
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
  void StartLater(QProcess& Later, const QStringList& Arguments,
                  const QString& Program = QStringLiteral(KG_KAVRO_BINARY)) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), qEnvironmentVariable("XDG_RUNTIME_DIR"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), Temp.File(QStringLiteral("later/config")));
    env.insert(QStringLiteral("XDG_DATA_HOME"), Temp.File(QStringLiteral("later/data")));
    env.insert(QStringLiteral("TMPDIR"), Temp.File(QStringLiteral("later/tmp")));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    Later.setProcessEnvironment(env);
    Later.start(Program, Arguments);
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

// "--" ends the options: a picture whose name starts with "-" goes over as any other, and "--"
// itself names no file.
TEST_F(HandOverTest, ASecondStartTakesTheNamesAfterDoubleDashAsPictures) {
  const QString file = Picture(QStringLiteral("dash/-dash.png"));
  QStringList told;
  SetDialogAnswerer([&](const TDialogRequest& r) {
    told << r.Text;
    return TDialogAnswer{mrOk, {}, {}};
  });
  QProcess later;
  later.setWorkingDirectory(QFileInfo(file).path());
  StartLater(later, {QStringLiteral("--"), QStringLiteral("-dash.png")});
  ASSERT_TRUE(ProcessUntil([&] { return later.state() == QProcess::NotRunning && !Opened().isEmpty(); }));
  EXPECT_EQ(later.exitCode(), 0);
  EXPECT_EQ(Opened(), QStringList{QFileInfo(file).absoluteFilePath()});
  EXPECT_TRUE(told.isEmpty()) << told.join(QLatin1Char('\n')).toStdString();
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

namespace {

// Names that are not UTF-8, as other systems and old discs leave them: a Latin-1 name and bytes
// that are no text at all.
class NotUtf8NameTest : public HandOverTest {
 protected:
  // The names in Folder as the system has them.
  static QSet<QByteArray> RawEntries(const QString& Folder) {
    QSet<QByteArray> names;
    if (DIR* d = ::opendir(QFile::encodeName(Folder).constData())) {
      while (const dirent* e = ::readdir(d)) names.insert(QByteArray(e->d_name));
      ::closedir(d);
    }
    return names;
  }
  QStringList Arguments() const override { return StartWith; }
  // A picture at the name of these bytes below the test's folder; the name as the program holds it.
  QString PictureAtBytes(const QByteArray& Bytes) {
    const QString made = Picture(QStringLiteral("made.png"));
    const QByteArray name = QFile::encodeName(Temp.Path()) + '/' + Bytes;
    EXPECT_EQ(::rename(QFile::encodeName(made).constData(), name.constData()), 0);
    return FileName_FromBytes(name);
  }
  // A later start given the name's bytes, through a shell: Qt would pass them on as UTF-8.
  void HandOver(const QString& Name) {
    QString bytes;
    for (const char c : FileName_ToBytes(Name))
      bytes += QStringLiteral("\\%1").arg(uint(uchar(c)), 3, 8, QLatin1Char('0'));
    StartLater(Later,
               {QStringLiteral("-c"), QStringLiteral("exec \"$0\" \"$(printf '%1')\"").arg(bytes),
                QStringLiteral(KG_KAVRO_BINARY)},
               QStringLiteral("/bin/sh"));
  }
  QStringList StartWith;
  QProcess Later;
};

}  // namespace

TEST_F(NotUtf8NameTest, OpensFromEachRoadAndSavesBackUnderTheSameBytes) {
  const QByteArray names[] = {"lat\xe9.png", "bad\xff\xfeutf.png"};
  enum TRoad { CommandLine, HandedOver, FileOpen };
  for (const TRoad road : {CommandLine, HandedOver, FileOpen}) {
    for (const QByteArray& bytes : names) {
      SCOPED_TRACE(testing::Message() << "road " << road << ", " << bytes.toHex().constData());
      const QString name = PictureAtBytes(bytes);
      ASSERT_EQ(FileName_ToBytes(name), QFile::encodeName(Temp.Path()) + '/' + bytes);
      QStringList told;
      const auto answer = [&](const TDialogRequest& r) {
        if (r.Kind == dkShowMessage || r.Kind == dkMessageDlg) told << r.Text;
        return TDialogAnswer{mrOk, {}, {}};
      };
      if (road == CommandLine) {
        StartWith = {name};
        StartAgain([&] { SetDialogAnswerer(answer); });
        StartWith.clear();
      } else {
        SetDialogAnswerer(answer);
        if (road == HandedOver)
          HandOver(name);
        else
          OpenPicture(name);
      }
      ASSERT_TRUE(ProcessUntil([&] { return Opened().contains(name) || !told.isEmpty(); }, 20000));
      EXPECT_TRUE(told.isEmpty()) << told.join(QLatin1Char('\n')).toStdString();
      if (road == HandedOver) {
        ASSERT_TRUE(ProcessUntil([&] { return Later.state() == QProcess::NotRunning; }, 20000));
        EXPECT_EQ(Later.exitCode(), 0);
      }
      ::unlink(FileName_ToBytes(name).constData());
      ASSERT_TRUE(RunMenu(Form, {QStringLiteral("File"), QStringLiteral("Close All")}));
    }
  }
  // Changed and saved through File > Quick Save: written beside it under its own bytes and the
  // suffix, and saved over there the next time; nothing else appears.
  const QString name = PictureAtBytes(names[1]);
  SetDialogAnswerer([](const TDialogRequest&) { return TDialogAnswer{mrYes, {}, {}}; });
  OpenPicture(name);
  ASSERT_TRUE(Opened().contains(name));
  const QSet<QByteArray> before = RawEntries(Temp.Path());
  QByteArray saved;
  for (int save = 0; save < 2; ++save) {
    ASSERT_TRUE(RunMenu(Form, {QStringLiteral("Process"), QStringLiteral("Negative")}));
    ASSERT_TRUE(RunMenu(Form, {QStringLiteral("File"), QStringLiteral("Quick Save")}));
    BackgroundSave_WaitAll();
    const QSet<QByteArray> added = RawEntries(Temp.Path()) - before;
    ASSERT_EQ(added.size(), 1) << "save " << save;
    EXPECT_TRUE(added.begin()->startsWith("bad\xff\xfeutf")) << added.begin()->toHex().constData();
    QFile f;
    const QByteArray file = QFile::encodeName(Temp.Path()) + '/' + *added.begin();
    const int fd = ::open(file.constData(), O_RDONLY);
    ASSERT_TRUE(fd >= 0 && f.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle));
    const QByteArray bytes = f.readAll();
    EXPECT_NE(bytes, saved) << "the second save did not write over the first";
    saved = bytes;
  }
}
