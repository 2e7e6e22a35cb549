// The Tasks menu's task wizard and the quick-fix wizard panel beside the picture.
#include <QtGui/QAction>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QToolButton>

#include <algorithm>

#include "adjustments/QuickFix_Frame_Unit.h"
#include "dialogs/FormGradients.h"
#include "dialogs/FormTasks.h"
#include "document/Kavro_Editor_ImageProcessing.h"
#include "document/Kavro_Editor_Layers.h"
#include "document/Kavro_Editor_Notifications.h"
#include "document/Kavro_Editor_Project_Types.h"
#include "document/Kavro_Output.h"
#include "mainwindow/FormMain.h"
#include "platform/vcl/Bitmap.h"
#include "platform/win/Dialogs.h"
#include "platform/win/ModalForms.h"

namespace {

const char* const TaskTitles[6] = {"Recolor Photo", "Red Eye", "Clone", "Quick Fix", "Sharpness", "Skin Smoothing"};

}  // namespace

// Runs the task dialog for Code modally and, once it ends in mrOk, sets up the edit mode, tool or
// panel that the task needs. Any other result leaves the current tool and mode as they were.
void TFormMain_Kavro::RunTaskWizard(int32_t Code) {
  if (!Project_IsOpen()) {
    // Anything but Yes counts as No and triggers the new blank picture command, provided it has a
    // handler. The dialog below opens after either answer.
    if (MessageDlg(QStringLiteral("There are no pictures loaded in the editor, do you want to load a new one?"),
                   mtConfirmation, {mbYes, mbNo}, 0) == mrYes)
      MenuItem_File_OpenFileClick();
    else if (HasCommandHandler(QStringLiteral("MenuItem_File_New_Blank")))
      Command(QStringLiteral("MenuItem_File_New_Blank"))->trigger();
  }
  if (!FormTasks) FormTasks = new TFormTasks(nullptr);
  FormTasks->setWindowTitle(QStringLiteral("Task Wizard"));
  FormTasks->Task = Code;
  // Only codes 0 to 5 index TaskTitles; for any other code the label keeps the text the form gave
  // it.
  if (Code >= 0 && Code <= 5) FormTasks->Label_TaskTitle->setText(QLatin1String(TaskTitles[Code]));
  const bool done = ShowModalForm(*FormTasks) == mrOk;
  // Both radio groups belong to the form, so their choices are copied out before it is deleted.
  // Clearing FormTasks afterwards makes the next run build a new form instead of using a dangling
  // pointer.
  const int recolor = TFormTasks::ItemIndex(FormTasks->RadioGroup_Recolor);
  const int redeye = TFormTasks::ItemIndex(FormTasks->RadioGroup_Redeye);
  delete FormTasks;
  FormTasks = nullptr;
  if (!done) return;
  switch (Code) {
    case 0:
      if (recolor == 1) {
        SetEditMode(12);
        if (QAction* gradients = Command(QStringLiteral("MenuGradienti1"))) gradients->setChecked(true);
        // setChecked does not emit triggered, so the click handler is called directly. The cast
        // below then skips the palette steps if FormGradients is null or of another type.
        MenuGradienti1Click();
        if (auto* palette = dynamic_cast<TFormGradients*>(FormGradients)) {
          palette->CB_BlendMode->setCurrentIndex(8);
          palette->CB_BlendModeChange();
          palette->button_LoadGradient->click();
        }
      } else {
        SetEditMode(0);
        ComboBox_ColorBlendMode->setCurrentIndex(8);
        if (HasCommandHandler(QStringLiteral("LoadPalette1"))) Command(QStringLiteral("LoadPalette1"))->trigger();
      }
      // Chosen after the edit mode is set, because RefreshToolsPalette applies G_EditMode again
      // for tools with the PaintMode trait.
      SelectTool(ToolId::PaintBrush);
      break;
    case 1:
      SetEditMode(2);
      SelectTool(redeye == 1 ? ToolId::Ellipse : ToolId::PaintBrush);
      break;
    case 2: SelectTool(ToolId::CloneBrush); break;
    case 3:
      // The flag is set outright and the call passes false: toggling would close a panel that is
      // already open.
      G_QuickFixWizardOn = true;
      ShowQuickFixWizard(false);
      break;
    case 4:
      // The sharpening lands on the detailed areas only.
      SelectFromPicture(14);
      OpenFiltersDialog(10002);
      break;
    default: break;
  }
}

