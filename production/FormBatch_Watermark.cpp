/*
 * Edits a two-line text watermark and keeps it in a settings section. The constructor fills
 * Watermark1 with defaults, builds the controls, lets LoadSettings override the defaults and has
 * ShowWatermark copy the result into the controls. While the window is open, font name, size,
 * style and colour gather in FontDialog1, and Watermark1 stays unchanged until OK. BitBtn1Click
 * then copies the controls into Watermark1, saves it, closes the window and calls OnApply.
 */
#include "production/FormBatch_Watermark.h"

#include <QtWidgets/QCheckBox>
#include <QtWidgets/QFontComboBox>
#include <QtWidgets/QFontDialog>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMenu>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QSpinBox>
#include <QtWidgets/QStyle>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

#include "platform/vcl/SpeedButton.h"
#include "KG_Comps/ScreenAdjust.h"
#include "dialogs/FormInputQuery_Font.h"
#include "dialogs/FrameButtons.h"
#include "base/RecentLists.h"
#include "base/RegistrySettings.h"
#include "platform/win/ModalForms.h"

namespace {

// Indexed by the menu tag; the same text serves as the menu caption and as what is put into the
// line.
const char* const AutoCaptions[3] = {"<<FileName>>", "<<FileDate>>", "<<ExifSummary>>"};
// Indexed by the frame's position number and searched in reverse by PositionOfAlign. Each anchor
// appears once, so a position survives the trip to an anchor and back.
const TWatermarkAlign PositionAligns[9] = {waTopLeft,    waTopRight,   waCenter,     waBottomLeft, waBottomRight,
                                           waTopCenter,  waBottomCenter, waCenterRight, waCenterLeft};
// Runs parallel to Styles: entry i of one belongs to entry i of the other when loading and saving.
const char* const StyleKeys[4] = {"Font_options_bold", "Font_options_italic", "Font_options_underline",
                                  "Font_options_strikeout"};
const TFontStyle Styles[4] = {fsBold, fsItalic, fsUnderline, fsStrikeOut};

}  // namespace

// A fixed name, so the settings are found without a window and stay the same if the window is
// retitled.
QString TFormBatch_Watermark::Section() {
  return Path_Join(QStringLiteral("Batch"), QStringLiteral("TFormBatch_Watermark"));
}

// A position outside 0 to 8 gives the bottom centre, the same anchor the constructor starts with.
TWatermarkAlign TFormBatch_Watermark::AlignOfPosition(int32_t Position) {
  return Position >= 0 && Position < 9 ? PositionAligns[Position] : waBottomCenter;
}

// Looks the anchor up in PositionAligns, so waCenter gives 2 and waBottomCenter gives 6. An anchor
// that is not in the table returns Current.
int32_t TFormBatch_Watermark::PositionOfAlign(TWatermarkAlign Align, int32_t Current) {
  for (int32_t p = 0; p < 9; ++p)
    if (PositionAligns[p] == Align) return p;
  return Current;
}

