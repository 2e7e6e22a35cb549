#include "dialogs/FrameButtons.h"

#include <QtGui/QResizeEvent>

#include "platform/vcl/SpeedButton.h"

namespace {
constexpr int kDesignWidth = 195;
}

TFrameButtons::TFrameButtons(QWidget* parent) : QWidget(parent) {
  resize(kDesignWidth, 88);
  auto make = [this](int x, int y) {
    auto* b = new TSpeedButton(this);
    b->setGeometry(x, y, 45, 23);
    b->SetGroupIndex(1);
    b->OnClick = [this](QObject* sender) { SpeedButton_CenterClick(sender); };
    return b;
  };
  SpeedButton_TL = make(15, 4);
  SpeedButton_T = make(75, 4);
  SpeedButton_TR = make(135, 4);
  SpeedButton_L = make(15, 32);
  SpeedButton_Center = make(76, 32);
  SpeedButton_R = make(136, 32);
  SpeedButton_BL = make(15, 60);
  SpeedButton_B = make(76, 60);
  SpeedButton_BR = make(136, 60);
  SpeedButton_Center->SetDown(true);
  Position = 2;
}

TSpeedButton* TFrameButtons::ButtonOf(Byte Code) const {
  const std::array<TSpeedButton*, 9> byCode = {SpeedButton_TL, SpeedButton_TR, SpeedButton_Center,
                                               SpeedButton_BL, SpeedButton_BR, SpeedButton_T,
                                               SpeedButton_B,  SpeedButton_R,  SpeedButton_L};
  return Code < byCode.size() ? byCode[Code] : nullptr;
}

void TFrameButtons::SetPosition(Byte Code) {
  Position = Code;
  if (TSpeedButton* b = ButtonOf(Code)) b->SetDown(true);
}

Byte TFrameButtons::PositionFromButtons() const {
  const Byte order[9] = {2, 3, 4, 0, 1, 6, 7, 5, 8};
  for (Byte code : order)
    if (ButtonOf(code)->Down()) return code;
  return 2;
}

void TFrameButtons::SpeedButton_CenterClick(QObject*) {
  Position = PositionFromButtons();
  if (OnPositionChange) OnPositionChange(this);
}

void TFrameButtons::Loaded() { Position = PositionFromButtons(); }

QSize TFrameButtons::sizeHint() const { return {kDesignWidth, 88}; }

QSize TFrameButtons::minimumSizeHint() const { return sizeHint(); }

// The right column follows the frame's right edge.
void TFrameButtons::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  const int dx = width() - kDesignWidth;
  SpeedButton_TR->move(135 + dx, SpeedButton_TR->y());
  SpeedButton_BR->move(136 + dx, SpeedButton_BR->y());
}
