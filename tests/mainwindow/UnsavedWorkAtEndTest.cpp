// The whole program ended by a signal with unsaved work: each unsaved project, the parked ones
// too, is kept as a project file in the user's "Recovered" folder, and the next start offers it.
// The program runs on a virtual display of its own and is changed through its own keyboard.
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QProcess>
#include <QtCore/QRegularExpression>
#include <QtCore/QStandardPaths>
#include <QtGui/QImage>
#include <QtGui/QTransform>

#include "document/Kavro_Editor_ProjectFile.h"
#include "base/Globals.h"
#include "base/RegistrySettings.h"
#include "platform/vcl/Bitmap.h"
#include "platform/vcl/Streams.h"
#include "support/ProcessUntil.h"
#include "support/TempFolder.h"
#include "kg_paths.h"

namespace {

// Starts of the whole program take their time on a busy machine: a sanitized one under load took
// over a minute. The limit only guards against a hang.
constexpr int StartLimitMs = 180000;

class UnsavedWorkAtEndTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    Xdotool = QStandardPaths::findExecutable(QStringLiteral("xdotool"));
    if (xvfb.isEmpty() || Xdotool.isEmpty()) GTEST_SKIP() << "Xvfb and xdotool are needed (scripts/setup installs them)";
    // A display of our own: the number is the first free one, told on a descriptor. It does not
    // start over when its last client leaves (each xdotool is one): an editor starting meanwhile
    // was refused.
    Xvfb.setProcessChannelMode(QProcess::SeparateChannels);
    Xvfb.start(xvfb, {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"), QStringLiteral("0"),
                      QStringLiteral("1280x800x24"), QStringLiteral("-nolisten"), QStringLiteral("tcp"),
                      QStringLiteral("-noreset")});
    ASSERT_TRUE(Xvfb.waitForStarted());
    ASSERT_TRUE(ProcessUntil([this] { return Xvfb.canReadLine() || Xvfb.state() != QProcess::Running; }, 20000));
    Display = QLatin1Char(':') + QString::fromLatin1(Xvfb.readLine().trimmed());
    ASSERT_GT(Display.size(), 1);
    for (const char* sub : {"run", "config", "data", "tmp", "home"}) QDir().mkpath(Temp.File(QLatin1String(sub)));
    QFile::setPermissions(Temp.File(QStringLiteral("run")), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // The program's user data folder: the installation's (the build's) when it names one, as
    // the program reads it.
    QString data = RegReadRootString(HKEY_LOCAL_MACHINE, SetupKey, QStringLiteral("User Data Folder"));
    if (data.size() < 2 || !QFileInfo(data).isDir()) data = Temp.File(QStringLiteral("home/Documents/Kavro Glimmerpane 6"));
    Recovered = QDir(data).filePath(QStringLiteral("Recovered")) + QLatin1Char('/');
    // That folder may be shared with other runs: this test's pictures have names of their own.
    Name = QStringLiteral("changed-") + QFileInfo(Temp.Path()).fileName();
  }
  void TearDown() override {
    for (const QString& f : RecoveredFiles()) QFile::remove(Recovered + f);
    for (QProcess* p : Editors)
      if (p->state() != QProcess::NotRunning) {
        p->kill();
        p->waitForFinished(10000);
      }
    qDeleteAll(Editors);
    if (Xvfb.state() != QProcess::NotRunning) {
      Xvfb.terminate();
      if (!Xvfb.waitForFinished(10000)) Xvfb.kill();
    }
  }

