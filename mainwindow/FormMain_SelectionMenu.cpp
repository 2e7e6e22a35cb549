// The Selection menu's commands that load, save, reshape and hand on the mask: the layer's alpha
// as selection, load and save, feather, fill gaps, equalize, the transform dialog and the
// selection as a new project.
#include <QtCore/QFileInfo>
#include <QtGui/QAction>
#include <QtWidgets/QMenu>

#include <algorithm>
#include <cmath>

#include "KG_Lib/BEMask.h"
#include "KG_Lib/BitmapEditor.h"
#include "KG_Lib/Mypix.h"
#include "dialogs/FormSelectionTransform.h"
#include "dialogs/InputQueries.h"
#include "document/GlobalHelpers.h"
#include "document/KavroMask.h"
#include "document/Kavro_Editor_ImageProcessing.h"
#include "document/Kavro_Editor_Layers.h"
#include "document/Kavro_Editor_Project_Types.h"
#include "document/Kavro_Editor_Undo.h"
#include "document/Kavro_Editor_WaitCursor.h"
#include "document/Kavro_Output.h"
#include "base/FileFormats.h"
#include "base/Globals.h"
#include "base/RegistrySettings.h"
#include "mainwindow/FormMain.h"
#include "platform/vcl/Bitmap.h"
#include "platform/vcl/Canvas.h"
#include "platform/win/Dialogs.h"

// Connects and carries out the commands that bring a mask in, change it or hand it on. The mask is
// an 8-bit picture, dark where selected; the layer, new project and equalize commands pass through
// 24 bits, while filling gaps works on a TBEMask. A command that changes the selection calls
// SelUndo_SaveMask first, then gives the result to the mask, mostly through SetMaskBitmap.
// Commands that bring a selection in also set Active and then update the command states.
void TFormMain_Kavro::ConnectSelectionMenu() {
  if (QMenu* menu = MenuOf(QStringLiteral("Maschera1")))
    connect(menu, &QMenu::aboutToShow, this, [this] { Maschera1Click(); });
  SetCommandHandler(QStringLiteral("SelectCurrentLayerMask1"), [this] { SelectCurrentLayerMask1Click(); });
  SetCommandHandler(QStringLiteral("Importa1"), [this] { Importa1Click(); });
  SetCommandHandler(QStringLiteral("Salva1"), [this] { Salva1Click(); });
  SetCommandHandler(QStringLiteral("EditSelectioninaNewProject1"), [this] { EditSelectioninaNewProject1Click(); });
  SetCommandHandler(QStringLiteral("Equalize2"), [this] { Equalize2Click(); });
  SetCommandHandler(QStringLiteral("Applicasfumatura1"), [this] { ApplyFeather(); });
  SetCommandHandler(QStringLiteral("FillHoles1"), [this] { FillGaps(); });
  SetCommandHandler(QStringLiteral("Ridefinisci1"), [this] { Ridefinisci1Click(); });
  ConnectSelectFromPicture();
  // The temporary folder may already hold a stored selection, so the file decides the first state;
  // later SavetoMemory1Click enables the command.
  if (QAction* a = Command(QStringLiteral("ReadfromMemory1")))
    a->setEnabled(QFileInfo(G_InstanceTempFolder + QStringLiteral("maskobj_mem.bmp")).isFile());
  UpdateSelectionCommands();
}

void TFormMain_Kavro::Maschera1Click() {
  // Pending layer work is finished before the menu opens, so its state is worked out from the
  // settled project.
  if (CommitPendingLayerTool) CommitPendingLayerTool();
  UpdateSelectionMenu();
}

void TFormMain_Kavro::UpdateSelectionMenu() {
  if (QAction* a = Command(QStringLiteral("SelectCurrentLayerMask1")))
    a->setEnabled(G_CurrentProject && G_CurrentProject->CurrentImgLayerIndex > 0);
}

// The mask picture becomes the selection, which is then on.
static void TakeMaskPicture(TBitmap& Picture) {
  // Neither G_Mask is checked nor an undo step stored here: the caller must have done both.
  G_Mask->SetMaskBitmap(&Picture, false, true);
  G_Mask->Active = true;
}

