// The plug-in commands through the main window: the menu built from a folder, running a plug-in
// on the picture with undo, repeating it with Ctrl+F after a rescan, Escape and errors, the
// progress window, the batch action and the support library search.
#include <gtest/gtest.h>

#include <QtCore/QTimer>
#include <QtGui/QKeyEvent>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QDialog>
#include <QtWidgets/QLabel>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QMenu>
#include <QtWidgets/QProgressBar>
#include <QtWidgets/QPushButton>

#include <dlfcn.h>

#include <cstring>
#include <vector>

#include "AdjustmentsFixture.h"
#include "KG_Comps/CheckCombo.h"
#include "KG_Lib/Mypix.h"
#include "PluginTestSupport.h"
#include "adjustments/PSFilterHost.h"
#include "adjustments/PSPIPL.h"
#include "base/Globals.h"
#include "dialogs/FormChooseFolder.h"
#include "dialogs/FormProgress.h"
#include "dialogs/FormSelectPluginDll.h"
#include "document/GlobalHelpers.h"
#include "document/KavroMask.h"
#include "document/Kavro_Editor_BackgroundSave.h"
#include "document/Kavro_Editor_Layers.h"
#include "document/Kavro_Editor_Project_Types.h"
#include "document/Kavro_Output.h"
#include "mainwindow/FormMain_Plugins.h"
#include "platform/vcl/Bitmap.h"
#include "platform/vcl/Bitmap32.h"
#include "platform/win/Dialogs.h"
#include "platform/win/ModalForms.h"
#include "production/BatchProcessor.h"
#include "support/ProcessUntil.h"

