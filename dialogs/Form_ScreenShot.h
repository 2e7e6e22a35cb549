#pragma once
// Picking a colour anywhere on the screen. TForm_ScreenShot freezes the screen in a picture
// covering it and takes the colour under the click; TForm_PickColor is the small picker button
// that shows beside the pointer while a gradient key is edited and opens the frozen screen.
#include <QtCore/QPointer>
#include <QtWidgets/QWidget>

#include <cstdint>
#include <functional>
#include <memory>

#include "platform/vcl/Types.h"

class QLabel;
class QTimer;
class QToolButton;
class TBitmap;

using TScreenPickNotify = std::function<void(QObject* Sender)>;

class TForm_ScreenShot : public QWidget {
  Q_OBJECT
 public:
  // Grabs the screen at once (a desktop that refuses raises EKavroError).
  explicit TForm_ScreenShot(QWidget* Parent = nullptr);
  ~TForm_ScreenShot() override;

  void GrabScreen();
  // The pick at a point of Image1: the colour there, the callback, then the window closes.
  void Image1MouseUp(QPoint Point);

  QLabel* Image1 = nullptr;
  std::unique_ptr<TBitmap> Picture;
  TColor PickedColor = 0;
  TScreenPickNotify Callback;

 protected:
  bool eventFilter(QObject* Watched, QEvent* Event) override;
};

class TForm_PickColor : public QWidget {
  Q_OBJECT
 public:
  explicit TForm_PickColor(QWidget* Parent = nullptr);
  ~TForm_PickColor() override;

  void ShowAt(int32_t X, int32_t Y, int32_t Bar);
  void Timer1Timer();
  void button_pickerMouseDown();
  void ScreenColorPicked(QObject* Sender);

  QToolButton* button_picker = nullptr;
  QTimer* Timer1 = nullptr;
  TColor PickedColor = 0;
  int32_t Bar = 0;
  TScreenPickNotify Callback;

 protected:
  void closeEvent(QCloseEvent* Event) override;
};

// The open windows (null when none).
extern QPointer<TForm_ScreenShot> Form_ScreenShot;
extern QPointer<TForm_PickColor> Form_PickColor;

// The two entries the editor library offers (installed into its hooks by ScreenPick_Install).
void ScreenPick_ShowScreenShotForm(const TScreenPickNotify& Callback);
void ScreenPick_ShowPickColorForm(int32_t X, int32_t Y, int32_t Bar, int32_t Interval, const TScreenPickNotify& Callback);
void ScreenPick_Install();
