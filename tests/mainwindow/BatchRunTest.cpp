// The batch run over open projects from the batch toolbar: options windows answered, every
// project processed and saved, one undo step per chain step, and a run that breaks off giving
// the window back.
#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QUrl>
#include <QtGui/QAction>
#include <QtGui/QDesktopServices>
#include <QtGui/QImage>
#include <QtTest/QTest>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QSpinBox>

#include "KG_Comps/CheckCombo.h"
#include "KG_Comps/FSpin.h"
#include "UserPath.h"
#include "UserSteps.h"
#include "base/Kavro_GlobalOptions.h"
#include "base/RegistrySettings.h"
#include "dialogs/InputQueryForms.h"
#include "document/GlobalHelpers.h"
#include "document/Kavro_Editor_Project_Types.h"
#include "document/Kavro_Editor_TempFiles.h"
#include "document/Kavro_Output.h"
#include "mainwindow/FormMain.h"
#include "platform/vcl/Bitmap.h"
#include "platform/vcl/FileRoad.h"
#include "platform/win/Dialogs.h"
#include "platform/win/ModalForms.h"
#include "production/BatchProcessor.h"
#include "production/FormBatch_Crop.h"
#include "production/FormBatch_DropShadow.h"
#include "production/FormBatch_Resize.h"
#include "production/FormBatch_Save.h"
#include "production/FormBatch_Watermark.h"

namespace {

// Records the folders the shell is asked to show instead of opening a file manager.
class TExploreRecorder : public QObject {
  Q_OBJECT
 public:
  // Local paths in the order they were asked for; the size tells how often a folder was shown.
  QStringList Shown;
 public Q_SLOTS:
  // Qt finds this handler by the name given to setUrlHandler and calls it through the meta-object,
  // so it must stay a slot called open that takes one QUrl.
  void open(const QUrl& Url) { Shown << Url.toLocalFile(); }
};

// Opens three plain pictures as projects 0 to 2 and records every dialog text in Messages. A test
// ticks steps with Tick, triggers a start command, lets WaitForRun process events until the worker
// has finished, and then looks at each project through BackgroundOf.
class BatchRunTest : public UserPathTest {
 protected:
  void SetUp() override {
    UserPathTest::SetUp();
    // The program makes the imaging helpers at start; the one-click fixes behind some actions use them.
    if (!G_BitmapEditor) {
      // OwnHelpers notes that this fixture made the helpers, so TearDown frees them only in that
      // case and leaves alone those that were there before.
      CreateGlobalHelpers();
      OwnHelpers = true;
    }
    // No pause during these runs; TearDown sets the value to 100 again, as the variable outlives
    // the fixture.
    BatchProcessor_PausePercent = 0;
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &Explorer, "open");
    // The stored options of the five windows are deleted, so that no test starts from values an
    // earlier one left there.
    for (const QString& s : {TFormBatch_Save::Section(), TFormBatch_Resize::Section(), TFormBatch_Crop::Section(),
                             TFormBatch_Watermark::Section(), TFormBatch_DropShadow::Section()})
      RegDeleteSection(s);
    const QRgb colours[3] = {qRgb(200, 40, 40), qRgb(40, 200, 40), qRgb(40, 40, 200)};
    // Three different sizes tell the projects apart. A quarter turn shows in the first two, while
    // the square third keeps its size when turned.
    const QSize sizes[3] = {QSize(40, 30), QSize(60, 20), QSize(30, 30)};
    for (int i = 0; i < 3; ++i) {
      QImage image(sizes[i], QImage::Format_RGB32);
      image.fill(colours[i]);
      const QString name = Temp.File(QStringLiteral("p%1.png").arg(i));
      ASSERT_TRUE(image.save(name));
      OpenPicture(name);
    }
    ASSERT_EQ(G_ProjectsShell->Count(), 3);
    // Set only after the pictures are open, so Messages holds what the test itself causes. Each
    // dialog is answered with OK.
    SetDialogAnswerer([this](const TDialogRequest& r) {
      Messages << r.Text;
      return TDialogAnswer{mrOk, {}, {}};
    });
  }
  void TearDown() override {
    // A run still going may ask for answers or use the imaging helpers, so it has to end before
    // any of them is taken away.
    WaitForRun();
    SetModalFormAnswerer({});
    SetDialogAnswerer({});
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    BatchProcessor_PausePercent = 100;
    UserPathTest::TearDown();
    if (OwnHelpers) FreeGlobalHelpers();
  }
  // Earlier ticks are dropped first, so exactly the named steps are ticked. The names must match
  // the list's items to the letter, as they are looked up by text.
  void Tick(const QStringList& Names) {
    TCheckedComboBox* combo = Form->BatchScriptCombo;
    combo->UncheckAll();
    for (const QString& n : Names) combo->SetChecked(int(combo->Items().indexOf(n)), true);
  }
  // Waits by processing events, which lets the window react to the worker meanwhile. It gives up
  // after 60 seconds without failing the test, so the checks that follow must show whether the run
  // ended. The last short wait handles events still queued when the worker reports its end.
  void WaitForRun() {
    QElapsedTimer t;
    t.start();
    while (Form && Form->BatchWorker && !Form->BatchWorker->Finished() && t.elapsed() < 60000)
      QTest::qWait(5);
    QTest::qWait(5);
  }
  // Clicking the tab makes that project the current one, and it stays so afterwards. Checks of
  // G_CurrentProject or G_Output right after a call therefore concern the project with this index.
  QSize BackgroundOf(int Index) {
    ClickProjectTab(Form, Index);
    return QSize(G_Output->Background->Width(), G_Output->Background->Height());
  }

