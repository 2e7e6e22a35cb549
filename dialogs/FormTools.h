#pragma once
// The Tools palette: the options of the current canvas tool. This unit holds its frame, the
// controls other code reads by name, and its events; the tool pages are filled by the tool code.
#include <functional>
#include <memory>

#include "dialogs/PaletteFrame.h"

class QLabel;
class QSpinBox;
class QStackedWidget;
class TBitmap;
class TLSlider;
class TSkinData;

class TFormTools : public TPaletteFrame {
  Q_OBJECT
 public:
  explicit TFormTools(QWidget* Parent = nullptr);

  void SetSkinData(TSkinData* Skin) { SkinData = Skin; }
  TSkinData* SkinData = nullptr;

  // Asks the main window to repaint the view with recomposition.
  std::function<void()> OnViewRefresh;
  // Asks the main window to select the current tool again (its options are reloaded).
  std::function<void()> OnToolReselect;

  // The brush browser: -1 the generated brush, 0.. the brush pictures. Its position is handed to
  // OnBrushBrowse; ShowBrushPicture shows what BrushPicture gives (the current brush's mask).
  QSpinBox* UpDown_browseBrushes = nullptr;
  QLabel* Image_Brush = nullptr;
  std::function<void(int Index)> OnBrushBrowse;
  std::function<std::unique_ptr<TBitmap>()> BrushPicture;
  void ShowBrushPicture();

  QStackedWidget* PageControl_Tools = nullptr;
  TLSlider* Slider_TabHistory = nullptr;
  QLabel* Label_WA_Margins = nullptr;
  QLabel* Label_Left = nullptr;
  QLabel* Label_Right = nullptr;
  QLabel* Label_Top = nullptr;
  QLabel* Label_Bottom = nullptr;
  QLabel* Label_WA_Size = nullptr;
};