TFormBatch_Watermark::TFormBatch_Watermark(QWidget* Parent) : QDialog(Parent) {
  setObjectName(QStringLiteral("TFormBatch_Watermark"));
  setWindowTitle(QStringLiteral("Batch Watermark Options"));
  // These defaults must be in place before LoadSettings, which passes most of them as the fallback
  // for a missing key. Blend mode and shadow percent are neither loaded nor saved, so the values
  // here stand unless a caller changes Watermark1.
  Watermark1.Alignedto = waBottomCenter;
  Watermark1.BlendMode = wbwatercolor;
  Watermark1.Shadowmode = wsnone;
  Watermark1.ShadowPercent = 7;
  Watermark1.XMarginPercent = 1;
  Watermark1.YMarginPercent = 1;
  Watermark1.WatermarkFont.Name = QStringLiteral("times New Roman");
  Watermark1.WatermarkFont.SetHeight(-21);
  Watermark1.WatermarkFont.Color = clBlack;
  // The empty second entry keeps the list at two lines, matching the two editors.
  Watermark1.WatermarkLines = {QStringLiteral("<<FileName>>"), QString()};

  auto* v = new QVBoxLayout(this);
  auto* g = new QGridLayout;
  v->addLayout(g);
  // One menu serves both lines; PopupFor records which line it was opened for.
  PopupMenu_AutoCaptions = new QMenu(this);
  PopupMenu_AutoCaptions->setObjectName(QStringLiteral("PopupMenu_AutoCaptions"));
  const char* items[3] = {"FileName1", "FileDate1", "ExifSummary1"};
  for (int32_t tag = 0; tag < 3; ++tag) {
    QAction* a = PopupMenu_AutoCaptions->addAction(QString::fromLatin1(AutoCaptions[tag]));
    a->setObjectName(QString::fromLatin1(items[tag]));
    // The tag is captured by value, so each action keeps its own number after the loop ends.
    connect(a, &QAction::triggered, this, [this, tag] { FileName1Click(tag); });
  }
  // Takes the member pointers by reference and fills them in, so Line1, Image1 and their
  // counterparts are valid only after the calls below.
  auto lineRow = [&](int32_t row, const char* caption, const char* hint, QLineEdit*& line, QToolButton*& image,
                     const char* name, const char* imageName) {
    g->addWidget(new QLabel(QString::fromLatin1(caption), this), row, 0);
    line = new QLineEdit(this);
    line->setObjectName(QString::fromLatin1(name));
    line->setToolTip(QString::fromLatin1(hint));
    g->addWidget(line, row, 1, 1, 3);
    image = new QToolButton(this);
    image->setObjectName(QString::fromLatin1(imageName));
    image->setIcon(style()->standardIcon(QStyle::SP_FileDialogDetailedView));
    image->setToolTip(QStringLiteral("Presets"));
    g->addWidget(image, row, 4);
  };
  lineRow(0, "Line 1 Text:", "Enter here the first line of text (can be empty)", Line1, Image1, "Line1", "Image1");
  lineRow(1, "Line 2 Text:", "Enter here the second line of text (can be empty)", Line2, Image2, "Line2", "Image2");

  g->addWidget(new QLabel(QStringLiteral("Font"), this), 2, 0);
  sFontComboBox1 = new QFontComboBox(this);
  sFontComboBox1->setObjectName(QStringLiteral("sFontComboBox1"));
  g->addWidget(sFontComboBox1, 2, 1, 1, 3);
  SpeedButton1 = new QToolButton(this);
  SpeedButton1->setObjectName(QStringLiteral("SpeedButton1"));
  SpeedButton1->setText(QStringLiteral(".."));
  SpeedButton1->setToolTip(QStringLiteral("Choose font size"));
  g->addWidget(SpeedButton1, 2, 4);

  g->addWidget(new QLabel(QStringLiteral("Color"), this), 3, 0);
  Shape_Color = new TPegtopColorBox(this);
  Shape_Color->setObjectName(QStringLiteral("Shape_Color"));
  Shape_Color->setFixedSize(40, 22);
  g->addWidget(Shape_Color, 3, 1);
  g->addWidget(new QLabel(QStringLiteral("Opacity"), this), 3, 2);
  SpinEdit_Amount = new QSpinBox(this);
  SpinEdit_Amount->setObjectName(QStringLiteral("SpinEdit_Amount"));
  // Shows opacity, the complement of the stored Transparence: 100 here means a Transparence of 0.
  SpinEdit_Amount->setRange(0, 100);
  SpinEdit_Amount->setValue(100);
  SpinEdit_Amount->setToolTip(QStringLiteral("Additional Transparence"));
  g->addWidget(SpinEdit_Amount, 3, 3);

  auto* row = new QHBoxLayout;
  auto* checks = new QVBoxLayout;
  CheckBox_Autosize = new QCheckBox(QStringLiteral("Autosize"), this);
  CheckBox_Autosize->setObjectName(QStringLiteral("CheckBox_Autosize"));
  CheckBox_Autosize->setToolTip(QStringLiteral("The Text size will be kept proportional to the picture size"));
  CheckBox_Shadow = new QCheckBox(QStringLiteral("Drop Shadow"), this);
  CheckBox_Shadow->setObjectName(QStringLiteral("CheckBox_Shadow"));
  CheckBox_Shadow->setToolTip(QStringLiteral("The Watermark will have a shadow"));
  checks->addWidget(CheckBox_Autosize);
  checks->addWidget(CheckBox_Shadow);
  checks->addStretch(1);
  row->addLayout(checks);
  Framebuttons1 = new TFrameButtons(this);
  Framebuttons1->setObjectName(QStringLiteral("Framebuttons1"));
  Framebuttons1->setToolTip(QStringLiteral("Choose the location of the Watermark"));
  // The middle column sits in the frame's middle.
  const int32_t middle = (Framebuttons1->width() - Framebuttons1->SpeedButton_Center->width()) / 2;
  // Only x changes; each button keeps its own row.
  for (TSpeedButton* b : {Framebuttons1->SpeedButton_Center, Framebuttons1->SpeedButton_T, Framebuttons1->SpeedButton_B})
    b->move(middle, b->y());
  row->addWidget(Framebuttons1);
  v->addLayout(row);

  BitBtn1 = new QPushButton(QStringLiteral("Ok"), this);
  BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
  BitBtn1->setDefault(true);
  v->addWidget(BitBtn1, 0, Qt::AlignRight);

  connect(Image1, &QToolButton::clicked, this, [this] { Image1Click(); });
  connect(Image2, &QToolButton::clicked, this, [this] { Image2Click(); });
  connect(SpeedButton1, &QToolButton::clicked, this, [this] { SpeedButton1Click(); });
  connect(sFontComboBox1, &QFontComboBox::currentFontChanged, this, [this] { sFontComboBox1Change(); });
  Shape_Color->OnChange = [this](QObject*) { Shape_ColorChange(); };
  connect(BitBtn1, &QPushButton::clicked, this, [this] { BitBtn1Click(); });

  ScreenAdjust_AdaptForm(this, 800, 600, true, true);
  // The frame's buttons are placed freely and were scaled with the window: the frame follows them.
  Framebuttons1->setFixedSize(QSize(Framebuttons1->childrenRect().right(), Framebuttons1->childrenRect().bottom()) + QSize(6, 6));
  // Gives FileName1Click a target even before either preset button has been pressed.
  FMenuTarget = Line1;
  // Runs after the controls exist and are connected, since ShowWatermark writes into them. The
  // font and colour handlers that may fire meanwhile touch FontDialog1 only.
  if (RegSectionExists(Section())) LoadSettings();
  ShowWatermark();
}