  TExploreRecorder Explorer;
  QStringList Messages;
  // Bytes of the file the first run wrote, kept to compare after the second run.
  QByteArray Marked;
  bool OwnHelpers = false;
};

}  // namespace

TEST_F(BatchRunTest, ResizeWatermarkAndSaveRunOverEveryProjectWithAnUndoStepEach) {
  G_GlobalOptions->GL_OPT_BATCH_ENABLEUNDO_FOREACHITEM = true;
  const QString out = Temp.File(QStringLiteral("out"));
  ASSERT_TRUE(QDir().mkpath(out));
  QStringList shown;
  // Called for each options window the run opens. The name is noted before the type is examined,
  // so an unexpected window would also appear in the list compared below.
  ScopedModalFormAnswerer answer([&](QDialog& form) {
    shown << form.objectName();
    if (auto* r = qobject_cast<TFormBatch_Resize*>(&form)) {
      // The old text is selected first, so the typed digits replace it instead of being added to
      // it.
      r->FSpinEdit3->selectAll();
      QTest::keyClicks(r->FSpinEdit3, QStringLiteral("50"));
      QTest::mouseClick(r->BitBtn1, Qt::LeftButton);
    } else if (auto* w = qobject_cast<TFormBatch_Watermark*>(&form)) {
      w->Line1->setText(QStringLiteral("<<filename>>"));
      QTest::mouseClick(w->BitBtn1, Qt::LeftButton);
    } else if (auto* s = qobject_cast<TFormBatch_Save*>(&form)) {
      s->DirectoryEdit1->setText(out);
      // Entry 3 goes with the .png names expected of the saved files below.
      s->CBExtension->setCurrentIndex(3);
      QTest::mouseClick(s->BitBtn1, Qt::LeftButton);
    }
    return form.result();
  });
  Tick({QStringLiteral("Resize"), QStringLiteral("Add Watermark"), QStringLiteral("SAVE TO FILE")});
  Form->Command(QStringLiteral("Start1"))->trigger();
  // Checked straight after the trigger, before the test waits: the picture is already locked and
  // Stop already available while the run is under way.
  EXPECT_FALSE(Form->Image1->isEnabled());
  EXPECT_TRUE(Form->Command(QStringLiteral("Stop1"))->isEnabled());
  WaitForRun();

  // Watermark comes before Resize here although Tick names Resize first, so the windows do not
  // follow the order of ticking.
  EXPECT_EQ(shown, (QStringList{QStringLiteral("TFormBatch_Watermark"), QStringLiteral("TFormBatch_Resize"),
                                QStringLiteral("TFormBatch_Save")}));
  EXPECT_TRUE(Messages.contains(QStringLiteral("Batch Process Complete!"))) << Messages.join(QLatin1Char('|')).toStdString();
  EXPECT_TRUE(Form->Image1->isEnabled());
  EXPECT_TRUE(Form->Command(QStringLiteral("Start1"))->isEnabled());
  // The output folder is shown once for the whole run, not once for each of the three files.
  EXPECT_EQ(Explorer.Shown.size(), 1);

  // The sizes at 50 percent: 40 x 30 becomes 20 x 15, 60 x 20 becomes 30 x 10, and 30 x 30 becomes
  // 15 x 15.
  const QSize halves[3] = {QSize(20, 15), QSize(30, 10), QSize(15, 15)};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(BackgroundOf(i), halves[i]) << i;
    // Three ticked steps give position 3, so saving to a file counts as an undo step too.
    EXPECT_EQ(G_CurrentProject->UndoPosition, 3) << i;
    const QImage saved(out + QStringLiteral("/Pic00%1.png").arg(i + 1));
    EXPECT_EQ(saved.size(), halves[i]) << i;
  }
  // Three undo steps take the last project back to its picture as it was opened.
  for (int k = 0; k < 3; ++k) Form->Command(QStringLiteral("Undo2"))->trigger();
  EXPECT_EQ(QSize(G_Output->Background->Width(), G_Output->Background->Height()), QSize(30, 30));
  // TColor keeps red in the lowest byte and blue in the third, the reverse of qRgb: the third
  // picture's 40, 40, 200 reads as C8 28 28. The mask drops the top byte.
  EXPECT_EQ(G_Output->Background->Canvas().Pixels(5, 5) & 0xFFFFFF, TColor(0xC82828));
}

