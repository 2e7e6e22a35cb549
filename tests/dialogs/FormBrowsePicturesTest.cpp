// The browse-pictures window as a user drives it: folders, clicks on thumbs, the file commands of
// its menu (copy, cut, paste with the desktop's clipboard, trash, search, sort) and printing a
// thumbnail sheet through the print options dialog.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QMimeData>
#include <QtCore/QUrl>
#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>
#include <QtPrintSupport/QPrinter>
#include <QtTest/QTest>
#include <QtGui/QAction>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMenu>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QSpinBox>
#include <QtWidgets/QDoubleSpinBox>

#include <memory>

#include "KG_Comps/Thumb.h"
#include "KG_Comps/ThumbsBrowser.h"
#include "KG_Comps/ThumbsBrowserProcessors.h"
#include "KG_Comps/Thumbsbrowser_InfoForm.h"
#include "base/FileFormats.h"
#include "base/Globals.h"
#include "dialogs/FormBrowsePictures.h"
#include "dialogs/Form_Save.h"
#include "dialogs/SI_PrintPrev_DLG.h"
#include "dialogs/ShellTree.h"
#include "platform/imaging/ImageEnIO.h"
#include "platform/win/Dialogs.h"
#include "platform/win/ModalForms.h"
#include "platform/win/Registry.h"
#include "support/ProcessUntil.h"
#include "support/TempFolder.h"
#include "support/TestPictures.h"
#include "support/Watchdog.h"

namespace {

// Every test starts with empty folders, its own registry file and its own thumb cache. Open()
// builds the form, Browse() moves it to a folder, and ClickThumb() and Run() act on what is shown
// there, so they are called in that order. Results are mostly read back from disk with Files().
class FormBrowsePicturesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Registry_SetHiveFile(HKEY_CURRENT_USER, Dir.File(QStringLiteral("HKEY_CURRENT_USER.reg")));
    // A cache of its own: the temporary folder's is shared by every test program running.
    G_ThumbCacheFolder = Cache.Path();
    // Write() saves into these folders and does not create them. "two" stays empty until a test
    // pastes into it, so whatever is found there came from the paste.
    QDir().mkpath(Dir.File(QStringLiteral("one")));
    QDir().mkpath(Dir.File(QStringLiteral("two")));
    // Every dialog is answered with Yes, so a question such as the one before deleting goes ahead
    // at once. The texts are kept in order, and tests that expect no complaint check that the list
    // is empty.
    SetDialogAnswerer([this](const TDialogRequest& r) {
      Messages << r.Text;
      return TDialogAnswer{mrYes, {}, {}};
    });
  }
  // The form goes first, while the answerer and the cache folder are still in place for anything
  // it does on its way out. The answerer holds a pointer to this fixture and must be gone before
  // the fixture is.
  void TearDown() override {
    Form.reset();
    SetDialogAnswerer({});
    G_ThumbCacheFolder.clear();
  }

  // The name is relative to the test folder, as in "one/a.png".
  void Write(const QString& name, TColor c = RGB(40, 90, 200)) {
    TIEBitmap p = Flat(30, 20, c);
    TImageEnIO io(&p);
    io.SaveToFile(Dir.File(name));
  }

  // The new form is built before the assignment destroys an old one. A test that wants them one
  // after the other resets Form first.
  void Open() {
    Form = std::make_unique<TFormBrowsePictures>();
    Form->show();
  }

  // Picks the folder in the tree, as the user does, and waits until its pictures are shown.
  void Browse(const QString& folder) {
    const QString path = Dir.File(folder);
    Form->ShellTree1->SetPath(path);
    TThumbsBrowser* b = Form->ThumbsBrowser1;
    // Only regular files ending in .png are counted; QDir::Files leaves out a FIFO. A folder with
    // pictures of other types would never reach this count, so such a test has to wait in its own
    // way.
    const int files = int(QDir(path).entryList({QStringLiteral("*.png")}, QDir::Files).size());
    // All three conditions are needed: the thumb count alone could already match the folder being
    // left. A failure here ends only this helper, not the test that called it. cleanPath makes a
    // trailing slash irrelevant.
    ASSERT_TRUE(ProcessUntil([&] {
      return QDir::cleanPath(Form->CurrentFolder) == QDir::cleanPath(path) && !b->IsLoading() &&
             b->ShownThumbsCount() == files;
    }));
  }

  // A click on a shown thumb's picture, as the user selects it.
  void ClickThumb(const QString& name) {
    TThumbsBrowser* b = Form->ThumbsBrowser1;
    const int i = b->IndexOfShownFile(QDir(Form->CurrentFolder).filePath(name));
    ASSERT_GE(i, 0) << name.toStdString();
    // Scrolling comes before ThumbRect(), because the rectangle is used as a position inside the
    // browser widget and a thumb outside the view could not be clicked.
    b->ScrollToThumb(i, false);
    const TRect r = b->ThumbRect(i);
    QTest::mouseClick(b, Qt::LeftButton, Qt::NoModifier, QPoint((r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2));
  }

  // Opens the browser's menu the way a right click does and runs one entry.
  void Run(QAction* action) {
    // The entries get their enabled state when the menu pops up, so this must come before the
    // check.
    Form->PopupMenu1Popup();
    // A disabled QAction ignores trigger(). Without this check a command that was not available
    // would show up only later, as a missing file.
    ASSERT_TRUE(action->isEnabled()) << action->text().toStdString();
    action->trigger();
  }

  // Reads the disk, not the browser, so it tells what a command really did. The names come sorted,
  // and expected lists have to be written in the same order.
  QStringList Files(const QString& folder) const {
    return QDir(Dir.File(folder)).entryList({QStringLiteral("*.png")}, QDir::Files, QDir::Name);
  }

  // Holds the registry file and the picture folders; the names given to the helpers are relative
  // to it.
  TempFolder Dir;
  TempFolder Cache;
  std::unique_ptr<TFormBrowsePictures> Form;
  // Texts of the dialogs shown so far, oldest first.
  QStringList Messages;
};