  QProcess& Start(const QStringList& Arguments, bool Offscreen = false) {
    auto* editor = new QProcess;
    Editors << editor;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), Temp.File(QStringLiteral("home")));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), Temp.File(QStringLiteral("run")));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), Temp.File(QStringLiteral("config")));
    env.insert(QStringLiteral("XDG_DATA_HOME"), Temp.File(QStringLiteral("data")));
    env.insert(QStringLiteral("TMPDIR"), Temp.File(QStringLiteral("tmp")));
    env.insert(QStringLiteral("DISPLAY"), Display);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), Offscreen ? QStringLiteral("offscreen") : QStringLiteral("xcb"));
    editor->setProcessEnvironment(env);
    editor->start(QStringLiteral(KG_KAVRO_BINARY), Arguments);
    EXPECT_TRUE(editor->waitForStarted());
    return *editor;
  }

  // xdotool on our display; its output, empty when it failed.
  QString Xdo(const QStringList& Arguments) {
    QProcess x;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), Display);
    x.setProcessEnvironment(env);
    x.start(Xdotool, Arguments);
    if (!x.waitForFinished(15000)) {
      x.kill();
      x.waitForFinished();
      return {};
    }
    return x.exitCode() == 0 ? QString::fromUtf8(x.readAllStandardOutput()).trimmed() : QString();
  }
  // The first visible window whose title contains Text, waited for.
  QString WindowNamed(const QString& Text) { return WindowMatching(QRegularExpression::escape(Text)); }
  // The first visible window whose title matches Pattern, waited for.
  QString WindowMatching(const QString& Pattern) {
    QString id;
    const auto noneRuns = [this] {
      return std::none_of(Editors.begin(), Editors.end(),
                          [](QProcess* p) { return p->state() != QProcess::NotRunning; });
    };
    ProcessUntil([&] {
      id = Xdo({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"), Pattern})
               .section(QLatin1Char('\n'), 0, 0);
      return !id.isEmpty() || noneRuns();
    }, StartLimitMs);
    // Editors that ended show no window: say how the last one ended rather than wait on.
    if (id.isEmpty() && noneRuns()) {
      QProcess* last = Editors.last();
      ADD_FAILURE() << "no editor runs (the last ended with status " << last->exitCode() << ") and no window named "
                    << Pattern.toStdString() << " showed; its output:\n"
                    << last->readAllStandardOutput().toStdString() << last->readAllStandardError().toStdString();
    }
    return id;
  }
  // Picks the Transform menu's entry below Skipped enabled ones through the keyboard: the menu
  // by its mnemonic, then the arrow keys.
  void TransformMenuEntry(const QString& Window, int Skipped) {
    Xdo({QStringLiteral("windowfocus"), QStringLiteral("--sync"), Window});
    Xdo({QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("150"), QStringLiteral("alt+t")});
    QStringList keys{QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("100")};
    for (int i = 0; i < Skipped; ++i) keys << QStringLiteral("Down");
    Xdo(keys << QStringLiteral("Return"));
  }
  // Turns the current picture 90 degrees left: "Rotate 90° Left", below fourteen entries.
  void RotateLeftByKeyboard(const QString& Window) { TransformMenuEntry(Window, 14); }
  QString Picture(const QString& FileName) {
    QImage image(40, 24, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x) image.setPixel(x, y, qRgb(x * 6, y * 10, (x + y) % 2 ? 200 : 30));
    const QString file = Temp.File(FileName);
    EXPECT_TRUE(image.save(file));
    return file;
  }
  // Ends the editor by Signal and waits for its end.
  static void End(QProcess& Editor, int Signal) {
    ::kill(pid_t(Editor.processId()), Signal);
    ASSERT_TRUE(Editor.waitForFinished(StartLimitMs)) << Signal;
    EXPECT_EQ(Editor.exitStatus(), QProcess::NormalExit) << Signal;
    EXPECT_EQ(Editor.exitCode(), 0) << Signal;
  }
  // The files kept of this test's pictures.
  QStringList RecoveredFiles() const {
    return QDir(Recovered).entryList({Name + QLatin1Char('*')}, QDir::Files, QDir::Name);
  }
  // The background picture of a project file, as a picture.
  static QImage BackgroundOf(const QString& ProjectFile) {
    TBitmap b;
    TFileStream s(ProjectFile, fmOpenRead);
    b.LoadFromStream(s);
    QImage image(b.Width(), b.Height(), QImage::Format_RGB32);
    for (int y = 0; y < b.Height(); ++y) {
      const auto* row = static_cast<const uint8_t*>(b.ScanLine(y));
      const int bytes = b.PixelFormat() == pf32bit ? 4 : 3;
      for (int x = 0; x < b.Width(); ++x)
        image.setPixel(x, y, qRgb(row[x * bytes + 2], row[x * bytes + 1], row[x * bytes]));
    }
    return image;
  }

  TempFolder Temp;
  QProcess Xvfb;
  QString Display, Xdotool, Recovered, Name;
  QList<QProcess*> Editors;
};

}  // namespace

