#pragma once
// The Tools palette: the options of the current canvas tool. The brush panel writes into the
// current brush as soon as a value changes; the option pages only hold values, which the main
// window reads at each press. Only the page of the current tool is shown, in the middle of the
// palette; the others wait in a hidden store.
#include <QtWidgets/QSpinBox>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "dialogs/PaletteFrame.h"
#include "document/Kavro_Editor_Tool_PaintBrush_Types.h"

class QAction;
class QButtonGroup;
class QCheckBox;
class QGroupBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QRadioButton;
class QToolButton;
class TBitmap;
class TCheckedComboBox;
class TLSlider;
class TSkinData;
enum class ToolId : uint8_t;

// An up-down with its edit, as one control; Edit() is the text the user types.
class TUpDownEdit : public QSpinBox {
  Q_OBJECT
 public:
  using QSpinBox::QSpinBox;
  QLineEdit* Edit() const { return lineEdit(); }
};

class TFormTools : public TPaletteFrame {
  Q_OBJECT
 public:
  explicit TFormTools(QWidget* Parent = nullptr);
  ~TFormTools() override;

  void SetSkinData(TSkinData* Skin) { SkinData = Skin; }
  TSkinData* SkinData = nullptr;

  // Asks the main window to repaint the view with recomposition.
  std::function<void()> OnViewRefresh;
  // Asks the main window to select the current tool again (its options are reloaded).
  std::function<void()> OnToolReselect;
  // The paint brush's options: the program's paint-brush tool.
  TKavro_EditingTool_PaintBrush* PaintOptions = nullptr;

  // The brush browser: -1 the generated brush, 0.. the brush pictures. Its position is handed to
  // OnBrushBrowse; ShowBrushPicture shows what BrushPicture gives (the current brush's mask).
  QSpinBox* UpDown_browseBrushes = nullptr;
  QLabel* Image_brush = nullptr;
  QLabel*& Image_Brush = Image_brush;
  std::function<void(int Index)> OnBrushBrowse;
  std::function<std::unique_ptr<TBitmap>()> BrushPicture;

  void ShowToolPanel();
  void ShowPaintOptions();
  void ShowBrushSettings();
  void ShowBrushPicture();
  void ShowBrushSizePreview();
  // The six work-area labels: ask the value they show and set it.
  void AskWorkAreaValue(QLabel* Label);
  // The click handler of the six work-area labels.
  void Label_LeftClick(QObject* Sender);
  void AskPressureVariation();
  void AskPrecision();
  void Image_brushClick();
  void SpeedButton_patternMouseUp(Qt::MouseButton Button);
  void TakePickedBrush();
  void TakePickedPattern();
  void CheckedCombo_ObjectsFXChange();
  void CheckBox_TabDrawing_UseBrushClick();
  void Fill51Click(QAction* Item);
  void UpDown_browseBrushesClick(bool Up);

  // ---- layout
  QWidget* Panel_TabsContainer = nullptr;
  QWidget* Panel_TopGap = nullptr;
  QWidget* Panel_BottomGap = nullptr;
  QWidget* Panel_HiddenTabs = nullptr;

  // ---- brush panel
  QWidget* Panel_Brush = nullptr;
  QWidget* Panel_BrushSize = nullptr;
  TLSlider* Slider_BrushSize = nullptr;
  QToolButton* Panel_ButtonLessRadius = nullptr;
  QToolButton* Panel_ButtonMoreRadius = nullptr;
  TLSlider* Slider_BrushStep = nullptr;
  TLSlider* Slider_BrushAmount = nullptr;
  TLSlider* Slider_BrushDensity = nullptr;
  QLabel* Image_MenuPainting = nullptr;
  QToolButton* SpeedButton_pattern = nullptr;
  QMenu* PopupMenu1 = nullptr;
  QAction* PreciseCursor1 = nullptr;
  QAction* ContinuePainting1 = nullptr;
  QAction* LargeSteps1 = nullptr;
  QMenu* PaintStyle_main = nullptr;
  QAction* paintstyle0 = nullptr;
  QAction* paintstyle1 = nullptr;
  QAction* MenuItem_Precision = nullptr;
  QAction* RotateBrushes1 = nullptr;
  QAction* TabletPressureVariation1 = nullptr;

