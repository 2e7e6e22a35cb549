// Choosing a canvas tool: the tool buttons, the drawing options each tool group keeps in the
// settings, the Tools palette's page, the cursor and the button shown down.
#include <QtGui/QAction>
#include <QtGui/QActionGroup>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMenu>
#include <QtWidgets/QToolBar>

#include <iterator>
#include <string_view>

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
QString DrawingSection(ToolId Id) {
  switch (Tool_Traits(Id).Options) {
    case ToolOptions::Selections: return QStringLiteral("Drawing_Selections");
    case ToolOptions::Drawing: return QStringLiteral("Drawing_Tools");
    default: return {};
  }
}

// SelectTool uses this to redraw the picture when such a tool is entered or left.
bool IsLayerOrCropTool(ToolId Id) { return Id == ToolId::Crop || Tool_Traits(Id).Layer; }

}  // namespace

// The old id is taken before ApplyToolId overwrites G_CurrentToolId. With a project open, the view
// is redrawn if the old tool has the Stroke trait, or if the tool really changed and either side
// is a crop or layer tool. Choosing the same layer tool again therefore causes no redraw by itself
// unless it has that trait.
void TFormMain_Kavro::SelectTool(ToolId Id) {
  const ToolId old = G_CurrentToolId;
  ApplyToolId(Id);
  if (!ProjectIsOpen()) return;
  if (!Tool_Traits(old).Stroke && !(Id != old && (IsLayerOrCropTool(Id) || IsLayerOrCropTool(old)))) return;
  if (RefreshView) RefreshView(true, false);
}

// Saving must come before loading: both groups share the palette's controls, and loading first
// would store the new tool's values in the old tool's section. Two tools of one group share a
// section, so the second simply reads back what the first just wrote.
void TFormMain_Kavro::ApplyToolId(ToolId Id) {
  const ToolId old = G_CurrentToolId;
  SaveDrawingOptions(old);
  LoadDrawingOptions(Id);
  // Set before the commit and the palette refresh, so code that reads the global from here on sees
  // the new tool. RefreshToolsPalette and ShowCurrentToolButton both depend on that.
  G_CurrentToolId = Id;
  if (Id != old) {
    if (CommitPendingLayerTool) CommitPendingLayerTool();
    // The corners follow the layer that is current now, not the one of the last commit.
    Editor_ResetLayerTools();
  }
  RefreshToolsPalette();
}

void TFormMain_Kavro::SaveDrawingOptions(ToolId Id) {
  const QString section = DrawingSection(Id);
  if (section.isEmpty()) return;
  const auto key = [](const char* k) { return QLatin1String(k); };
  // Without the Tools palette there are no controls to read, so fixed defaults are written to the
  // section instead.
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
  // The pattern flag comes from the brush, not from a check box; with no brush it is stored as
  // false.
  RegWriteBool(section, key("Use_pattern"), G_Brush && G_Brush->UsePattern);
  RegWriteBool(section, key("Use_Brush"), t.CheckBox_TabDrawing_UseBrush->isChecked());
  RegWriteBool(section, key("Use_Antialias"), t.CheckBox_TabDrawing_AAlias->isChecked());
  RegWriteBool(section, key("Filled"), t.CheckBox_TabDrawing_Filled->isChecked());
  RegWriteInteger(section, key("Pen_Size"), t.UpDown_pensize->value());
  RegWriteInteger(section, key("Polygon_Sides"), t.UpDown_Sides->value());
  // Starts one past the last index, and the first checked item replaces it.
  int32_t fill = int32_t(t.FillItems.size());
  for (size_t i = 0; i < t.FillItems.size(); ++i)
    if (t.FillItems[i]->isChecked()) {
      fill = int32_t(i);
      break;
    }
  RegWriteInteger(section, key("Fill_Mode"), fill);
}

