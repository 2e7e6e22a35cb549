/*
 * Collects a face, style, character size and colour, and paints the sample text with them over a
 * checkerboard. Changes to these controls meet in Changed, which calls DrawPreview once the window
 * has been shown and Ready is set. PegtopColorBox1 holds the colour used for drawing; HSVBox1 just
 * feeds it. The preview is kept at full size in FPreview, and zoom is applied to the copy in the
 * label.
 */
#include "dialogs/FormInputQuery_Font.h"

#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QColorDialog>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QVBoxLayout>

#include "KG_Comps/FSpin.h"
#include "KG_Comps/FontListBox.h"
#include "platform/vcl/Numeric.h"
#include "platform/vcl/SystemColors.h"

// ---- colour box

TPegtopColorBox::TPegtopColorBox(QWidget* parent) : QWidget(parent) { setFixedSize(40, 22); }

// Does not fire OnChange, so code that sets the colour must refresh whatever depends on it.
void TPegtopColorBox::SetColor(TColor value) {
  FColor = value;
  update();
}

void TPegtopColorBox::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), palette().color(QPalette::Button));
  p.fillRect(rect().adjusted(3, 3, -3, -3), TColorToQColor(FColor));
  p.setPen(palette().color(QPalette::Dark));
  p.drawRect(rect().adjusted(0, 0, -1, -1));
}

// Acts on release inside the box, so dragging out before letting go cancels the click. An invalid
// colour means the colour dialog was cancelled, and then neither the colour nor the listener is
// touched.
void TPegtopColorBox::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint())) return;
  const QColor c = QColorDialog::getColor(TColorToQColor(FColor), this);
  if (!c.isValid()) return;
  SetColor(QColorToTColor(c));
  if (OnChange) OnChange(this);
}

// ---- hue and saturation field

THSVBox::THSVBox(QWidget* parent) : QWidget(parent) { setFixedSize(120, 80); }

// Positions outside the field are clamped to its edge. At the size of 120 by 80, x 60 gives hue 60
// * 359 / 119 = 181, and y 40 gives saturation 255 - 40 * 255 / 79 = 126. The top row is fully
// saturated and the bottom row is white.
TColor THSVBox::ColorAt(int32_t X, int32_t Y) const {
  const int32_t hue = std::clamp(X, 0, width() - 1) * 359 / std::max(1, width() - 1);
  const int32_t sat = 255 - std::clamp(Y, 0, height() - 1) * 255 / std::max(1, height() - 1);
  return QColorToTColor(QColor::fromHsv(hue, sat, 255));
}

// Each pixel comes from ColorAt, the function a click uses, so the colour seen is the colour
// picked.
void THSVBox::paintEvent(QPaintEvent*) {
  QImage img(size(), QImage::Format_RGB32);
  for (int y = 0; y < height(); ++y)
    for (int x = 0; x < width(); ++x) img.setPixelColor(x, y, TColorToQColor(ColorAt(x, y)));
  QPainter(this).drawImage(0, 0, img);
}

void THSVBox::mousePressEvent(QMouseEvent* event) {
  const QPoint pt = event->position().toPoint();
  FColor = ColorAt(pt.x(), pt.y());
  if (OnChange) OnChange(this);
}

// ---- the window

TFormInputQuery_Font::TFormInputQuery_Font() {
  FontListBox1 = new TFontListBox(this);
  FontListBox1->setMinimumSize(180, 200);
  CheckBox_Bold = new QCheckBox(QStringLiteral("Bold"), this);
  CheckBox_Italic = new QCheckBox(QStringLiteral("Italic"), this);
  CheckBox_Underline = new QCheckBox(QStringLiteral("Underline"), this);
  CheckBox_Strikeout = new QCheckBox(QStringLiteral("Strikeout"), this);
  SpinEdit_width = new TFSpinEdit(this);
  SpinEdit_height = new TFSpinEdit(this);
  for (TFSpinEdit* e : {SpinEdit_width, SpinEdit_height}) {
    e->MinValue = 1;
    e->MaxValue = 1000;
  }
  PegtopColorBox1 = new TPegtopColorBox(this);
  HSVBox1 = new THSVBox(this);
  Edit1 = new QLineEdit(this);
  ImageEnView1 = new QScrollArea(this);
  // Created without a parent because setWidget makes the scroll area its owner.
  FPreviewLabel = new QLabel;
  ImageEnView1->setWidget(FPreviewLabel);
  ImageEnView1->setMinimumSize(300, 80);
  Button_Ok = AddModalButton(QStringLiteral("Ok"), 1);
  Button_Cancel = AddModalButton(QStringLiteral("Cancel"), 2);
  Button_Ok->setDefault(true);

  auto* right = new QGridLayout;
  right->addWidget(CheckBox_Bold, 0, 0);
  right->addWidget(CheckBox_Italic, 0, 1);
  right->addWidget(CheckBox_Underline, 1, 0);
  right->addWidget(CheckBox_Strikeout, 1, 1);
  right->addWidget(new QLabel(QStringLiteral("Width:"), this), 2, 0);
  right->addWidget(SpinEdit_width, 2, 1);
  right->addWidget(new QLabel(QStringLiteral("Height:"), this), 3, 0);
  right->addWidget(SpinEdit_height, 3, 1);
  right->addWidget(PegtopColorBox1, 4, 0);
  right->addWidget(HSVBox1, 4, 1);
  auto* top = new QHBoxLayout;
  top->addWidget(FontListBox1);
  top->addLayout(right);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(Button_Ok);
  buttons->addWidget(Button_Cancel);
  auto* v = new QVBoxLayout(this);
  v->addLayout(top);
  v->addWidget(Edit1);
  v->addWidget(ImageEnView1);
  v->addLayout(buttons);

  connect(FontListBox1, &QListWidget::currentRowChanged, this, [this] { Changed(); });
  for (QCheckBox* b : {CheckBox_Bold, CheckBox_Italic, CheckBox_Underline, CheckBox_Strikeout})
    connect(b, &QCheckBox::toggled, this, [this] { Changed(); });
  SpinEdit_width->OnChange = [this](QObject*) { Changed(); };
  SpinEdit_height->OnChange = [this](QObject*) { Changed(); };
  PegtopColorBox1->OnChange = [this](QObject*) { Changed(); };
  // The swatch is updated first because DrawPreview reads its colour; SetColor is silent, so this
  // gives one redraw instead of two.
  HSVBox1->OnChange = [this](QObject*) {
    PegtopColorBox1->SetColor(HSVBox1->Color());
    Changed();
  };
}