void TFormMain_Kavro::Recolorapicture1Click() { RunTaskWizard(0); }
void TFormMain_Kavro::RemoveRedEye1Click() { RunTaskWizard(1); }
void TFormMain_Kavro::Clone1Click() { RunTaskWizard(2); }
void TFormMain_Kavro::QuickFixaPhoto1Click() { RunTaskWizard(3); }
void TFormMain_Kavro::MenuItem_QuickFixWizardClick() { ShowQuickFixWizard(true); }
void TFormMain_Kavro::ToolButton_QuickfixWizClick() { ShowQuickFixWizard(true); }

// Brings the menu item, the tool button and the panel in line with G_QuickFixWizardOn. Toggle
// flips the flag first; with false, the caller has already set it to the state it wants.
void TFormMain_Kavro::ShowQuickFixWizard(bool Toggle) {
  if (Toggle) G_QuickFixWizardOn = !G_QuickFixWizardOn;
  if (QAction* item = Command(QStringLiteral("MenuItem_QuickFixWizard"))) item->setChecked(G_QuickFixWizardOn);
  if (auto* button = findChild<QToolButton*>(QStringLiteral("ToolButton_QuickfixWiz"))) button->setChecked(G_QuickFixWizardOn);
  if (G_QuickFixWizardOn) {
    // The frame is built and wired on the first showing only. Closing merely hides it, so later
    // showings reuse the same frame and its callbacks.
    if (!G_QuickFixFrame) {
      G_QuickFixFrame = new TQuickFix_Frame(Panel_Window);
      // Docked at the right edge of the picture area.
      if (auto* row = Panel_Window->findChild<QWidget*>(QStringLiteral("Panel_CanvasRow")))
        if (auto* layout = qobject_cast<QBoxLayout*>(row->layout())) layout->addWidget(G_QuickFixFrame);
      // "Apply" acts on every screen: a button that shows must not do nothing.
      G_QuickFixFrame->OnApplyFix = [this](QObject*) { QuickFixWizardApply(); };
      G_QuickFixFrame->OnCloseWizard = [this](QObject*) { QuickFixWizardClose(); };
    }
    G_QuickFixFrame->ResetCorrections();
    G_QuickFixFrame->show();
    // Comes after show because the picture is fitted to the size that ImageEnView1 has at that
    // moment.
    LoadQuickFixWizardPicture();
  } else if (G_QuickFixFrame) {
    G_QuickFixFrame->hide();
  }
  if (RefreshView) RefreshView(true, false);
}

// Fills the panel's preview from the current image layer, or from the background when the index is
// below 1 or has no layer. Returns without touching the preview if the frame, the output, its
// background or the project is missing.
void TFormMain_Kavro::LoadQuickFixWizardPicture() {
  if (!G_QuickFixFrame || !G_Output || !G_Output->Background || !G_CurrentProject) return;
  TBitmap picture;
  const int32_t index = G_CurrentProject->CurrentImgLayerIndex;
  if (index >= 1 && G_Output->ImgLayer(index)) {
    Layers_LoadBitmap(false, index, picture);
    picture.SetPixelFormat(pf24bit);
  } else {
    picture.Assign(*G_Output->Background);
  }
  const QSize box = G_QuickFixFrame->ImageEnView1->size();
  // The lower bound of 1 keeps the box valid while the view has no extent: a view of 0 by 240
  // gives a box of 1 by 240.
  ImgProc_FitIntoBox(picture, std::max(1, box.width()), std::max(1, box.height()), 6, 0, false);
  G_QuickFixFrame->SetSourceBitmap(picture);
}

void TFormMain_Kavro::QuickFixWizardApply() {
  if (!G_QuickFixFrame) return;
  G_QuickFixFrame->Busy = true;
  // The destructor clears Busy on every way out, including an exception. As it runs at the end of
  // the function, Busy also covers the reset and the reload, and the pointer is tested again in
  // case the frame went away meanwhile.
  struct TClear {
    ~TClear() {
      if (G_QuickFixFrame) G_QuickFixFrame->Busy = false;
    }
  } clear;
  RunOneClickFix(50);
  G_QuickFixFrame->ResetCorrections();
  LoadQuickFixWizardPicture();
}

void TFormMain_Kavro::QuickFixWizardClose() {
  // Cleared directly rather than toggled, so a close request always ends in the hiding branch,
  // even when the flag is already off.
  G_QuickFixWizardOn = false;
  ShowQuickFixWizard(false);
}