// Puts the stored options of the tool's group into the palette's controls. Does nothing for a tool
// without a section or before the palette exists.
void TFormMain_Kavro::LoadDrawingOptions(ToolId Id) {
  const QString section = DrawingSection(Id);
  if (section.isEmpty() || !FormTools) return;
  TFormTools& t = *FormTools;
  const auto key = [](const char* k) { return QLatin1String(k); };
  for (auto [box, name] : {std::pair{t.CheckBox_TabDrawing_UseBrush, "Use_Brush"}, std::pair{t.CheckBox_TabDrawing_AAlias, "Use_Antialias"},
                           std::pair{t.CheckBox_TabDrawing_Filled, "Filled"}}) {
    // Blocks the control's signals while the stored value goes in, so its change handlers don't
    // run in the middle of a tool switch. A key that is missing falls back to the value the
    // control already shows.
    const QSignalBlocker quiet(box);
    box->setChecked(RegReadBool(section, key(name), box->isChecked()));
  }
  for (auto [updown, name] : {std::pair{t.UpDown_pensize, "Pen_Size"}, std::pair{t.UpDown_Sides, "Polygon_Sides"}}) {
    const QSignalBlocker quiet(updown);
    updown->setValue(RegReadInteger(section, key(name), updown->value()));
  }
  if (!t.FillItems.empty()) {
    const int32_t fill = RegReadInteger(section, key("Fill_Mode"), 0);
    // The stored index is clamped to the list: with 4 items, a stored 7 checks item 3 and a stored
    // -1 checks item 0.
    t.FillItems[size_t(std::max(0, std::min(int32_t(t.FillItems.size()) - 1, fill)))]->setChecked(true);
  }
  // "Use Brush" decides whether the pen size applies.
  const bool brush = t.CheckBox_TabDrawing_UseBrush->isChecked();
  // Done by hand, since the blocked check box sent no signal that could have updated these two.
  t.Label_Pensize->setEnabled(!brush);
  t.UpDown_pensize->setEnabled(!brush);
}

void TFormMain_Kavro::RefreshToolsPalette() {
  ShowPaletteOfClass(true, PaletteClassTools(), true);
  // OnToolReselect doubles as the mark that the palette is wired, so both callbacks are set once
  // for each palette instance, however often tools change.
  if (FormTools && !FormTools->OnToolReselect) {
    FormTools->OnViewRefresh = [this] { RefreshAfterToolsPalette(); };
    FormTools->OnToolReselect = [this] { ReselectCurrentTool(); };
  }
  const ToolId t = G_CurrentToolId;
  if (Tool_Traits(t).PaintMode) SetEditMode(G_EditMode);
  if (FormTools) FormTools->ShowToolPanel();
  UpdateCanvasCursor(0, -123456, -123456);
  // The clone window stays open only while the clone brush is the current tool.
  if (FormClone && t != ToolId::CloneBrush) FormClone->close();
  ShowCurrentToolButton();
}

// Makes the buttons and menu marks follow G_CurrentToolId without changing the tool, so it can
// also be called alone to restore the display after a click.
void TFormMain_Kavro::ShowCurrentToolButton() {
  const ToolId t = G_CurrentToolId;
  const TToolTraits& traits = Tool_Traits(t);
  if (QAction* layerMode = Command(QStringLiteral("LayerMode1"))) layerMode->setEnabled(traits.Layer);
  for (auto [name, id] : {std::pair{"menuPopupRight_LayerTool_Resize", ToolId::MoveLayer},
                          std::pair{"menuPopupRight_LayerTool_Rotate", ToolId::RotateLayer},
                          std::pair{"menuPopupRight_LayerTool_Transform", ToolId::TransformLayer}})
    if (QAction* a = Command(QLatin1String(name))) a->setChecked(t == id);
  const char* name = traits.Button;
  QAction* button = name ? Command(QLatin1String(name)) : nullptr;
  if (button) {
    button->setChecked(true);
  } else if (QAction* none = Command(QStringLiteral("speedbutton_none"))) {
    // No button for this id: none shows down.
    if (QActionGroup* group = none->actionGroup(); group && group->checkedAction()) group->checkedAction()->setChecked(false);
  }
  // The geometric selection's menu shows which of them is current.
  if (traits.MenuItem >= 0)
    if (QMenu* shapes = findChild<QMenu*>(QStringLiteral("PopupMenu_GeomSelections")))
      if (traits.MenuItem < shapes->actions().size()) shapes->actions()[traits.MenuItem]->setChecked(true);
}

