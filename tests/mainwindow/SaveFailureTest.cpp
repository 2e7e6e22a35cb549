// A save that fails part-way (the disc full after a few kilobytes) leaves the file it would have
// replaced as it was, byte for byte, and nothing beside it: for a picture and for a project, both
// saved over an existing file through the File menu, and for the settings saved by Options. A link
// planted at a name a save writes is never written through.
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QtCore/QDir>
#include <QtCore/QDirIterator>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QMap>
#include <QtCore/QRandomGenerator>
#include <QtGui/QImage>
#include <QtWidgets/QApplication>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QPushButton>

#include <cerrno>
#include <climits>
#include <functional>

#include "UserPath.h"
#include "dialogs/FormProgramOptions.h"
#include "document/Kavro_Editor_BackgroundSave.h"
#include "document/Kavro_Editor_Project_Types.h"
#include "mainwindow/FormMain.h"
#include "platform/vcl/FileRoad.h"
#include "platform/win/Dialogs.h"
#include "platform/win/ModalForms.h"
#include "platform/win/Registry.h"
#include "support/WriteLimit.h"

namespace {

// Every file below Folder with its bytes.
QMap<QString, QByteArray> FilesIn(const QString& Folder) {
  QMap<QString, QByteArray> files;
  QDirIterator it(Folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString name = it.next();
    QFile f(name);
    files[name] = f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(unreadable)");
  }
  return files;
}

class SaveFailureTest : public UserPathTest {
 protected:
  // Runs Save while no file of the program may grow past Limit bytes, as on a disc that fills up:
  // the write past it fails (the signal that would end the program is ignored, as a full disc
  // sends none). The limit goes when Save ends, also by an exception, which the application's
  // event loop would have shown as an error: here it counts as the failure reported.
  void WithWriteLimit(rlim_t Limit, const std::function<void()>& Save) {
    BackgroundSave_WaitAll();
    QApplication::processEvents();
    TWriteLimit limit(Limit);
    try {
      Save();
      BackgroundSave_WaitAll();
      QApplication::processEvents();
    } catch (const std::exception&) {
      ++Messages;
    }
  }

  // A picture of noise (it does not compress below the limit), opened from the pictures folder.
  void OpenNoise() {
    QDir().mkpath(Folder());
    QImage image(160, 160, QImage::Format_RGB32);
    QRandomGenerator random(7);
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x) image.setPixel(x, y, random.generate() | 0xFF000000u);
    ASSERT_TRUE(image.save(Folder() + QStringLiteral("/noise.png")));
    OpenPicture(Folder() + QStringLiteral("/noise.png"));
    ASSERT_TRUE(Project_IsOpen());
    // A save names its file; every question (overwrite) is answered yes.
    SetDialogAnswerer([this](const TDialogRequest& r) {
      TDialogAnswer a;
      a.Result = r.Kind == dkSaveFile ? mrOk : mrYes;
      if (r.Kind == dkSaveFile) a.FileNames = QStringList{SaveAs};
      // Anything but a question tells the user something: here, that the save failed.
      if (r.Kind == dkShowMessage || (r.Kind == dkMessageDlg && r.DlgType != mtConfirmation)) ++Messages;
      return a;
    });
  }
  QString Folder() { return Temp.File(QStringLiteral("pictures")); }
  bool Run(const QStringList& Path) { return RunMenu(Form, Path); }
  void ChangePicture() { ASSERT_TRUE(Run({QStringLiteral("Process"), QStringLiteral("Negative")})); }

  QString SaveAs;
  int Messages = 0;
};

TEST_F(SaveFailureTest, APictureSavedOverItsFileWhileTheDiscFillsKeepsTheOldFile) {
  OpenNoise();
  ChangePicture();
  // Quick Save writes the changed picture beside the original; saved once, it is saved over.
  ASSERT_TRUE(Run({QStringLiteral("File"), QStringLiteral("Quick Save")}));
  BackgroundSave_WaitAll();
  ChangePicture();
  const QMap<QString, QByteArray> before = FilesIn(Folder());
  ASSERT_EQ(before.size(), 2) << "Quick Save wrote no file";
  const int messages = Messages;
  WithWriteLimit(4096, [this] { Run({QStringLiteral("File"), QStringLiteral("Quick Save")}); });
  EXPECT_GT(Messages, messages) << "the failure was not reported";
  EXPECT_EQ(FilesIn(Folder()), before) << "the old picture changed or something was left beside it";
  // With room on the disc the same save replaces it: the file is the one the save writes.
  Run({QStringLiteral("File"), QStringLiteral("Quick Save")});
  BackgroundSave_WaitAll();
  const QMap<QString, QByteArray> after = FilesIn(Folder());
  EXPECT_EQ(after.keys(), before.keys());
  EXPECT_NE(after, before);
}

