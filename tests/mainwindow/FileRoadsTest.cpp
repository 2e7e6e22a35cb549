// The roads by which the program renames, copies, moves, prints and lists a user's files, tried
// through the window as a user would, with hostile neighbours and odd names: a link that dangles
// at the target, a link to another file, a name that is not UTF-8, a full disc. Nothing outside the
// folder changes, no cut file is left, nothing is replaced unasked, and the words name the file
// and the cause.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QtCore/QBuffer>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QMap>
#include <QtGui/QImage>
#include <QtGui/QPageSize>
#include <QtPrintSupport/QPrinter>
#include <QtTest/QTest>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMenu>
#include <QtWidgets/QPushButton>

#include "KG_Comps/Thumb.h"
#include "KG_Comps/ThumbsBrowser.h"
#include "KG_Comps/Thumbsbrowser_InfoForm.h"
#include "UserPath.h"
#include "base/Globals.h"
#include "dialogs/FormBrowsePictures.h"
#include "dialogs/ShellTree.h"
#include "document/Kavro_Editor_BackgroundSave.h"
#include "document/Kavro_Editor_Project_Types.h"
#include "mainwindow/FormMain.h"
#include "platform/vcl/FileRoad.h"
#include "platform/win/Dialogs.h"
#include "production/FormPrintPicture.h"
#include "support/ProcessUntil.h"
#include "support/WidgetInput.h"
#include "support/WriteLimit.h"

namespace {

const QByteArray VictimText = "the user's own file";

class FileRoadsTest : public UserPathTest {
 protected:
  void SetUp() override {
    UserPathTest::SetUp();
    Pics = Temp.File(QStringLiteral("pics"));
    Outside = Temp.File(QStringLiteral("outside"));
    ASSERT_TRUE(FileRoad_MakeFolder(Pics) && FileRoad_MakeFolder(Outside));
    ASSERT_TRUE(WriteFileAtomic(Outside + QStringLiteral("/victim.txt"), VictimText.constData(), VictimText.size()));
    // Every question is answered yes; what the program tells is kept.
    SetDialogAnswerer([this](const TDialogRequest& r) {
      TDialogAnswer a;
      a.Result = r.Kind == dkMessageDlg || r.Kind == dkMessageBox ? mrYes : mrOk;
      if (r.Kind == dkShowMessage || (r.Kind == dkMessageDlg && r.DlgType != mtConfirmation) ||
          (r.Kind == dkMessageBox && (r.Buttons & MB_TYPEMASK) == MB_OK))
        Told << r.Text;
      if (r.Kind == dkOpenFile || r.Kind == dkSaveFile) a.FileNames = Pick;
      return a;
    });
  }
  void TearDown() override {
    if (Form && Form->FormBrowsePictures) delete Form->FormBrowsePictures.data();
    SetDialogAnswerer({});
    UserPathTest::TearDown();
  }