// Overrides Watermark1 key by key. The two lines fall back to empty text, not to the constructor's
// caption, when their keys are missing.
void TFormBatch_Watermark::LoadSettings() {
  const QString s = Section();
  Watermark1.WatermarkLines = {RegReadString(s, QStringLiteral("Line1"), QString()),
                               RegReadString(s, QStringLiteral("Line2"), QString())};
  TFont& font = Watermark1.WatermarkFont;
  font.Color = TColor(RegReadInteger(s, QStringLiteral("Color"), int32_t(font.Color)));
  // Clamped while still signed: a stored negative number cast straight to uint32_t would become
  // huge.
  Watermark1.Transparence =
      uint32_t(std::clamp(RegReadInteger(s, QStringLiteral("Transparence"), int32_t(Watermark1.Transparence)), 0, 100));
  font.Name = RegReadString(s, QStringLiteral("Font_name"), font.Name);
  font.SetSize(std::clamp(RegReadInteger(s, QStringLiteral("Font_size"), font.Size()), 1, 1000));
  Watermark1.Autoscale = RegReadInteger(s, QStringLiteral("Autosize"), Watermark1.Autoscale ? 1 : 0) == 1;
  // Bits are only added, so a stored 0 does not clear a style the font already has.
  for (int32_t i = 0; i < 4; ++i)
    if (RegReadInteger(s, QString::fromLatin1(StyleKeys[i]), 0) == 1) font.Style |= Styles[i];
  Watermark1.Shadowmode = RegReadInteger(s, QStringLiteral("HasShadow"), 0) == 1 ? wsbottomright : wsnone;
  const int32_t align = RegReadInteger(s, QStringLiteral("AlignedTo"), int32_t(Watermark1.Alignedto));
  // A number outside the enum's range is ignored and the current anchor kept.
  if (align >= wanone && align <= waTopRight) Watermark1.Alignedto = TWatermarkAlign(align);
  // One stored percentage feeds both margins, rounded to a whole number: 1.6 becomes 2.
  Watermark1.XMarginPercent = int32_t(std::lround(RegReadFloat(s, QStringLiteral("Margin_Percent"), 1)));
  Watermark1.YMarginPercent = Watermark1.XMarginPercent;
}

// Copies Watermark1 into the controls; the size checks allow a list with fewer than two lines.
void TFormBatch_Watermark::ShowWatermark() {
  const QStringList& lines = Watermark1.WatermarkLines;
  if (lines.size() > 0) Line1->setText(lines[0]);
  if (lines.size() > 1) Line2->setText(lines[1]);
  Shape_Color->SetColor(Watermark1.WatermarkFont.Color);
  // The inverse of the step in BitBtn1Click: a Transparence of 30 shows as 70.
  SpinEdit_Amount->setValue(100 - int32_t(Watermark1.Transparence));
  FontDialog1 = Watermark1.WatermarkFont;
  sFontComboBox1->setCurrentFont(QFont(Watermark1.WatermarkFont.Name));
  // Setting the list may fire sFontComboBox1Change, which stores the family the list settled on.
  // This puts the watermark's own name back, which matters if that font is not installed.
  FontDialog1.Name = Watermark1.WatermarkFont.Name;
  CheckBox_Autosize->setChecked(Watermark1.Autoscale);
  CheckBox_Shadow->setChecked(Watermark1.Shadowmode != wsnone);
  // An anchor without a frame button leaves the frame's present position selected.
  Framebuttons1->SetPosition(Byte(PositionOfAlign(Watermark1.Alignedto, Framebuttons1->Position)));
}

