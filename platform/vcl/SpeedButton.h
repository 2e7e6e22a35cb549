#pragma once
// The class library's speed button: a flat button without focus that can belong to a group of
// buttons (GroupIndex) of the same parent, of which at most one is down.
#include <QtGui/QPixmap>
#include <QtWidgets/QAbstractButton>
#include <cstdint>
#include <functional>

enum TButtonState { bsUp, bsDisabled, bsDown, bsExclusive };

class TSpeedButton : public QAbstractButton {
  Q_OBJECT
 public:
  explicit TSpeedButton(QWidget* parent = nullptr);

  int32_t GroupIndex() const { return FGroupIndex; }
  void SetGroupIndex(int32_t value);
  bool Down() const { return FDown; }
  // Pressing one button of a group releases the others; a down button of a group that does not
  // allow all up stays down. Without a group a button cannot stay down.
  void SetDown(bool value);
  bool AllowAllUp() const { return FAllowAllUp; }
  void SetAllowAllUp(bool value);
  bool Flat = false;
  bool Transparent() const { return FTransparent; }
  void SetTransparent(bool value);
  const QPixmap& Glyph() const { return FGlyph; }
  void SetGlyph(const QPixmap& glyph);

  TButtonState State() const { return FState; }
  bool MouseInControl() const { return FMouseInControl; }

  // Presses the button from code: the group rule, then OnClick.
  void Click();
  std::function<void(QObject* Sender)> OnClick;

  QSize sizeHint() const override { return {23, 22}; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void changeEvent(QEvent* event) override;
  TButtonState FState = bsUp;

 private:
  void UpdateExclusive();
  void DoClick();

  int32_t FGroupIndex = 0;
  bool FDown = false;
  bool FAllowAllUp = false;
  bool FTransparent = true;
  bool FMouseInControl = false;
  QPixmap FGlyph;
};
