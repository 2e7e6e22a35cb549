#pragma once
// The Layers palette: the image layers and the text layers of the current project on two pages.
// It picks the current layer, switches layers on and off and edits the current layer's position,
// size, opacity, blend mode and alpha lock (images) or position, size, opacity, angle, text, font
// and colour (texts). It owns no document data: it reads the current project and writes through
// the editor functions, and learns about changes only through the refresh calls of the window.
#include <QtCore/QPointer>

#include <cstdint>
#include <functional>
#include <initializer_list>

#include "dialogs/PaletteFrame.h"

class QAction;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QMenu;
class QPushButton;
class QSpinBox;
class QTabWidget;
class QTableWidget;
class QTimer;
class QToolButton;
class TKavro_EditingTool;
class TLSlider;

// Fired by the palette after it showed the current image or text layer (sender: the palette).
// Defined with the document model's notification pointers.
extern std::function<void(QObject* Sender)> Layers_OnImageLayerPanelUpdated;
extern std::function<void(QObject* Sender)> Layers_OnTextLayerPanelUpdated;
// Set while text is typed into a text layer or the add-text dialog: the window's shortcuts leave
// the keys to the editor.
extern bool G_TextEditing;

class TFormLayers : public TPaletteFrame {
  Q_OBJECT
 public:
  explicit TFormLayers(QWidget* Parent = nullptr);
  ~TFormLayers() override;

  // The main window's popup menus and layer commands that the palette's buttons run.
  void LinkCommands(QMenu* ImagePopup, QMenu* TextPopup, QAction* Delete1, QAction* MergewithBackground1,
                    QAction* Rename1, QAction* menuitem_AlphaChannel_NoOption, QAction* UpOneLevel1,
                    QAction* DownOneLevel1, QAction* BringtoFront1, QAction* SendtoBack1, QAction* Delete2,
                    QAction* ConverttoImageLayer1, QAction* UpOneLevel2, QAction* DownOneLevel2);

  int32_t RolledUpHeight() const override;
  void RollUp() override;

  // ---- what the main window calls
  // Tool: the move, rotate or transform tool that is moving a point, or null.
  void ShowCurrentImageLayer(TKavro_EditingTool* Tool);
  void ShowCurrentTextLayer();
  void RefreshLayerLists();
  void RefreshImageLayerList();
  void RefreshTextLayerGrid();
  void DrawLayerPreview(int32_t LayerIndex);
  void DisableControls(bool TextPage, bool LayerList, bool Commands, bool Sizes, bool Positions);
  void EnableControls(bool TextPage, bool LayerList, bool Commands, bool Sizes, bool Positions);

  // ---- row conversions: both lists show the stack top first
  int32_t ImageLayerOfRow(int32_t Row) const;
  int32_t RowOfImageLayer(int32_t Layer) const;
  int32_t TextLayerOfRow(int32_t Row) const;
  int32_t RowOfTextLayer(int32_t Layer) const;

  // ---- handlers of the palette's own controls
  void ListBox_LayersImgClick();
  void ListBox_LayersImgClickCheck(int32_t Row);
  void Slider_LayerAmountChange();
  void ComboBox_ImgLayer_BlendModeClick();
  void Button_LockAlphaClick();
  void SpeedButton_LockAspectRatioClick();
  void IntEdit_ImgLayer_XChange();
  void IntEdit_ImgLayer_YChange();
  void UpDown_ImgLayer_XChanging();
  void UpDown_ImgLayer_YChanging();
  void UpDown_ImgLayer_XMouseUp();
  void UpDown_ImgLayer_YMouseUp();
  void IntEdit_ImgLayer_WidthChange();
  void IntEdit_ImgLayer_HeightChange();
  void FloatEdit_ImageLayerPercentSizeChange();
  void PageControl1Change();
  void ToolButton_ViewCleanClick();
  void Toolbar_PictureBar_CleanViewMouseDown();
  void CheckListBox_LayersTextClick();
  void CheckListBox_LayersTextClickCheck(int32_t Row);
  void Grid_LayersTextClick(int32_t Row, int32_t Column);
  void Grid_LayersTextTopLeftChanged();
  void Timer_WritingTimer();
  // The cell editor of the text grid opened with Text, and its text changed to Text.
  void GridEditorOpened(const QString& Text);
  void GridEditorTextChanged(const QString& Text);

  // ---- the single writers and the helpers
  void ApplyImageLayer();
  void ApplyTextLayer();
  void ShowAlphaLock();
  void UpdateImageControls();
  void FillTextVisibilityList();
  void ShowTextLayerRow(int32_t Index);

  // The preview switch: true while the composed picture is to be shown without overlays.
  std::function<void(bool Clean)> OnCleanView;

