#pragma once
// The Layers palette: the image layers and the text layers of the current project, with their
// commands. This unit holds its frame, its controls by name, its events and the commands the
// main window links to it; the lists and panels are filled by the layer code.
#include <QtCore/QPointer>

#include <cstdint>
#include <functional>

#include "dialogs/PaletteFrame.h"

class QAction;
class QDoubleSpinBox;
class QListWidget;
class QMenu;
class QPushButton;
class QSpinBox;
class QTabWidget;
class QTableWidget;
class QToolButton;

// Fired by the palette after it showed the current image or text layer (sender: the palette).
// Defined with the document model's notification pointers.
extern std::function<void(QObject* Sender)> Layers_OnImageLayerPanelUpdated;
extern std::function<void(QObject* Sender)> Layers_OnTextLayerPanelUpdated;

class TFormLayers : public TPaletteFrame {
  Q_OBJECT
 public:
  explicit TFormLayers(QWidget* Parent = nullptr);

  // The main window's popup menus and layer commands that the palette's buttons run.
  void LinkCommands(QMenu* ImageLayerPopup, QMenu* TextLayerPopup, QAction* Delete1, QAction* MergewithBackground1,
                    QAction* Rename1, QAction* menuitem_AlphaChannel_NoOption, QAction* UpOneLevel1,
                    QAction* DownOneLevel1, QAction* BringtoFront1, QAction* SendtoBack1, QAction* Delete2,
                    QAction* ConverttoImageLayer1, QAction* UpOneLevel2, QAction* DownOneLevel2);

  int32_t RolledUpHeight() const override;
  void RollUp() override;

  // The preview switch: true while the composed picture is to be shown without overlays.
  std::function<void(bool Clean)> OnCleanView;

  QTabWidget* PageControl1 = nullptr;
  QListWidget* ListBox_LayersImg = nullptr;
  QTableWidget* StringGrid_TextLayers = nullptr;
  QSpinBox* IntEdit_ImgLayer_Width = nullptr;
  QSpinBox* IntEdit_ImgLayer_Height = nullptr;
  QDoubleSpinBox* FloatEdit_ImageLayerPercentSize = nullptr;
  QPushButton* Button_OkResize = nullptr;
  QWidget* Panel_ResizeForm = nullptr;
  // The palette sets its own controls while this is set; their change handlers then do nothing.
  bool Updating = false;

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

 private:
  // A button showing the picture Icon of the program's icons folder.
  QToolButton* CommandButton(QWidget* Parent, const char* Name, const QString& Icon);
  void Bind(QToolButton* Button, QAction* Command);
  QToolButton* FButtons[12] = {};
};
