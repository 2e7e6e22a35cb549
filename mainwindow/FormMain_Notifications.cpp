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

#include "dialogs/FormLayers.h"
#include "dialogs/FormTools.h"
#include "document/KavroBrush.h"
#include "document/KavroMask.h"
#include "document/KavroObject_Container.h"
#include "document/Kavro_Editor_Functions.h"
#include "document/Kavro_Textures_Shell.h"
#include "document/Kavro_Editor_Notifications.h"
#include "document/Kavro_Editor_Project_Types.h"
#include "document/Kavro_Output.h"
#include "mainwindow/FormMain.h"
#include "platform/vcl/Bitmap.h"
#include "platform/vcl/StringList.h"

namespace {

// Tool ids of the move, rotate and transform layer tools: a drag with them commits on release.
bool IsLayerToolId(int Id) { return Id == 2 || Id == 36 || Id == 37; }

}  // namespace

void TFormMain_Kavro::RefreshImageLayerList() {
  if (!FormLayers || !FormLayers->ListBox_LayersImg) return;
  QListWidget* list = FormLayers->ListBox_LayersImg;
  FormLayers->Updating = true;
  list->clear();
  if (G_Output && Project_IsOpen()) {
    // The top layer first, the background last, as the stack is seen from above.
    for (int32_t i = G_Output->ImgLayerCount(); i >= 0; --i) {
      // The background's name is the project's naming option.
      const QString& name = G_Output->ImgLayer(i)->Name;
      auto* item = new QListWidgetItem(i == 0 && name.isEmpty() ? G_CurrentProject->BackgroundLayerName() : name, list);
      item->setData(Qt::UserRole, i);
      item->setCheckState(G_Output->ImgLayer(i)->Visible ? Qt::Checked : Qt::Unchecked);
    }
    const int32_t current = G_CurrentProject->CurrentImgLayerIndex;
    list->setCurrentRow(G_Output->ImgLayerCount() - current);
  }
  FormLayers->Updating = false;
}

void TFormMain_Kavro::RefreshTextLayerGrid() {
  if (!FormLayers || !FormLayers->StringGrid_TextLayers) return;
  QTableWidget* grid = FormLayers->StringGrid_TextLayers;
  FormLayers->Updating = true;
  const int32_t n = (G_Output && Project_IsOpen()) ? G_Output->TxtLayerCount() : 0;
  grid->setRowCount(n);
  for (int32_t i = 1; i <= n; ++i) {
    auto* cell = new QTableWidgetItem(G_Output->TxtLayer(i)->Text);
    cell->setData(Qt::UserRole, i);
    grid->setItem(i - 1, 0, cell);
  }
  if (n > 0) grid->setCurrentCell(G_CurrentProject->CurrentTxtLayerIndex - 1, 0);
  FormLayers->Updating = false;
}

void TFormMain_Kavro::RefreshLayerToolbar() {
  const bool open = Project_IsOpen();
  QAction* img = Command(QStringLiteral("ToolButton_ShowLayer_Img"));
  QAction* txt = Command(QStringLiteral("ToolButton_ShowLayer_Text"));
  if (img) img->setChecked(open && !G_TextLayersCurrent);
  if (txt) txt->setChecked(open && G_TextLayersCurrent);
  QString label;
  if (open && G_Output) {
    if (!G_TextLayersCurrent) {
      if (auto* layer = G_CurrentProject->CurrentImgLayer()) label = layer->Name;
    } else if (auto* text = G_CurrentProject->CurrentTxtLayer()) {
      label = text->Text.left(30);
    }
  }
  Label_layer->setText(label);
}

void TFormMain_Kavro::UpdateSelectionCommands() {
  const bool selected = G_Mask && G_Mask->Active;
  for (const char* name : {"Disattiva1", "Inverti1", "Applicasfumatura1", "Equalize2", "FillHoles1", "Ridefinisci1",
                           "FittoWorkArea1", "Salva1", "SavetoMemory1", "EditSelectioninaNewProject1",
                           "FrameAroundCurrentSelection1", "ToolButton_DisableSelection", "ToolButton_InvertSelection"}) {
    const QString command = QLatin1String(name);
    if (QAction* a = Command(command)) a->setEnabled(selected && HasCommandHandler(command));
  }
}

void TFormMain_Kavro::ImageLayerPanelUpdated(QObject*) { RefreshLayerToolbar(); }

void TFormMain_Kavro::TextLayerPanelUpdated(QObject*) { RefreshLayerToolbar(); }

void TFormMain_Kavro::CanvasResized(QObject*) {
  UpdateZoomLimits();
  UpdateCaption();
  UpdateSelectionCommands();
}

void TFormMain_Kavro::LayerModeChanged(QObject*) {
  RefreshLayerToolbar();
  if (FormLayers && FormLayers->PageControl1) FormLayers->PageControl1->setCurrentIndex(G_TextLayersCurrent ? 1 : 0);
  if (OnReselectTool) OnReselectTool();
}

void TFormMain_Kavro::LayerTransformStarted(int32_t) {
  Panel_ApplyResize->setVisible(true);
  for (QToolBar* bar : {ToolBar_MenuFile, ToolBar_MenuEdit, ToolBar_MenuBatch}) bar->setEnabled(false);
  Timer_Layer_Operations->start();
}

void TFormMain_Kavro::LayerTransformApplied(int32_t) {
  Timer_Layer_Operations->stop();
  Panel_ApplyResize->setVisible(false);
  for (QToolBar* bar : {ToolBar_MenuFile, ToolBar_MenuEdit, ToolBar_MenuBatch}) bar->setEnabled(true);
  RefreshImageLayerList();
  if (RefreshView) RefreshView(true, false);
}

