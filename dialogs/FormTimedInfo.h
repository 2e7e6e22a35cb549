#pragma once
// The timed notice: a borderless bold text that closes itself after its display time.
#include <QtCore/QPointer>
#include <QtWidgets/QWidget>
#include <cstdint>

#include "platform/vcl/Types.h"

class QLabel;
class QTimer;

class TFormTimedInfo : public QWidget {
  Q_OBJECT
 public:
  TFormTimedInfo();
  ~TFormTimedInfo() override;

  QLabel* Label1 = nullptr;
  QTimer* Timer1 = nullptr;
  int32_t Tick = 500;
  int32_t DisplayTime = 600;
  int32_t Elapsed = 0;

  void ShowInfo(const QString& Text, QWidget* Parent, int32_t X, int32_t Y, int32_t Width, Byte Mode);
  // One tick of Timer1: closes the window once the display time has passed.
  void Timer1Timer();
};

// The notice on screen, if any.
extern QPointer<TFormTimedInfo> FormTimedInfo;