// A FIFO that no program writes to, named like a picture: the folder's pictures are listed and
// read, and the FIFO is neither listed nor opened (its reader would wait for good).
TEST_F(FormBrowsePicturesTest, AFifoBesideThePicturesIsNeitherListedNorOpened) {
  Write(QStringLiteral("one/a.png"));
  const QString fifo = Dir.File(QStringLiteral("one/pipe.png"));
  ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
  // Set up before the form exists, so that the whole listing and reading of the folder falls
  // within its watch.
  FifoWatchdog guard(fifo, 5);
  Open();
  Browse(QStringLiteral("one"));
  TThumbsBrowser* b = Form->ThumbsBrowser1;
  ASSERT_EQ(b->ShownThumbsCount(), 1);
  // A thumb is counted as soon as it is listed, while its picture is read later, hence the second
  // wait.
  EXPECT_TRUE(ProcessUntil([&] { return b->ShownThumbs[0]->Loaded; }));
  // The form is destroyed before the watchdog is asked, so that its closing is covered as well.
  Form.reset();
  EXPECT_FALSE(guard.Fired());
}

// A copy leaves the source folder as it was, a cut empties it of the pasted file. The files are
// checked right after the menu entry returns, so pasting has to be finished by then.
TEST_F(FormBrowsePicturesTest, CopyCutAndPasteBetweenFolders) {
  Write(QStringLiteral("one/a.png"));
  Write(QStringLiteral("one/b.png"));
  Open();
  Browse(QStringLiteral("one"));
  ClickThumb(QStringLiteral("a.png"));
  ASSERT_EQ(Form->ThumbsBrowser1->SelectedThumbsCount(), 1);
  Run(Form->MenuItem_CopyFiles);
  Browse(QStringLiteral("two"));
  Run(Form->MenuItem_PasteFiles);
  EXPECT_EQ(Files(QStringLiteral("two")), QStringList{QStringLiteral("a.png")});
  EXPECT_EQ(Files(QStringLiteral("one")), (QStringList{QStringLiteral("a.png"), QStringLiteral("b.png")}));

  Browse(QStringLiteral("one"));
  ClickThumb(QStringLiteral("b.png"));
  Run(Form->MenuItem_CutFiles);
  // Other file managers see the cut in the desktop's form.
  const QMimeData* clip = QGuiApplication::clipboard()->mimeData();
  ASSERT_TRUE(clip);
  // In this format the first line is the word cut or copy and the file URLs follow, one on each
  // line.
  EXPECT_TRUE(clip->data(QStringLiteral("x-special/gnome-copied-files")).startsWith("cut\n"));
  Browse(QStringLiteral("two"));
  Run(Form->MenuItem_PasteFiles);
  EXPECT_EQ(Files(QStringLiteral("two")), (QStringList{QStringLiteral("a.png"), QStringLiteral("b.png")}));
  EXPECT_EQ(Files(QStringLiteral("one")), QStringList{QStringLiteral("a.png")});
  // The disk was checked exactly above; the view is only asked for at least one thumb, as the test
  // does not wait for it to catch up with the second file.
  EXPECT_GE(Form->ThumbsBrowser1->ShownThumbsCount(), 1);
}

