#pragma once
// The colour magnifier: a small borderless window beside the pointer that shows the pixels
// around it enlarged, so that a colour can be picked pixel by pixel, with an optional hint of the
// pixel's values. It closes itself when the pointer leaves the watched control.
#include <QtCore/QElapsedTimer>
#include <QtCore/QPointer>
#include <QtWidgets/QWidget>

#include <functional>

class QLabel;
class QTimer;

class TFormColorZoom : public QWidget {
  Q_OBJECT
 public:
  explicit TFormColorZoom(QWidget* Parent = nullptr);
  ~TFormColorZoom() override;

  // Control's pixels around (X, Y) (its client coordinates) enlarged, the window at the screen
  // point + (2, 4). Nothing is shown without a control.
  void ShowAtPoint(QWidget* Control, int32_t X, int32_t Y, bool WatchControl, bool AutoClose, const QString& HintText,
                   bool ShowHint);
  // The owner's wheel handler.
  std::function<void(QObject* Sender, int WheelDelta, QPoint MousePos)> OnWheel;

  static constexpr int32_t WindowSize = 40;
  static constexpr int32_t Zoom = 10;
  static constexpr int HintDelay = 150;
  static constexpr int AutoClosePeriod = 500;

  QTimer* Timer1 = nullptr;
  QLabel* HintWindow = nullptr;
  QString Hint;

  // One tick of Timer1 (public so that tests can drive it).
  void Timer1Timer();
  // The pointer over the magnifier (its client coordinates): the window jumps away.
  void PegtopDesktopMagnifier1MouseMove(int32_t X, int32_t Y);
  // The wheel goes to OnWheel; true when it was handled there.
  bool FormMouseWheel(int WheelDelta, QPoint MousePos);

 protected:
  void paintEvent(QPaintEvent* Event) override;
  void mouseMoveEvent(QMouseEvent* Event) override;
  void wheelEvent(QWheelEvent* Event) override;
  void closeEvent(QCloseEvent* Event) override;

 private:
  void PlaceHint(bool Show);

  QPointer<QWidget> FControl;
  QPoint FPoint;
  bool FWatchControl = false;
  bool FAutoClose = false;
  bool FShowHint = false;
  QString FLastHint;
  QElapsedTimer FHintClock;
  QElapsedTimer FCloseClock;
};

// The one magnifier of the program (null when none is open).
extern QPointer<TFormColorZoom> FormColorZoom;