// Enables or disables each button whose tool has a layer requirement, then deals with a checked
// button according to the outcome. With the background current (index 0), tools needing a layer
// above it are disabled; the other requirement is met unless the current layer has AlphaEditable
// set, so having no layer counts as met.
void TFormMain_Kavro::UpdateLayerToolButtons() {
  if (!G_CurrentProject) return;
  const int32_t index = G_CurrentProject->CurrentImgLayerIndex;
  const TKavro_Output_Img_Layer* layer =
      index > 0 && G_Output && index <= G_Output->ImgLayerCount() ? G_Output->ImgLayer(index) : nullptr;
  const bool alphaEditable = layer && layer->AlphaEditable;
  for (int32_t i = 0; i < ToolIdCount; ++i) {
    const TToolTraits& tool = Tool_Traits(ToolId(i));
    if (tool.Needs == ToolNeeds::Nothing || !tool.Button) continue;
    QAction* button = Command(QLatin1String(tool.Button));
    if (!button) continue;
    const bool allowed = tool.Needs == ToolNeeds::LayerAboveBackground ? index > 0 : !alphaEditable;
    button->setEnabled(allowed);
    if (!button->isChecked()) continue;
    if (allowed) {
      // The eraser takes the layer that is current now.
      if (tool.Needs == ToolNeeds::LayerAboveBackground) SelectTool(tool.Id);
    } else if (index > 0) {
      // On a layer above the background, dropping the tool takes the full path: options saved,
      // pending layer work committed, palette refreshed. The branch below changes just the id and
      // the button display.
      SelectTool(ToolId::None);
    } else {
      G_CurrentToolId = ToolId::None;
      ShowCurrentToolButton();
    }
  }
}

void TFormMain_Kavro::UpdatePaintBrushCursor() {
  if (G_CurrentToolId != ToolId::PaintBrush) return;
  // Precise cursors win over every edit mode; a missing palette or missing options count as not
  // precise.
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
    // Rows start at mode 3, so mode 5 uses row 2: cursor 29 for a negative slider and 30
    // otherwise. Zero or a missing slider takes the raising cursor. Modes outside 3 to 11 that
    // were not handled above end at the cross.
    Image1->setCursor(CustomCursor(byMode[mode - 3][lower ? 0 : 1]));
    return;
  }
  Image1->setCursor(Qt::CrossCursor);
}

// ---- the tool buttons

// A tool's button. The geometric selections' button takes the one its drop-down shows; a button
// that several tools share keeps the one of them that is current (the layer tools).
void TFormMain_Kavro::ToolButtonClick(ToolId Id) {
  const TToolTraits& tool = Tool_Traits(Id);
  if (tool.MenuItem >= 0) {
    SpeedButton_GeomSelectionsClick();
    return;
  }
  const char* currentButton = Tool_Traits(G_CurrentToolId).Button;
  // Compares the button names as text, not as pointers. If the current tool differs from Id but
  // shares its button, the tool is kept and only the button display is restored.
  if (G_CurrentToolId != Id && currentButton && std::string_view(currentButton) == tool.Button)
    ShowCurrentToolButton();
  else
    SelectTool(Id);
  const TCanvasToolEvents& events = ToolEvents(Id);
  // Chosen is an optional member function pointer, looked up by the clicked Id even when another
  // tool sharing the button stayed current. The geometric selections returned earlier and never
  // get here.
  if (events.Chosen) (this->*events.Chosen)(Id);
}
void TFormMain_Kavro::menuPopupRight_LayerTool_ResizeClick() { SelectTool(ToolId::MoveLayer); }
void TFormMain_Kavro::menuPopupRight_LayerTool_RotateClick() { SelectTool(ToolId::RotateLayer); }
void TFormMain_Kavro::menuPopupRight_LayerTool_TransformClick() { SelectTool(ToolId::TransformLayer); }