// Pasted into the folder they came from, copied files are copied under a free name each time
// and the first file stays as it was; cut files stay where they are.
TEST_F(FormBrowsePicturesTest, PasteIntoTheSameFolderCopiesUnderAFreeName) {
  Write(QStringLiteral("one/a.png"));
  Open();
  Browse(QStringLiteral("one"));
  ClickThumb(QStringLiteral("a.png"));
  Run(Form->MenuItem_CopyFiles);
  // The same clipboard is pasted twice, so it must stay usable after the first paste. The lists
  // are in sorted order: a space comes before a full stop and before a closing bracket, which puts
  // "a (copy 2).png" ahead of "a (copy).png" and both ahead of "a.png".
  for (const QStringList& after :
       {QStringList{QStringLiteral("a (copy).png"), QStringLiteral("a.png")},
        QStringList{QStringLiteral("a (copy 2).png"), QStringLiteral("a (copy).png"), QStringLiteral("a.png")}}) {
    Run(Form->MenuItem_PasteFiles);
    EXPECT_EQ(Files(QStringLiteral("one")), after);
  }
  QFile first(Dir.File(QStringLiteral("one/a.png"))), copy(Dir.File(QStringLiteral("one/a (copy 2).png")));
  ASSERT_TRUE(first.open(QIODevice::ReadOnly) && copy.open(QIODevice::ReadOnly));
  // The second copy must equal the original byte for byte, which also shows that neither paste
  // wrote over the first file.
  EXPECT_EQ(copy.readAll(), first.readAll());
  // Waits until the view shows all three files before the next click.
  Browse(QStringLiteral("one"));
  ClickThumb(QStringLiteral("a.png"));
  Run(Form->MenuItem_CutFiles);
  Run(Form->MenuItem_PasteFiles);
  // Three are the original and its two copies: a cut pasted in place neither adds a file nor
  // removes one.
  EXPECT_EQ(Files(QStringLiteral("one")).size(), 3);
  EXPECT_TRUE(QFile::exists(Dir.File(QStringLiteral("one/a.png"))));
  EXPECT_TRUE(Messages.isEmpty()) << Messages.join(QLatin1Char('\n')).toStdString();
}