void TFormMain_Kavro::SelectCurrentLayerMask1Click() {
  if (!G_Mask || !G_Output || !G_Output->Background || !G_CurrentProject || !G_Pixlib) return;
  const int32_t index = G_CurrentProject->CurrentImgLayerIndex;
  // The index is used directly on ImgLayers, so the count itself is still a valid index.
  if (index < 1 || index > G_Output->ImgLayerCount()) return;
  SelUndo_SaveMask();
  TBitmap alpha;
  Layers_ExtractLayerAlpha(alpha, index, 0);
  // Brought to 24 bits to be drawn on the canvas-sized picture, which goes back to 8 bits
  // afterwards because the mask is grey.
  G_Pixlib->Gray8ToRGB24(alpha);
  // Outside the layer the new picture stays white: not selected.
  TBitmap picture(G_Output->Background->Width(), G_Output->Background->Height(), pf24bit);
  // The layer's offset puts its alpha where the layer lies: one 200 wide at X = 50 fills columns
  // 50 to 249. What hangs over the canvas is cut off.
  picture.Canvas().Draw(G_Output->ImgLayers[size_t(index)]->X, G_Output->ImgLayers[size_t(index)]->Y, alpha);
  G_Pixlib->ToGray8(picture);
  TakeMaskPicture(picture);
  UpdateSelectionCommands();
  if (RefreshView) RefreshView(true, false);
}

void TFormMain_Kavro::Importa1Click() {
  if (!G_Mask || !G_Output || !G_Output->Background) return;
  QString file;
  const QString filter =
      QStringLiteral("All pictures|") + FileFormats_BuildFileMask(TFileFormat::AllReadable, QStringLiteral(";"));
  if (!PromptForFileName(file, filter, {}, {}, FormMain_ExistingFolderOrHome(G_LastFolder_Selections))) return;
  // Remembered before the file is read, so a file that fails to load still sets the folder for the
  // next time. The slash is added because absolutePath returns the folder without one.
  G_LastFolder_Selections = QFileInfo(file).absolutePath() + QLatin1Char('/');
  RegWriteString(QStringLiteral("Settings_General"), QStringLiteral("LastFolder_Selections"), G_LastFolder_Selections);
  SelUndo_SaveMask();
  try {
    G_Mask->LoadFromFile(file, false, false);
  } catch (const std::exception&) {
    // The mask stays as it was.
    MessageDlg(QStringLiteral("Cannot read the selection file ") + file, mtError, {mbOK}, 0);
    return;
  }
  G_Mask->Active = true;
  UpdateSelectionCommands();
  if (RefreshView) RefreshView(true, false);
  // The dialog opens at once, so the loaded selection can be fitted to the picture.
  ShowSelectionTransform();
}

void TFormMain_Kavro::Salva1Click() {
  if (!G_Mask || !G_Mask->Active || !G_Mask->MaskBitmap) return;
  QString file;
  if (!PromptForFileName(file, QStringLiteral("Selections|*.bmp"), QStringLiteral("bmp"), {},
                         FormMain_ExistingFolderOrHome(G_LastFolder_Selections), true))
    return;
  try {
    // Unlike the selection memory, this needs the selection to be on. A failed write ends in a
    // message and leaves the mask as it is.
    G_Mask->MaskBitmap->SaveToFile(file);
  } catch (const std::exception&) {
    MessageDlg(QStringLiteral("Cannot save the selection to ") + file, mtError, {mbOK}, 0);
  }
}

void TFormMain_Kavro::EditSelectioninaNewProject1Click() {
  if (!G_Mask || !G_Mask->MaskBitmap || G_Mask->MaskBitmap->Empty() || !G_CurrentProject || !G_Pixlib) return;
  // A selection that is switched off will do as long as its temporary file exists.
  if (!G_Mask->Active && !Mask_TempFileExists()) return;
  TBitmap picture;
  picture.Assign(*G_Mask->MaskBitmap);
  G_Pixlib->Gray8ToRGB24(picture);
  // Turns the mask's dark-for-selected round, so the selected part shows white in the new project:
  // 0 becomes 255.
  G_Pixlib->InvertColors(picture, 0, 0, picture.Width(), picture.Height());
  // Read, like the mask above, before the project is parked, since G_CurrentProject need not be
  // the same project afterwards.
  const int32_t resolution = G_CurrentProject->ResolutionX;
  // If the project cannot be parked, no new one is made.
  if (!ParkCurrentProject()) return;
  CreateProjectFromBitmap(std::move(picture), QStringLiteral("New Selection"), resolution, resolution, false, 0, false);
}