Byte TFormInputQuery_Font::StyleBits() const {
  return Byte((CheckBox_Bold->isChecked() ? 1 : 0) | (CheckBox_Italic->isChecked() ? 2 : 0) |
              (CheckBox_Underline->isChecked() ? 4 : 0) | (CheckBox_Strikeout->isChecked() ? 8 : 0));
}

// Inverse of StyleBits: 5 checks bold and underline and clears the others, and bits above 8 are
// ignored. Each box that changes fires toggled, so going from 0 to 5 on a shown window redraws
// twice.
void TFormInputQuery_Font::SetStyleBits(Byte style) {
  CheckBox_Bold->setChecked(style & 1);
  CheckBox_Italic->setChecked(style & 2);
  CheckBox_Underline->setChecked(style & 4);
  CheckBox_Strikeout->setChecked(style & 8);
}

// Values set before the window is shown cause no drawing; the first preview comes from
// FormActivate.
void TFormInputQuery_Font::Changed() {
  if (Ready) DrawPreview();
}

void TFormInputQuery_Font::FormActivate() {
  Ready = true;
  DrawPreview();
}

void TFormInputQuery_Font::showEvent(QShowEvent* event) {
  TQueryForm::showEvent(event);
  FormActivate();
}

void TFormInputQuery_Font::DrawPreview() {
  if (!Ready) return;
  const int32_t charWidth = int32_t(Round(SpinEdit_width->Value()));
  const int32_t charHeight = int32_t(Round(SpinEdit_height->Value()));
  const QString sample = Edit1->text();
  // Room for the text is estimated at 1.3 character widths per letter: width 20 and 10 letters
  // give 260 pixels. The product is formed in long double and capped at 8000, so long samples
  // cannot overflow or ask for a huge image. An empty sample gives 0 and clears the preview below.
  const int32_t w = int32_t(std::min<int64_t>(8000, Round((long double)charWidth * sample.size() * 1.3L)));
  const int32_t h = std::min(8000, charHeight);
  if (w <= 0 || h <= 0) {
    FPreview = QImage();
    FPreviewLabel->clear();
    return;
  }
  FPreview = QImage(w, h, QImage::Format_RGB32);
  FPreview.fill(Qt::white);
  QPainter p(&FPreview);
  // The checker size grows with the image: 260 by 40 gives 300 / 15 + 2 = 22. Adding 2 also keeps
  // the loop step above zero for tiny images.
  const int32_t square = (w + h) / 15 + 2;
  for (int32_t y = 0; y < h; y += square)
    for (int32_t x = 0; x < w; x += square)
      if (((x / square) + (y / square)) % 2) p.fillRect(x, y, square, square, QColor(0xC0, 0xC0, 0xC0));
  QFont f(FontListBox1->SelectedFontName());
  f.setPixelSize(std::max(1, charHeight));
  f.setBold(CheckBox_Bold->isChecked());
  f.setItalic(CheckBox_Italic->isChecked());
  f.setUnderline(CheckBox_Underline->isChecked());
  f.setStrikeOut(CheckBox_Strikeout->isChecked());
  // The character width as a stretch of the face's own average width at this height.
  const int32_t natural = QFontMetrics(f).averageCharWidth();
  // The natural width is measured with the style set but before any stretch. If it is 10 and 15 is
  // wanted, the stretch is 150 percent; the clamp is the range setStretch accepts, and a zero
  // average leaves the face unstretched.
  if (natural > 0) f.setStretch(std::clamp(int(charWidth * 100 / natural), 1, 4000));
  p.setFont(f);
  p.setPen(TColorToQColor(PegtopColorBox1->Color()));
  // drawText takes the baseline, so the ascent puts the top of the text line at the image's top
  // edge.
  p.drawText(0, QFontMetrics(f).ascent(), sample);
  // Painting has to be finished before FPreview is read for the label.
  p.end();
  // Zoom is a percentage, 50 giving half size; zero or less counts as 100.
  const double zoom = Zoom > 0 ? Zoom / 100.0 : 1.0;
  FPreviewLabel->setPixmap(QPixmap::fromImage(
      zoom == 1.0 ? FPreview : FPreview.scaled(std::max(1, int(w * zoom)), std::max(1, int(h * zoom)))));
  // The scroll area does not resize its widget by default, so the label takes the pixmap's size
  // itself for the scroll range to fit.
  FPreviewLabel->adjustSize();
}