// A damaged picture renamed in its information window (opened by the thumb's info button): the
// rename is done, the thumb's caption shows the new name and nothing reports a failure.
TEST_F(FormBrowsePicturesTest, ADamagedPictureRenamedInItsInformationWindowShowsItsNewName) {
  Write(QStringLiteral("one/a.png"));
  QFile whole(Dir.File(QStringLiteral("one/a.png"))), cut(Dir.File(QStringLiteral("one/broken.png")));
  ASSERT_TRUE(whole.open(QIODevice::ReadOnly) && cut.open(QIODevice::WriteOnly));
  // A PNG begins with an 8 byte signature and a 25 byte IHDR chunk, so 40 bytes keep the picture's
  // size but break off inside what follows.
  cut.write(whole.read(40));
  cut.close();
  Open();
  // Browse() waits for two thumbs here, so the damaged file must get one although its picture
  // cannot be read in full.
  Browse(QStringLiteral("one"));
  TThumbsBrowser* b = Form->ThumbsBrowser1;
  const int i = b->IndexOfShownFile(Dir.File(QStringLiteral("one/broken.png")));
  ASSERT_GE(i, 0);
  b->ScrollToThumb(i, false);
  // The same thumb object is read again after the rename, so the new name has to be put into it in
  // place.
  TThumbEx* t = b->ShownThumbs[size_t(i)];
  const TRect& info = t->InfoButtonRect;
  // InfoButtonRect is relative to its thumb. ThumbLeft() and ThumbTop() turn the button's centre
  // into a position in the browser for thumb i.
  QTest::mouseClick(
      b, Qt::LeftButton, Qt::NoModifier,
      QPoint(b->ThumbLeft((info.Left + info.Right) / 2, i), b->ThumbTop((info.Top + info.Bottom) / 2, i)));
  ASSERT_TRUE(b->InfoForm && b->InfoForm->isVisible());
  b->InfoForm->Edit_FileName->setFocus();
  // With the old text selected, the typed letters replace it. Only "mended" is typed, and the file
  // must still end up as mended.png.
  b->InfoForm->Edit_FileName->selectAll();
  QTest::keyClicks(b->InfoForm->Edit_FileName, QStringLiteral("mended"));
  QTest::mouseClick(b->InfoForm->Button_save, Qt::LeftButton);
  EXPECT_TRUE(Messages.isEmpty()) << Messages.join(QLatin1Char('\n')).toStdString();
  EXPECT_EQ(Files(QStringLiteral("one")), (QStringList{QStringLiteral("a.png"), QStringLiteral("mended.png")}));
  EXPECT_EQ(t->FullName, Dir.File(QStringLiteral("one/mended.png")));
  EXPECT_TRUE(t->CaptionLines.IndexOf(QStringLiteral("mended.png")) >= 0);
  // After a successful save there is nothing left to save, so the button goes grey again.
  EXPECT_FALSE(b->InfoForm->Button_save->isEnabled());
}

// What is on the clipboard now decides, not the cut the form made earlier.
TEST_F(FormBrowsePicturesTest, FilesCopiedInAnotherProgramAreCopiedEvenAfterACutHere) {
  Write(QStringLiteral("one/a.png"));
  Write(QStringLiteral("one/c.png"));
  Open();
  Browse(QStringLiteral("one"));
  ClickThumb(QStringLiteral("a.png"));
  Run(Form->MenuItem_CutFiles);
  // Another program copies c.png after that.
  auto* data = new QMimeData;
  const QUrl url = QUrl::fromLocalFile(Dir.File(QStringLiteral("one/c.png")));
  data->setUrls({url});
  // The clipboard gets both forms a file manager offers: the plain URL list and the one whose
  // first line says copy.
  data->setData(QStringLiteral("x-special/gnome-copied-files"), "copy\n" + url.toEncoded());
  // The clipboard takes ownership of the data, so it is not deleted here.
  QGuiApplication::clipboard()->setMimeData(data);
  Browse(QStringLiteral("two"));
  Run(Form->MenuItem_PasteFiles);
  // If the earlier cut still counted, a.png would turn up here and be missing from "one".
  EXPECT_EQ(Files(QStringLiteral("two")), QStringList{QStringLiteral("c.png")});
  EXPECT_EQ(Files(QStringLiteral("one")), (QStringList{QStringLiteral("a.png"), QStringLiteral("c.png")}));
}