TEST_F(BatchRunTest, OneUndoStepWithoutPerStepUndoAndARangeAskedAgainWhenReversed) {
  G_GlobalOptions->GL_OPT_BATCH_ENABLEUNDO_FOREACHITEM = false;
  Tick({QStringLiteral("Rotate 90 Left"), QStringLiteral("Auto Contrast")});
  int queries = 0;
  ScopedModalFormAnswerer answer([&](QDialog& d) {
    auto* f = qobject_cast<TFormInputQuery_Edit2*>(&d);
    // Only the range window is counted and filled in; any other window gets a different result.
    if (!f) return 2;
    // First Start 3 and Stop 2 (refused), then 2 to 3.
    ++queries;
    f->SpinEdit1->setText(queries == 1 ? QStringLiteral("3") : QStringLiteral("2"));
    f->SpinEdit2->setText(queries == 1 ? QStringLiteral("2") : QStringLiteral("3"));
    return 1;
  });
  Form->Command(QStringLiteral("Startfromto1"))->trigger();
  WaitForRun();
  EXPECT_EQ(queries, 2);
  EXPECT_TRUE(Messages.contains(QStringLiteral("Start Project number must be less or equal to End Project number!")));
  // The window counts projects from 1 and the tabs from 0, so the range 2 to 3 means tabs 1 and 2.
  // Tab 0 keeps its size and has no undo step.
  EXPECT_EQ(BackgroundOf(0), QSize(40, 30));
  EXPECT_EQ(G_CurrentProject->UndoPosition, 0);
  EXPECT_EQ(BackgroundOf(1), QSize(20, 60));
  // Two steps ran on this project, yet the position is 1, because undo for each step is switched
  // off.
  EXPECT_EQ(G_CurrentProject->UndoPosition, 1);
  EXPECT_EQ(BackgroundOf(2), QSize(30, 30));
}

TEST_F(BatchRunTest, ARunThatCannotWriteItsFileEndsWithTheReasonAndGivesTheWindowBack) {
  Tick({QStringLiteral("Rotate 90 Left")});
  // The second project's item file cannot be written: a folder stands in its place.
  ASSERT_TRUE(QDir().mkpath(TempFile_BatchFileName(1)));
  Form->Command(QStringLiteral("Start1"))->trigger();
  WaitForRun();
  // Removed before the next ASSERT can leave the test, so the folder does not stand in the way of
  // a later run.
  QDir(TempFile_BatchFileName(1)).removeRecursively();
  ASSERT_FALSE(Messages.isEmpty());
  EXPECT_TRUE(Messages.last().startsWith(QStringLiteral("Batch Process has been aborted"))) << Messages.last().toStdString();
  EXPECT_FALSE(Messages.contains(QStringLiteral("Batch Process Complete!")));
  EXPECT_TRUE(Form->Image1->isEnabled());
  EXPECT_TRUE(Form->Command(QStringLiteral("Start1"))->isEnabled());
  EXPECT_FALSE(Form->BatchRunning());
  // The first project was turned before the run broke off at the second, and it keeps its result.
  EXPECT_EQ(BackgroundOf(0), QSize(30, 40));
  EXPECT_EQ(BackgroundOf(2), QSize(30, 30));
}

