// The Tasks menu: the task wizard's texts, options and picture per task, the question when no
// picture is open, and what "Do Task" sets up; the quick-fix wizard panel shown and hidden from
// its menu item, previewing, suggesting, and applying as one undo step on any screen.
#include <QtGui/QGuiApplication>
#include <QtGui/QScreen>
#include <QtTest/QTest>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMenu>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QSlider>
#include <QtWidgets/QToolButton>

#include "AdjustmentsFixture.h"
#include "adjustments/FormFilters.h"
#include "adjustments/QuickFix_Frame_Unit.h"
#include "dialogs/FormTasks.h"
#include "document/Kavro_Editor_Layers.h"
#include "document/Kavro_Editor_Notifications.h"
#include "document/Kavro_Editor_Project_Types.h"
#include "document/Kavro_Output.h"
#include "base/Globals.h"
#include "platform/vcl/Bitmap.h"
#include "platform/win/Dialogs.h"
#include "platform/win/ModalForms.h"
#include "support/PictureCompare.h"

namespace {

class TaskWizardTest : public AdjustmentsTest {
 protected:
  void SetUp() override {
    AdjustmentsTest::SetUp();
    G_WizardsFolder = G_AppDataFolder + QStringLiteral("Wizards/");
    // The panel docks in the window: clicks reach it only when the window shows.
    Form->show();
  }
  void TearDown() override {
    if (G_QuickFixFrame) {
      G_QuickFixWizardOn = false;
      G_QuickFixFrame->hide();
    }
    AdjustmentsTest::TearDown();
  }
  // Runs a task command; the wizard is read (and answered with Result) while it is up.
  struct TSeen {
    QString Title, Memo;
    bool Options = false, Recolor = false, Redeye = false, Picture = false;
    int OtherWindows = 0;  // windows before the wizard (the new picture dialog), cancelled
  };
  // Through the Tasks menu, or with Directly its command itself (the menu is disabled without a
  // picture, so only that reaches the wizard's own guard).
  TSeen RunTask(const char* Command, int32_t Result, int Option = 0, bool Directly = false) {
    TSeen seen;
    ScopedModalFormAnswerer answer([&](QDialog& Window) {
      auto* wizard = dynamic_cast<TFormTasks*>(&Window);
      if (!wizard) {
        ++seen.OtherWindows;
        return int(mrCancel);
      }
      auto& tasks = *wizard;
      seen.Title = tasks.Label_TaskTitle->text();
      seen.Memo = tasks.Memo1->toPlainText();
      seen.Options = tasks.Panel_options->isVisibleTo(&tasks);
      seen.Recolor = tasks.RadioGroup_Recolor->isVisibleTo(&tasks);
      seen.Redeye = tasks.RadioGroup_Redeye->isVisibleTo(&tasks);
      seen.Picture = !tasks.ImageEnView1->pixmap().isNull();
      QGroupBox* group = tasks.Task == 0 ? tasks.RadioGroup_Recolor : tasks.RadioGroup_Redeye;
      group->findChildren<QRadioButton*>()[Option]->setChecked(true);
      return Result;
    });
    if (Directly)
      Form->Command(QLatin1String(Command))->trigger();
    else
      Trigger(Command);
    return seen;
  }
};

TEST_F(TaskWizardTest, EachTaskShowsItsTextOptionsAndPicture) {
  OpenPicture(40, 30);
  const TSeen redeye = RunTask("RemoveRedEye1", mrCancel);
  EXPECT_EQ(redeye.Title, QStringLiteral("Red Eye"));
  EXPECT_TRUE(redeye.Options && redeye.Redeye && !redeye.Recolor);
  EXPECT_TRUE(redeye.Picture);
  EXPECT_TRUE(redeye.Memo.startsWith(QStringLiteral("To remove the red-eye problem use one of these ways:\n\n")));
  EXPECT_TRUE(redeye.Memo.endsWith(QStringLiteral("\n\nI will Help You. Please continue by pressing the \"Do Task\" button..")));
  const TSeen clone = RunTask("Clone1", mrCancel);
  EXPECT_EQ(clone.Title, QStringLiteral("Clone"));
  EXPECT_FALSE(clone.Options || clone.Recolor || clone.Redeye);
  // A second showing starts from an empty memo.
  EXPECT_EQ(RunTask("Clone1", mrCancel).Memo, clone.Memo);
  EXPECT_EQ(clone.Memo.count(QLatin1Char('\n')), 9);

  TFormTasks skin;
  skin.Task = 5;
  skin.FormShow();
  EXPECT_EQ(skin.Memo1->toPlainText(), QStringLiteral("\nI will Help You. Please continue by pressing the \"Do Task\" button.."));
  EXPECT_TRUE(skin.ImageEnView1->pixmap().isNull());
  EXPECT_FALSE(skin.Panel_options->isVisibleTo(&skin));
  EXPECT_EQ(Form->FormTasks, nullptr);  // released after each use
}

TEST_F(TaskWizardTest, WithoutAPictureTheWizardOffersOneFirstAndStillFollows) {
  QStringList asked;
  SetDialogAnswerer([&](const TDialogRequest& r) {
    asked << r.Text;
    TDialogAnswer a;
    a.Result = mrNo;
    return a;
  });
  ASSERT_TRUE(Form->MenuOf(QStringLiteral("Tasks1")));
  EXPECT_FALSE(Form->MenuOf(QStringLiteral("Tasks1"))->menuAction()->isEnabled());
  const TSeen seen = RunTask("QuickFixaPhoto1", mrCancel, 0, true);
  ASSERT_EQ(asked.size(), 1);
  EXPECT_EQ(asked[0], QStringLiteral("There are no pictures loaded in the editor, do you want to load a new one?"));
  EXPECT_EQ(seen.Title, QStringLiteral("Quick Fix"));
  // Answered No: a new picture is offered instead.
  EXPECT_EQ(seen.OtherWindows, 1);
}

TEST_F(TaskWizardTest, DoTaskSetsUpTheJob) {
  OpenPicture(40, 30);
  RunTask("ImproveSharpness1", mrOk);
  ASSERT_TRUE(Form->FormFilters);
  EXPECT_TRUE(Form->FormFilters->isVisible());
  EXPECT_EQ(Form->FormFilters->CurrentFilterId(), 10002);
  Form->FormFilters->close();
  // The quick-fix task shows the panel, also when it is shown already.
  RunTask("QuickFixaPhoto1", mrOk);
  ASSERT_TRUE(G_QuickFixFrame);
  EXPECT_TRUE(G_QuickFixFrame->isVisible());
  RunTask("QuickFixaPhoto1", mrOk);
  EXPECT_TRUE(G_QuickFixFrame->isVisible());
  EXPECT_TRUE(Form->Command(QStringLiteral("MenuItem_QuickFixWizard"))->isChecked());
}

TEST_F(TaskWizardTest, QuickFixWizardTogglesPreviewsAndAppliesAsOneUndoStep) {
  OpenPicture(60, 40);
  Trigger("MenuItem_QuickFixWizard");
  ASSERT_TRUE(G_QuickFixFrame);
  TQuickFix_Frame& panel = *G_QuickFixFrame;
  EXPECT_TRUE(panel.isVisible());
  EXPECT_TRUE(Form->Command(QStringLiteral("MenuItem_QuickFixWizard"))->isChecked());
  TBitmap shown;
  shown.Assign(panel.WorkBitmap());
  EXPECT_GT(shown.Width(), 0);

  // A slider previews on the small copy; while the main window applies, it does not.
  panel.TrackBars[3]->setValue(60);
  EXPECT_FALSE(PicturesEqual(shown, panel.WorkBitmap()));
  TBitmap previewed;
  previewed.Assign(panel.WorkBitmap());
  panel.Busy = true;
  panel.TrackBars[2]->setValue(50);
  EXPECT_TRUE(PicturesEqual(previewed, panel.WorkBitmap()));
  panel.Busy = false;

  // "Apply" acts on every screen height (this one included), as one undo step.
  if (const QScreen* s = QGuiApplication::primaryScreen()) RecordProperty("ScreenHeight", s->geometry().height());
  TBitmap before;
  Background(before);
  TKavro_Filter_QuickFix expectedFix;
  expectedFix.Assign(panel.Filter());
  TBitmap expected;
  expected.Assign(before);
  expected.SetPixelFormat(pf24bit);
  expectedFix.Apply(&expected, BE_WholeRect(expected), true, true);
  const int steps = UndoSteps();
  QTest::mouseClick(panel.Button_Test, Qt::LeftButton);
  TBitmap after;
  Background(after);
  expected.SetPixelFormat(after.PixelFormat());
  EXPECT_TRUE(PicturesEqual(expected, after, 1));
  EXPECT_EQ(UndoSteps(), steps + 1);
  for (QSlider* s : panel.TrackBars) EXPECT_EQ(s->value(), 0);

  // "Suggest!" twice starts from the unprocessed copy and chooses the same values.
  QTest::mouseClick(panel.ButtonSuggest, Qt::LeftButton);
  std::array<int, 9> first{};
  for (size_t i = 0; i < 9; ++i) first[i] = panel.TrackBars[i]->value();
  QTest::mouseClick(panel.ButtonSuggest, Qt::LeftButton);
  for (size_t i = 0; i < 9; ++i) EXPECT_EQ(panel.TrackBars[i]->value(), first[i]);

  Trigger("MenuItem_QuickFixWizard");
  EXPECT_FALSE(panel.isVisible());
  EXPECT_FALSE(Form->Command(QStringLiteral("MenuItem_QuickFixWizard"))->isChecked());
  Trigger("MenuItem_QuickFixWizard");
  EXPECT_TRUE(panel.isVisible());
  QTest::mouseClick(panel.ButtonDone, Qt::LeftButton);
  EXPECT_FALSE(panel.isVisible());
  EXPECT_FALSE(G_QuickFixWizardOn);
}

TEST_F(TaskWizardTest, QuickFixToolButtonWorksWithAPictureAndFollowsTheMenuItem) {
  auto* button = Form->findChild<QToolButton*>(QStringLiteral("ToolButton_QuickfixWiz"));
  ASSERT_TRUE(button);
  EXPECT_FALSE(button->isEnabled());  // no picture yet
  OpenPicture(60, 40);
  ASSERT_TRUE(button->isEnabled());
  QTest::mouseClick(button, Qt::LeftButton);
  ASSERT_TRUE(G_QuickFixFrame);
  EXPECT_TRUE(G_QuickFixFrame->isVisible());
  EXPECT_TRUE(button->isChecked());
  EXPECT_TRUE(Form->Command(QStringLiteral("MenuItem_QuickFixWizard"))->isChecked());
  Trigger("MenuItem_QuickFixWizard");
  EXPECT_FALSE(G_QuickFixFrame->isVisible());
  EXPECT_FALSE(button->isChecked());
  QTest::mouseClick(button, Qt::LeftButton);
  EXPECT_TRUE(G_QuickFixFrame->isVisible());
  QTest::mouseClick(G_QuickFixFrame->ButtonDone, Qt::LeftButton);
  EXPECT_FALSE(button->isChecked());
  EXPECT_FALSE(Form->Command(QStringLiteral("MenuItem_QuickFixWizard"))->isChecked());
}

TEST_F(TaskWizardTest, QuickFixPanelShowsTheCurrentLayer) {
  OpenPicture(60, 30, true);
  ASSERT_EQ(G_CurrentProject->CurrentImgLayerIndex, 1);
  // The layer's colours, not the white background.
  Trigger("MenuItem_QuickFixWizard");
  ASSERT_TRUE(G_QuickFixFrame);
  const TBitmap& shown = G_QuickFixFrame->WorkBitmap();
  ASSERT_GT(shown.Width(), 0);
  const uint8_t* p = shown.ScanLine(shown.Height() - 1);
  EXPECT_FALSE(p[0] == 255 && p[1] == 255 && p[2] == 255);
}

}  // namespace
