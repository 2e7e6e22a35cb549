// What the document model reports, and what the window shows of it: the layer lists of the
// Layers palette, the layer tool bar, the Apply buttons of a pending layer tool, the undo gauge
// and the selection commands.
#include <QtGui/QImage>
#include <QtGui/QPixmap>
#include <QtWidgets/QLabel>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QSpinBox>
#include <QtWidgets/QTabBar>
#include <QtWidgets/QTabWidget>
#include <QtWidgets/QTableWidget>
#include <QtWidgets/QToolBar>

#include <QtCore/QFileInfo>
#include <QtCore/QTimer>

#include <QtWidgets/QPushButton>
#include <QtWidgets/QToolButton>
#include "adjustments/QuickFix_Frame_Unit.h"
#include "dialogs/FormLayers.h"
#include "dialogs/FormTools.h"
#include "document/KavroBrush.h"
#include "document/KavroMask.h"
#include "document/KavroObject_Container.h"
#include "document/Kavro_Editor_Composition.h"
#include "document/Kavro_Editor_Functions.h"
#include "document/Kavro_Editor_Layers.h"
#include "document/Kavro_Editor_Notifications.h"
#include "document/Kavro_Editor_Project_Types.h"
#include "document/Kavro_Output.h"
#include "document/Kavro_Textures_Shell.h"
#include "mainwindow/FormMain.h"
#include "platform/vcl/Bitmap.h"
#include "platform/vcl/StringList.h"

namespace {

}  // namespace

// Turns the document model's reports into updates of the main window and its palettes. Many
// handlers call QueueWindowRefresh, which folds a burst of reports into one deferred
// RefreshWindowFromModel; that pass reads the state afresh and ends in UpdateCommandStates. What
// should show at once is updated in the handler itself, where the update locks and suspend flags
// allow it. A pending layer tool is marked by the running Timer_Layer_Operations:
// LayerTransformStarted starts it, LayerTransformApplied stops it, and a refresh in between leaves
// the image layer list alone.
void TFormMain_Kavro::RefreshImageLayerList() {
  if (!FormLayers) return;
  FormLayers->RefreshImageLayerList();
  FormLayers->ShowCurrentImageLayer(nullptr);
}

void TFormMain_Kavro::RefreshTextLayerGrid() {
  if (!FormLayers) return;
  FormLayers->RefreshTextLayerGrid();
  FormLayers->ShowCurrentTextLayer();
}

void TFormMain_Kavro::RefreshLayerToolbar() {
  UpdateLayerToolButtons();
  UpdateLayerLabel();
}

void TFormMain_Kavro::UpdateSelectionCommands() { UpdateSelectionState(); }

// The first call sets the flag and posts a zero timer; further calls return until it fires, so
// five reports from one operation cost one refresh. The work runs from the event loop, once the
// reporting code has returned, and so sees the finished state.
void TFormMain_Kavro::QueueWindowRefresh() {
  if (FWindowRefreshQueued) return;
  FWindowRefreshQueued = true;
  // With this as its context, the call is dropped if the window is destroyed before the timer
  // fires.
  QTimer::singleShot(0, this, [this] { RefreshWindowFromModel(); });
}

void TFormMain_Kavro::RefreshWindowFromModel() {
  // Cleared ahead of the work and of the early returns: a report raised during the refresh can
  // queue the next one, and a skipped pass does not block later ones.
  FWindowRefreshQueued = false;
  if (G_ShuttingDown) return;
  // A batch run refreshes once it resumes the window.
  if (RepaintSuspended) return;
  if (ProjectIsOpen() && Project_IsOpen() && G_Output) {
    // A pending move, rotation or transformation shows its own sizes in the palette.
    const bool layerToolPending = Timer_Layer_Operations && Timer_Layer_Operations->isActive();
    // Lock 2 holds back only the palette's lists; the caption, undo state and tool bar below are
    // brought up to date regardless.
    if (FormLayers && Updates_IsLock2Free()) {
      if (!layerToolPending) {
        FormLayers->RefreshImageLayerList();
        FormLayers->ShowCurrentImageLayer(nullptr);
      }
      FormLayers->RefreshTextLayerGrid();
      FormLayers->ShowCurrentTextLayer();
    }
    // Counted again only once the picture was composed anew, or another project's is shown.
    if (&Layers_ShownPicture() != FHistogramOf || FCompositionStamp != FHistogramStamp) UpdateHistogram();
    UpdateCaption();
    UpdateUndoGauge();
    UpdateUndoButtons();
    RefreshLayerToolbar();
    // The read-out and the magnifier under a pointer that stands still show the picture as it is.
    RefreshPointerReadout();
  }
  // Runs without a project too, so that the commands follow a project being closed.
  UpdateCommandStates();
}