  // ---- option pages
  QWidget* Panel_TabEraseLayer = nullptr;
  QGroupBox* RadioGroup3 = nullptr;
  QRadioButton* RadioGroup3_Erase = nullptr;
  QRadioButton* RadioGroup3_Restore = nullptr;
  TLSlider* rxSlider15 = nullptr;

  QWidget* Panel_TabMagicWand = nullptr;
  TLSlider* rxSlider3 = nullptr;
  QCheckBox* CheckBox_TabMagicWand = nullptr;
  TLSlider* Slider_TabMagicWand_Limit = nullptr;

  QWidget* Panel_TabGeometricDrawing = nullptr;
  QCheckBox* CheckBox_TabDrawing_UseBrush = nullptr;
  QCheckBox* CheckBox_TabDrawing_Filled = nullptr;
  QCheckBox* CheckBox_TabDrawing_AAlias = nullptr;
  QMenu* PopupMenu2 = nullptr;
  std::vector<QAction*> FillItems;  // "Fill 1" .. "Fill 5"
  QLabel* Label_Pensize = nullptr;
  TUpDownEdit* UpDown_pensize = nullptr;
  QLineEdit* Edit_Pensize = nullptr;
  QLabel* Label_Sides = nullptr;
  TUpDownEdit* UpDown_Sides = nullptr;
  QLineEdit* Edit_Sides = nullptr;

  QWidget* Panel_TabPaintBrush = nullptr;

  QWidget* Panel_TabFillReplace = nullptr;
  TLSlider* rxSlider6 = nullptr;
  QCheckBox* CheckBox_TabFillReplace_Limit = nullptr;
  QCheckBox* sCheckBox4 = nullptr;
  TLSlider* Slider_TabFillReplace_Limit = nullptr;

  QWidget* Panel_TabHistory = nullptr;
  TLSlider* Slider_TabHistory = nullptr;

  QWidget* Panel_TabClone = nullptr;
  TLSlider* Slider_CloneAmount = nullptr;

  QWidget* Panel_TabObjectStampTool = nullptr;
  TLSlider* Slider_ObjectStamp_Opacity = nullptr;
  TLSlider* Slider_ObjectStamp_Size = nullptr;
  TLSlider* Slider_ObjectStamp_Step = nullptr;
  QCheckBox* CheckBox_ObjectStamp_ColorStamp = nullptr;
  QCheckBox* sCheckBox5 = nullptr;
  TCheckedComboBox* CheckedCombo_ObjectsFX = nullptr;
  TLSlider* Slider_ObjectStamp_Variation = nullptr;
  QComboBox* CB_ObjectStamp_FXMode = nullptr;

  QWidget* Panel_TabDeform = nullptr;
  TLSlider* Slider_TabDeform_Intensity = nullptr;
  TLSlider* Slider_TabDeform_Radius = nullptr;
  QComboBox* ComboBox3 = nullptr;

  QWidget* Panel_TabInfo = nullptr;
  QLabel* Label_WA_Margins = nullptr;
  QLabel* Label_Left = nullptr;
  QLabel* Label_Right = nullptr;
  QLabel* Label_Top = nullptr;
  QLabel* Label_Bottom = nullptr;
  QLabel* Label_WA_Size = nullptr;
  QComboBox* CB_Unit = nullptr;

  // The page shown for a tool id, and the one shown now.
  QWidget* PageForTool(ToolId Tool) const;
  QWidget* CurrentPage() const { return FCurrent; }

 protected:
  void showEvent(QShowEvent* Event) override;
  bool eventFilter(QObject* Watched, QEvent* Event) override;

 private:
  std::unique_ptr<TKavro_EditingTool_PaintBrush> FOwnOptions;
  QWidget* NewPage(const char* Name);
  TLSlider* NewSlider(QWidget* Parent, const char* Name, int Min, int Max, int Position, int Step = 1);
  void SetBrushSize(int32_t Size, bool Preview);
  std::vector<QWidget*> FPages;
  QWidget* FCurrent = nullptr;
  // The designed height of each page, taken at the first ShowToolPanel.
  bool FHeightsTaken = false;
};
