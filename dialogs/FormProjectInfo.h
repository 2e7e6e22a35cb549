#pragma once
// The project information palette: the histograms of the composed picture on its page
// "Histogram", and the current object of the repository with the objects menu on its page
// "Object". Its title follows the page.
#include <QtCore/QPointer>

#include <functional>

#include "dialogs/PaletteFrame.h"

class QLabel;
class QMenu;
class QTabWidget;
class QToolButton;
class TRGBCurves;

class TFormProjectInfo : public TPaletteFrame {
  Q_OBJECT
 public:
  explicit TFormProjectInfo(QWidget* Parent = nullptr);

  void ShowHistogramPage();
  void ShowObjectPage(QMenu* Menu);
  void SetTitle();
  void PageControl1Change();
  // The preview or the button: the remembered objects menu at the preview's corner.
  void ShowObjectMenu();
  void ImageEnView_ObjectMouseUp();
  void button_objectmenuMouseDown();
  void RollDown() override;
  void RollUp() override;

  QTabWidget* PageControl1 = nullptr;
  QWidget* Tab_Info_Histo = nullptr;
  QWidget* Tab_Info_Object = nullptr;
  TRGBCurves* Histogram = nullptr;
  QLabel* ImageEnView_Object = nullptr;
  QToolButton* button_objectmenu = nullptr;
  QPointer<QMenu> ObjectMenu;

  std::function<void(QObject* Sender)> OnRolledDown;
  std::function<void(QObject* Sender)> OnRolledUp;

 protected:
  bool eventFilter(QObject* Watched, QEvent* Event) override;
  void hideEvent(QHideEvent* Event) override;
  void FormHide(QHideEvent* Event);
};
