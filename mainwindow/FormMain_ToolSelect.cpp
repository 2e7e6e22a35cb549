// Choosing a canvas tool: the tool buttons, the drawing options each tool group keeps in the
// settings, the Tools palette's page, the cursor and the button shown down.
#include <QtGui/QAction>
#include <QtGui/QActionGroup>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMenu>
#include <QtWidgets/QToolBar>

#include <iterator>

#include "KG_Comps/Slider.h"
#include "dialogs/FormTools.h"
#include "document/KavroBrush.h"
#include "document/Kavro_Editor_Functions.h"
#include "document/Kavro_Editor_Layers.h"
#include "document/Kavro_Editor_Notifications.h"
#include "document/Kavro_Editor_Project_Types.h"
#include "document/Kavro_Editor_Tool_MoveLayer_Types.h"
#include "document/Kavro_Editor_Tool_RotateLayer_Types.h"
#include "document/Kavro_Editor_Tool_TransformLayer_Types.h"
#include "document/Kavro_Output.h"
#include "base/RegistrySettings.h"
#include "dialogs/FormClone.h"
#include "mainwindow/FormMain.h"

namespace {

// The settings section of a tool's drawing options; empty for tools outside both groups.
QString DrawingSection(int32_t Id) {
  if (Id == 7 || Id == 8 || (Id >= 10 && Id <= 17)) return QStringLiteral("Drawing_Selections");
  if (Id >= 20 && Id <= 27) return QStringLiteral("Drawing_Tools");
  return {};
}

bool IsPaintingTool(int32_t Id) { return Id == 3 || (Id >= 30 && Id <= 32); }

bool IsLayerOrCropTool(int32_t Id) { return Id == 1 || Id == 2 || Id == 36 || Id == 37; }

// The button that shows a tool as current.
const char* ToolButtonName(int32_t Id) {
  static const char* const names[] = {
      "speedbutton_none", "speedbutton_CropMode", "speedbutton_movelayer", "speedbutton_EraseLayer",
      "speedbutton_MoveSelection", "speedbutton_SelectbyColor", "speedbutton_SelectbyMagicWand",
      "Speedbutton_SelectbyLasso", "Speedbutton_SelectbyPolygon", "speedbutton_SelectbyPainting",
      nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
      "speedbutton_pickColor", "speedbutton_Text", "speedbutton_pencil", "speedbutton_Line", "Speedbutton_Arrow",
      "speedbutton_Ellipse", "speedbutton_Rect", "SpeedButton_RoundRect", "speedbutton_RegularPolygon",
      "speedbutton_Bezier", "speedbutton_Fill", "speedbutton_Replace", "speedbutton_Paint", "speedbutton_HistoryBrush",
      "speedbutton_Clone", "speedbutton_ObjectStamp", "speedbutton_Deform"};
  if (Id >= 10 && Id <= 17) return "SpeedButton_GeomSelections";
  if (Id == 36 || Id == 37) return "speedbutton_movelayer";
  if (Id < 0 || Id >= int32_t(std::size(names))) return nullptr;
  return names[Id];
}

}  // namespace

void TFormMain_Kavro::SelectTool(int32_t Id) {
  const int32_t old = G_CurrentToolId;
  ApplyToolId(Id);
  if (!ProjectIsOpen()) return;
  if (!IsPaintingTool(old) && !(Id != old && (IsLayerOrCropTool(Id) || IsLayerOrCropTool(old)))) return;
  if (RefreshView) RefreshView(true, false);
}

void TFormMain_Kavro::ApplyToolId(int32_t Id) {
  const int32_t old = G_CurrentToolId;
  SaveDrawingOptions(old);
  LoadDrawingOptions(Id);
  G_CurrentToolId = Byte(Id);
  if (Id != old) {
    if (CommitPendingLayerTool) CommitPendingLayerTool();
    // The corners follow the layer that is current now, not the one of the last commit.
    Editor_ResetLayerTools();
  }
  RefreshToolsPalette();
}