TEST_F(UnsavedWorkAtEndTest, ASignalKeepsEachUnsavedProjectAndTheNextStartOffersIt) {
  struct TCase {
    int Signal;
    bool Parked;  // another picture handed over after the change parks the changed one
  };
  for (const TCase c : {TCase{SIGTERM, true}, TCase{SIGHUP, false}}) {
    SCOPED_TRACE(c.Signal);
    for (const QString& f : RecoveredFiles()) QFile::remove(Recovered + f);
    const QString changed = Picture(Name + QStringLiteral(".png"));
    QProcess& editor = Start({changed});
    const QString window = WindowNamed(Name + QStringLiteral(".png"));
    ASSERT_FALSE(window.isEmpty());
    RotateLeftByKeyboard(window);
    ASSERT_FALSE(WindowNamed(QStringLiteral("24 X 40")).isEmpty()) << "the keyboard did not turn the picture";
    if (c.Parked) {
      // A later start hands its picture over: the changed project is parked behind it.
      QProcess& later = Start({Picture(QStringLiteral("other.png"))});
      ASSERT_TRUE(later.waitForFinished(StartLimitMs));
      ASSERT_FALSE(WindowNamed(QStringLiteral("other.png")).isEmpty());
    }
    End(editor, c.Signal);
    // Only the changed picture is kept, as a project file and its descriptor.
    ASSERT_EQ(RecoveredFiles(), (QStringList{Name + QStringLiteral(".dat"), Name + QStringLiteral(".kcs")}));
    const QImage expected = QImage(changed).convertToFormat(QImage::Format_RGB32).transformed(QTransform().rotate(-90));
    EXPECT_EQ(BackgroundOf(Recovered + Name + QStringLiteral(".kcs")), expected);
  }

  // The next start names the kept file in its question (a start without a display cannot ask
  // and says so), and asks only once.
  QProcess& told = Start({}, true);
  ASSERT_TRUE(ProcessUntil([&] { return told.state() == QProcess::Running; }));
  QByteArray said;
  ProcessUntil([&] {
    said += told.readAllStandardError();
    return said.contains((Name + QStringLiteral(".kcs")).toUtf8());
  }, StartLimitMs);
  EXPECT_TRUE(said.contains("Open them now?")) << said.toStdString();
  EXPECT_TRUE(said.contains((Name + QStringLiteral(".kcs")).toUtf8()));
  End(told, SIGTERM);

  // Kept again and offered on the display: Yes opens it, turned as it was changed.
  for (const QString& f : RecoveredFiles()) QFile::remove(Recovered + f);
  QProcess& editor = Start({Picture(Name + QStringLiteral(".png"))});
  const QString window = WindowNamed(Name + QStringLiteral(".png"));
  RotateLeftByKeyboard(window);
  ASSERT_FALSE(WindowNamed(QStringLiteral("24 X 40")).isEmpty());
  End(editor, SIGINT);
  ASSERT_EQ(RecoveredFiles().size(), 2);
  QProcess& next = Start({});
  const QString question = WindowNamed(QStringLiteral("Confirmation"));
  ASSERT_FALSE(question.isEmpty());
  Xdo({QStringLiteral("windowfocus"), QStringLiteral("--sync"), question});
  Xdo({QStringLiteral("key"), QStringLiteral("Return")});
  EXPECT_FALSE(WindowNamed(Name + QStringLiteral(".kcs")).isEmpty());
  // Opened from its file, it is saved: ending now keeps nothing more.
  End(next, SIGTERM);
  EXPECT_EQ(RecoveredFiles().size(), 2);
}

TEST_F(UnsavedWorkAtEndTest, ASignalWithoutChangesKeepsNothing) {
  QProcess& editor = Start({Picture(Name + QStringLiteral(".png"))});
  ASSERT_FALSE(WindowNamed(Name + QStringLiteral(".png")).isEmpty());
  End(editor, SIGTERM);
  EXPECT_TRUE(RecoveredFiles().isEmpty());
}

// A window that waits for an answer (the picture browser, a message box over it) does not hold
// the end back: the program ends at once and keeps the changed picture.
TEST_F(UnsavedWorkAtEndTest, ASignalEndsAndKeepsTheWorkWhileAWindowWaitsForAnAnswer) {
  for (const bool message : {false, true}) {
    SCOPED_TRACE(message);
    for (const QString& f : RecoveredFiles()) QFile::remove(Recovered + f);
    QProcess& editor = Start({Picture(Name + QStringLiteral(".png"))});
    const QString window = WindowNamed(Name + QStringLiteral(".png"));
    ASSERT_FALSE(window.isEmpty());
    RotateLeftByKeyboard(window);
    ASSERT_FALSE(WindowNamed(QStringLiteral("24 X 40")).isEmpty()) << "the keyboard did not turn the picture";
    Xdo({QStringLiteral("key"), QStringLiteral("ctrl+b")});
    const QString browser = WindowNamed(QStringLiteral("Browse Pictures"));
    ASSERT_FALSE(browser.isEmpty());
    if (message) {
      // Escape there stops its work and says so in a message box.
      Xdo({QStringLiteral("windowfocus"), QStringLiteral("--sync"), browser});
      Xdo({QStringLiteral("key"), QStringLiteral("Escape")});
      ASSERT_FALSE(WindowMatching(QStringLiteral("^Kavro Glimmerpane 6$")).isEmpty());
    }
    // A window left waiting would hold the end for good: the start's limit tells that from a
    // slow end (the sanitized program checks its memory on the way out).
    End(editor, SIGTERM);
    EXPECT_EQ(RecoveredFiles(), (QStringList{Name + QStringLiteral(".dat"), Name + QStringLiteral(".kcs")}));
  }
}