// TextLayer1Click and Options1Click run here on each pass with no click behind them, so like the
// Update methods around them they must bear being repeated.
void TFormMain_Kavro::UpdateCommandStates() {
  UpdateFileMenu();
  UpdateEditMenu();
  UpdateLayerMenu();
  TextLayer1Click();
  UpdateObjectMenu();
  UpdateProcessMenu();
  UpdateSelectionMenu();
  Options1Click();
  // The screen-shot window does the picking; without it the button cannot act.
  if (SpeedButton_PickColorFromDesktop) SpeedButton_PickColorFromDesktop->setEnabled(bool(Editor_ScreenShotFormOpen));
}

void TFormMain_Kavro::ImageLayerPanelUpdated(QObject*) {
  RefreshLayerToolbar();
  if (Image1) Image1->update();
}

void TFormMain_Kavro::TextLayerPanelUpdated(QObject*) {
  if (Image1) Image1->update();
  UpdateLayerLabel();
}

void TFormMain_Kavro::CanvasResized(QObject*) {
  // The queued pass comes later; the zoom limits, caption and selection state below do not wait
  // for it.
  QueueWindowRefresh();
  UpdateZoomLimits();
  UpdateCaption();
  UpdateSelectionCommands();
}

void TFormMain_Kavro::ProjectViewChanged(bool Drawn) {
  if (Drawn && Project_IsOpen() && RefreshView) RefreshView(true, false);
  UpdateViewButtons();
}

void TFormMain_Kavro::ResolutionChanged(QObject*) { UpdateCaption(); }

// Brings the palette's page in line with the kind of layer that is current, then has the tool
// selected anew. Without an open project it stops after the buttons and the page.
void TFormMain_Kavro::LayerModeChanged(QObject*) {
  QueueWindowRefresh();
  UpdateLayerToolButtons();
  if (FormLayers && FormLayers->PageControl1) {
    // The old value is put back afterwards rather than false, so that a page switch made inside an
    // outer update does not end that update's guard early.
    const bool was = FormLayers->Updating;
    FormLayers->Updating = true;
    FormLayers->PageControl1->setCurrentIndex(G_TextLayersCurrent ? 1 : 0);
    FormLayers->Updating = was;
  }
  if (!Project_IsOpen()) return;
  UpdateLayerLabel();
  if (OnReselectTool) OnReselectTool();
  if (Image1) Image1->update();
}

// Puts the window into its pending state. LayerTransformApplied reverses each step, so a control
// switched here has to be switched back there as well.
void TFormMain_Kavro::LayerTransformStarted(int32_t Kind) {
  Panel_ApplyResize->setVisible(true);
  button_applyresize->setEnabled(true);
  for (QToolBar* bar : {ToolBar_MenuFile, ToolBar_MenuEdit, ToolBar_MenuBatch}) bar->setEnabled(false);
  // RefreshWindowFromModel tests whether this timer is active, so from here on it does not rebuild
  // the image layer list under the pending tool.
  Timer_Layer_Operations->start();
  if (FormLayers) {
    FormLayers->Panel_ApplyResize->setVisible(true);
    FormLayers->Button_OkResize->setEnabled(true);
    // A move keeps its sizes and positions; a rotation or a transform keeps only its commands.
    FormLayers->DisableControls(true, true, Kind != 0 && Kind != 1, Kind != 1, Kind != 1 && Kind != 0);
  }
}

void TFormMain_Kavro::LayerTransformApplied(int32_t) {
  // Can stand before the timer is stopped: the refresh runs only after this handler has returned,
  // and then finds no tool pending.
  QueueWindowRefresh();
  Timer_Layer_Operations->stop();
  Panel_ApplyResize->setVisible(false);
  button_applyresize->setEnabled(false);
  // A default palette drops any colours set on the button, which then takes the ones it inherits.
  button_applyresize->setPalette(QPalette());
  for (QToolBar* bar : {ToolBar_MenuFile, ToolBar_MenuEdit, ToolBar_MenuBatch}) bar->setEnabled(true);
  if (FormLayers) {
    FormLayers->Panel_ApplyResize->setVisible(false);
    FormLayers->Button_OkResize->setEnabled(false);
    FormLayers->EnableControls(true, true, true, true, true);
    // The deferred refresh left the current image layer out while the tool was pending, so its
    // values are shown anew here.
    FormLayers->ShowCurrentImageLayer(nullptr);
  }
  if (RefreshView) RefreshView(true, false);
}