TEST_F(FormBrowsePicturesTest, MenuEntriesNeedASelectionAndDeleteAsks) {
  Write(QStringLiteral("one/a.png"));
  Open();
  Browse(QStringLiteral("one"));
  // Nothing has been clicked yet, so the popup finds no selection and must disable the entries
  // below.
  Form->PopupMenu1Popup();
  for (QAction* a : {Form->MenuItem_LoadAsProject, Form->MenuItem_DeleteFiles, Form->MenuItem_CopyFiles,
                     Form->MenuItem_CutFiles, Form->MenuItem_RotateMarked})
    EXPECT_FALSE(a->isEnabled()) << a->text().toStdString();
  EXPECT_FALSE(Form->MenuItem_Convert->isEnabled());
  // Load with nothing selected opens nothing.
  int loads = 0;
  Form->OnLoad = [&](QObject*) { ++loads; };
  QTest::mouseClick(Form->btn_load, Qt::LeftButton);
  // The handler is called even without a selection; the empty list from SelectedFiles() is what
  // tells it that there is nothing to open.
  EXPECT_EQ(loads, 1);
  EXPECT_TRUE(Form->SelectedFiles().isEmpty());

  ClickThumb(QStringLiteral("a.png"));
  Run(Form->MenuItem_DeleteFiles);
  // value(0) gives an empty string when no message was shown, so a missing question fails the
  // comparison and does not crash the test.
  EXPECT_EQ(Messages.value(0), QStringLiteral("Send 1 files to the Recycle Bin?\n\na.png"));
  EXPECT_TRUE(Files(QStringLiteral("one")).isEmpty());
}

