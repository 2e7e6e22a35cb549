// Print, mail and web album from the File menu of a window with a picture open.
#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtGui/QAction>
#include <QtGui/QImage>
#include <QtGui/QPageSize>
#include <QtPrintSupport/QPrinter>
#include <QtTest/QTest>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QSpinBox>

#include "UserPath.h"
#include "base/Globals.h"
#include "dialogs/ShellTree.h"
#include "document/Kavro_Editor_Project_Types.h"
#include "mainwindow/FormMain.h"
#include "platform/vcl/Bitmap.h"
#include "platform/vcl/StringList.h"
#include "platform/win/Dialogs.h"
#include "production/FormPrintPicture.h"
#include "production/FormWebGallery.h"
#include "production/SendMail.h"
#include "support/FakeTool.h"
#include "support/MailReadBack.h"
#include "support/ProcessUntil.h"

namespace {

// Checks that the output commands reach their real results: a PDF on disk, the arguments given to
// a mail tool, a kept mail file, a finished album folder. The fixture opens a small red picture,
// and the tests then start a command on the main window and work the form it opens. Printer, mail
// tool and fallback folder are swapped through static hooks or the PATH, so no real device or mail
// program is needed. Those hooks outlive a single test, so each has to be put back before the next
// one runs.
class OutputCommandsTest : public UserPathTest {
 protected:
  void SetUp() override {
    UserPathTest::SetUp();
    QImage image(40, 30, QImage::Format_RGB32);
    image.fill(qRgb(200, 10, 10));
    ASSERT_TRUE(image.save(Temp.File("start.png")));
    UserPathTest::OpenPicture(Temp.File("start.png"));
    ASSERT_TRUE(Form->ProjectIsOpen());
  }
  void TearDown() override {
    // The factory is static, so without this reset later tests would go on printing to a PDF path
    // in this test's temporary folder.
    TFormPrintPicture::CreatePrinter = [] { return std::make_unique<QPrinter>(QPrinter::HighResolution); };
    // Both windows go before the base class tears down. In tests that never opened them the
    // pointer is null, and deleting null does nothing.
    delete Form->FormPrintPicture.data();
    delete Form->FormWebGallery.data();
    UserPathTest::TearDown();
  }
};

}  // namespace

// A kept extension keeps its case too, as .JPG shows. A name with no extension at all falls to
// .png just as an unlisted one does.
TEST(MailExtension, CommonFormatsKeepTheirsOthersBecomePng) {
  EXPECT_EQ(TFormMain_Kavro::MailExtensionOf("a/b.tiff"), ".tiff");
  EXPECT_EQ(TFormMain_Kavro::MailExtensionOf("b.JPG"), ".JPG");
  EXPECT_EQ(TFormMain_Kavro::MailExtensionOf("b.tga"), ".png");
  EXPECT_EQ(TFormMain_Kavro::MailExtensionOf("NewImage"), ".png");
}

TEST_F(OutputCommandsTest, PrintShowsThePictureAndPrintsItToTheChosenPrinter) {
  const QString pdf = Temp.File("page.pdf");
  // The path is captured by value because the static hook keeps this lambda after the test body's
  // local variables are gone.
  TFormPrintPicture::CreatePrinter = [pdf] {
    auto p = std::make_unique<QPrinter>(QPrinter::HighResolution);
    p->setOutputFormat(QPrinter::PdfFormat);
    p->setOutputFileName(pdf);
    p->setResolution(300);
    p->setPageSize(QPageSize(QPageSize::A4));
    return p;
  };
  auto setup = TFormPrintPicture::PrinterSetupDialog1;
  // Answers the setup dialog as accepted without showing it, since a modal dialog would wait for a
  // user.
  TFormPrintPicture::PrinterSetupDialog1 = [](QPrinter&, QWidget*) { return true; };
  QAction* print = Form->Command("MenuItem_File_Print");
  ASSERT_TRUE(print && print->isEnabled());
  print->trigger();
  ASSERT_TRUE(Form->FormPrintPicture);
  EXPECT_TRUE(Form->FormPrintPicture->isVisible());
  EXPECT_EQ(Form->FormPrintPicture->PrintBitmap->Width(), 40);
  // Printed at 150 dpi, the project takes that resolution and the caption says so.
  QLineEdit* dpi = Form->FormPrintPicture->IntEdit_DPI->findChild<QLineEdit*>();
  ASSERT_TRUE(dpi);
  // With the old value selected, the typed digits replace it instead of being added to it.
  dpi->selectAll();
  QTest::keyClicks(dpi, QStringLiteral("150"));
  Form->FormPrintPicture->Button_Print->click();
  TFormPrintPicture::PrinterSetupDialog1 = setup;
  EXPECT_TRUE(QFile::exists(pdf));
  // The printer was set to 300 dpi, so 150 here shows that the typed value was taken and not the
  // printer's own.
  EXPECT_EQ(G_CurrentProject->ResolutionX, 150);
  EXPECT_TRUE(Form->windowTitle().endsWith(QStringLiteral("DPI= 150"))) << Form->windowTitle().toStdString();
  Form->FormPrintPicture->Button_Exit->click();
  // Objects released with deleteLater go only when their deferred delete event is delivered.
  // Sending it here lets the next line see the pointer cleared.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_FALSE(Form->FormPrintPicture);
}