void TFormMain_Kavro::ImageLayerAdded(QObject*, int32_t) {
  QueueWindowRefresh();
  if (Updates_IsLock2Free()) RefreshImageLayerList();
  // False makes image layers the current kind; TextLayerAdded passes true.
  Layers_SetCurrentKind(false);
  UpdateLayerToolButtons();
  ShowPaletteOfClass(true, PaletteClassLayers(), true);
}

void TFormMain_Kavro::ImageLayersDeleted(QObject*) {
  QueueWindowRefresh();
  if (Updates_IsLock2Free() && FormLayers) FormLayers->RefreshImageLayerList();
  // A deletion can shift the indexes, so the one held by the project is applied again after the
  // list has been rebuilt.
  if (Project_IsOpen()) Layers_SetCurrentImageLayer(G_CurrentProject->CurrentImgLayerIndex);
  UpdateLayerToolButtons();
}

void TFormMain_Kavro::ImageLayerStateChanged(QObject*, int32_t) {
  QueueWindowRefresh();
  UpdateLayerToolButtons();
}

void TFormMain_Kavro::ImageLayersChanged(QObject*, TLayerChange Kind, int32_t First, int32_t Last) {
  QueueWindowRefresh();
  // Marked before the suspend test, so that the range First to Last is recorded even when nothing
  // is redrawn now. A return above this line would lose the change.
  Layers_MarkChanged(Kind, First, Last);
  if (RepaintSuspended) return;
  if (Updates_IsLock2Free() && FormLayers) FormLayers->RefreshImageLayerList();
  if (Updates_IsLock1Free() && RefreshView) RefreshView(false, false);
}

void TFormMain_Kavro::ImageLayersRedrawn(QObject*) {
  QueueWindowRefresh();
  if (!RepaintSuspended && Updates_IsLock1Free() && FormLayers) FormLayers->RefreshImageLayerList();
}

void TFormMain_Kavro::CurrentImageLayerSet(QObject*, bool Changed) {
  QueueWindowRefresh();
  if (Updates_IsLock2Free() && FormLayers) FormLayers->ShowCurrentImageLayer(nullptr);
  // The quick fix picture is loaded again only for a real change while its frame is visible; a
  // report with Changed false skips it.
  if (Changed && G_QuickFixFrame && G_QuickFixFrame->isVisible()) LoadQuickFixWizardPicture();
  RefreshLayerToolbar();
  UpdateLayerToolButtons();
}

void TFormMain_Kavro::TextLayerAdded(QObject*, int32_t) {
  QueueWindowRefresh();
  if (Updates_IsLock2Free()) RefreshTextLayerGrid();
  Layers_SetCurrentKind(true);
  ShowPaletteOfClass(true, PaletteClassLayers(), true);
}

void TFormMain_Kavro::TextLayersDeleted(QObject*) {
  QueueWindowRefresh();
  if (Updates_IsLock2Free() && FormLayers) FormLayers->RefreshTextLayerGrid();
  if (Project_IsOpen()) Layers_SetCurrentTextLayer(G_CurrentProject->CurrentTxtLayerIndex);
}

// Keeps the order of ImageLayersChanged: the range is marked first, then the grid waits for lock 2
// and the view for lock 1.
void TFormMain_Kavro::TextLayersChanged(QObject*, TLayerChange Kind, int32_t First, int32_t Last) {
  QueueWindowRefresh();
  Layers_MarkChanged(Kind, First, Last);
  if (RepaintSuspended) return;
  if (Updates_IsLock2Free() && FormLayers) FormLayers->RefreshTextLayerGrid();
  if (Updates_IsLock1Free() && RefreshView) RefreshView(false, false);
}

void TFormMain_Kavro::TextLayersRedrawn(QObject*) {
  QueueWindowRefresh();
  if (!RepaintSuspended && Updates_IsLock1Free() && FormLayers) FormLayers->RefreshTextLayerGrid();
}

void TFormMain_Kavro::CurrentTextLayerSet(QObject*, bool) {
  QueueWindowRefresh();
  if (Updates_IsLock2Free() && FormLayers) FormLayers->ShowCurrentTextLayer();
  UpdateLayerLabel();
}

void TFormMain_Kavro::LayerGroupChanged(QObject*) {
  QueueWindowRefresh();
  // PalettesSuspended holds back only this immediate rebuild; the queued pass does not test it.
  if (!PalettesSuspended && Updates_IsLock2Free() && FormLayers) FormLayers->RefreshImageLayerList();
}

