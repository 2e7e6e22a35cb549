// The album window driven through its controls: browse, import, edit, save and load a project,
// and build the album.
#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtTest/QTest>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTabWidget>
#include <QtWidgets/QTableWidget>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QTreeWidget>

#include "KG_Comps/Thumb.h"
#include "KG_Comps/ThumbsBrowser.h"
#include "base/Globals.h"
#include "document/ImageIO.h"
#include "kg_paths.h"
#include "platform/imaging/ImageEnIO.h"
#include "platform/vcl/Bitmap.h"
#include "platform/win/Dialogs.h"
#include "platform/win/ModalForms.h"
#include "production/FormWebGallery.h"
#include "tests/support/ProcessUntil.h"
#include "tests/support/TempFolder.h"

namespace {

// Gives each test its own folder with three small pictures and one text file, and a window whose
// dialogs are answered by code. Tests act on the controls through frame, then look at
// frame->Album, the recorded messages or the files written below albums.
class WebGalleryWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Saved before the first assertion, because TearDown runs even when SetUp fails and would
    // otherwise put empty strings into these globals, which outlive the test.
    savedTemplates = G_WebRepositoryFolder;
    savedStaging = G_InstanceTempFolder;
    G_WebRepositoryFolder = QStringLiteral(KG_SOURCE_DIR) + "/resources/Web_Repository/";
    G_InstanceTempFolder = dir.File("staging");
    QDir().mkpath(dir.File("staging"));
    QDir().mkpath(dir.File("pics"));
    for (const char* name : {"a.jpg", "b.png", "c.bmp"}) {
      // The picture is wider than high, so a quarter turn can be recognised from its width alone.
      TBitmap b(24, 16, pf24bit);
      b.Canvas().Brush.Color = RGB(30, 90, 160);
      b.Canvas().FillRect(Rect(0, 0, 24, 16));
      ASSERT_TRUE(ImgIO_SaveByExtension(b, dir.File(QString("pics/") + name), 90, false, false, false, 24, true));
    }
    // Opening for writing creates the empty file, and the temporary object closes it at the end of
    // the statement.
    QFile(dir.File("pics/notes.txt")).open(QIODevice::WriteOnly);
    // File dialogs receive nextFile, so a test must set it before it clicks save or load. Any
    // other dialog has its text recorded and is answered with yes.
    SetDialogAnswerer([this](const TDialogRequest& r) {
      if (r.Kind == dkOpenFile || r.Kind == dkSaveFile) return TDialogAnswer{mrOk, {}, {nextFile}};
      messages << r.Text;
      return TDialogAnswer{mrYes, {}, {}};
    });
    form = std::make_unique<TFormWebGallery>();
    frame = form->Frame;
    frame->OpenFolder = [this](const QString& f) { explored << f; };
    frame->SetRootFolder(dir.File("albums"));
  }
  void TearDown() override {
    // The window goes first, while the answerer and the redirected folders are still in place. The
    // answerer captures this fixture, so it must be removed before the fixture is destroyed.
    form.reset();
    SetDialogAnswerer({});
    G_WebRepositoryFolder = savedTemplates;
    G_InstanceTempFolder = savedStaging;
  }

  TempFolder dir;
  std::unique_ptr<TFormWebGallery> form;
  // Taken from form, so it must not be used once form has been reset.
  TWebGalleryFrame* frame = nullptr;
  QStringList messages, explored;
  QString nextFile;
  QString savedTemplates, savedStaging;
};

}  // namespace

