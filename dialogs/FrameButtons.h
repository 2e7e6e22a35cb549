#pragma once
// A frame of nine buttons on a 3 x 3 grid, one of them down: the anchor a host chooses (corners,
// edge centres, centre). The grid is one stop of the Tab key and the arrow keys move the anchor.
#include <QtWidgets/QWidget>
#include <array>
#include <cstdint>
#include <functional>

#include "platform/vcl/Types.h"

class QPixmap;
class TSpeedButton;

// Position codes: 0 top-left, 1 top-right, 2 centre, 3 bottom-left, 4 bottom-right, 5 top,
// 6 bottom, 7 right, 8 left.
class TFrameButtons : public QWidget {
  Q_OBJECT
 public:
  // Its nine buttons need the designed size; a layout must not squeeze them together.
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;
  explicit TFrameButtons(QWidget* parent = nullptr);

  TSpeedButton* SpeedButton_TL = nullptr;
  TSpeedButton* SpeedButton_T = nullptr;
  TSpeedButton* SpeedButton_TR = nullptr;
  TSpeedButton* SpeedButton_L = nullptr;
  TSpeedButton* SpeedButton_Center = nullptr;
  TSpeedButton* SpeedButton_R = nullptr;
  TSpeedButton* SpeedButton_BL = nullptr;
  TSpeedButton* SpeedButton_B = nullptr;
  TSpeedButton* SpeedButton_BR = nullptr;

  Byte Position = 2;
  std::function<void(QObject* Sender)> OnPositionChange;

  // Stores Code and presses its button; a code outside 0..8 presses nothing.
  void SetPosition(Byte Code);
  // The code of the button that is down (2 when none is).
  Byte PositionFromButtons() const;
  // The click handler of all nine buttons.
  void SpeedButton_CenterClick(QObject* Sender);
  // After a host designed with another button down: Position follows the buttons.
  void Loaded();
  // The button of a code (null outside 0..8).
  TSpeedButton* ButtonOf(Byte Code) const;
  // The glyph of the button in Column and Row (-1, 0, 1 each): an arrow to that side or corner,
  // a square in the middle.
  static QPixmap DirectionGlyph(int Column, int Row);

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
};