// Commits a pending layer tool before the undo record is saved, unless a layer tool is being
// dragged at that moment.
void TFormMain_Kavro::UndoRecordSaving(QObject*) {
  // An unset hook counts as no drag. A drag with a tool that lacks the Layer trait does not count
  // either, so the pending tool is still committed.
  const bool draggingLayerTool = CanvasDragging && CanvasDragging() && CurrentToolId && Tool_Traits(CurrentToolId()).Layer;
  if (!draggingLayerTool && CommitPendingLayerTool) CommitPendingLayerTool();
}

// A selection that changes is on; one never made stays off.
void TFormMain_Kavro::SelectionUndoSaving(QObject*) {
  if (SelectionMade()) SelectionOn();
}

void TFormMain_Kavro::SelectionUndoSaved(QObject*) {
  QueueWindowRefresh();
  UpdateSelectionUndoButtons();
}

void TFormMain_Kavro::MaskChanged(QObject*) {
  QueueWindowRefresh();
  UpdateSelectionState();
}

void TFormMain_Kavro::TextureChanged(bool, bool, bool, bool TextureSelected) {
  if (TextureSelected) ShowTextureTile();
}

void TFormMain_Kavro::ShowTextureTile() {
  if (!G_TexturesShell) return;
  TBitmap& tile = G_TexturesShell->GetTile();
  // An empty tile gives a null image, which leaves the label without a picture. The copy has
  // pixels of its own and does not depend on the tile afterwards.
  QImage picture = tile.Width() > 0 && tile.Height() > 0 ? tile.WrapQImage().copy() : QImage();
  // Proportions are not kept: a 100 by 50 tile in a 64 by 64 label fills it completely.
  Image_Texture->setPixmap(QPixmap::fromImage(picture).scaled(Image_Texture->size(), Qt::IgnoreAspectRatio,
                                                               Qt::SmoothTransformation));
  Image_Texture->update();
}

void TFormMain_Kavro::BrushListLoaded(QObject*) {
  if (!FormTools || !G_Brush) return;
  QSpinBox* browser = FormTools->UpDown_browseBrushes;
  // Without the blocker setRange and setValue could send valueChanged as if the user had browsed.
  // The brush picture is therefore shown by a direct call below.
  const QSignalBlocker quiet(browser);
  // The range goes in before the value, which would otherwise be clamped to the old range. Twelve
  // brush files give -1 to 11; no list, or an empty one, leaves -1 as the only value.
  browser->setRange(-1, G_Brush->BrushFiles ? G_Brush->BrushFiles->Count() - 1 : -1);
  browser->setValue(G_Brush->BrushIndex);
  FormTools->ShowBrushPicture();
}

void TFormMain_Kavro::BrushShapeChanged(QObject*) {
  if (FormTools) FormTools->ShowBrushPicture();
}

// A command without a registered handler stays off even when there is an object, and a name
// without an action is passed over.
void TFormMain_Kavro::UpdateObjectCommands(bool HasObject) {
  for (const char* name : {"menu_Object_PromoteToLayer", "AddCurrentObjecttoObjectsRepository1", "menu_Object_ExportObf",
                           "menu_Object_Export32BitPNG", "menu_Object_Export32BitBMP", "menu_Object_Resize",
                           "Pasteasnewlayer1", "MenuItem_File_New_FromObject"}) {
    const QString command = QLatin1String(name);
    // Pasting makes a layer: it needs a project as well.
    const bool on = HasObject && (command != QLatin1String("Pasteasnewlayer1") || ProjectIsOpen());
    if (QAction* a = Command(command)) a->setEnabled(on && HasCommandHandler(command));
  }
  // The export menu holds only commands on the object: it opens whenever there is one.
  if (QAction* a = Command(QStringLiteral("menu_Object_Export_Root"))) a->setEnabled(HasObject);
}

// The Object menu is set at once and the rest of the window by the queued pass. The object's
// details are shown only with a project open and a current object in the container.
void TFormMain_Kavro::CurrentObjectChanged(QObject*) {
  UpdateObjectMenu();
  QueueWindowRefresh();
  if (ProjectIsOpen() && G_ObjectContainer && G_ObjectContainer->HasCurrent) ShowObjectInfo();
}

// A new layer stack clears what the object commands showed; the rest follows the state.
void TFormMain_Kavro::CurrentObjectCleared(QObject*) {
  for (const char* name : {"menu_Object_Resize", "menu_Object_Export_Root", "menu_Object_PromoteToLayer",
                           "AddCurrentObjecttoObjectsRepository1"})
    if (QAction* a = Command(QLatin1String(name))) a->setEnabled(false);
  // The queued pass reaches UpdateObjectMenu through UpdateCommandStates and sets these commands
  // again from what the container then holds.
  QueueWindowRefresh();
}