TEST_F(FormBrowsePicturesTest, EveryTypeAPictureIsSavedAsIsListed) {
  QStringList names;
  for (const TSaveFileType& type : SaveFileTypes) {
    // The running number keeps the names apart where two types share an extension.
    names << QStringLiteral("p%1%2").arg(names.size()).arg(FileFormats_DefaultExtension(type.FormatId, false));
    QFile f(Dir.File(QStringLiteral("one/") + names.last()));
    // The files stay empty, so being listed can depend on the name alone, not on readable
    // contents.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  }
  Open();
  // Browse() cannot be used, because it counts .png files only.
  Form->ShellTree1->SetPath(Dir.File(QStringLiteral("one")));
  TThumbsBrowser* b = Form->ThumbsBrowser1;
  // The result is left unchecked on purpose: if the wait runs out, the loop below names each file
  // that is missing.
  ProcessUntil([&] { return !b->IsLoading() && b->ShownThumbsCount() == names.size(); });
  for (const QString& n : names) EXPECT_GE(b->IndexOfShownFile(Dir.File(QStringLiteral("one/") + n)), 0) << n.toStdString();
}

TEST_F(FormBrowsePicturesTest, SearchKeepsNamesStartingWithTheTextInAnyCase) {
  // Three names start with the text in different case; cab.png has it further in and must be
  // dropped.
  for (const char* n : {"one/AB1.png", "one/ab2.png", "one/Ab3.png", "one/cab.png"}) Write(QString::fromLatin1(n));
  Open();
  Browse(QStringLiteral("one"));
  QTest::keyClicks(Form->Edit_search, QStringLiteral("ab"));
  QStringList shown;
  for (const TThumbEx* t : Form->ThumbsBrowser1->ShownThumbs) shown << t->Name;
  // Sorted here so that the browser's own order does not matter.
  shown.sort(Qt::CaseInsensitive);
  EXPECT_EQ(shown, (QStringList{QStringLiteral("AB1.png"), QStringLiteral("ab2.png"), QStringLiteral("Ab3.png")}));
  // This button ends the search, and all four pictures are back.
  QTest::mouseClick(Form->button_LoadGradient, Qt::LeftButton);
  EXPECT_EQ(Form->ThumbsBrowser1->ShownThumbsCount(), 4);
}

TEST_F(FormBrowsePicturesTest, StoredSettingsComeBackAndFavoritesStayUnique) {
  Open();
  Form->ComboBox_Sortby->setCurrentIndex(5);
  Form->Favorites = {Dir.File(QStringLiteral("one"))};
  Form->close();
  // The first form is gone before the second is built, so the second can know the settings only
  // from where they were stored.
  Form.reset();
  Open();
  EXPECT_EQ(Form->ComboBox_Sortby->currentText(), QStringLiteral("File Size <"));
  EXPECT_EQ(Form->ThumbsBrowser1->SortType(), stSizeD);
  // Shown twice, because the favorites menu must be filled anew each time and not grow by a second
  // entry for the same folder.
  Form->ShowBrowser(QString());
  Form->ShowBrowser(QString());
  ASSERT_EQ(Form->MenuItem_Favorites->actions().size(), 1);
  EXPECT_EQ(Form->MenuItem_Favorites->actions()[0]->text(), QStringLiteral("one"));
}

TEST_F(FormBrowsePicturesTest, PrintOptionsDefaultsAndPageCount) {
  // Units are 0 for millimetres, 1 for centimetres and 2 for inches: 25.4 mm make 1 inch, 2 inches
  // make 5.08 cm and 3 cm make 30 mm.
  EXPECT_DOUBLE_EQ(SI_ConvertLength(25.4, 0, 2), 1.0);
  EXPECT_DOUBLE_EQ(SI_ConvertLength(2, 2, 1), 5.08);
  EXPECT_DOUBLE_EQ(SI_ConvertLength(3, 1, 0), 30.0);
  for (int i = 0; i < 30; ++i) Write(QStringLiteral("one/p%1.png").arg(i, 2, 10, QLatin1Char('0')));
  Open();
  Browse(QStringLiteral("one"));
  TSI_PrintPrev_DLG_form dialog;
  EXPECT_TRUE(dialog.Radio_Unit[1]->isChecked());
  EXPECT_DOUBLE_EQ(dialog.Edit_Width->value(), 20.5);
  EXPECT_DOUBLE_EQ(dialog.Edit_Height->value(), 29.0);
  EXPECT_EQ(dialog.Edit_Rows->value(), 8);
  EXPECT_EQ(dialog.Edit_Cols->value(), 6);
  EXPECT_TRUE(dialog.CheckBox_ShowFileName->isChecked());
  EXPECT_FALSE(dialog.CheckBox_ShowDate->isChecked());
  EXPECT_EQ(dialog.ComboBox_PickMode->currentText(), QStringLiteral("All"));
  // The default unit is the centimetre, so 20.5 / 2.54 gives 8.07 inches and 29 / 2.54 gives
  // 11.42.
  EXPECT_NEAR(dialog.WidthInch, 8.07, 0.01);
  EXPECT_NEAR(dialog.HeightInch, 11.42, 0.01);
  // Pages can be counted once the dialog knows the browser. For 30 pictures, 8 rows by 6 columns
  // hold 48 and need one page, 8 by 2 hold 16 and need two, and 2 by 2 hold 4 and need eight.
  dialog.SetBrowser(Form->ThumbsBrowser1);
  EXPECT_EQ(dialog.Label_Pages->text(), QStringLiteral("Total N° of Pages: 1"));
  dialog.Edit_Cols->setValue(2);
  EXPECT_EQ(dialog.Label_Pages->text(), QStringLiteral("Total N° of Pages: 2"));
  dialog.Edit_Rows->setValue(2);
  EXPECT_EQ(dialog.Label_Pages->text(), QStringLiteral("Total N° of Pages: 8"));
  // A check box does not count again; the unit changes only the meaning of the numbers.
  Form->ThumbsBrowser1->PrintProcessor->PageCount = -1;
  dialog.CheckBox_ShowDate->setChecked(true);
  EXPECT_EQ(dialog.PageCount, 8);
  dialog.Radio_Unit[2]->setChecked(true);
  EXPECT_DOUBLE_EQ(dialog.Edit_Width->value(), 20.5);
  // The number stays 20.5 but is now read as inches, so it is no longer divided by 2.54.
  EXPECT_DOUBLE_EQ(dialog.WidthInch, 20.5);
}

TEST_F(FormBrowsePicturesTest, PrintFilesWithoutAConfiguredPrinterOffersTheSystemPrintDialog) {
  for (int i = 0; i < 3; ++i) Write(QStringLiteral("one/p%1.png").arg(i));
  Open();
  Browse(QStringLiteral("one"));
  const QString pdf = Dir.File(QStringLiteral("sheet.pdf"));
  QStringList shown;
  // Called for each modal dialog in turn: first the print options, then the system's print dialog,
  // which opens once Print is clicked.
  ScopedModalFormAnswerer answer([&](QDialog& d) {
    shown << QString::fromLatin1(d.metaObject()->className());
    if (auto* options = dynamic_cast<TSI_PrintPrev_DLG_form*>(&d)) {
      QTest::mouseClick(options->Button_Print, Qt::LeftButton);
      return options->result();
    }
    // The system dialog, as the user sees it (it lists the printers when shown): print to a file.
    d.show();
    auto* file = d.findChild<QLineEdit*>(QStringLiteral("filename"));
    // Without a file name field the dialog is cancelled, and the missing PDF then fails the test.
    if (!file) return int(mrCancel);
    file->setText(pdf);
    d.accept();
    return d.result();
  });
  Form->PopupMenu1Popup();
  Form->MenuItem_PrintFiles->trigger();
  EXPECT_EQ(shown.value(1), QStringLiteral("QPrintDialog"));
  EXPECT_TRUE(Messages.isEmpty()) << Messages.join('|').toStdString();
  QFile f(pdf);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_TRUE(f.readAll().startsWith("%PDF"));
}

TEST_F(FormBrowsePicturesTest, PrintFilesMakesAPdfWithOnePagePerSheet) {
  for (int i = 0; i < 5; ++i) Write(QStringLiteral("one/p%1.png").arg(i));
  Open();
  Browse(QStringLiteral("one"));
  const QString pdf = Dir.File(QStringLiteral("sheets.pdf"));
  // CreatePrinter is shared by the whole program, so the old one is kept and put back.
  const auto keep = TThumbsBrowserPrintProcessor::CreatePrinter;
  TThumbsBrowserPrintProcessor::CreatePrinter = [&] {
    auto p = std::make_unique<QPrinter>(QPrinter::HighResolution);
    p->setOutputFormat(QPrinter::PdfFormat);
    p->setOutputFileName(pdf);
    return p;
  };
  ScopedModalFormAnswerer answer([](QDialog& d) {
    // The cast throws for any other dialog, so the system's print dialog must not appear when a
    // printer is supplied.
    auto& dlg = dynamic_cast<TSI_PrintPrev_DLG_form&>(d);
    // isVisibleTo() tells whether the panel would be seen if the dialog were shown, so it works on
    // a dialog that is not on screen.
    EXPECT_FALSE(dlg.Panel_DPI->isVisibleTo(&dlg));
    // Two rows by two columns hold 4 thumbs, so 5 pictures need two pages.
    dlg.Edit_Rows->setValue(2);
    dlg.Edit_Cols->setValue(2);
    dlg.CheckBox_ShowSize->setChecked(true);
    QTest::mouseClick(dlg.Button_Print, Qt::LeftButton);
    return dlg.result();
  });
  Form->PopupMenu1Popup();
  Form->MenuItem_PrintFiles->trigger();
  // Put back before the first ASSERT that could leave the test, since the replacement refers to
  // the local pdf name.
  TThumbsBrowserPrintProcessor::CreatePrinter = keep;
  EXPECT_EQ(Form->ThumbsBrowser1->PrintProcessor->PageCount, 2);
  EXPECT_EQ(Form->ThumbsBrowser1->PrintProcessor->CaptionFlags[2], 1);
  QFile f(pdf);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QByteArray bytes = f.readAll();
  // The character after the word matters: the page tree is marked /Type /Pages and must not be
  // counted as a page.
  EXPECT_EQ(bytes.count("/Type /Page\n") + bytes.count("/Type /Page\r") + bytes.count("/Type /Page "), 2);
}

}  // namespace