TEST_F(WebGalleryWindowTest, ThumbnailsPageFollowsTheCheckList) {
  frame->BrowseShellFolder(dir.File("pics"));
  TThumbsBrowser* b = frame->ThumbsBrowser1;
  frame->PageControl_Files->setCurrentWidget(b);
  // Thumbs load in the background. The events have to be processed until all three are there, or
  // the lookups below could miss one.
  ASSERT_TRUE(ProcessUntil([&] { return !b->IsLoading() && b->ShownThumbsCount() == 3; }));
  // Every listed file starts ticked, and so does its thumb.
  EXPECT_EQ(b->CheckedThumbsCount(), 3);
  // A click on a thumb's check box unticks its line and lowers the count.
  const int i = b->IndexOfShownFile(dir.File("pics/b.png"));
  ASSERT_GE(i, 0);
  TThumbEx* t = b->GetShownThumb(i);
  const TRect box = t->CheckBoxRect;
  const TRect cell = b->ThumbRect(i);
  // CheckBoxRect is relative to its thumb, so the thumb's corner in the browser is added to reach
  // the middle of the box.
  QTest::mouseClick(b, Qt::LeftButton, Qt::NoModifier,
                    QPoint(cell.Left + (box.Left + box.Right) / 2, cell.Top + (box.Top + box.Bottom) / 2));
  EXPECT_FALSE(t->Checked());
  // ImportList and the list box run in parallel: the index of a path in one is its row in the
  // other.
  const int row = frame->ImportList.indexOf(dir.File("pics/b.png"));
  EXPECT_EQ(frame->ListBox_ViewFiles->currentRow(), row);
  EXPECT_EQ(frame->ListBox_ViewFiles->item(row)->checkState(), Qt::Unchecked);
  EXPECT_EQ(frame->btn_Import->text(), "Import Checked Files (2)");
  // The list drives the thumbs back.
  frame->btn_UncheckAll->click();
  EXPECT_EQ(b->CheckedThumbsCount(), 0);
  frame->ListBox_ViewFiles->item(0)->setCheckState(Qt::Checked);
  EXPECT_TRUE(b->GetShownThumb(b->IndexOfShownFile(frame->ImportList[0]))->Checked());
  frame->btn_Import->click();
  ASSERT_EQ(frame->Album.PicList.size(), 1u);
  // Importing unticks the files it took, and the thumbs follow the list.
  EXPECT_EQ(b->CheckedThumbsCount(), 0);
}

// Walks through the pages in order, since each step needs the one before: pictures first, then the
// title, then the options, and the last click on btnNext builds the album.
TEST_F(WebGalleryWindowTest, ImportEditAndBuildAnAlbum) {
  // Without pictures the next step refuses.
  frame->btnNext->click();
  EXPECT_EQ(frame->PageControl->currentIndex(), 0);
  ASSERT_EQ(messages.size(), 1);
  EXPECT_EQ(messages[0], "You have to Import at Least one file!");
  EXPECT_FALSE(frame->PageControl->isTabEnabled(1));

  frame->BrowseShellFolder(dir.File("pics"));
  ASSERT_EQ(frame->ListBox_ViewFiles->count(), 3);  // the text file is no picture
  EXPECT_EQ(frame->btn_Import->text(), "Import Checked Files (3)");
  // Row 2 is c.bmp, so a.jpg and b.png remain to be imported.
  frame->ListBox_ViewFiles->item(2)->setCheckState(Qt::Unchecked);
  EXPECT_EQ(frame->btn_Import->text(), "Import Checked Files (2)");
  frame->btn_Import->click();
  ASSERT_EQ(frame->Album.PicList.size(), 2u);
  EXPECT_EQ(frame->StringGrid1->rowCount(), 2);
  // Column 1 is the title, which starts as the file name without its extension.
  EXPECT_EQ(frame->StringGrid1->item(1, 1)->text(), "b");
  EXPECT_EQ(frame->btn_Import->text(), "Import Checked Files (0)");
  EXPECT_TRUE(frame->PageControl->isTabEnabled(1));

  // A title typed in the grid, a rotation and a memo for the second picture.
  frame->StringGrid1->setCurrentCell(1, 1);
  frame->StringGrid1->item(1, 1)->setText("Blue sky");
  frame->btn_RR->click();
  EXPECT_EQ(frame->Album.PicList[1].Rotation, 1);
  {
    // Must exist before the click, because the memo form is modal and is answered during it. The
    // braces end its life right after.
    ScopedModalFormAnswerer memo([](QDialog& d) {
      // A cast to a reference throws if some other form opens, so a wrong form cannot pass
      // unnoticed.
      auto& m = dynamic_cast<TWebMemoForm&>(d);
      EXPECT_EQ(m.windowTitle(), "Description for: b");
      m.Memo1->setPlainText("Taken at noon");
      return mrOk;
    });
    frame->btnMemo->click();
  }
  // Move it to the front.
  frame->btnMoveItemUp->click();
  EXPECT_EQ(frame->Album.PicList[0].FileName, "b.png");
  EXPECT_EQ(frame->Album.PicList[0].Title, "Blue sky");

  frame->btnNext->click();
  EXPECT_EQ(frame->PageControl->currentIndex(), 1);
  // Qt reports a child of a hidden window as not visible, so the button is only required to be
  // visible when the window itself is.
  EXPECT_TRUE(frame->BtnPrevious->isVisible() || !form->isVisible());
  frame->Edit_AlbumTitle->setText("Summer 26");
  frame->btnNext->click();
  EXPECT_EQ(frame->btnNext->text(), "Go!");
  frame->Check_UseMemo->setChecked(true);
  frame->btnNext->click();

  // The folder name comes from the title, with the space turned into an underscore, below the root
  // set in SetUp.
  const QString album = dir.File("albums/Summer_26/");
  EXPECT_EQ(frame->Album.Settings.Album.AlbumFolder, album);
  for (const char* f : {"index.htm", "pictures/b.jpg", "pictures/a.jpg", "memos/b.htm", "memos/b.txt"})
    EXPECT_TRUE(QFileInfo(album + f).isFile()) << f;
  TBitmap rotated;
  ImgIO_LoadPicture(rotated, album + "pictures/b.jpg", QString());
  // The source is 24 by 16, and one quarter turn swaps the sides to 16 by 24.
  EXPECT_EQ(rotated.Width(), 16);  // turned a quarter
  EXPECT_TRUE(messages.last().startsWith("The Web Album was Created successfully!"));
  // The credit line links nowhere, so it must not reload the page.
  QFile presentation(album + "presentation.htm");
  ASSERT_TRUE(presentation.open(QIODevice::ReadOnly));
  const QByteArray page = presentation.readAll();
  EXPECT_TRUE(page.contains("Album Created with Kavro Glimmerpane 6"));
  EXPECT_FALSE(page.contains("href=\"\"")) << page.toStdString();

  // Calls the handler directly with the tree item. The OpenFolder hook from SetUp records the path
  // it is given.
  frame->TreeView_AlbumDblClick(frame->TreeView_Album->topLevelItem(0)->child(0)->child(0));
  EXPECT_EQ(explored, QStringList{album + "pictures/"});
}