void TFormMain_Kavro::ImageLayerAdded(QObject*, int32_t) {
  RefreshImageLayerList();
  Layers_SetCurrentKind(false);
  LayerModeChanged(nullptr);
  ShowPaletteOfClass(true, PaletteClassLayers(), true);
}

void TFormMain_Kavro::ImageLayersDeleted(QObject*) {
  RefreshImageLayerList();
  CurrentImageLayerSet(nullptr, true);
}

void TFormMain_Kavro::ImageLayerStateChanged(QObject*, int32_t) { RefreshLayerToolbar(); }

void TFormMain_Kavro::ImageLayersChanged(QObject*, int32_t Kind, int32_t First, int32_t Last) {
  Layers_MarkChanged(Kind, First, Last);
  if (RepaintSuspended) return;
  RefreshImageLayerList();
  if (RefreshView) RefreshView(true, false);
}

void TFormMain_Kavro::ImageLayersRedrawn(QObject*) {
  if (!RepaintSuspended) RefreshImageLayerList();
}

void TFormMain_Kavro::CurrentImageLayerSet(QObject*, bool) {
  RefreshImageLayerList();
  RefreshLayerToolbar();
  UpdateLayerToolButtons();
}

void TFormMain_Kavro::TextLayerAdded(QObject*, int32_t) {
  RefreshTextLayerGrid();
  Layers_SetCurrentKind(true);
  LayerModeChanged(nullptr);
  ShowPaletteOfClass(true, PaletteClassLayers(), true);
}

void TFormMain_Kavro::TextLayersDeleted(QObject*) {
  RefreshTextLayerGrid();
  CurrentTextLayerSet(nullptr, true);
}

void TFormMain_Kavro::TextLayersChanged(QObject*, int32_t Kind, int32_t First, int32_t Last) {
  Layers_MarkChanged(Kind, First, Last);
  if (RepaintSuspended) return;
  RefreshTextLayerGrid();
  if (RefreshView) RefreshView(true, false);
}

void TFormMain_Kavro::TextLayersRedrawn(QObject*) {
  if (!RepaintSuspended) RefreshTextLayerGrid();
}

void TFormMain_Kavro::CurrentTextLayerSet(QObject*, bool) {
  RefreshTextLayerGrid();
  RefreshLayerToolbar();
}

void TFormMain_Kavro::LayerGroupChanged(QObject*) {
  if (!PalettesSuspended) RefreshImageLayerList();
}

void TFormMain_Kavro::UndoRecordSaving(QObject*) {
  const bool draggingLayerTool = CanvasDragging && CanvasDragging() && CurrentToolId && IsLayerToolId(CurrentToolId());
  if (!draggingLayerTool && CommitPendingLayerTool) CommitPendingLayerTool();
}

void TFormMain_Kavro::SelectionUndoSaving(QObject*) {}

void TFormMain_Kavro::SelectionUndoSaved(QObject*) {
  for (const char* name : {"UndoSelection", "RedoSelection", "ToolButton_UndoSelection", "ToolButton_RedoSelection"}) {
    const QString command = QLatin1String(name);
    if (QAction* a = Command(command)) a->setEnabled(HasCommandHandler(command));
  }
}

void TFormMain_Kavro::MaskChanged(QObject*) { UpdateSelectionCommands(); }

void TFormMain_Kavro::TextureChanged(bool, bool, bool, bool TextureSelected) {
  if (TextureSelected) ShowTextureTile();
}

void TFormMain_Kavro::ShowTextureTile() {
  if (!G_TexturesShell) return;
  TBitmap& tile = G_TexturesShell->GetTile();
  QImage picture = tile.Width() > 0 && tile.Height() > 0 ? tile.WrapQImage().copy() : QImage();
  Image_Texture->setPixmap(QPixmap::fromImage(picture).scaled(Image_Texture->size(), Qt::IgnoreAspectRatio,
                                                               Qt::SmoothTransformation));
  Image_Texture->update();
}

void TFormMain_Kavro::BrushListLoaded(QObject*) {
  if (!FormTools || !G_Brush) return;
  QSpinBox* browser = FormTools->UpDown_browseBrushes;
  const QSignalBlocker quiet(browser);
  browser->setRange(-1, G_Brush->BrushFiles ? G_Brush->BrushFiles->Count() - 1 : -1);
  browser->setValue(G_Brush->BrushIndex);
  FormTools->ShowBrushPicture();
}

void TFormMain_Kavro::BrushShapeChanged(QObject*) {
  if (FormTools) FormTools->ShowBrushPicture();
}

void TFormMain_Kavro::UpdateObjectCommands(bool HasObject) {
  for (const char* name : {"menu_Object_PromoteToLayer", "AddCurrentObjecttoObjectsRepository1", "menu_Object_ExportObf",
                           "menu_Object_Export32BitPNG", "menu_Object_Export32BitBMP", "menu_Object_Resize",
                           "Pasteasnewlayer1", "MenuItem_File_New_FromObject"}) {
    const QString command = QLatin1String(name);
    if (QAction* a = Command(command)) a->setEnabled(HasObject && HasCommandHandler(command));
  }
}

void TFormMain_Kavro::CurrentObjectChanged(QObject*) {
  UpdateObjectCommands(G_ObjectContainer && G_ObjectContainer->HasCurrent);
}

void TFormMain_Kavro::CurrentObjectCleared(QObject*) { UpdateObjectCommands(false); }