TEST_F(SaveFailureTest, AProjectSavedOverItsFileWhileTheDiscFillsKeepsTheOldProject) {
  OpenNoise();
  SaveAs = Folder() + QStringLiteral("/noise.kcs");
  ASSERT_TRUE(Run({QStringLiteral("File"), QStringLiteral("Save Kavro Project..")}));
  BackgroundSave_WaitAll();
  ASSERT_TRUE(QFileInfo::exists(SaveAs)) << "the project was not saved";
  ChangePicture();
  const QMap<QString, QByteArray> before = FilesIn(Folder());
  WithWriteLimit(4096, [this] { Run({QStringLiteral("File"), QStringLiteral("Save Kavro Project..")}); });
  EXPECT_EQ(FilesIn(Folder()), before) << "the old project changed or something was left beside it";
}

TEST_F(SaveFailureTest, ProgramOptionsSavedWhileTheDiscFillsKeepTheOldSettingsAndSaySo) {
  QStringList told;
  SetDialogAnswerer([&told](const TDialogRequest& r) {
    if (r.Kind == dkShowMessage || r.Kind == dkMessageDlg) told << r.Text;
    TDialogAnswer a;
    a.Result = mrOk;
    return a;
  });
  // Options > Program.., the magnifier switched On or off, Apply.
  const auto saveOptions = [this](bool Magnifier) {
    ScopedModalFormAnswerer options([Magnifier](QDialog& d) {
      auto& f = static_cast<TFormProgramOptions&>(d);
      d.show();
      f.CheckBox_EnablePixelMagnification->setChecked(Magnifier);
      ClickButton(f.Button_Apply);
      return d.result();
    });
    Run({QStringLiteral("Options"), QStringLiteral("Program..")});
  };
  saveOptions(true);
  const QString settings = Registry_Hive(HKEY_CURRENT_USER)->FileName();
  const QString folder = QFileInfo(settings).absolutePath();
  const QMap<QString, QByteArray> before = FilesIn(folder);
  ASSERT_TRUE(before.contains(settings)) << "Options saved no settings file";
  ASSERT_TRUE(told.isEmpty()) << told.join(QLatin1Char('\n')).toStdString();

  WithWriteLimit(rlim_t(before[settings].size() / 2), [&] { saveOptions(false); });
  EXPECT_EQ(FilesIn(folder), before) << "the old settings changed or something was left beside them";
  ASSERT_EQ(told.size(), 1) << "the user was not told once: " << told.join(QLatin1Char('\n')).toStdString();
  EXPECT_TRUE(told[0].contains(QDir::toNativeSeparators(settings))) << told[0].toStdString();

  // With room again the next save writes the change.
  saveOptions(false);
  EXPECT_NE(FilesIn(folder)[settings], before[settings]);
  EXPECT_EQ(told.size(), 1);
}

// A link planted at any name a save writes (the final names, the project's pending names and the
// name its old data waits under) is never written through: the file it points to stays as it was,
// the link stays, and the user is told.
TEST_F(SaveFailureTest, ALinkPlantedAtANameASaveWritesIsNeverFollowed) {
  OpenNoise();
  const QString outside = Temp.File(QStringLiteral("outside"));
  QDir().mkpath(outside);
  auto plant = [&](const QString& Name) {
    const QString target = outside + QLatin1Char('/') + Name + QStringLiteral(".target");
    QFile t(target);
    EXPECT_TRUE(t.open(QIODevice::WriteOnly | QIODevice::Truncate));
    t.write("the user's own file");
    t.close();
    QFile::remove(Folder() + QLatin1Char('/') + Name);
    EXPECT_TRUE(QFile::link(target, Folder() + QLatin1Char('/') + Name));
    return target;
  };
  auto check = [&](const QString& Name, const QString& Target, int MessagesBefore) {
    SCOPED_TRACE(Name.toStdString());
    EXPECT_GT(Messages, MessagesBefore) << "the user was not told";
    QFile t(Target);
    EXPECT_TRUE(t.open(QIODevice::ReadOnly));
    EXPECT_EQ(t.readAll(), "the user's own file");
    EXPECT_EQ(QFileInfo(Folder() + QLatin1Char('/') + Name).symLinkTarget(), Target);
  };

  // The picture's own name, saved over by Quick Save.
  ASSERT_TRUE(Run({QStringLiteral("File"), QStringLiteral("Quick Save")}));
  BackgroundSave_WaitAll();
  QStringList saved = QDir(Folder()).entryList({QStringLiteral("noise*")}, QDir::Files);
  saved.removeAll(QStringLiteral("noise.png"));
  ASSERT_EQ(saved.size(), 1) << saved.join(' ').toStdString();
  ChangePicture();
  {
    const QString target = plant(saved[0]);
    const int messages = Messages;
    WithWriteLimit(RLIM_INFINITY, [this] { Run({QStringLiteral("File"), QStringLiteral("Quick Save")}); });
    check(saved[0], target, messages);
  }

  SaveAs = Folder() + QStringLiteral("/proj.kcs");
  for (const char* name : {"proj.kcs", "proj.dat", ".proj.kcs.part", ".proj.dat.part", ".proj.kcs.old.part"}) {
    for (const char* file : {"proj.kcs", "proj.dat"}) QFile::remove(Folder() + QLatin1Char('/') + QLatin1String(file));
    if (QLatin1String(name) == QLatin1String(".proj.kcs.old.part")) {
      // The old data waits there while a project is saved over.
      ASSERT_TRUE(Run({QStringLiteral("File"), QStringLiteral("Save Kavro Project..")}));
      BackgroundSave_WaitAll();
    }
    const QString target = plant(QLatin1String(name));
    const int messages = Messages;
    WithWriteLimit(RLIM_INFINITY, [this] { Run({QStringLiteral("File"), QStringLiteral("Save Kavro Project..")}); });
    check(QLatin1String(name), target, messages);
    QFile::remove(Folder() + QLatin1Char('/') + QLatin1String(name));
  }
}