TEST_F(WebGalleryWindowTest, AProjectSavedAndLoadedKeepsPicturesAndSettings) {
  frame->BrowseShellFolder(dir.File("pics"));
  frame->btn_Import->click();
  frame->Edit_AlbumTitle->setText("Kept");
  frame->CB_ScreenDimensions->setCurrentIndex(4);
  frame->Check_HasSlideShow->setChecked(false);
  // Has no extension on purpose: the saved file is expected to be project.wpf.
  nextFile = dir.File("project");
  frame->btnSaveProject->click();
  ASSERT_TRUE(QFileInfo(dir.File("project.wpf")).isFile());

  // A second window starts with its own state, so what it shows after loading can only come from
  // the file.
  auto other = std::make_unique<TFormWebGallery>();
  nextFile = dir.File("project.wpf");
  other->Frame->BitBtn1->click();
  const TWebGalleryFrame* f = other->Frame;
  ASSERT_EQ(f->Album.PicList.size(), 3u);
  EXPECT_EQ(f->StringGrid1->rowCount(), 3);
  EXPECT_EQ(f->Edit_AlbumTitle->text(), "Kept");
  EXPECT_EQ(f->CB_ScreenDimensions->currentIndex(), 4);
  EXPECT_FALSE(f->Check_HasSlideShow->isChecked());

  // A damaged project is refused with a message and changes nothing.
  QFile bad(dir.File("bad.wpf"));
  ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
  // The first line is right, so the file is taken for a project and fails at the version. With a
  // different first line the project loader would just return false.
  bad.write("Web Project Format\nnot a version\n");
  bad.close();
  nextFile = dir.File("bad.wpf");
  const int before = int(messages.size());
  other->Frame->BitBtn1->click();
  EXPECT_EQ(int(messages.size()), before + 1) << messages.join(" | ").toStdString();
  EXPECT_EQ(other->Frame->Album.PicList.size(), 3u);
}