TEST_F(OutputCommandsTest, MailAttachesTheComposedPictureWithAllItsColours) {
  // A photo-like picture of far more than 256 colours.
  QImage photo(64, 48, QImage::Format_RGB32);
  // Red and green alone differ for every pixel, giving 64 * 48 = 3072 colours. The mask wraps blue
  // into one byte: at (63, 47) the sum 189 + 94 = 283 becomes 27.
  for (int y = 0; y < photo.height(); ++y)
    for (int x = 0; x < photo.width(); ++x) photo.setPixel(x, y, qRgb(x * 4, y * 5, (x * 3 + y * 2) & 255));
  ASSERT_TRUE(photo.save(Temp.File("photo.png")));
  UserPathTest::OpenPicture(Temp.File("photo.png"));
  TempFolder tool;
  WriteArgumentRecorder(tool, "xdg-email");
  const QByteArray path = qgetenv("PATH");
  // The recorder's folder comes first, so it is found ahead of an installed xdg-email. The old
  // PATH returns right after the command.
  qputenv("PATH", tool.Path().toUtf8() + ":" + path);
  // A .tga project is mailed as .png, so the attachment should be named holiday.png.
  G_CurrentProject->FileName = Temp.File("holiday.tga");
  ClearDialogLog();
  Form->Command("MenuItem_File_SendbyEmail")->trigger();
  qputenv("PATH", path);

  QFile args(tool.File("args.txt"));
  ASSERT_TRUE(args.open(QIODevice::ReadOnly));
  const QStringList lines = QString::fromUtf8(args.readAll()).split('\n');
  // The recorder writes one argument per line, so the attached path is the line after the switch.
  // A missing switch gives -1 and stops the test before the lookup.
  const int at = int(lines.indexOf("--attach"));
  ASSERT_GE(at, 0);
  const QString attached = lines[at + 1];
  EXPECT_TRUE(attached.endsWith("/holiday.png")) << attached.toStdString();
  QImage sent(attached);
  ASSERT_FALSE(sent.isNull());
  ASSERT_EQ(sent.size(), photo.size());
  int changed = 0;
  // The mask drops the alpha byte, which says nothing about colour. A reduction to a 256-colour
  // palette would show up as changed pixels.
  for (int y = 0; y < photo.height(); ++y)
    for (int x = 0; x < photo.width(); ++x) changed += (sent.pixel(x, y) & 0xFFFFFF) != (photo.pixel(x, y) & 0xFFFFFF);
  EXPECT_EQ(changed, 0);
  // The message is built only when the check fails, so entry 0 exists whenever it is read.
  EXPECT_TRUE(DialogLog().empty()) << DialogLog()[0].Text.toStdString();
}

// Without a mail program the message is kept as an .eml file whose attachment another mail reader
// (Python's email, under each of its policies) names as the picture is named.
TEST_F(OutputCommandsTest, AKeptMailNamesItsPictureAsItIsNamed) {
  // Accented letters need encoding in a mail header and double quotes need escaping, so this name
  // tries both, along with spaces and an apostrophe.
  const QString name = QString::fromUtf8("Caf\xC3\xA9 \"d\xC3\xA9j\xC3\xA0 vu\" l'\xC3\xA9t\xC3\xA9");
  ASSERT_TRUE(QFile::copy(Temp.File("start.png"), Temp.File(name + ".png")));
  UserPathTest::OpenPicture(Temp.File(name + ".png"));
  TempFolder kept;
  // The lambda refers to a local folder, so the hook must be cleared before that folder goes out
  // of scope.
  TMAPIMail::FallbackFolderOverride = [&kept] { return kept.Path(); };
  const QString tool = TMAPIMail::MailToolName;
  // A program name that cannot be found sends the command down the path that keeps the message as
  // a file.
  TMAPIMail::MailToolName = QStringLiteral("kavro-no-such-mail-tool");
  ClearDialogLog();
  ASSERT_TRUE(RunMenu(Form, {QStringLiteral("File"), QStringLiteral("Send Picture by Email")}));
  TMAPIMail::MailToolName = tool;
  TMAPIMail::FallbackFolderOverride = nullptr;
  const QStringList emls = QDir(kept.Path()).entryList({"*.eml"}, QDir::Files);
  ASSERT_EQ(emls.size(), 1);
  ASSERT_EQ(DialogLog().size(), 1u);
  EXPECT_TRUE(DialogLog()[0].Text.contains(emls[0])) << DialogLog()[0].Text.toStdString();
  const std::map<QString, QStringList> read = PythonAttachmentNames(kept.File(emls[0]));
  ASSERT_EQ(read.size(), 3u) << "Python's email did not read the message";
  // Joining the names also catches a wrong number of attachments: two would read "a | b" and none
  // would be empty.
  for (const auto& [policy, names] : read)
    EXPECT_EQ(names.join(QLatin1String(" | ")).toStdString(), QString(name + ".png").toStdString())
        << policy.toStdString();
}

