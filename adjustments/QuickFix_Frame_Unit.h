#pragma once
// The "Quick Fix Wizard" panel docked beside the picture: a small copy of the current layer, nine
// sliders driving a quick-fix parameter set, "Suggest!" to let the program choose, "Apply" and
// "Close" handed to the owner.
#include <QtWidgets/QFrame>

#include <array>
#include <functional>
#include <memory>

#include "adjustments/Kavro_Editor_Filter_QuickFix_Types.h"
#include "platform/vcl/Streams.h"

class QLabel;
class QProgressBar;
class QPushButton;
class QSlider;
class QTimer;
class TBitmap;

class TQuickFix_Frame : public QFrame {
  Q_OBJECT
 public:
  explicit TQuickFix_Frame(QWidget* Owner);
  ~TQuickFix_Frame() override;

  // A picture already fitted to the view: kept unprocessed, shown.
  void SetSourceBitmap(const TBitmap& Bitmap);
  void ResetCorrections();
  void TrackBar_HistoStretchChange();
  void TrackBar_HistoStretchChanging();
  void ButtonSuggestClick();
  void Button_TestClick();
  void ButtonDoneClick();
  // The picture the view shows (the work bitmap).
  const TBitmap& WorkBitmap() const { return *FWork; }

  TKavro_Filter_QuickFix& Filter() { return *FFilter; }
  bool Busy = false;
  std::function<void(QObject* Sender)> OnApplyFix;
  std::function<void(QObject* Sender)> OnCloseWizard;

  QLabel* Panel_Title = nullptr;
  QPushButton* ButtonDone = nullptr;
  QPushButton* Button_Test = nullptr;
  QPushButton* ButtonSuggest = nullptr;
  QWidget* Panel4 = nullptr;
  QLabel* ImageEnView1 = nullptr;
  std::array<QSlider*, 9> TrackBars{};
  QProgressBar* ProgressBar1 = nullptr;
  QTimer* Timer_QFixWiz = nullptr;

 private:
  void ShowWork();
  void ReloadWork();
  void UpdateHints();

  std::unique_ptr<TKavro_Filter_QuickFix> FFilter;
  std::unique_ptr<TBitmap> FWork;
  TMemoryStream FUnprocessed;
};

// Whether the wizard panel is wanted, and the panel once made (owned by the picture panel).
extern bool G_QuickFixWizardOn;
extern TQuickFix_Frame* G_QuickFixFrame;