namespace {

// One EXIF text field: where it is stored in the block and which label must precede its value on
// the page.
struct TExifText {
  uint16_t Tag;
  uint16_t Type;  // 2 text, 7 bytes
  bool InExifIfd;
  const char* Label;  // as the album's memo page shows it
};

// Every text an EXIF block can bring into the album's pages.
constexpr TExifText ExifTexts[] = {
    {0x010E, 2, false, "Description: "}, {0x010F, 2, false, "Camera: "},    {0x0110, 2, false, "Camera: "},
    {0x0132, 2, false, "Date: "},        {0x8298, 2, false, "Copyright: "}, {0x9000, 7, true, "Exif Version: "},
    {0x9286, 7, true, "Comments: "},
};

// A little-endian TIFF block whose first IFD and EXIF IFD hold Value in every field of ExifTexts.
QByteArray HostileExifBlock(const QByteArray& Value) {
  QByteArray out;
  auto u16 = [&](uint32_t v) { out.append(char(v & 0xFF)).append(char((v >> 8) & 0xFF)); };
  auto u32 = [&](uint32_t v) { u16(v & 0xFFFF), u16(v >> 16); };
  std::vector<const TExifText*> first, second;
  for (const TExifText& t : ExifTexts) (t.InExifIfd ? second : first).push_back(&t);
  // An IFD takes 2 bytes for its count, 12 for each entry and 4 for the offset of the next one.
  // Five texts and the EXIF pointer give 8 + 2 + 72 + 4 = 86, and with two more entries the data
  // starts at 86 + 2 + 24 + 4 = 116.
  const uint32_t firstAt = 8, secondAt = firstAt + 2 + 12 * uint32_t(first.size() + 1) + 4;
  uint32_t dataAt = secondAt + 2 + 12 * uint32_t(second.size()) + 4;
  QByteArray data;
  auto entries = [&](const std::vector<const TExifText*>& list) {
    for (const TExifText* t : list) {
      // A comment starts with its character code.
      const QByteArray bytes = t->Tag == 0x9286 ? QByteArray("ASCII\0\0\0", 8) + Value
                               : t->Type == 2   ? Value + '\0'
                                                : Value;
      // The offset is taken before the bytes are appended. With a 12-byte Value the first text
      // takes 13 bytes with its closing zero, so it lies at 116 and the next at 129.
      u16(t->Tag), u16(t->Type), u32(uint32_t(bytes.size())), u32(dataAt + uint32_t(data.size()));
      data += bytes;
    }
  };
  // The length is given because the header's fourth byte is a zero, which would otherwise end the
  // string.
  out.append("II*\0", 4);
  u32(firstAt);
  u16(uint32_t(first.size() + 1));
  entries(first);
  // Written after the texts because TIFF wants the entries of an IFD in ascending tag order, and
  // 0x8769 is above 0x8298. Rows added to ExifTexts must keep that order too.
  u16(0x8769), u16(4), u32(1), u32(secondAt);  // the EXIF IFD
  u32(0);
  u16(uint32_t(second.size()));
  entries(second);
  u32(0);
  return out + data;
}

}  // namespace

TEST_F(WebGalleryWindowTest, ExifTextsOfAPhotoReachTheAlbumPagesAsText) {
  const QByteArray hostile = "<script>&\"x'";
  TImageEnIO io;
  io.ParamsFromFile(dir.File("pics/a.jpg"));
  io.Params.EXIF_HasEXIFData = true;
  io.Params.EXIF_Block = HostileExifBlock(hostile);
  io.InjectMetadata(dir.File("pics/a.jpg"), true, false);
  // Copied after the metadata went in, so a.jpg and d.jpg carry the same block.
  ASSERT_TRUE(QFile::copy(dir.File("pics/a.jpg"), dir.File("pics/d.jpg")));

  frame->BrowseShellFolder(dir.File("pics"));
  frame->btn_Import->click();
  // One photo with a memo, the other without: both kinds of memo page show the EXIF block.
  ASSERT_EQ(frame->StringGrid1->item(0, 1)->text(), "a");
  frame->StringGrid1->setCurrentCell(0, 1);
  {
    ScopedModalFormAnswerer memo([](QDialog& d) {
      dynamic_cast<TWebMemoForm&>(d).Memo1->setPlainText("Note");
      return mrOk;
    });
    frame->btnMemo->click();
  }
  frame->btnNext->click();
  frame->Edit_AlbumTitle->setText("Hostile");
  frame->btnNext->click();
  // Both options must be set before the next click, which builds the pages.
  frame->Check_UseMemo->setChecked(true);
  frame->Check_Exif->setChecked(true);
  frame->btnNext->click();
  ASSERT_TRUE(messages.last().startsWith("The Web Album was Created successfully!"))
      << messages.join(" | ").toStdString();

  QString pages;
  for (const QFileInfo& f : QDir(dir.File("albums/Hostile/memos")).entryInfoList({"*.htm"}, QDir::Files)) {
    QFile page(f.filePath());
    ASSERT_TRUE(page.open(QIODevice::ReadOnly));
    pages += QString::fromUtf8(page.readAll());
  }
  EXPECT_FALSE(pages.contains("<script")) << pages.toStdString();
  // Each special character becomes one numeric reference. An ampersand escaped twice would give a
  // different text and fail the count.
  const QString escaped = "&#60;script&#62;&#38;&#34;x&#39;";
  for (const TExifText& t : ExifTexts) {
    const QString line = QString::fromLatin1(t.Label) + escaped;
    // One line for each of the two photos. The two camera tags share a label and still give 2, so
    // their values must stand together after a single label.
    EXPECT_EQ(pages.count(line), 2) << t.Label << "\n" << pages.toStdString();
  }
}