// Saved under their own names into a folder that holds them already, with Overwrite Originals
// off, pictures get the next free numbered name whatever the bytes of their names: a file there is
// never written over.
TEST_F(BatchRunTest, ASecondRunKeepsTheFilesOfTheFirstAlsoWhenTheirNamesAreNotUtf8) {
  const QString out = Temp.File(QStringLiteral("out"));
  ASSERT_TRUE(QDir().mkpath(out));
  const QString folder = Temp.File(QStringLiteral("odd"));
  ASSERT_TRUE(QDir().mkpath(folder));
  QImage image(20, 10, QImage::Format_RGB32);
  image.fill(qRgb(9, 99, 199));
  // The picture is written under a plain name and then renamed, so only the rename has to deal
  // with the unusual bytes.
  const QString plain = folder + QStringLiteral("/plain.png");
  ASSERT_TRUE(image.save(plain));
  // A lone E9 byte before a full stop is not valid UTF-8, so the name is put together as bytes and
  // converted. The character after the escape must not be a hex digit, or the compiler would take
  // it into the escape.
  const QString odd = FileName_FromBytes(FileName_ToBytes(folder) + "/lat\xe9.png");
  ASSERT_TRUE(FileRoad_Rename(plain, odd));
  OpenPicture(odd);
  ASSERT_EQ(G_ProjectsShell->Count(), 4);
  ScopedModalFormAnswerer answer([&](QDialog& form) {
    if (auto* s = qobject_cast<TFormBatch_Save*>(&form)) {
      s->DirectoryEdit1->setText(out);
      s->CBExtension->setCurrentIndex(3);
      s->Checkbox_KeepOriginalNames->setChecked(true);
      s->CheckBox_Overwrite->setChecked(false);
      QTest::mouseClick(s->BitBtn1, Qt::LeftButton);
    }
    return form.result();
  });
  const QString first = FileName_FromBytes(FileName_ToBytes(out) + "/lat\xe9.png");
  const QString second = FileName_FromBytes(FileName_ToBytes(out) + "/lat\xe9(1).png");
  // Run 0 finds the folder empty and creates the plain names. Run 1 finds them taken and has to
  // move on to the names with (1).
  for (int run = 0; run < 2; ++run) {
    Tick({QStringLiteral("SAVE TO FILE")});
    Form->Command(QStringLiteral("Start1"))->trigger();
    WaitForRun();
    ASSERT_TRUE(FileRoad_IsFile(first)) << run;
    if (run == 0) {
      QFile mark(first);
      ASSERT_TRUE(OpenRegularFileToRead(mark));
      Marked = mark.readAll();
    }
  }
  QFile kept(first);
  ASSERT_TRUE(OpenRegularFileToRead(kept));
  EXPECT_EQ(kept.readAll(), Marked);
  EXPECT_TRUE(FileRoad_IsFile(second));
  // The fixture's own p0.png meets the same clash in the second run, so ordinary names are
  // numbered in the same way.
  EXPECT_TRUE(FileRoad_IsFile(out + QStringLiteral("/p0(1).png")));
}

TEST_F(BatchRunTest, AddWatermarkDrawsTheWindowsTextOnTheCurrentPictureAsOneStep) {
  ClickProjectTab(Form, 0);
  ASSERT_TRUE(Form->Command(QStringLiteral("AddWatermark1"))->isEnabled());
  // A copy of the pixels, since the command draws on the project's own background.
  TBitmap before;
  before.Assign(*G_Output->Background);
  const int32_t undo = G_CurrentProject->UndoPosition;
  QString title;
  ScopedModalFormAnswerer answer([&](QDialog& form) {
    // The cast to a reference throws if some other window is opened, so a wrong window cannot pass
    // unnoticed.
    auto& w = dynamic_cast<TFormBatch_Watermark&>(form);
    title = w.windowTitle();
    w.Line1->setText(QStringLiteral("<<FILENAME>>"));
    w.SpinEdit_Amount->setValue(100);
    QTest::mouseClick(w.BitBtn1, Qt::LeftButton);
    return w.result();
  });
  Form->Command(QStringLiteral("AddWatermark1"))->trigger();
  EXPECT_EQ(title, QStringLiteral("Watermark Options"));
  EXPECT_EQ(G_CurrentProject->UndoPosition, undo + 1);
  int changed = 0;
  // Compares pixel by pixel at the old size; each differing pixel adds one, and a single one is
  // enough to show that something was drawn.
  for (int y = 0; y < before.Height(); ++y)
    for (int x = 0; x < before.Width(); ++x)
      changed += before.Canvas().Pixels(x, y) != G_Output->Background->Canvas().Pixels(x, y);
  EXPECT_GT(changed, 0);
  // The window's watermark keeps the expanded line.
  EXPECT_EQ(Form->FormBatch_Watermark->Watermark1.WatermarkLines.value(0), QStringLiteral("p0.png"));
}

#include "BatchRunTest.moc"
