// The Selection menu's commands that act on the mask directly: select all, invert, disable and
// enable, fit to the work area, memory, and the walk through the selection-undo ring.
#include <QtCore/QFileInfo>
#include <QtGui/QAction>

#include "document/KavroMask.h"
#include "document/Kavro_Editor_Project_Types.h"
#include "document/Kavro_Editor_TempFiles.h"
#include "document/Kavro_Editor_Undo.h"
#include "document/Kavro_Output.h"
#include "base/Globals.h"
#include "mainwindow/FormMain.h"
#include "platform/vcl/Bitmap.h"

namespace {

// The selection memory is this one file, so a second save replaces the first. ConnectSelectionMenu
// spells out the same path to set the first state of ReadfromMemory1, so the two must change
// together.
QString MemoryFile() { return G_InstanceTempFolder + QStringLiteral("maskobj_mem.bmp"); }

}  // namespace

void TFormMain_Kavro::ConnectSelectionCommands() {
  SetCommandHandler(QStringLiteral("SelectAll1"), [this] { SelectAll1Click(); });
  for (const char* name : {"Inverti1", "ToolButton_InvertSelection"})
    SetCommandHandler(QLatin1String(name), [this] { Inverti1Click(); });
  for (const char* name : {"Disattiva1", "ToolButton_DisableSelection"})
    SetCommandHandler(QLatin1String(name), [this] { Disattiva1Click(); });
  for (const char* name : {"UndoSelection", "ToolButton_UndoSelection"})
    SetCommandHandler(QLatin1String(name), [this] { ToolButton_UndoSelectionClick(); });
  for (const char* name : {"RedoSelection", "ToolButton_RedoSelection"})
    SetCommandHandler(QLatin1String(name), [this] { ToolButton_RedoSelectionClick(); });
  SetCommandHandler(QStringLiteral("FittoWorkArea1"), [this] { FittoWorkArea1Click(); });
  SetCommandHandler(QStringLiteral("SavetoMemory1"), [this] { SavetoMemory1Click(); });
  SetCommandHandler(QStringLiteral("ReadfromMemory1"), [this] { ReadfromMemory1Click(); });
  // Goes on to the load, save and reshape commands, which in turn connect the selections made from
  // the picture, so one call wires all three groups.
  ConnectSelectionMenu();
}

void TFormMain_Kavro::SelectAll1Click() {
  if (!G_Mask || !G_Output || !G_Output->Background) return;
  // The mask is stored before it is altered, so the undo step holds the selection as it was.
  SelUndo_SaveMask();
  ClearMaskCells();
  SetWorkAreaCells();
  CellsToMask(0);
  // Right and bottom are one past the last pixel: a picture of 800 by 600 gives 0, 0, 800, 600.
  // FittoWorkArea1Click relies on this when it takes the differences as a size.
  G_WorkArea = {0, 0, G_Output->Background->Width(), G_Output->Background->Height()};
  if (RefreshView) RefreshView(true, false);
}

void TFormMain_Kavro::Inverti1Click() {
  if (!G_Mask || !G_Mask->Active) return;
  SelUndo_SaveMask();
  G_Mask->Invert();
  if (RefreshView) RefreshView(true, false);
}

void TFormMain_Kavro::Disattiva1Click() {
  if (!G_Mask) return;
  // The button shows pressed while the selection is off; a selection that was made can always be
  // switched on again.
  if (G_Mask->Active)
    SelectionOff();
  else if (SelectionMade())
    SelectionOn();
  else
    UpdateSelectionState();
  if (RefreshView) RefreshView(true, false);
}

void TFormMain_Kavro::FittoWorkArea1Click() {
  if (!G_Mask || !G_Mask->Active) return;
  SelUndo_SaveMask();
  const TWorkArea& a = G_WorkArea;
  // Size first, position last, so the corner ends at the work area's whatever the resize does to
  // it. A work area of 100, 50, 500, 350 gives a selection of 400 by 300, moved to 100, 50.
  G_Mask->ResizeSelection(a.WorkArea_Right - a.WorkArea_Left, a.WorkArea_Bottom - a.WorkArea_Top, 5);
  G_Mask->MoveSelectionTo(a.WorkArea_Left, a.WorkArea_Top);
  if (RefreshView) RefreshView(true, false);
}

void TFormMain_Kavro::SavetoMemory1Click() {
  // Active is not asked for, so a selection that is switched off can be stored too.
  if (!G_Mask || !G_Mask->MaskBitmap) return;
  G_Mask->MaskBitmap->SaveToFile(MemoryFile());
  if (QAction* a = Command(QStringLiteral("ReadfromMemory1"))) a->setEnabled(true);
}

void TFormMain_Kavro::ReadfromMemory1Click() {
  if (!G_Mask || !QFileInfo(MemoryFile()).isFile()) return;
  SelUndo_SaveMask();
  G_Mask->LoadFromFile(MemoryFile(), false, false);
  G_Mask->Active = true;
  UpdateSelectionCommands();
  if (RefreshView) RefreshView(true, false);
}

// The ring file of the step swaps with the present mask, so the same file serves the other way.
void TFormMain_Kavro::SwapSelectionUndo(int32_t Slot) {
  if (!G_Mask || !G_Output || !G_Output->Background || !QFileInfo(TempFile_UndoMaskName(Slot)).isFile()) return;
  TBitmap stored;
  // Read into memory before the present mask is written over the same file below; in the other
  // order the stored step would be lost.
  stored.LoadFromFile(TempFile_UndoMaskName(Slot));
  stored.SetPixelFormat(pf8bit);
  const int32_t W = G_Output->Background->Width(), H = G_Output->Background->Height();
  // A step stored at another canvas size is brought to the present one, as the mask has to match
  // the background.
  if (stored.Width() != W || stored.Height() != H) stored.SetSize(W, H);
  if (G_Mask->MaskBitmap) G_Mask->MaskBitmap->SaveToFile(TempFile_UndoMaskName(Slot));
  G_Mask->Active = true;
  G_Mask->SetMaskBitmap(&stored, false, true);
}

void TFormMain_Kavro::ToolButton_UndoSelectionClick() {
  if (G_SelUndoPosition > 0) {
    // Swap first, then step back: at position 3, file 3 is exchanged and the position becomes 2.
    // Position 0 means there is nothing left to undo.
    SwapSelectionUndo(G_SelUndoPosition);
    G_SelUndoPosition -= 1;
    if (RefreshView) RefreshView(true, false);
  }
  UpdateSelectionCommands();
}

void TFormMain_Kavro::ToolButton_RedoSelectionClick() {
  const int32_t next = SelUndo_NextRingFile(G_SelUndoPosition);
  if (QFileInfo(TempFile_UndoMaskName(next)).isFile()) {
    // The reverse order of undo: the position moves on first, because the file that undo left the
    // newer mask in lies one step ahead. Without that file neither the position nor the mask
    // changes.
    G_SelUndoPosition = next;
    SwapSelectionUndo(G_SelUndoPosition);
    if (RefreshView) RefreshView(true, false);
  }
  UpdateSelectionCommands();
}