  // A name in Folder given by its bytes, which need not be UTF-8.
  static QString In(const QString& Folder, const QByteArray& Bytes) {
    return FileName_FromBytes(FileName_ToBytes(Folder) + '/' + Bytes);
  }
  static void Picture(const QString& Name, QRgb Colour = qRgb(30, 140, 220)) {
    QImage image(60, 40, QImage::Format_RGB32);
    image.fill(Colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    ASSERT_TRUE(buffer.open(QIODevice::WriteOnly) && image.save(&buffer, "PNG"));
    ASSERT_TRUE(WriteFileAtomic(Name, bytes.constData(), bytes.size()));
  }
  void Link(const QByteArray& Target, const QString& At) {
    ASSERT_EQ(::symlink(Target.constData(), FileName_ToBytes(At).constData()), 0);
  }
  // Every entry below Folder, links and hidden files too, with its bytes (a link: where it points).
  static QMap<QString, QByteArray> Entries(const QString& Folder) {
    QMap<QString, QByteArray> found;
    FileRoad_Walk(Folder, flFiles | flFolders | flOther | flHidden, {}, [&found](const TFolderEntry& e) {
      QByteArray content = "(folder)";
      if (e.Facts.Kind == TFileKind::Link) {
        char target[4096];
        const ssize_t n = ::readlink(FileName_ToBytes(e.Path).constData(), target, sizeof target);
        content = "-> " + QByteArray(target, int(std::max<ssize_t>(n, 0)));
      } else if (e.Facts.Kind == TFileKind::File) {
        QFile f(e.Path);
        content = OpenRegularFileToRead(f) ? f.readAll() : QByteArray("(unreadable)");
      }
      found[e.Path] = content;
      return true;
    });
    return found;
  }
  // Nothing outside the pictures' folder was made, changed or written through.
  void ExpectOutsideAsItWas() {
    QMap<QString, QByteArray> only;
    only[Outside + QStringLiteral("/victim.txt")] = VictimText;
    EXPECT_EQ(Entries(Outside), only);
  }

  // File > Browse Pictures.., the folder picked in the tree, its pictures shown.
  void Browse(const QString& Folder, int Shown) {
    if (!Form->FormBrowsePictures || !Form->FormBrowsePictures->isVisible()) {
      ASSERT_TRUE(RunMenu(Form, {QStringLiteral("File"), QStringLiteral("Browse Pictures..")}));
    }
    Window = Form->FormBrowsePictures.data();
    ASSERT_TRUE(Window && Window->isVisible());
    Window->ShellTree1->SetPath(Folder);
    Browser = Window->ThumbsBrowser1;
    ASSERT_TRUE(ProcessUntil([&] {
      return QDir::cleanPath(Window->CurrentFolder) == QDir::cleanPath(Folder) && !Browser->IsLoading() &&
             Browser->ShownThumbsCount() == Shown;
    })) << Browser->ShownThumbsCount()
        << " pictures shown in " << Folder.toStdString();
  }
  QPoint Centre(const QString& File) const {
    const int i = Browser->IndexOfShownFile(File);
    EXPECT_GE(i, 0) << File.toStdString();
    Browser->ScrollToThumb(i, false);
    const TRect r = Browser->ThumbRect(i);
    return QPoint((r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2);
  }
  void ClickThumb(const QString& File) { SendClick(Browser, Centre(File)); }
  // The thumb's info button, as the user opens the picture's information.
  TThumbsbrowser_InfoForm* OpenInfo(const QString& File) {
    const int i = Browser->IndexOfShownFile(File);
    Browser->ScrollToThumb(i, false);
    const TThumbEx* t = Browser->ShownThumbs[size_t(i)];
    const TRect r = Browser->ThumbRect(i);
    SendClick(Browser, QPoint(r.Left + (t->InfoButtonRect.Left + t->InfoButtonRect.Right) / 2,
                              r.Top + (t->InfoButtonRect.Top + t->InfoButtonRect.Bottom) / 2));
    EXPECT_TRUE(Browser->InfoForm && Browser->InfoForm->isVisible());
    return Browser->InfoForm;
  }

  QString Pics, Outside;
  TFormBrowsePictures* Window = nullptr;
  TThumbsBrowser* Browser = nullptr;
  QStringList Told, Pick;
};

// A link at the new name, dangling or leading to a file elsewhere, a file or a folder there: the
// rename is refused with words naming it, and the picture stays where it was, as it was.
TEST_F(FileRoadsTest, RenameInTheInfoWindowNeverGoesThroughNorReplacesWhatStandsAtTheNewName) {
  const QString real = Pics + QStringLiteral("/realtarget.png");
  Picture(real);
  Picture(Pics + QStringLiteral("/taken.png"), qRgb(1, 2, 3));
  Link("../outside/nonexist.png", Pics + QStringLiteral("/dangle.png"));
  Link("../outside/victim.txt", Pics + QStringLiteral("/victim.png"));
  ASSERT_TRUE(FileRoad_MakeFolder(Pics + QStringLiteral("/folder.png")));
  const QMap<QString, QByteArray> before = Entries(Pics);
  Browse(Pics, 3);  // the two pictures and the link to a file; the dangling link is no picture
  struct TCase {
    const char* Typed;
    const char* Words;
  };
  const TCase cases[] = {
      {"dangle", "A symbolic link named \"dangle.png\" already exists."},
      {"victim", "A symbolic link named \"victim.png\" already exists."},
      {"taken", "A file named \"taken.png\" already exists."},
      {"folder", "A folder named \"folder.png\" already exists."},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Typed);
    Told.clear();
    TThumbsbrowser_InfoForm* info = OpenInfo(real);
    ASSERT_TRUE(info);
    info->Edit_FileName->setFocus();
    info->Edit_FileName->selectAll();
    QTest::keyClicks(info->Edit_FileName, QLatin1String(c.Typed));
    ASSERT_TRUE(ClickButton(info->Button_save));
    ASSERT_EQ(Told.size(), 1);
    EXPECT_EQ(Told[0], QStringLiteral("\"realtarget.png\" cannot be renamed. ") + QLatin1String(c.Words));
    EXPECT_EQ(Entries(Pics), before);
    ExpectOutsideAsItWas();
  }
}

// A name that is not UTF-8 is listed, captioned with the bytes it cannot show marked, renamed in
// its information window, and opened through File > Open as the file dialog spells it (each such
// byte U+FFFD); Last Opened Files keeps it. A backslash and a newline are shown as part of a name.
TEST_F(FileRoadsTest, NamesThatAreNotUtf8OrHoldABackslashOrANewlineAreListedShownRenamedAndOpened) {
  const QString latin1 = In(Pics, "lat\xe9.png"), broken = In(Pics, "bad\xff\xfe.png");
  Picture(latin1, qRgb(200, 10, 10));
  Picture(broken, qRgb(10, 200, 10));
  Picture(Pics + QStringLiteral("/back\\slash.png"));
  Picture(Pics + QStringLiteral("/new\nline.png"));
  Browse(Pics, 4);
  const auto caption = [this](const QString& File) {
    const int i = Browser->IndexOfShownFile(File);
    return i < 0 ? QString() : Browser->ShownThumbs[size_t(i)]->CaptionLines.Strings(0);
  };
  EXPECT_EQ(caption(latin1), QString::fromUtf16(u"lat\uFFFD.png"));
  EXPECT_EQ(caption(broken), QString::fromUtf16(u"bad\uFFFD\uFFFD.png"));
  EXPECT_EQ(caption(Pics + QStringLiteral("/back\\slash.png")), QStringLiteral("back\\slash.png"));
  EXPECT_EQ(caption(Pics + QStringLiteral("/new\nline.png")), QString::fromUtf16(u"new\u240Aline.png"));

  TThumbsbrowser_InfoForm* info = OpenInfo(broken);
  ASSERT_TRUE(info);
  info->Edit_FileName->setFocus();
  info->Edit_FileName->selectAll();
  QTest::keyClicks(info->Edit_FileName, QStringLiteral("mended"));
  ASSERT_TRUE(ClickButton(info->Button_save));
  EXPECT_TRUE(Told.isEmpty()) << Told.join(QLatin1Char('\n')).toStdString();
  EXPECT_FALSE(FileRoad_Exists(broken));
  EXPECT_TRUE(FileRoad_IsFile(Pics + QStringLiteral("/mended.png")));

  // The file dialog lists the name with U+FFFD for the byte; picked, the file itself opens.
  const int open = Form->OpenProjectCount();
  Pick = {Pics + QString::fromUtf16(u"/lat\uFFFD.png")};
  ASSERT_TRUE(RunMenu(Form, {QStringLiteral("File"), QStringLiteral("Open Picture from File..")}));
  ASSERT_EQ(Form->OpenProjectCount(), open + 1) << Told.join(QLatin1Char('\n')).toStdString();
  EXPECT_EQ(G_CurrentProject->FileName, latin1);
  ASSERT_TRUE(RunMenu(Form, {QStringLiteral("File"), QStringLiteral("Close File")}));
  ASSERT_TRUE(RunMenu(
      Form, {QStringLiteral("File"), QStringLiteral("Last Opened Files"), QString::fromUtf16(u"lat\uFFFD.png")}));
  EXPECT_EQ(Form->OpenProjectCount(), open + 1);
  EXPECT_EQ(G_CurrentProject->FileName, latin1);
  EXPECT_TRUE(Told.isEmpty()) << Told.join(QLatin1Char('\n')).toStdString();
}

// Copied or cut, a picture pasted into a folder where a link stands at its name is not written
// through the link nor put in its place: the user is told, and both folders stay as they were.
// A picture whose name is not UTF-8 is pasted under its own bytes.
TEST_F(FileRoadsTest, PasteNeverWritesThroughALinkAtTheTargetAndKeepsNamesAsBytes) {
  const QString into = Temp.File(QStringLiteral("into"));
  ASSERT_TRUE(FileRoad_MakeFolder(into));
  Picture(Pics + QStringLiteral("/a.png"));
  Picture(In(Pics, "lat\xe9.png"), qRgb(200, 10, 10));
  struct TCase {
    const char* Command;
    const char* Link;
  };
  const TCase cases[] = {{"Copy Selected Files", "../outside/nonexist.png"},
                         {"Copy Selected Files", "../outside/victim.txt"},
                         {"Cut Selected Files", "../outside/nonexist.png"},
                         {"Cut Selected Files", "../outside/victim.txt"}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::string(c.Command) + " onto " + c.Link);
    Link(c.Link, into + QStringLiteral("/a.png"));
    const QMap<QString, QByteArray> pics = Entries(Pics), target = Entries(into);
    Told.clear();
    Browse(Pics, 2);
    ClickThumb(Pics + QStringLiteral("/a.png"));
    ASSERT_TRUE(RunPopup(Window->PopupMenu1, {QLatin1String(c.Command)}));
    Browse(into, QByteArray(c.Link).endsWith(".txt") ? 1 : 0);
    ASSERT_TRUE(RunPopup(Window->PopupMenu1, {QStringLiteral("Paste Files")}));
    EXPECT_EQ(Entries(Pics), pics);
    EXPECT_EQ(Entries(into), target);
    ExpectOutsideAsItWas();
    ASSERT_EQ(Told.size(), 1);
    EXPECT_TRUE(Told[0].contains(QStringLiteral("A symbolic link named \"a.png\" already exists.")))
        << Told[0].toStdString();
    ASSERT_TRUE(FileRoad_Remove(into + QStringLiteral("/a.png")));
  }
  Told.clear();
  Browse(Pics, 2);
  ClickThumb(In(Pics, "lat\xe9.png"));
  ASSERT_TRUE(RunPopup(Window->PopupMenu1, {QStringLiteral("Copy Selected Files")}));
  Browse(into, 0);
  ASSERT_TRUE(RunPopup(Window->PopupMenu1, {QStringLiteral("Paste Files")}));
  EXPECT_TRUE(Told.isEmpty()) << Told.join(QLatin1Char('\n')).toStdString();
  EXPECT_EQ(Entries(into).value(In(into, "lat\xe9.png")), Entries(Pics).value(In(Pics, "lat\xe9.png")));
}

// Print to File writes the whole PDF under the name chosen, whatever its bytes, or nothing: a link
// at the name is refused before printing, and a disc that fills leaves no cut PDF. The user hears
// which file and why.
TEST_F(FileRoadsTest, PrintToFileWritesTheWholePdfOrNothingAndNeverThroughALink) {
  QImage image(40, 30, QImage::Format_RGB32);
  image.fill(qRgb(200, 10, 10));
  OpenImage(image);
  QString output;
  TFormPrintPicture::CreatePrinter = [&output] {
    auto p = std::make_unique<QPrinter>(QPrinter::HighResolution);
    p->setOutputFormat(QPrinter::PdfFormat);
    p->setOutputFileName(output);
    p->setResolution(150);
    p->setPageSize(QPageSize(QPageSize::A6));
    return p;
  };
  TFormPrintPicture::PrinterSetupDialog1 = [](QPrinter&, QWidget*) { return true; };
  struct TCase {
    const char* Name;
    const char* Link;   // planted at the name first, when given
    rlim_t Limit;       // the disc's room
    const char* Words;  // empty: printed
  };
  const TCase cases[] = {
      {"print3.pdf", "../outside/victim.txt", RLIM_INFINITY, "is a symbolic link"},
      {"dangle.pdf", "../outside/nonexist.pdf", RLIM_INFINITY, "is a symbolic link"},
      {"full.pdf", nullptr, 2048, "cannot be saved"},
      {"pr\xe9nom.pdf", nullptr, RLIM_INFINITY, ""},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    output = In(Pics, c.Name);
    if (c.Link) Link(c.Link, output);
    const QMap<QString, QByteArray> before = Entries(Pics);
    Told.clear();
    ASSERT_TRUE(RunMenu(Form, {QStringLiteral("File"), QStringLiteral("Print Picture..")}));
    ASSERT_TRUE(Form->FormPrintPicture);
    {
      TWriteLimit limit(c.Limit);
      ClickButton(Form->FormPrintPicture->Button_Print);
    }
    ExpectOutsideAsItWas();
    if (*c.Words) {
      EXPECT_EQ(Entries(Pics), before);
      ASSERT_EQ(Told.size(), 1);
      EXPECT_TRUE(Told[0].contains(FileName_Shown(QString::fromLatin1(c.Name)))) << Told[0].toStdString();
      EXPECT_TRUE(Told[0].contains(QLatin1String(c.Words))) << Told[0].toStdString();
    } else {
      EXPECT_TRUE(Told.isEmpty()) << Told.join(QLatin1Char('\n')).toStdString();
      const QByteArray pdf = Entries(Pics).value(output);
      EXPECT_TRUE(pdf.startsWith("%PDF") && pdf.trimmed().endsWith("%%EOF"));
      EXPECT_EQ(Entries(Pics).size(), before.size() + 1);
    }
    ClickButton(Form->FormPrintPicture->Button_Exit);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  TFormPrintPicture::CreatePrinter = [] { return std::make_unique<QPrinter>(QPrinter::HighResolution); };
}

// The program's working files hold the pictures a user opens: each file is the user's alone
// (0600), each folder too (0700), within a temporary root that no one else may enter.
TEST_F(FileRoadsTest, TheWorkingFilesAreTheUsersAlone) {
  QImage image(300, 200, QImage::Format_RGB32);
  image.fill(qRgb(10, 20, 30));
  OpenImage(image);
  ASSERT_TRUE(RunMenu(Form, {QStringLiteral("Process"), QStringLiteral("Negative")}));
  image.fill(qRgb(40, 50, 60));
  OpenImage(image);  // the first project is parked
  BackgroundSave_WaitAll();
  const QString root = QDir::cleanPath(G_SessionTempRoot), instance = QDir::cleanPath(G_InstanceTempFolder);
  int files = 0;
  const auto mode = [](const QString& Name) {
    struct stat st {};
    return ::lstat(FileName_ToBytes(Name).constData(), &st) == 0 ? st.st_mode & 0777 : 0u;
  };
  EXPECT_EQ(mode(root), 0700u);
  EXPECT_EQ(mode(instance), 0700u);
  FileRoad_Walk(instance, flFiles | flFolders | flHidden, {}, [&](const TFolderEntry& e) {
    EXPECT_EQ(mode(e.Path), e.Facts.Kind == TFileKind::Folder ? 0700u : 0600u) << e.Path.toStdString();
    files += e.Facts.Kind == TFileKind::File;
    return true;
  });
  EXPECT_GT(files, 1);
}

}  // namespace
