#pragma once
// An edit for floating-point numbers with a pair of small up and down buttons at its right edge.
#include <QtWidgets/QLineEdit>
#include <cstdint>
#include <functional>

#include "platform/vcl/SpeedButton.h"

class QTimer;

// A speed button that repeats its click while it is held: after 400 ms, then every 100 ms.
class TTimerSpeedButton : public TSpeedButton {
  Q_OBJECT
 public:
  explicit TTimerSpeedButton(QWidget* parent = nullptr) : TSpeedButton(parent) {}
  ~TTimerSpeedButton() override;

  bool Focused = false;     // the cue flag: a dotted rectangle inside the button
  bool TimeBtnState = true; // the repeat flag
  QTimer* RepeatTimer() const { return FRepeatTimer; }
  // One tick of the repeat timer.
  void TimerExpired();

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  QTimer* FRepeatTimer = nullptr;
};

class TSpinButton : public QWidget {
  Q_OBJECT
 public:
  explicit TSpinButton(QWidget* parent = nullptr);

  TTimerSpeedButton* UpButton() const { return FUpButton; }
  TTimerSpeedButton* DownButton() const { return FDownButton; }
  TTimerSpeedButton* FocusedButton() const { return FFocusedButton; }
  // The control that takes the keyboard input when a button is pressed.
  QWidget* FocusControl = nullptr;
  std::function<void(QObject* Sender)> OnUpClick;
  std::function<void(QObject* Sender)> OnDownClick;
  QPixmap UpGlyph() const;
  QPixmap DownGlyph() const;
  // A null picture brings the arrow back.
  void SetUpGlyph(const QPixmap& glyph);
  void SetDownGlyph(const QPixmap& glyph);

  void SetFocusBtn(TTimerSpeedButton* btn);

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

 private:
  TTimerSpeedButton* CreateButton();
  void BtnMouseDown(TTimerSpeedButton* btn);
  void AdjustSize();

  TTimerSpeedButton* FUpButton = nullptr;
  TTimerSpeedButton* FDownButton = nullptr;
  TTimerSpeedButton* FFocusedButton = nullptr;
};

class TFSpinEdit : public QLineEdit {
  Q_OBJECT
 public:
  explicit TFSpinEdit(QWidget* parent = nullptr);
  ~TFSpinEdit() override;

  double MinValue = 0;
  double MaxValue = 0;
  double Increment = 1.0;
  bool EditorEnabled = true;
  // Entering the edit by keyboard selects its whole text.
  bool AutoSelect = true;

  // The text as a number (the locale's decimal separator); MinValue when it does not convert.
  double Value() const;
  // Clamped to MinValue..MaxValue unless the two are equal.
  void SetValue(double value);
  TSpinButton* Button() const { return FButton; }

  virtual bool IsValidChar(QChar Key) const;
  virtual void UpClick(QObject* Sender);
  virtual void DownClick(QObject* Sender);

  std::function<void(QObject* Sender)> OnChange;

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  double CheckValue(double value) const;
  void SetEditRect();

  TSpinButton* FButton = nullptr;
};
