// The selection's on/off state and the enabling of the selection commands, the selection-mode
// box's return after a Ctrl or Alt press, and the geometric selection's drop-down.
#include <QtCore/QFileInfo>
#include <QtGui/QAction>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QMenu>

#include "document/KavroMask.h"
#include "document/Kavro_Editor_Functions.h"
#include "document/Kavro_Editor_TempFiles.h"
#include "document/Kavro_Editor_Undo.h"
#include "mainwindow/CanvasTools.h"
#include "mainwindow/FormMain.h"
#include "platform/vcl/Bitmap.h"

// Keeps the selection commands in step with G_Mask. A selection counts as made when the mask
// bitmap is not empty or the mask's temporary file exists, and as on when G_Mask->Active is set;
// the two are separate, so a made selection can be off. SelectionOn and SelectionOff change only
// that flag and then run UpdateSelectionState, which derives the commands, the mode box and the
// undo buttons from both. RestoreSelectionMode puts back a mode index kept in the mode box's Tag
// property.
bool TFormMain_Kavro::SelectionMade() const {
  return G_Mask && ((G_Mask->MaskBitmap && !G_Mask->MaskBitmap->Empty()) || Mask_TempFileExists());
}

void TFormMain_Kavro::SelectionOn() {
  if (!G_Mask) return;
  G_Mask->Active = true;
  UpdateSelectionState();
}

void TFormMain_Kavro::SelectionOff() {
  if (!G_Mask) return;
  G_Mask->Active = false;
  UpdateSelectionState();
}

void TFormMain_Kavro::UpdateSelectionState() {
  const bool made = SelectionMade();
  const bool on = G_Mask && G_Mask->Active;
  for (const char* name : {"ToolButton_DisableSelection", "Disattiva1"}) {
    const QString command = QLatin1String(name);
    // Needs a made selection, not an active one, because the same command also switches an
    // inactive selection back on.
    if (QAction* a = Command(command)) a->setEnabled(made && HasCommandHandler(command));
  }
  if (QAction* item = Command(QStringLiteral("Disattiva1")))
    item->setText(on ? QStringLiteral("Disa&ble Selection") : QStringLiteral("Ena&ble Selection"));
  if (QAction* button = Command(QStringLiteral("ToolButton_DisableSelection"))) {
    button->setCheckable(true);
    // The button stays down while the selection is off. This reads the enabled state set by the
    // loop above, so it must run after it.
    button->setChecked(button->isEnabled() && !on);
  }
  for (const char* name : {"FrameAroundCurrentSelection1", "FillHoles1", "Ridefinisci1", "Salva1", "Inverti1",
                           "ToolButton_InvertSelection", "Applicasfumatura1", "Equalize2", "SavetoMemory1",
                           "EditSelectioninaNewProject1", "FittoWorkArea1"}) {
    const QString command = QLatin1String(name);
    if (QAction* a = Command(command)) a->setEnabled(on && HasCommandHandler(command));
  }
  // Subtracting from a selection that is off would take from nothing.
  if (!on && ComboBox_SelMode && ComboBox_SelMode->currentIndex() == 2) {
    // Keeps the box's signals from reporting this change as the user's choice.
    const QSignalBlocker quiet(ComboBox_SelMode);
    ComboBox_SelMode->setCurrentIndex(0);
  }
  UpdateSelectionUndoButtons();
}

void TFormMain_Kavro::UpdateSelectionUndoButtons() {
  // Position 0 never offers undo, even when a file of that name exists.
  const bool undo = G_SelUndoPosition > 0 && QFileInfo(TempFile_UndoMaskName(G_SelUndoPosition)).isFile();
  const bool redo = QFileInfo(TempFile_UndoMaskName(SelUndo_NextRingFile(G_SelUndoPosition))).isFile();
  for (auto [name, on] : {std::pair{"ToolButton_UndoSelection", undo}, std::pair{"UndoSelection", undo},
                          std::pair{"ToolButton_RedoSelection", redo}, std::pair{"RedoSelection", redo}}) {
    const QString command = QLatin1String(name);
    if (QAction* a = Command(command)) a->setEnabled(on && HasCommandHandler(command));
  }
}

void TFormMain_Kavro::RestoreSelectionMode(const TToolDrag& Drag) {
  const ToolId t = Drag.Tool;
  const bool selecting =
      Drag.ToSelection || t == ToolId::SelectByColor || t == ToolId::MagicWand || t == ToolId::SelectByPainting;
  if (!ComboBox_SelMode || !selecting || Drag.Clicks != 0 || !ComboBox_SelMode->property("Tag").isValid()) return;
  const QSignalBlocker quiet(ComboBox_SelMode);
  ComboBox_SelMode->setCurrentIndex(ComboBox_SelMode->property("Tag").toInt());
  // An invalid QVariant removes the dynamic property, so a stored mode is restored only once.
  ComboBox_SelMode->setProperty("Tag", QVariant());
}

void TFormMain_Kavro::Rectangular1Click(QAction* Item) {
  if (Item) Item->setChecked(true);
  SpeedButton_GeomSelectionsClick();
  ShowCurrentToolButton();
}