void TFormMain_Kavro::SaveDrawingOptions(int32_t Id) {
  const QString section = DrawingSection(Id);
  if (section.isEmpty()) return;
  const auto key = [](const char* k) { return QLatin1String(k); };
  if (!FormTools) {
    RegWriteBool(section, key("Use_pattern"), false);
    RegWriteBool(section, key("Use_Brush"), false);
    RegWriteBool(section, key("Use_Antialias"), true);
    RegWriteBool(section, key("Filled"), true);
    RegWriteInteger(section, key("Pen_Size"), 1);
    RegWriteInteger(section, key("Polygon_Sides"), 3);
    RegWriteInteger(section, key("Fill_Mode"), 0);
    return;
  }
  const TFormTools& t = *FormTools;
  RegWriteBool(section, key("Use_pattern"), G_Brush && G_Brush->UsePattern);
  RegWriteBool(section, key("Use_Brush"), t.CheckBox_TabDrawing_UseBrush->isChecked());
  RegWriteBool(section, key("Use_Antialias"), t.CheckBox_TabDrawing_AAlias->isChecked());
  RegWriteBool(section, key("Filled"), t.CheckBox_TabDrawing_Filled->isChecked());
  RegWriteInteger(section, key("Pen_Size"), t.UpDown_pensize->value());
  RegWriteInteger(section, key("Polygon_Sides"), t.UpDown_Sides->value());
  int32_t fill = int32_t(t.FillItems.size());
  for (size_t i = 0; i < t.FillItems.size(); ++i)
    if (t.FillItems[i]->isChecked()) {
      fill = int32_t(i);
      break;
    }
  RegWriteInteger(section, key("Fill_Mode"), fill);
}

void TFormMain_Kavro::LoadDrawingOptions(int32_t Id) {
  const QString section = DrawingSection(Id);
  if (section.isEmpty() || !FormTools) return;
  TFormTools& t = *FormTools;
  const auto key = [](const char* k) { return QLatin1String(k); };
  for (auto [box, name] : {std::pair{t.CheckBox_TabDrawing_UseBrush, "Use_Brush"}, std::pair{t.CheckBox_TabDrawing_AAlias, "Use_Antialias"},
                           std::pair{t.CheckBox_TabDrawing_Filled, "Filled"}}) {
    const QSignalBlocker quiet(box);
    box->setChecked(RegReadBool(section, key(name), box->isChecked()));
  }
  for (auto [updown, name] : {std::pair{t.UpDown_pensize, "Pen_Size"}, std::pair{t.UpDown_Sides, "Polygon_Sides"}}) {
    const QSignalBlocker quiet(updown);
    updown->setValue(RegReadInteger(section, key(name), updown->value()));
  }
  if (!t.FillItems.empty()) {
    const int32_t fill = RegReadInteger(section, key("Fill_Mode"), 0);
    t.FillItems[size_t(std::max(0, std::min(int32_t(t.FillItems.size()) - 1, fill)))]->setChecked(true);
  }
  // "Use Brush" decides whether the pen size applies.
  const bool brush = t.CheckBox_TabDrawing_UseBrush->isChecked();
  t.Label_Pensize->setEnabled(!brush);
  t.UpDown_pensize->setEnabled(!brush);
}

void TFormMain_Kavro::RefreshToolsPalette() {
  ShowPaletteOfClass(true, PaletteClassTools(), true);
  if (FormTools && !FormTools->OnToolReselect) {
    FormTools->OnViewRefresh = [this] { RefreshAfterToolsPalette(); };
    FormTools->OnToolReselect = [this] { ReselectCurrentTool(); };
  }
  const int32_t t = G_CurrentToolId;
  if (t >= 20 && t <= 30) SetEditMode(G_EditMode);
  if (FormTools) FormTools->ShowToolPanel();
  UpdateCanvasCursor(0, -123456, -123456);
  if (FormClone && t != ToolId_CloneBrush) FormClone->close();
  ShowCurrentToolButton();
}