TEST_F(OutputCommandsTest, WebAlbumOpensItsWizard) {
  QAction* album = Form->Command("MenuItem_File_WebAlbum");
  ASSERT_TRUE(album && album->isEnabled());
  album->trigger();
  ASSERT_TRUE(Form->FormWebGallery);
  EXPECT_EQ(Form->FormWebGallery->windowTitle(), "Kavro Web Album Builder v. 1.6");
  EXPECT_TRUE(Form->FormWebGallery->Frame->DirectoryEdit1->text().endsWith("KG_albums/"));
}

// A folder typed into the album's folder field takes the album, and nothing is made elsewhere: the
// field gets its separator once the typing is done, not after each character.
TEST_F(OutputCommandsTest, TheAlbumGoesIntoTheFolderTyped) {
  // Saving an image does not create missing folders.
  QDir().mkpath(Temp.File("pics"));
  for (const char* name : {"a.png", "b.png"})
    ASSERT_TRUE(QImage(24, 16, QImage::Format_RGB32).save(Temp.File("pics/") + name));
  ASSERT_TRUE(RunMenu(Form, {QStringLiteral("File"), QStringLiteral("Create Web Album..")}));
  ASSERT_TRUE(Form->FormWebGallery);
  TWebGalleryFrame* frame = Form->FormWebGallery->Frame;
  frame->ShellTree1->SetPath(Temp.File("pics"));
  // The file list fills while events are processed, so the import has to wait until both pictures
  // are listed.
  ASSERT_TRUE(ProcessUntil([&] { return frame->ListBox_ViewFiles->count() == 2; }));
  QTest::mouseClick(frame->btn_Import, Qt::LeftButton);
  ASSERT_EQ(frame->Album.PicList.size(), 2u);
  QTest::mouseClick(frame->btnNext, Qt::LeftButton);
  ASSERT_EQ(frame->PageControl->currentIndex(), 1);
  const QString root = frame->DirectoryEdit1->text();
  ASSERT_TRUE(root.endsWith("KG_albums/")) << root.toStdString();
  // The field clicked, the cursor sent to its end, a folder typed there, and on to the title.
  QTest::mouseClick(frame->DirectoryEdit1, Qt::LeftButton);
  // The click leaves the cursor wherever it landed in the text. End puts it after the final
  // separator, so the typed name becomes a subfolder of the root.
  QTest::keyClick(frame->DirectoryEdit1, Qt::Key_End);
  QTest::keyClicks(frame->DirectoryEdit1, QStringLiteral("holiday"));
  // Moving the focus to the title ends the typing, and "holiday" becomes "holiday/". A separator
  // added per character would have given "h/o/l/" and so on.
  QTest::mouseClick(frame->Edit_AlbumTitle, Qt::LeftButton);
  QTest::keyClick(frame->Edit_AlbumTitle, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClicks(frame->Edit_AlbumTitle, QStringLiteral("Trip"));
  EXPECT_EQ(frame->DirectoryEdit1->text().toStdString(), QString(root + "holiday/").toStdString());
  QTest::mouseClick(frame->btnNext, Qt::LeftButton);
  ASSERT_EQ(frame->PageControl->currentIndex(), 2);
  // Cleared here so that the last dialog read below belongs to the build.
  ClearDialogLog();
  ASSERT_EQ(frame->btnNext->text(), QStringLiteral("Go!"));
  QTest::mouseClick(frame->btnNext, Qt::LeftButton);
  ASSERT_TRUE(ProcessUntil([&] { return !frame->Album.Building; }));
  // The album lies in a folder named after its title, inside the typed one.
  EXPECT_TRUE(QFileInfo(root + "holiday/Trip/index.htm").isFile())
      << frame->Album.Settings.Album.AlbumFolder.toStdString();
  // Hidden entries and folders are listed as well, so a leftover from a half-typed name, such as
  // "hol", would fail the comparison.
  EXPECT_EQ(QDir(root).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).join(' ').toStdString(),
            "holiday");
  ASSERT_FALSE(DialogLog().empty());
  EXPECT_TRUE(DialogLog().back().Text.startsWith("The Web Album was Created successfully!"))
      << DialogLog().back().Text.toStdString();
}