// Writes the keys LoadSettings reads. Styles are written as 1 or 0, so switching one off replaces
// an earlier 1. The horizontal margin alone is saved, as loading copies it to the vertical one.
void TFormBatch_Watermark::SaveSettings() {
  const QString s = Section();
  const QStringList& lines = Watermark1.WatermarkLines;
  if (lines.size() > 0) RegWriteString(s, QStringLiteral("Line1"), lines[0]);
  if (lines.size() > 1) RegWriteString(s, QStringLiteral("Line2"), lines[1]);
  const TFont& font = Watermark1.WatermarkFont;
  RegWriteInteger(s, QStringLiteral("Color"), int32_t(font.Color));
  RegWriteInteger(s, QStringLiteral("Transparence"), int32_t(Watermark1.Transparence));
  RegWriteString(s, QStringLiteral("Font_name"), font.Name);
  RegWriteInteger(s, QStringLiteral("Font_size"), font.Size());
  for (int32_t i = 0; i < 4; ++i)
    RegWriteInteger(s, QString::fromLatin1(StyleKeys[i]), (font.Style & Styles[i]) != 0 ? 1 : 0);
  RegWriteInteger(s, QStringLiteral("Autosize"), Watermark1.Autoscale ? 1 : 0);
  RegWriteInteger(s, QStringLiteral("HasShadow"), Watermark1.Shadowmode != wsnone ? 1 : 0);
  RegWriteInteger(s, QStringLiteral("AlignedTo"), int32_t(Watermark1.Alignedto));
  RegWriteFloat(s, QStringLiteral("Margin_Percent"), Watermark1.XMarginPercent);
}

void TFormBatch_Watermark::PopupFor(QToolButton* Image, QLineEdit* Line) {
  // Must be set before the menu opens: popup returns at once and the choice arrives later in
  // FileName1Click.
  FMenuTarget = Line;
  PopupMenu_AutoCaptions->popup(Image->mapToGlobal(QPoint(0, 0)));
}

void TFormBatch_Watermark::Image1Click() { PopupFor(Image1, Line1); }
void TFormBatch_Watermark::Image2Click() { PopupFor(Image2, Line2); }

// Does nothing without a target or with a tag outside the caption table.
void TFormBatch_Watermark::FileName1Click(int32_t Tag) {
  if (FMenuTarget && Tag >= 0 && Tag < 3) FMenuTarget->setText(QString::fromLatin1(AutoCaptions[Tag]));
}

// Keeps FontDialog1 in step with the list, so the font dialog opens on the family chosen there.
void TFormBatch_Watermark::sFontComboBox1Change() { FontDialog1.Name = sFontComboBox1->currentFont().family(); }

void TFormBatch_Watermark::Shape_ColorChange() { FontDialog1.Color = Shape_Color->Color(); }

// The dialog works on a copy, so cancelling leaves FontDialog1 as it was. Colour is not part of a
// QFont and stays with the colour box.
void TFormBatch_Watermark::SpeedButton1Click() {
  QFontDialog dialog(FontDialog1.ToQFont(), this);
  dialog.setObjectName(QStringLiteral("FontDialog1"));
  if (ShowModalForm(dialog) != QDialog::Accepted) return;
  const QFont f = dialog.selectedFont();
  FontDialog1.Name = f.family();
  // pointSize returns -1 for a font sized in pixels; the old size is kept then.
  if (f.pointSize() > 0) FontDialog1.SetSize(f.pointSize());
  // Rebuilt from nothing, so a style switched off in the dialog is dropped.
  FontDialog1.Style = TFontStyles((f.bold() ? fsBold : 0) | (f.italic() ? fsItalic : 0) |
                                  (f.underline() ? fsUnderline : 0) | (f.strikeOut() ? fsStrikeOut : 0));
  // Shows the chosen family in the list, which matters because BitBtn1Click takes the name from
  // there.
  sFontComboBox1->setCurrentFont(QFont(FontDialog1.Name));
}

// Size and style come from FontDialog1, while name and colour are read again from their controls.
// Margins, blend mode and shadow percent pass through unchanged.
void TFormBatch_Watermark::BitBtn1Click() {
  Watermark1.WatermarkLines = {Line1->text(), Line2->text()};
  Watermark1.Transparence = uint32_t(100 - SpinEdit_Amount->value());
  FontDialog1.Name = sFontComboBox1->currentFont().family();
  FontDialog1.Color = Shape_Color->Color();
  Watermark1.WatermarkFont = FontDialog1;
  Watermark1.Autoscale = CheckBox_Autosize->isChecked();
  Watermark1.Shadowmode = CheckBox_Shadow->isChecked() ? wsbottomright : wsnone;
  // A frame position always maps to a real anchor, so a loaded wanone is replaced here by the
  // position the frame shows.
  Watermark1.Alignedto = AlignOfPosition(Framebuttons1->Position);
  SaveSettings();
  done(QDialog::Accepted);
  // Called last, when Watermark1 and the saved section already agree and the window is closed.
  if (OnApply) OnApply(this);
}
