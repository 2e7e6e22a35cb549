#pragma once
// The Gradients palette: edits the program's gradient (colour and opacity keys, shape, blend
// mode, lock), keeps a preset list, reads and writes single gradients and preset lists, and asks
// the main window to fill with the gradient.
#include <QtWidgets/QWidget>

#include <cstdint>
#include <functional>
#include <memory>

#include "KG_Lib/PegtopColorGradientList.h"
#include "dialogs/PaletteFrame.h"

class QComboBox;
class QLabel;
class QListWidget;
class QMenu;
class TImageEnVect;
class QToolButton;
class TGradientSettingsDialog;
class TKavroGradient;

// A gradient bar: shows a gradient and edits one of its key lists (colour or opacity). A click
// selects the nearest key, dragging moves it, a click away from the keys adds one; every edit
// fires OnGradientChange with the bar's own copy of the gradient in Gradient().
class TGradientKeyBar : public QWidget {
  Q_OBJECT
 public:
  TGradientKeyBar(bool OpacityKeys, QWidget* Parent = nullptr);
  TPegtopColorGradient& Gradient() { return FGradient; }
  void AssignGradient(const TPegtopCustomColorGradient& Source);
  int32_t SelectedKey() const { return FSelected; }
  void SetSelectedKey(int32_t Index);
  // The bar's x of a key position 0..999.
  int32_t KeyX(int32_t Position) const;
  std::function<void(QObject* Sender)> OnGradientChange;
  std::function<void(QObject* Sender, int32_t Key)> OnKeyDblClick;
  // The bar became the active control; the selected key changed by a click.
  std::function<void(QObject* Sender)> OnEnter;
  std::function<void(QObject* Sender)> OnSelectedKeyChange;

 protected:
  void paintEvent(QPaintEvent* Event) override;
  void mousePressEvent(QMouseEvent* Event) override;
  void mouseMoveEvent(QMouseEvent* Event) override;
  void mouseReleaseEvent(QMouseEvent* Event) override;
  void mouseDoubleClickEvent(QMouseEvent* Event) override;
  void focusInEvent(QFocusEvent* Event) override;

 private:
  TPegtopGradientKeyList& Keys();
  int32_t KeyAt(int32_t X) const;
  int32_t PositionAt(int32_t X) const;
  void Changed();
  bool FOpacityKeys;
  TPegtopColorGradient FGradient;
  int32_t FSelected = 0;
  bool FDragging = false;
};

class TFormGradients : public TPaletteFrame {
  Q_OBJECT
 public:
  // Gradient: the program's gradient, edited by the palette and listened to while it lives.
  explicit TFormGradients(TKavroGradient* Gradient, QWidget* Parent = nullptr);
  ~TFormGradients() override;

  void ShowGradient(TPegtopCustomColorGradient* Source);
  void ShowCurrentPreset(int32_t Index);
  void ShowPresetList();
  void HidePresetList();
  void PresetSelected(int32_t Index);

  void CB_BlendModeChange();
  void CB_StyleChange();
  void btn_ApplyClick();
  void button_LoadGradientClick();
  void Button_SaveGradientClick();
  void button_PresetClick();
  void GradientList1Change();
  void button_AddToListClick();
  void ToolButton_DeletePresetClick();
  void button_LoadGradientListClick();
  void Button_SaveGradientListClick();
  void btn_FlipGradientClick();
  void btn_RevertColorsClick();
  void btn_ResetOpacityClick();
  void SpeedButton_LockGradientsClick();
  void GradientBar1GradientChange();
  void GradientBar1Change();
  void Image_GradientPreviewSelectObject();
  void GradientOpacityBar1GradientChange();
  void GradientOpacityBar1KeydblClick(int32_t Key);
  int32_t RolledUpHeight() const override;
  void Menu_CenterFirstPointClick();
  void menu_CenterSecondPointClick();
  void Horizontal1Click();
  void Vertical1Click();
  void button_GradientTypeClick();
  // The colour bar's key colour from the screen: the picker opens beside the pointer while the
  // bar is edited, and its colour goes into the selected key.
  void GradientBar1Enter();
  void PickedColorToKey(QObject* Sender);

  // Reads a preset list (or a single gradient as a list of one); a damaged file is reported and
  // leaves the presets as they were. False when nothing was read.
  bool LoadPresets(const QString& FileName);

  // Fired by "Apply Gradient": the main window fills with the gradient.
  std::function<void(QObject* Sender)> OnApply;

  bool Updating = false;
  TKavroGradient* Gradient() const { return FGradient; }
  TPegtopColorGradientList GradientList1;

  QComboBox* CB_BlendMode = nullptr;
  QComboBox* CB_Style = nullptr;
  QToolButton* btn_Apply = nullptr;
  QToolButton* button_GradientType = nullptr;
  TGradientSettingsDialog* GradientDialog1 = nullptr;
  QToolButton* button_LoadGradient = nullptr;
  QToolButton* Button_SaveGradient = nullptr;
  QWidget* Panel_GradientList = nullptr;
  QLabel* Image_CurrentPreset = nullptr;
  QToolButton* button_Preset = nullptr;
  QToolButton* button_AddToList = nullptr;
  QToolButton* ToolButton_DeletePreset = nullptr;
  QToolButton* button_LoadGradientList = nullptr;
  QToolButton* Button_SaveGradientList = nullptr;
  QToolButton* btn_FlipGradient = nullptr;
  QToolButton* btn_RevertColors = nullptr;
  QToolButton* btn_ResetOpacity = nullptr;
  QToolButton* SpeedButton_LockGradients = nullptr;
  TGradientKeyBar* GradientBar1 = nullptr;
  TGradientKeyBar* GradientOpacityBar1 = nullptr;
  QListWidget* PresetListBox = nullptr;
  // The shape and its start and end points; a host may hide them as one group.
  QWidget* Panel_Geometry = nullptr;
  TImageEnVect* Image_GradientPreview = nullptr;
  QMenu* PopupMenu3 = nullptr;

  // Writes the gradient and the presets to the files the next start reads them from.
  void SaveLastGradients();

 protected:
  void showEvent(QShowEvent* Event) override;
  void hideEvent(QHideEvent* Event) override;
  // Keeps the gradient and the presets for the next start.
  void FormHide(QHideEvent* Event);

 private:
  void BarEdited(TGradientKeyBar* Bar, uint8_t Lead);
  void ShowError(const QString& Text);
  void SetPoints(TPoint Start, TPoint End);
  TKavroGradient* FGradient;
};