  // ---- controls, by name
  QTabWidget* PageControl1 = nullptr;
  // " Images"
  QListWidget* ListBox_LayersImg = nullptr;
  QWidget* Panel_ImageLayerCmds = nullptr;
  QToolButton* button_ImageLayer_LevelUp = nullptr;
  QToolButton* button_ImageLayer_LevelDown = nullptr;
  QToolButton* button_ImageLayer_Merge = nullptr;
  QToolButton* button_ImageLayer_Delete = nullptr;
  QWidget* Panel_Display = nullptr;
  QLabel* Image1 = nullptr;
  QToolButton* Button_LockAlpha = nullptr;
  QWidget* Panel_SliderOpacity = nullptr;
  TLSlider* Slider_LayerAmount = nullptr;
  QWidget* Toolbar_PictureBar_CleanView = nullptr;
  QToolButton* ToolButton_ViewClean = nullptr;
  QWidget* Panel_ImageLayerInfo = nullptr;
  QSpinBox* IntEdit_ImgLayer_X = nullptr;
  QSpinBox* IntEdit_ImgLayer_Y = nullptr;
  QSpinBox* UpDown_ImgLayer_X = nullptr;
  QSpinBox* UpDown_ImgLayer_Y = nullptr;
  QSpinBox* IntEdit_ImgLayer_Width = nullptr;
  QSpinBox* IntEdit_ImgLayer_Height = nullptr;
  QToolButton* SpeedButton_LockAspectRatio = nullptr;
  QDoubleSpinBox* FloatEdit_ImageLayerPercentSize = nullptr;
  QWidget* Panel_ImageLayerBlend = nullptr;
  QComboBox* ComboBox_ImgLayer_BlendMode = nullptr;
  QPushButton* Button_AlphaChannel_Editor = nullptr;
  QWidget* Panel_ApplyResize = nullptr;
  QPushButton* Button_OkResize = nullptr;
  QWidget* Panel_ResizeForm = nullptr;
  // " Texts"
  QTableWidget* Grid_LayersText = nullptr;
  QListWidget* CheckListBox_LayersText = nullptr;
  QWidget* Panel_TextLayerInfo = nullptr;
  QSpinBox* IntEdit_TextLayer_X = nullptr;
  QSpinBox* IntEdit_TextLayer_Y = nullptr;
  QSpinBox* IntEdit_TextLayer_CharWidth = nullptr;
  QSpinBox* IntEdit_TextLayer_CharHeight = nullptr;
  QSpinBox* IntEdit_TextLayer_Opacity = nullptr;
  QSpinBox* IntEdit_TextLayer_Angle = nullptr;
  QWidget* Panel_TextLayerCmds = nullptr;
  QToolButton* button_TextLayer_LevelUp = nullptr;
  QToolButton* button_TextLayer_LevelDown = nullptr;
  QToolButton* button_TextLayer_Convert = nullptr;
  QToolButton* button_TextLayer_Delete = nullptr;
  QTimer* Timer_Writing = nullptr;

  // The palette sets its own controls while this is set; their change handlers then do nothing.
  bool Updating = false;
  // The grid cell's text when editing began, and the text last typed.
  QString EditStartText;
  QString EditLatestText;
  // The grid's cell editor is open.
  bool CellEditing = false;
  // Which size control drives a resize of the move tool that is in progress (null: none).
  QObject* ResizeDriver = nullptr;

  // The commands as linked (none until LinkCommands).
  QPointer<QMenu> ImageLayerPopup;
  QPointer<QMenu> TextLayerPopup;

  // The bottom grip drag, by screen positions.
  void GripMouseDown(QPoint ScreenPos);
  void GripMouseMove(QPoint ScreenPos);
  void GripMouseUp();
  bool ResizingGrip = false;
  int32_t GripStartY = 0;
  int32_t GripStartHeight = 0;

 protected:
  void changeEvent(QEvent* Event) override;

 private:
  void BuildImagePage();
  void BuildTextPage();
  void SizeEditChanged(bool Width);
  void SetControlsEnabled(bool Enabled, bool TextPage, bool LayerList, bool Commands, bool Sizes, bool Positions);
  QToolButton* CommandButton(QWidget* Parent, const char* Name, const QString& Text, const QString& Hint);
  struct TCommandButtonRow {
    QToolButton** Button;
    const char* Name;
    const char16_t* Glyph;
    const char* Hint;
  };
  // A panel of its own holding a row of command buttons one pixel apart, each stored in its field.
  QWidget* CommandPanel(QWidget* Parent, const char* Name, std::initializer_list<TCommandButtonRow> Buttons);
  // The scoped form of Updating.
  struct TUpdating {
    explicit TUpdating(TFormLayers* P) : FP(P), FOld(P->Updating) { P->Updating = true; }
    ~TUpdating() { FP->Updating = FOld; }
    TFormLayers* FP;
    bool FOld;
  };
  bool FTextCheckState = false;
};