void TFormMain_Kavro::ShowCurrentToolButton() {
  const int32_t t = G_CurrentToolId;
  if (QAction* layerMode = Command(QStringLiteral("LayerMode1"))) layerMode->setEnabled(t == 2 || t == 36 || t == 37);
  for (auto [name, id] : {std::pair{"menuPopupRight_LayerTool_Resize", 2}, std::pair{"menuPopupRight_LayerTool_Rotate", 36},
                          std::pair{"menuPopupRight_LayerTool_Transform", 37}})
    if (QAction* a = Command(QLatin1String(name))) a->setChecked(t == id);
  const char* name = ToolButtonName(t);
  QAction* button = name ? Command(QLatin1String(name)) : nullptr;
  if (button) {
    button->setChecked(true);
  } else if (QAction* none = Command(QStringLiteral("speedbutton_none"))) {
    // No button for this id: none shows down.
    if (QActionGroup* group = none->actionGroup(); group && group->checkedAction()) group->checkedAction()->setChecked(false);
  }
  // The geometric selection's menu shows which of them is current.
  if (t >= 10 && t <= 17)
    if (QMenu* shapes = findChild<QMenu*>(QStringLiteral("PopupMenu_GeomSelections")))
      if (t - 10 < shapes->actions().size()) shapes->actions()[t - 10]->setChecked(true);
}

void TFormMain_Kavro::UpdateLayerToolButtons() {
  if (!G_CurrentProject) return;
  QAction* erase = Command(QStringLiteral("speedbutton_EraseLayer"));
  QAction* deform = Command(QStringLiteral("speedbutton_Deform"));
  QAction* stamp = Command(QStringLiteral("speedbutton_ObjectStamp"));
  const int32_t index = G_CurrentProject->CurrentImgLayerIndex;
  if (index <= 0) {
    if (erase) {
      erase->setEnabled(false);
      if (erase->isChecked()) {
        G_CurrentToolId = 0;
        ShowCurrentToolButton();
      }
    }
  } else {
    if (erase) {
      erase->setEnabled(true);
      if (erase->isChecked()) SelectTool(3);
    }
    const TKavro_Output_Img_Layer* layer = G_Output && index <= G_Output->ImgLayerCount() ? G_Output->ImgLayer(index) : nullptr;
    if (layer && layer->AlphaEditable) {
      for (QAction* a : {deform, stamp})
        if (a) a->setEnabled(false);
      if ((deform && deform->isChecked()) || (stamp && stamp->isChecked())) speedbutton_noneClick();
      return;
    }
  }
  for (QAction* a : {deform, stamp})
    if (a) a->setEnabled(true);
}

void TFormMain_Kavro::UpdatePaintBrushCursor() {
  if (G_CurrentToolId != ToolId_PaintBrush) return;
  const bool precise = FormTools && FormTools->PaintOptions && FormTools->PaintOptions->PreciseCursors;
  const int32_t mode = G_EditMode;
  if (precise || mode == 0) {
    Image1->setCursor(Qt::CrossCursor);
    return;
  }
  if (mode == 1) {
    Image1->setCursor(CustomCursor(31));
    return;
  }
  // By retouch type: the cursor of a lowering and of a raising amount.
  static const int32_t byMode[][2] = {{23, 24}, {27, 28}, {29, 30}, {21, 22}, {19, 20}, {17, 18}, {39, 38}, {41, 40}, {37, 36}};
  if (mode >= 3 && mode <= 11) {
    const bool lower = Slider_RetouchIntensity && Slider_RetouchIntensity->SliderPos() < 0;
    Image1->setCursor(CustomCursor(byMode[mode - 3][lower ? 0 : 1]));
    return;
  }
  Image1->setCursor(Qt::CrossCursor);
}

// ---- the tool buttons