void TFormMain_Kavro::Equalize2Click() {
  if (!G_Mask || !G_Mask->Active || !G_Mask->MaskBitmap || !G_BitmapEditor || !G_Pixlib) return;
  const TWaitCursor wait;
  SelUndo_SaveMask();
  TBitmap picture;
  picture.Assign(*G_Mask->MaskBitmap);
  // The histogram is equalized on a 24-bit copy, which returns to grey before the mask takes it
  // back.
  G_Pixlib->Gray8ToRGB24(picture);
  G_BitmapEditor->EqualizeHistogram(&picture);
  ImgProc_ToGrey8(picture);
  G_Mask->SetMaskBitmap(&picture, true, true);
}

void TFormMain_Kavro::ApplyFeather() {
  if (!G_Mask || !G_Mask->Active || !G_Mask->MaskBitmap || !G_CurrentProject || !G_Pixlib) return;
  const QString section = QStringLiteral("Settings_General");
  TInputQueryOptions q;
  q.Caption = QStringLiteral("Apply Feather");
  q.MinValue = 0.5;
  q.MaxValue = 1000;
  q.Increment = 0.5;
  q.Value = RegReadFloat(section, QStringLiteral("selection_feather"), 1);
  if (!InputQuery_Value(q)) return;
  const double r = q.Value;
  // Kept after the query is accepted, so a cancelled one does not change the value offered next
  // time.
  RegWriteFloat(section, QStringLiteral("selection_feather"), r);
  SelUndo_SaveMask();
  {
    const TWaitCursor wait;
    const TInclusiveRect b = G_Mask->Bounds;
    // The blur is limited to the selection's bounds widened by 2.5 times the radius and cut at the
    // canvas. With r = 4 that is 10 pixels: bounds of 100 to 199 give 90 to 209, and a left edge
    // at 5 gives 0 instead of -5.
    const int32_t left = std::max(0, int32_t(std::nearbyint(b.Left - 2.5 * r)));
    const int32_t top = std::max(0, int32_t(std::nearbyint(b.Top - 2.5 * r)));
    const int32_t right = std::min(int32_t(std::nearbyint(b.Right + 2.5 * r)), G_CurrentProject->CanvasWidth - 1);
    const int32_t bottom = std::min(int32_t(std::nearbyint(b.Bottom + 2.5 * r)), G_CurrentProject->CanvasHeight - 1);
    // The library's rectangle excludes its right and bottom edges.
    G_Pixlib->GaussianBlur(*G_Mask->MaskBitmap, left, top, right + 1, bottom + 1, r);
    TBitmap picture;
    // The blur worked in the mask's own bitmap; a copy is handed back so that SetMaskBitmap is not
    // given its own target as the source.
    picture.Assign(*G_Mask->MaskBitmap);
    G_Mask->SetMaskBitmap(&picture, false, true);
  }
  if (RefreshView) RefreshView(true, false);
}

void TFormMain_Kavro::FillGaps() {
  if (!G_Mask || !G_Mask->Active || !G_Mask->MaskBitmap) return;
  SelUndo_SaveMask();
  TBEMask mask;
  TBitmap picture;
  picture.Assign(*G_Mask->MaskBitmap);
  mask.LoadFromGrayBitmap(&picture);
  // The mask picture is dark where selected: the holes to fill are white cells among dark ones.
  mask.Invert();
  mask.FillHoles();
  // Back to dark for selected; without this the selection would come out reversed. An enclosed gap
  // goes from 255 to 0, is filled to 255 and ends at 0, selected.
  mask.Invert();
  mask.SaveToGrayBitmap(&picture);
  G_Mask->SetMaskBitmap(&picture, false, true);
  if (RefreshView) RefreshView(true, false);
}

void TFormMain_Kavro::ShowSelectionTransform() {
  QWidget* dialog = GetEditDialog(FormSelectionTransform, [] { return new TFormSelectionTransform(nullptr); });
  // Still empty means the window is new. Remembering it here keeps a repeated call from connecting
  // to the same window twice.
  if (!FormSelectionTransform) {
    FormSelectionTransform = dialog;
    // Each opening makes a fresh window with the sliders at their start.
    connect(dialog, &QObject::destroyed, this, [this] { FormSelectionTransform = nullptr; });
  }
  dialog->show();
  dialog->raise();
}

void TFormMain_Kavro::Ridefinisci1Click() {
  // Asks for an active selection, which Importa1Click has already set when it opens the dialog
  // directly.
  if (G_Mask && G_Mask->Active) ShowSelectionTransform();
}
