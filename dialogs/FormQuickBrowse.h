#pragma once
// "Browse Pictures": the small floating picker in which the user chooses a texture, a brush
// picture, a pattern picture or a gradient preset from the thumbnails of a folder. It does not act
// on a pick itself: it tells its owner, which reads the browser's current thumbnail.
#include <QtWidgets/QWidget>

#include <cstdint>
#include <functional>

class QCheckBox;
class QLabel;
class QPushButton;
class QTabBar;
class QToolButton;
class TLSlider;
class TThumbsBrowser;
struct TQuickBrowseRequest;

class TFormQuickBrowse : public QWidget {
  Q_OBJECT
 public:
  explicit TFormQuickBrowse(QWidget* Parent = nullptr);
  ~TFormQuickBrowse() override;

  // Stores the folder with a trailing separator and shows it.
  void SetFolder(const QString& Folder);
  QString Folder() const { return FFolder; }
  // The file of the browser's current thumbnail; empty when none is current.
  QString CurrentFile() const;
  // The kind's default folder for "...".
  QString DefaultFolder() const;

  void TabControl_BrushesChange();
  void Slider_HardnessChange();
  void Slider_DitheringChange();
  void Slider_PatternScaleChange();
  void CheckBox_PatternAdaptSizeToBrushClick();
  void CheckBox_PatternInvertedClick();
  void SpeedButton1Click();
  void BitBtn1Click();

  // 1 textures, 2 brush pictures, 3 pattern pictures, 4 gradient presets; set before showing.
  uint8_t Kind = 1;
  std::function<void(QObject* Sender, int32_t VisibleIdx)> OnPick;
  std::function<void(QObject* Sender, int32_t& Action)> OnPickerClosed;

  QTabBar* TabControl_Brushes = nullptr;
  QWidget* Panel_DefaultBrush = nullptr;
  QLabel* ImageEn_Brush = nullptr;
  TLSlider* Slider_Hardness = nullptr;
  TLSlider* Slider_Dithering = nullptr;
  QWidget* Panel_Browsing = nullptr;
  QLabel* Label_Folder = nullptr;
  QToolButton* SpeedButton1 = nullptr;
  TThumbsBrowser* ThumbsBrowser1 = nullptr;
  QWidget* Panel_PatternSize = nullptr;
  TLSlider* Slider_PatternScale = nullptr;
  QCheckBox* CheckBox_PatternAdaptSizeToBrush = nullptr;
  QCheckBox* CheckBox_PatternInverted = nullptr;
  QPushButton* BitBtn1 = nullptr;

 protected:
  void showEvent(QShowEvent* Event) override;
  void closeEvent(QCloseEvent* Event) override;
  bool eventFilter(QObject* Watched, QEvent* Event) override;

 private:
  void ShowPanels();
  void ShowBrush();
  QString FFolder;
  bool FClosing = false;
};

// The one open picker; cleared when it goes.
extern TFormQuickBrowse* G_FormQuickBrowse;

// Frees the open picker, makes a new one as the request says, places it, browses its folder and
// shows it. The document model's quick-browse entry goes here.
TFormQuickBrowse* QuickBrowse_Open(const TQuickBrowseRequest& Request);