void TFormMain_Kavro::speedbutton_noneClick() { SelectTool(ToolId_None); }
void TFormMain_Kavro::speedbutton_CropModeClick() { SelectTool(ToolId_Crop); }
void TFormMain_Kavro::speedbutton_movelayerClick() {
  // The rotate and transform tools share this button and stay.
  if (G_CurrentToolId != ToolId_RotateLayer && G_CurrentToolId != ToolId_TransformLayer)
    SelectTool(ToolId_MoveLayer);
  else
    ShowCurrentToolButton();
}
void TFormMain_Kavro::speedbutton_EraseLayerClick() { SelectTool(ToolId_EraseLayer); }
void TFormMain_Kavro::speedbutton_MoveSelectionClick() { SelectTool(ToolId_MoveSelection); }
void TFormMain_Kavro::speedbutton_SelectbyColorClick() { SelectTool(ToolId_SelectByColor); }
void TFormMain_Kavro::speedbutton_SelectbyMagicWandClick() { SelectTool(ToolId_MagicWand); }
void TFormMain_Kavro::Speedbutton_SelectbyLassoClick() { SelectTool(ToolId_Lasso); }
void TFormMain_Kavro::Speedbutton_SelectbyPolygonClick() { SelectTool(ToolId_PolygonLasso); }
void TFormMain_Kavro::speedbutton_SelectbyPaintingClick() { SelectTool(ToolId_SelectByPainting); }
void TFormMain_Kavro::speedbutton_pickColorClick() { SelectTool(ToolId_PickColor); }
void TFormMain_Kavro::speedbutton_TextClick() { SelectTool(ToolId_Text); }
void TFormMain_Kavro::speedbutton_pencilClick() {
  SelectTool(ToolId_Pencil);
  SetEditMode(G_EditMode);
}
void TFormMain_Kavro::speedbutton_LineClick() {
  SelectTool(ToolId_Line);
  SetEditMode(G_EditMode);
}
void TFormMain_Kavro::Speedbutton_ArrowClick() {
  SelectTool(ToolId_Arrow);
  SetEditMode(G_EditMode);
}
void TFormMain_Kavro::speedbutton_EllipseClick() {
  SelectTool(ToolId_Ellipse);
  SetEditMode(G_EditMode);
}
void TFormMain_Kavro::speedbutton_RectClick() {
  SelectTool(ToolId_Rectangle);
  SetEditMode(G_EditMode);
}
void TFormMain_Kavro::SpeedButton_RoundRectClick() {
  SelectTool(ToolId_RoundRect);
  SetEditMode(G_EditMode);
}
void TFormMain_Kavro::speedbutton_RegularPolygonClick() {
  SelectTool(ToolId_RegularPolygon);
  SetEditMode(G_EditMode);
}
void TFormMain_Kavro::speedbutton_BezierClick() {
  SelectTool(ToolId_Bezier);
  SetEditMode(G_EditMode);
}
void TFormMain_Kavro::speedbutton_FillClick() {
  SelectTool(ToolId_Fill);
  SetEditMode(G_EditMode);
}
void TFormMain_Kavro::speedbutton_ReplaceClick() { SelectTool(ToolId_ReplaceColor); }
void TFormMain_Kavro::speedbutton_PaintClick() {
  SelectTool(ToolId_PaintBrush);
  SetEditMode(G_EditMode);
}
void TFormMain_Kavro::speedbutton_HistoryBrushClick() { SelectTool(ToolId_HistoryBrush); }
void TFormMain_Kavro::speedbutton_CloneClick() {
  SelectTool(ToolId_CloneBrush);
  if (FormClone && FormClone->isMinimized()) {
    FormClone->showNormal();
    return;
  }
  CloneWindow()->show();
}
void TFormMain_Kavro::speedbutton_ObjectStampClick() { SelectTool(ToolId_ObjectStamp); }
void TFormMain_Kavro::speedbutton_DeformClick() { SelectTool(ToolId_Deformer); }
void TFormMain_Kavro::menuPopupRight_LayerTool_ResizeClick() { SelectTool(ToolId_MoveLayer); }
void TFormMain_Kavro::menuPopupRight_LayerTool_RotateClick() { SelectTool(ToolId_RotateLayer); }
void TFormMain_Kavro::menuPopupRight_LayerTool_TransformClick() { SelectTool(ToolId_TransformLayer); }