// A write error that shows only when the file is flushed to the disc or closed (a quota, a network
// disc, a failing disc) fails the save: the picture saved before stays byte for byte, nothing is
// left beside it, and the user is told which file was not saved.
TEST_F(SaveFailureTest, AFlushOrCloseThatFailsKeepsTheOldFileAndSaysSo) {
  OpenNoise();
  ChangePicture();
  ASSERT_TRUE(Run({QStringLiteral("File"), QStringLiteral("Quick Save")}));
  BackgroundSave_WaitAll();
  const QMap<QString, QByteArray> before = FilesIn(Folder());
  ASSERT_EQ(before.size(), 2) << "Quick Save wrote no file";
  QString saved;
  for (const QString& name : before.keys())
    if (!name.endsWith(QLatin1String("/noise.png"))) saved = name;
  // Only files of the pictures folder fail; the program's working files are written as ever.
  static QByteArray failing;
  failing = QFile::encodeName(Folder()) + '/';
  const auto inFolder = [](int Fd) {
    char link[PATH_MAX] = {};
    const ssize_t n =
        ::readlink(QByteArray("/proc/self/fd/" + QByteArray::number(Fd)).constData(), link, sizeof link - 1);
    return n > 0 && QByteArray(link, int(n)).startsWith(failing);
  };
  static std::function<bool(int)> fails;
  fails = inFolder;
  const TSaveRoadCalls calls = SaveRoad_Calls;
  struct TCase {
    const char* Call;
    TSaveRoadCalls Calls;
  };
  const TCase cases[] = {
      {"fsync", {[](int Fd) { return fails(Fd) ? (errno = EIO, -1) : ::fsync(Fd); }, ::close}},
      {"close",
       {::fsync,
        [](int Fd) {
          const bool fail = fails(Fd);
          const int r = ::close(Fd);
          return fail ? (errno = EDQUOT, -1) : r;
        }}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Call);
    ChangePicture();
    BackgroundSave_WaitAll();
    QStringList told;
    SetDialogAnswerer([&told](const TDialogRequest& r) {
      TDialogAnswer a;
      a.Result = mrYes;
      if (r.Kind == dkShowMessage || (r.Kind == dkMessageDlg && r.DlgType != mtConfirmation)) told << r.Text;
      return a;
    });
    SaveRoad_Calls = c.Calls;
    Run({QStringLiteral("File"), QStringLiteral("Quick Save")});
    BackgroundSave_WaitAll();
    SaveRoad_Calls = calls;
    EXPECT_EQ(FilesIn(Folder()), before) << "the old picture changed or something was left beside it";
    ASSERT_EQ(told.size(), 1) << told.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(told[0].contains(QFileInfo(saved).fileName())) << told[0].toStdString();
  }
}

// A picture saved over keeps the permissions its file had: a private picture stays private.
TEST_F(SaveFailureTest, APictureSavedOverKeepsItsPermissions) {
  OpenNoise();
  ChangePicture();
  ASSERT_TRUE(Run({QStringLiteral("File"), QStringLiteral("Quick Save")}));
  BackgroundSave_WaitAll();
  QString saved;
  for (const QString& name : FilesIn(Folder()).keys())
    if (!name.endsWith(QLatin1String("/noise.png"))) saved = name;
  ASSERT_FALSE(saved.isEmpty());
  for (const mode_t mode : {mode_t(0600), mode_t(0640), mode_t(0664)}) {
    SCOPED_TRACE(mode);
    ASSERT_EQ(::chmod(QFile::encodeName(saved).constData(), mode), 0);
    const QByteArray old = FilesIn(Folder())[saved];
    ChangePicture();
    Run({QStringLiteral("File"), QStringLiteral("Quick Save")});
    BackgroundSave_WaitAll();
    EXPECT_NE(FilesIn(Folder())[saved], old) << "the picture was not saved";
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(saved).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, mode);
  }
}

}  // namespace