namespace {

// Every dialog that reaches the answerer is answered with Yes and its text is kept in Messages, so
// no test stops at a message box and each can check what was said. The helpers work through the
// real menu items and shortcut, not by calling the commands directly.
class PluginCommandsTest : public AdjustmentsTest {
 protected:
  void SetUp() override {
    AdjustmentsTest::SetUp();
    SetDialogAnswerer([this](const TDialogRequest& r) {
      Messages << r.Text;
      TDialogAnswer a;
      a.Result = mrYes;
      return a;
    });
  }
  // Filters > PS Compatible Plugins > "Locate Plugins Folder..", answered with Folder.
  void LocateFolder(const QString& Folder) {
    // The cast is unchecked: it relies on the folder chooser being the only modal form this
    // command opens. The answerer holds just for this call.
    ScopedModalFormAnswerer answer([Folder](QDialog& Chooser) {
      static_cast<TFormChooseFolder&>(Chooser).SetDirectory(Folder);
      return int32_t(mrOk);
    });
    Trigger("PhotoshopPluginsFolder1");
  }
  QAction* PluginItem(const QString& Name) {
    QMenu* menu = Form->MenuOf(QStringLiteral("Photoshopplugins1"));
    // findChildren also looks into the submenus, where the plug-ins of a category are. Actions
    // that open a submenu are passed over, so a category with the same name as a plug-in is not
    // taken for it.
    for (QAction* a : menu->findChildren<QAction*>())
      if (a->text() == Name && !a->menu()) return a;
    return nullptr;
  }
  // Runs the plug-in from its menu item; with Escape the key is pressed while it runs.
  void Run(const QString& Name, bool Escape = false) {
    QAction* a = PluginItem(Name);
    ASSERT_TRUE(a) << Name.toStdString();
    // The key is posted, not sent: it waits in the queue until the running plug-in lets events
    // through. Qt owns and deletes a posted event, so the bare new is right here.
    const auto press = [this] {
      QCoreApplication::postEvent(Form, new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
    };
    // Both arms are wrapped in std::function because the conditional operator needs one common
    // type. The empty one means nothing is done during the run.
    ASSERT_TRUE(RunMenuCommand(Form, a, Escape ? std::function<void()>(press) : std::function<void()>()))
        << Name.toStdString();
  }
  void CtrlF() { PressShortcut(QKeySequence(Qt::CTRL | Qt::Key_F), Form); }
  // Compares three bytes per pixel, so both pictures must be 24 bits, and B at least as large as
  // A.
  static bool Inverted(const TBitmap& A, const TBitmap& B) {
    for (int y = 0; y < A.Height(); ++y)
      for (int x = 0; x < A.Width() * 3; ++x)
        if (A.ScanLine(y)[x] != 255 - B.ScanLine(y)[x]) return false;
    return true;
  }
  // Compares row by row and only the pixel bytes, because rows may end in padding whose content
  // means nothing.
  static bool Same(const TBitmap& A, const TBitmap& B) {
    for (int y = 0; y < A.Height(); ++y)
      if (std::memcmp(A.ScanLine(y), B.ScanLine(y), size_t(A.Width()) * 3) != 0) return false;
    return true;
  }
  QStringList Messages;
};

}  // namespace

TEST_F(PluginCommandsTest, MenuFromFolderRunsAPluginWithUndoAndRepeatsWithCtrlF) {
  OpenPicture(20, 12);
  LocateFolder(TestPluginFolder());
  // The folder is kept with a slash at its end, though the chooser was given it without one.
  EXPECT_EQ(G_LastFolder_Plugins, TestPluginFolder() + QLatin1Char('/'));
  QMenu* menu = Form->MenuOf(QStringLiteral("Photoshopplugins1"));
  const QList<QAction*> top = menu->actions();
  ASSERT_EQ(top.size(), 5);
  // The mnemonic marks are removed so that only the visible words count.
  EXPECT_EQ(QString(top[0]->text()).remove(QLatin1Char('&')), QStringLiteral("Search Plugin.Dll.."));
  EXPECT_EQ(top[3]->objectName(), QStringLiteral("CategoryItem0"));
  EXPECT_EQ(top[3]->text(), QStringLiteral("Blur"));
  ASSERT_TRUE(top[4]->menu());
  QStringList kgtest;
  for (QAction* a : top[4]->menu()->actions()) kgtest << a->text() + "=" + a->objectName();
  // The number in an item's name is the plug-in's index in the sorted catalogue. BoxBlur of the
  // category before has index 0, so this category starts at 1.
  EXPECT_EQ(kgtest, QStringList({"Abort=FilterItem1", "Fail=FilterItem2", "Invert=FilterItem3"}));
  QAction* last = Form->Command(QStringLiteral("LastPlugin1"));
  // There is nothing to repeat until a plug-in has run, so the item stays hidden up to then.
  EXPECT_FALSE(last->isVisible());

  TBitmap before, after;
  Background(before);
  const int steps = UndoSteps();
  Run(QStringLiteral("Invert"));
  Background(after);
  EXPECT_TRUE(Inverted(after, before));
  EXPECT_EQ(UndoSteps(), steps + 1);
  EXPECT_TRUE(last->isVisible());
  EXPECT_EQ(last->text(), QStringLiteral("Invert"));
  EXPECT_FALSE(G_PluginRunning);

  // Inverting twice gives the first picture again, which proves that the repeat ran the same
  // plug-in. It still counts as an undo step of its own.
  CtrlF();
  Background(after);
  EXPECT_TRUE(Same(after, before));
  EXPECT_EQ(UndoSteps(), steps + 2);
}

TEST_F(PluginCommandsTest, RepeatKeepsParametersAndFollowsThePluginAcrossARescan) {
  OpenPicture(16, 16);
  const QString folder = Temp.File(QStringLiteral("plugins"));
  QDir().mkpath(folder);
  ASSERT_TRUE(QFile::copy(TestPluginPath("boxblur"), folder + QStringLiteral("/blur.so")));
  ASSERT_TRUE(QFile::copy(TestPluginPath("invert"), folder + QStringLiteral("/invert.so")));
  LocateFolder(folder);
  // Opening the same path again gives the library the host also loads, not a second copy, so
  // calls() sees what the host called. The handle held here also keeps the library and its
  // counters in memory between the runs.
  void* lib = dlopen((folder + QStringLiteral("/blur.so")).toLocal8Bit().constData(), RTLD_NOW);
  ASSERT_TRUE(lib);
  auto calls = reinterpret_cast<const char* (*)()>(dlsym(lib, "kgt_calls"));
  auto reset = reinterpret_cast<void (*)()>(dlsym(lib, "kgt_reset"));

  // The test plug-in takes its blur radius from this variable in place of a dialog.
  setenv("KGT_BLUR_RADIUS", "2", 1);
  reset();
  Run(QStringLiteral("BoxBlur"));
  TBitmap once;
  Background(once);
  // The digits are the filter selectors in the order called: 1 parameters, 2 prepare, 3 start, 5
  // finish.
  EXPECT_STREQ(calls(), "1235");

  // A new plug-in sorts first: the remembered index now names another plug-in.
  QFile art(folder + QStringLiteral("/art.so"));
  ASSERT_TRUE(art.open(QIODevice::WriteOnly));
  // The new file holds metadata and no code, as it only has to be listed. The literals are split
  // because the A of "Artistic" would otherwise be read as a further hex digit of the length byte.
  art.write(MakeElf({{"PIPL", PiplRecord(PiplResource({PiplProperty("name", QByteArray("\x03" "Oil", 4)),
                                                        PiplProperty("catg", QByteArray("\x08" "Artistic", 9)),
                                                        PiplProperty("wx86", QByteArray("Main\0", 5))}))}}));
  art.close();
  LocateFolder(folder);
  // BoxBlur had index 0 before the rescan and has 1 now, behind Artistic/Oil. A repeat that went
  // by the old index would pick Oil.
  ASSERT_EQ(G_PSPluginList->GetPlugin(1).Name, QStringLiteral("BoxBlur"));
  setenv("KGT_BLUR_RADIUS", "0", 1);  // a new dialog would keep the picture as it is
  reset();
  CtrlF();
  // The 1 is missing: a repeat does not ask for the parameters again but uses those of the last
  // run.
  EXPECT_STREQ(calls(), "235");
  TBitmap twice;
  Background(twice);
  // With a radius of 0 taken from the variable, the picture would have stayed equal to the first
  // result.
  EXPECT_FALSE(Same(twice, once));  // blurred again with radius 2
  // The environment belongs to the whole process, so the variable is removed before other tests
  // run.
  unsetenv("KGT_BLUR_RADIUS");
  dlclose(lib);
}

TEST_F(PluginCommandsTest, EscapeAndErrorsLeaveThePictureAndTakeNoUndoStep) {
  OpenPicture(20, 12);
  LocateFolder(TestPluginFolder());
  TBitmap before, after;
  Background(before);
  const int steps = UndoSteps();

  Run(QStringLiteral("Abort"), true);
  // The flag shows that Escape arrived during the run. Without this check an unchanged picture
  // could also mean that the plug-in did nothing.
  EXPECT_TRUE(G_PluginAbortRequested);
  Background(after);
  EXPECT_TRUE(Same(after, before));

  // Drops earlier texts, so the last message can only come from the failing plug-in.
  Messages.clear();
  Run(QStringLiteral("Fail"));
  Background(after);
  EXPECT_TRUE(Same(after, before));
  // Checked once after both runs: neither the aborted nor the failed one may add a step.
  EXPECT_EQ(UndoSteps(), steps);
  ASSERT_FALSE(Messages.isEmpty());
  EXPECT_TRUE(Messages.last().contains(QStringLiteral("Ran out of memory [not enough room in heap zone]")))
      << Messages.last().toStdString();
}

TEST_F(PluginCommandsTest, OnALayerTheAlphaComesBackAndTheSelectionLimitsTheResult) {
  OpenPicture(20, 10, true);
  ASSERT_EQ(G_CurrentProject->CurrentImgLayerIndex, 1);
  // A layer column is the canvas column less 5, so the selected canvas columns from 8 up to 12
  // become layer columns from 3 up to 7.
  G_Output->ImgLayer(1)->X = 5;  // the layer moved right by 5
  TBitmap before, after;
  Layers_LoadBitmap(false, 1, before);
  // Canvas columns 8..11 selected: layer columns 3..6.
  SelectColumns(20, 10, 8, 12);
  LocateFolder(TestPluginFolder());
  Run(QStringLiteral("Invert"));
  // The layer is read back only when the background saves are over, so the comparison sees the
  // finished result.
  BackgroundSave_WaitAll();
  Layers_LoadBitmap(false, 1, after);
  for (int y = 0; y < before.Height(); ++y)
    for (int x = 0; x < before.Width(); ++x) {
      // A layer has four bytes per pixel with alpha as the fourth, unlike the three-byte
      // background that Inverted and Same compare.
      const uint8_t* b = before.ScanLine(y) + x * 4;
      const uint8_t* a = after.ScanLine(y) + x * 4;
      ASSERT_EQ(a[0], x >= 3 && x < 7 ? 255 - b[0] : b[0]) << x << "," << y;
      ASSERT_EQ(a[3], b[3]) << "alpha at " << x << "," << y;
    }
}

// The box blur reports each band of four rows: on 200 rows the first band is 2 %.
TEST_F(PluginCommandsTest, ProgressWindowShowsAboveTwoPercentAndClosesAtTheEnd) {
  OpenPicture(8, 200);
  const QString folder = Temp.File(QStringLiteral("plugins"));
  QDir().mkpath(folder);
  ASSERT_TRUE(QFile::copy(TestPluginPath("boxblur"), folder + QStringLiteral("/blur.so")));
  LocateFolder(folder);
  // The positions the progress window showed, as the plug-in reported them.
  std::vector<int> shown;
  // A timer with interval 0 fires each time the event loop runs, so it looks at the window
  // whenever the plug-in's progress reports let events through. Only a position that differs from
  // the last one is kept.
  QTimer look;
  QObject::connect(&look, &QTimer::timeout, [&] {
    if (FormProgress && FormProgress->isVisible() &&
        (shown.empty() || shown.back() != FormProgress->ProgressBar1->value()))
      shown.push_back(FormProgress->ProgressBar1->value());
  });
  look.start(0);
  Run(QStringLiteral("BoxBlur"));
  look.stop();
  ASSERT_FALSE(shown.empty()) << "no progress window";
  // 8 % is 16 of the 200 rows, the fourth band. The 2 % of the first band must not be seen in the
  // window.
  EXPECT_EQ(shown.front(), 8);
  // The window goes away through the event loop, and its global pointer turns null only then, so
  // the test has to wait for it.
  EXPECT_TRUE(ProcessUntil([] { return !FormProgress; }));
}

// A batch run with "Apply Last Plugin" runs the plug-in last used on each file.
TEST_F(PluginCommandsTest, BatchActionAppliesTheLastPluginAfterEachFile) {
  OpenPicture(12, 10);
  LocateFolder(TestPluginFolder());
  TBitmap before, after;
  Background(before);
  // Makes Invert the last plug-in used, which is what the batch action will run.
  Run(QStringLiteral("Invert"));
  // The batch works without its pauses here. The setting is global, so it is put back to 100 as
  // soon as the worker has finished.
  BatchProcessor_PausePercent = 0;
  TCheckedComboBox* scripts = Form->BatchScriptCombo;
  scripts->UncheckAll();
  scripts->SetChecked(int(scripts->Items().indexOf(QStringLiteral("Apply Last Plugin"))), true);
  Trigger("Start1");
  // The worker runs on after the command returns. The pointer is tested first, as the worker may
  // not exist yet.
  ASSERT_TRUE(ProcessUntil([&] { return Form->BatchWorker && Form->BatchWorker->Finished(); }));
  QTest::qWait(5);
  BatchProcessor_PausePercent = 100;
  Background(after);
  EXPECT_TRUE(Same(after, before));  // inverted twice
}

TEST_F(PluginCommandsTest, SupportLibrarySearchListsCopiesAndCopiesTheChosenOne) {
  // The search is given a small folder tree as its only root, so it finds exactly one file and
  // does not walk the real disc.
  const QString disc = Temp.File(QStringLiteral("disc"));
  QDir().mkpath(disc + QStringLiteral("/a/b"));
  QFile dll(disc + QStringLiteral("/a/b/plugin.dll"));
  ASSERT_TRUE(dll.open(QIODevice::WriteOnly));
  dll.write("not a program");
  dll.close();
  // The slash at the end is needed because file names are appended to this folder directly, as in
  // the check for the copied file below.
  G_ProgramFolder = Temp.File(QStringLiteral("program")) + QLatin1Char('/');
  QDir().mkpath(G_ProgramFolder);
  Form->PluginDllSearchRoots = {disc};
  OpenPicture(8, 8);
  Trigger("menu_SearchPluginDll");
  // The search goes on after the command has returned. The list is complete only when the label
  // says "Done".
  ASSERT_TRUE(ProcessUntil([] {
    return FormSelectPluginDll && FormSelectPluginDll->Label_Searching->text() == QStringLiteral("Done");
  }));
  tFormSelectPluginDll* chooser = FormSelectPluginDll;
  EXPECT_EQ(chooser->windowTitle(), QStringLiteral("Search Plugin Dll File"));
  ASSERT_EQ(chooser->ListBox1->count(), 1);
  // Nothing can be copied before a row is chosen, and clearing the list takes the choice away
  // again, as checked further down.
  EXPECT_FALSE(chooser->Button_Select->isEnabled());
  chooser->ListBox1->setCurrentRow(0);
  EXPECT_TRUE(chooser->Button_Select->isEnabled());
  // The file is plain text, so the four fields stay empty and only their captions remain.
  EXPECT_EQ(chooser->Label_FileInfo->text(),
            QStringLiteral("File:  Version:  Company:  Product:  "));  // no version resource
  QTest::mouseClick(chooser->Button_Select, Qt::LeftButton);
  EXPECT_TRUE(QFile::exists(G_ProgramFolder + QStringLiteral("plugin.dll")));
  EXPECT_EQ(Messages.last(), QStringLiteral("Plugin.dll was located successfully and copied into your Kavro Installation Folder!"));
  EXPECT_EQ(chooser->Label_Inuse->text(), QStringLiteral("FILE CURRENTLY IN USE"));
  EXPECT_EQ(chooser->Btn_SearchControl->text(), QStringLiteral("Start"));  // the search had ended: none restarted
  chooser->ClearList();
  EXPECT_FALSE(chooser->Button_Select->isEnabled());
  // Closing destroys the window through the event loop. The chooser pointer must not be used after
  // this, and the global one turns null.
  chooser->close();
  EXPECT_TRUE(ProcessUntil([] { return !FormSelectPluginDll; }));
}

TEST_F(PluginCommandsTest, ColourRequestsOfAPluginAreAnsweredWithTheColourDialog) {
  // Takes the place of the fixture's answerer, whose answer carries no colour. The value is passed
  // as a decimal text of a TColor.
  SetDialogAnswerer([](const TDialogRequest& r) {
    TDialogAnswer a;
    a.Result = r.Kind == dkChooseColor ? mrOk : mrCancel;
    a.Value = QString::number(0x00332211);  // red 0x11, green 0x22, blue 0x33
    return a;
  });
  ColorServicesInfo info{};
  info.selector = plugInColorServicesChooseColor;
  // The pointer is set to something other than null on purpose, so the last check can tell that
  // the host has cleared it.
  info.reservedSourceSpaceInfo = &info;
  ASSERT_EQ(Form->PSFilterHost1->Record().colorServices, nullptr);  // no run yet
  TBitmap32 picture;
  picture.SetSize(2, 2);
  // The host keeps a bare pointer to this local bitmap, so it is set back to null after the run,
  // before the bitmap goes out of scope.
  Form->PSFilterHost1->Target = &picture;
  Form->PSFilterHost1->Backup = picture;
  Form->PSFilterHost1->Execute();  // no plug-in loaded: the record is filled, nothing is called
  Form->PSFilterHost1->Target = nullptr;
  // Calls the callback as a plug-in would, through the record that Execute has filled.
  EXPECT_EQ(Form->PSFilterHost1->Record().colorServices(&info), noErr);
  // Red is the low byte of 0x00332211, so the components come out in the order 0x11, 0x22, 0x33.
  EXPECT_EQ(info.colorComponents[0], 0x11);
  EXPECT_EQ(info.colorComponents[1], 0x22);
  EXPECT_EQ(info.colorComponents[2], 0x33);
  // info started out zeroed, so this size can only have been written by the host.
  EXPECT_EQ(info.infoSize, int32_t(sizeof(ColorServicesInfo)));
  EXPECT_EQ(info.reservedSourceSpaceInfo, nullptr);
}
