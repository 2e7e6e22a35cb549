#pragma once
// The window of the font query: face, style, character size and colour, with a preview of a
// sample text.
#include <QtGui/QImage>

#include "dialogs/QueryForm.h"
#include "platform/vcl/Types.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class TFSpinEdit;
class TFontListBox;

// A colour swatch button; a click asks for a colour.
class TPegtopColorBox : public QWidget {
  Q_OBJECT
 public:
  explicit TPegtopColorBox(QWidget* parent = nullptr);
  TColor Color() const { return FColor; }
  void SetColor(TColor value);
  std::function<void(QObject* Sender)> OnChange;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  TColor FColor = clBlack;
};

// A hue (across) by saturation (down) field at full brightness; a click picks its colour.
class THSVBox : public QWidget {
  Q_OBJECT
 public:
  explicit THSVBox(QWidget* parent = nullptr);
  TColor Color() const { return FColor; }
  void SetColor(TColor value) { FColor = value; }
  TColor ColorAt(int32_t X, int32_t Y) const;
  std::function<void(QObject* Sender)> OnChange;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;

 private:
  TColor FColor = clBlack;
};

class TFormInputQuery_Font : public TQueryForm {
  Q_OBJECT
 public:
  TFormInputQuery_Font();

  TFontListBox* FontListBox1 = nullptr;
  QCheckBox* CheckBox_Bold = nullptr;
  QCheckBox* CheckBox_Italic = nullptr;
  QCheckBox* CheckBox_Underline = nullptr;
  QCheckBox* CheckBox_Strikeout = nullptr;
  TFSpinEdit* SpinEdit_width = nullptr;
  TFSpinEdit* SpinEdit_height = nullptr;
  TPegtopColorBox* PegtopColorBox1 = nullptr;
  THSVBox* HSVBox1 = nullptr;
  QLineEdit* Edit1 = nullptr;
  QScrollArea* ImageEnView1 = nullptr;
  QPushButton* Button_Ok = nullptr;
  QPushButton* Button_Cancel = nullptr;
  double Zoom = 100;
  bool Ready = false;

  // The style bits of the four boxes: bold 1, italic 2, underline 4, strikeout 8.
  Byte StyleBits() const;
  void SetStyleBits(Byte style);
  void DrawPreview();
  const QImage& Preview() const { return FPreview; }

 protected:
  void FormActivate() override;
  void showEvent(QShowEvent* event) override;

 private:
  void Changed();
  QLabel* FPreviewLabel = nullptr;
  QImage FPreview;
};
