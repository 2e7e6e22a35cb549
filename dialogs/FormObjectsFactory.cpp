/*
 * Builds picture objects from text: a month calendar on the first tab or free text on the second,
 * drawn with a chosen font, size and colour. Control changes lead to UpdatePreview, which draws
 * the current page over a checkerboard and shows it in a label. Creating draws the same page again
 * in black on white, pairs it with a block of the chosen colour and gives the double-width picture
 * to G_ObjectContainer. The controls and FColor are the shared state behind both drawings.
 * FCreating and FUpdating hold redraws back until showEvent has restored the saved settings.
 */
#include "dialogs/FormObjectsFactory.h"

#include <QtCore/QDate>
#include <QtCore/QLocale>
#include <QtGui/QCloseEvent>
#include <QtGui/QShowEvent>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QFontComboBox>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QSpinBox>
#include <QtWidgets/QTabWidget>

#include <algorithm>

#include "KG_Comps/ScreenAdjust.h"
#include "KG_Lib/Mypix.h"
#include "dialogs/FormInputQuery_Font.h"
#include "document/GlobalHelpers.h"
#include "document/KavroObject_Container.h"
#include "base/RegistrySettings.h"
#include "platform/vcl/Bitmap.h"
#include "platform/vcl/Canvas.h"
#include "platform/vcl/Numeric.h"
#include "platform/vcl/StringList.h"
#include "platform/win/Dialogs.h"

namespace {

const QString Section = QStringLiteral("TFormObjectsFactory");
// Text measured by SampleHeight; its height feeds the spacing of both pages, and it is not drawn.
const QString SampleText = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUWYZ");

// The range has to be set before the value, because QSpinBox clamps a value to its current range:
// with the default maximum of 99 a year such as 2024 would become 99.
QSpinBox* NewSpin(QWidget* Parent, const char* Name, int Min, int Max, int Value, int Step = 1) {
  auto* s = new QSpinBox(Parent);
  s->setObjectName(QLatin1String(Name));
  s->setRange(Min, Max);
  s->setSingleStep(Step);
  s->setValue(Value);
  return s;
}

// Uses the shared instance while there is one, checked at each call; otherwise a private one is
// built on first use and kept for the rest of the run.
const Tmypix& Pix() {
  if (G_Pixlib) return *G_Pixlib;
  static const Tmypix own(true);
  return own;
}

// Qt numbers the days Monday = 1 .. Sunday = 7; the start-day list begins with Sunday.
int QtDayOfListIndex(int Index) { return Index == 0 ? 7 : Index; }

}  // namespace

// Fills the controls with defaults before connecting them, so setting these values does not run
// the handlers. No preview is drawn here; the first one comes from showEvent.
TFormObjectsFactory::TFormObjectsFactory(QWidget* Parent) : TEditDialog(Parent), PreviewPicture(std::make_unique<TBitmap>()) {
  FUpdating = true;
  setObjectName(QStringLiteral("FormObjectsFactory"));
  setWindowTitle(QStringLiteral("Objects Factory: Create Custom Objects"));
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowStaysOnTopHint);
  const QLocale locale;
  auto* grid = new QGridLayout(this);

  PageControl1 = new QTabWidget(this);
  PageControl1->setObjectName(QStringLiteral("PageControl1"));
  auto* calendar = new QWidget;
  calendar->setObjectName(QStringLiteral("TabSheet1"));
  auto* cg = new QGridLayout(calendar);
  const QDate today = QDate::currentDate();
  UpDown1 = NewSpin(calendar, "UpDown1", -10000, 10000, today.year());
  ComboBox2 = new QComboBox(calendar);
  ComboBox2->setObjectName(QStringLiteral("ComboBox2"));
  for (int m = 1; m <= 12; ++m) ComboBox2->addItem(locale.standaloneMonthName(m, QLocale::LongFormat));
  ComboBox2->setCurrentIndex(today.month() - 1);
  ComboBox1 = new QComboBox(calendar);
  ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
  // Index 0 gives Qt day 7 (Sunday), index 1 gives day 1 (Monday), up to index 6 for Saturday.
  // CalendarCell uses the same conversion to read the choice back.
  for (int i = 0; i < 7; ++i) ComboBox1->addItem(locale.standaloneDayName(QtDayOfListIndex(i), QLocale::LongFormat));
  ComboBox1->setCurrentIndex(0);
  Updown_ColSpacing = NewSpin(calendar, "Updown_ColSpacing", 5, 200, 5, 5);
  Updown_RowSpacing = NewSpin(calendar, "Updown_RowSpacing", 5, 200, 5, 5);
  for (QSpinBox* s : {Updown_ColSpacing, Updown_RowSpacing}) s->setSuffix(QStringLiteral(" %"));
  cg->addWidget(new QLabel(QStringLiteral("Year:"), calendar), 0, 0);
  cg->addWidget(UpDown1, 0, 1);
  cg->addWidget(new QLabel(QStringLiteral("Month:"), calendar), 1, 0);
  cg->addWidget(ComboBox2, 1, 1);
  cg->addWidget(new QLabel(QStringLiteral("First day:"), calendar), 2, 0);
  cg->addWidget(ComboBox1, 2, 1);
  cg->addWidget(new QLabel(QStringLiteral("Columns spacing:"), calendar), 3, 0);
  cg->addWidget(Updown_ColSpacing, 3, 1);
  cg->addWidget(new QLabel(QStringLiteral("Rows spacing:"), calendar), 4, 0);
  cg->addWidget(Updown_RowSpacing, 4, 1);
  cg->setRowStretch(5, 1);
  PageControl1->addTab(calendar, QStringLiteral("Calendar"));

  auto* memo = new QWidget;
  memo->setObjectName(QStringLiteral("TabSheet2"));
  auto* mg = new QGridLayout(memo);
  Memo1 = new QPlainTextEdit(memo);
  Memo1->setObjectName(QStringLiteral("Memo1"));
  UpDown_LinePerc = NewSpin(memo, "UpDown_LinePerc", 5, 200, 5, 5);
  UpDown_LinePerc->setSuffix(QStringLiteral(" %"));
  BitBtn2 = new QPushButton(QStringLiteral("Load from Text file.."), memo);
  BitBtn2->setObjectName(QStringLiteral("BitBtn2"));
  BitBtn3 = new QPushButton(QStringLiteral("Save to Text file.."), memo);
  BitBtn3->setObjectName(QStringLiteral("BitBtn3"));
  mg->addWidget(Memo1, 0, 0, 1, 3);
  mg->addWidget(new QLabel(QStringLiteral("Line (%)"), memo), 1, 0);
  mg->addWidget(UpDown_LinePerc, 1, 1);
  mg->addWidget(BitBtn2, 2, 0, 1, 2);
  mg->addWidget(BitBtn3, 2, 2);
  // The tab order matters: the drawing code takes index 0 as the calendar and the other page as
  // the memo, and the saved Page value is this index.
  PageControl1->addTab(memo, QStringLiteral("Memo"));
  grid->addWidget(PageControl1, 0, 0, 2, 1);

  auto* look = new QWidget(this);
  auto* lg = new QGridLayout(look);
  lg->setContentsMargins(0, 0, 0, 0);
  FontComboBox1 = new QFontComboBox(look);
  FontComboBox1->setObjectName(QStringLiteral("FontComboBox1"));
  TFont arial;
  arial.Name = QStringLiteral("Arial");
  FontComboBox1->setCurrentFont(arial.ToQFont());
  UpDown3 = NewSpin(look, "UpDown3", 1, 1000, 20);
  CheckBox1 = new QCheckBox(QStringLiteral("Bold"), look);
  CheckBox2 = new QCheckBox(QStringLiteral("Italic"), look);
  CheckBox3 = new QCheckBox(QStringLiteral("Underline"), look);
  CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
  CheckBox2->setObjectName(QStringLiteral("CheckBox2"));
  CheckBox3->setObjectName(QStringLiteral("CheckBox3"));
  HSVBox1 = new THSVBox(look);
  HSVBox1->setObjectName(QStringLiteral("HSVBox1"));
  Shape_Color = new QPushButton(look);
  Shape_Color->setObjectName(QStringLiteral("Shape_Color"));
  Shape_Color->setFixedSize(40, 24);
  Shape_Color->setToolTip(QStringLiteral("Color"));
  lg->addWidget(new QLabel(QStringLiteral("Font Type"), look), 0, 0);
  lg->addWidget(FontComboBox1, 0, 1, 1, 3);
  lg->addWidget(new QLabel(QStringLiteral("Font Size"), look), 1, 0);
  lg->addWidget(UpDown3, 1, 1);
  lg->addWidget(CheckBox1, 2, 0);
  lg->addWidget(CheckBox2, 2, 1);
  lg->addWidget(CheckBox3, 2, 2);
  lg->addWidget(HSVBox1, 3, 0, 1, 2);
  lg->addWidget(Shape_Color, 3, 2, Qt::AlignTop);
  grid->addWidget(look, 0, 1);

  auto* previewBox = new QWidget(this);
  auto* pg = new QGridLayout(previewBox);
  pg->setContentsMargins(0, 0, 0, 0);
  pg->addWidget(new QLabel(QStringLiteral("Anteprima :"), previewBox), 0, 0);
  Image1 = new QLabel(previewBox);
  Image1->setObjectName(QStringLiteral("Image1"));
  Image1->setFixedSize(300, 160);
  Image1->setAlignment(Qt::AlignCenter);
  Image1->setFrameShape(QFrame::StyledPanel);
  pg->addWidget(Image1, 1, 0, 1, 2);
  BitBtn1 = new QPushButton(QStringLiteral("Create!"), previewBox);
  BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
  BitBtn4 = new QPushButton(QStringLiteral("Cancel"), previewBox);
  BitBtn4->setObjectName(QStringLiteral("BitBtn4"));
  pg->addWidget(BitBtn1, 2, 0);
  pg->addWidget(BitBtn4, 2, 1);
  grid->addWidget(previewBox, 1, 1);

  PageControl1->setCurrentIndex(1);
  SetColor(clBlack);

  // One handler serves all the plain controls; the signal arguments are dropped because the
  // drawing code reads the controls afresh.
  const auto redraw = [this] { UpdatePreview(); };
  connect(UpDown1, &QSpinBox::valueChanged, this, redraw);
  connect(ComboBox2, &QComboBox::currentIndexChanged, this, redraw);
  connect(ComboBox1, &QComboBox::currentIndexChanged, this, redraw);
  connect(Memo1, &QPlainTextEdit::textChanged, this, redraw);
  connect(FontComboBox1, &QFontComboBox::currentFontChanged, this, redraw);
  connect(UpDown3, &QSpinBox::valueChanged, this, redraw);
  for (QCheckBox* c : {CheckBox1, CheckBox2, CheckBox3}) connect(c, &QCheckBox::toggled, this, redraw);
  for (QSpinBox* s : {Updown_ColSpacing, Updown_RowSpacing, UpDown_LinePerc})
    connect(s, &QSpinBox::valueChanged, this, redraw);
  connect(PageControl1, &QTabWidget::currentChanged, this, [this] { PageControl1Change(); });
  HSVBox1->OnChange = [this](QObject*) {
    SetColor(HSVBox1->Color());
    UpdatePreview();
  };
  connect(Shape_Color, &QPushButton::clicked, this, [this] {
    // Works on a copy, so a cancelled colour choice leaves FColor and the preview as they were.
    int32_t c = int32_t(FColor);
    if (!ChooseColor(c)) return;
    SetColor(TColor(c));
    UpdatePreview();
  });
  connect(BitBtn2, &QPushButton::clicked, this, [this] {
    QString name;
    if (!PromptForFileName(name, QStringLiteral("Text files|*.txt"), QStringLiteral(".txt"))) return;
    // Failures are reported here because an exception must not escape from a slot into Qt's event
    // loop.
    try {
      LoadMemo(name);
    } catch (const std::exception& e) {
      MessageDlg(QString::fromUtf8(e.what()), mtError, {mbOK}, 0);
    }
  });
  connect(BitBtn3, &QPushButton::clicked, this, [this] {
    QString name;
    if (!PromptForFileName(name, QStringLiteral("Text files|*.txt"), QStringLiteral(".txt"), QString(), QString(), true))
      return;
    try {
      SaveMemo(name);
    } catch (const std::exception& e) {
      MessageDlg(QString::fromUtf8(e.what()), mtError, {mbOK}, 0);
    }
  });
  connect(BitBtn1, &QPushButton::clicked, this, [this] { BitBtn1Click(); });
  // Cancel drops the object but not the settings: close() leads to closeEvent, which saves them as
  // it does after a creation.
  connect(BitBtn4, &QPushButton::clicked, this, [this] { close(); });
  ScreenAdjust_AdaptForm(this, 800, 600, false, true);
  FUpdating = false;
}

TFormObjectsFactory::~TFormObjectsFactory() = default;

// Keeps FColor, the colour box and the swatch button in step. It does not redraw the preview, so
// callers that need that call UpdatePreview afterwards.
void TFormObjectsFactory::SetColor(TColor Color) {
  FColor = Color;
  HSVBox1->SetColor(Color);
  Shape_Color->setStyleSheet(QStringLiteral("background-color: rgb(%1,%2,%3)")
                                 .arg(GetRValue(Color))
                                 .arg(GetGValue(Color))
                                 .arg(GetBValue(Color)));
}

// Restores the settings with redraws blocked, then draws the preview once instead of once for each
// control that changes. FCreating must be cleared before that last call, or UpdatePreview would
// return at once.
void TFormObjectsFactory::showEvent(QShowEvent* Event) {
  const bool first = FCreating;
  FCreating = false;
  FUpdating = true;
  TEditDialog::showEvent(Event);
  // Spontaneous show events come from the window system, for example when a minimised window is
  // restored. Reading the settings then would overwrite choices not yet saved, so after the first
  // show they are read just when the program itself shows the dialog.
  if (first || !Event->spontaneous()) ReadSettings();
  FUpdating = false;
  UpdatePreview();
}

void TFormObjectsFactory::closeEvent(QCloseEvent* Event) {
  WriteSettings();
  TEditDialog::closeEvent(Event);
}

void TFormObjectsFactory::ReadSettings() {
  // With nothing saved yet, the defaults set in the constructor stay.
  if (!RegSectionExists(Section)) return;
  const QString font = RegReadString(Section, QStringLiteral("Font_name"), QString());
  if (!font.isEmpty()) FontComboBox1->setCurrentFont(QFont(font));
  // The fallback of 8 applies when the section exists without this value; with no section at all
  // the size stays at the constructor's 20.
  UpDown3->setValue(RegReadInteger(Section, QStringLiteral("Font_size"), 8));
  CheckBox1->setChecked(RegReadInteger(Section, QStringLiteral("Font_options_bold"), 0) != 0);
  CheckBox2->setChecked(RegReadInteger(Section, QStringLiteral("Font_options_italic"), 0) != 0);
  CheckBox3->setChecked(RegReadInteger(Section, QStringLiteral("Font_options_underline"), 0) != 0);
  SetColor(TColor(RegReadInteger(Section, QStringLiteral("Font_color"), int32_t(FColor))));
  UpDown_LinePerc->setValue(RegReadInteger(Section, QStringLiteral("Memo_LinePerc"), UpDown_LinePerc->value()));
  Updown_RowSpacing->setValue(RegReadInteger(Section, QStringLiteral("Cal_RowSpacingPerc"), Updown_RowSpacing->value()));
  Updown_ColSpacing->setValue(RegReadInteger(Section, QStringLiteral("Cal_ColSpacingPerc"), Updown_ColSpacing->value()));
  // A stored page outside the two tabs is pulled to the nearest one, so 5 becomes 1 and -1 becomes
  // 0.
  PageControl1->setCurrentIndex(
      std::clamp(RegReadInteger(Section, QStringLiteral("Page"), PageControl1->currentIndex()), 0, 1));
}

// The value names must match those in ReadSettings. Year, month, first day and the memo text are
// not saved, so a new dialog starts with the current month and an empty memo.
void TFormObjectsFactory::WriteSettings() {
  RegWriteString(Section, QStringLiteral("Font_name"), FontComboBox1->currentFont().family());
  RegWriteInteger(Section, QStringLiteral("Font_size"), UpDown3->value());
  RegWriteInteger(Section, QStringLiteral("Font_options_bold"), CheckBox1->isChecked() ? 1 : 0);
  RegWriteInteger(Section, QStringLiteral("Font_options_italic"), CheckBox2->isChecked() ? 1 : 0);
  RegWriteInteger(Section, QStringLiteral("Font_options_underline"), CheckBox3->isChecked() ? 1 : 0);
  RegWriteInteger(Section, QStringLiteral("Font_color"), int32_t(FColor));
  RegWriteInteger(Section, QStringLiteral("Memo_LinePerc"), UpDown_LinePerc->value());
  RegWriteInteger(Section, QStringLiteral("Cal_RowSpacingPerc"), Updown_RowSpacing->value());
  RegWriteInteger(Section, QStringLiteral("Cal_ColSpacingPerc"), Updown_ColSpacing->value());
  RegWriteInteger(Section, QStringLiteral("Page"), PageControl1->currentIndex());
}

void TFormObjectsFactory::PageControl1Change() { UpdatePreview(); }

void TFormObjectsFactory::LoadMemo(const QString& FileName) {
  TStringList lines;
  lines.LoadFromFile(FileName);
  QStringList text;
  for (int32_t i = 0; i < lines.Count(); ++i) text << lines.Strings(i);
  // The memo is replaced last, so a file that fails to load leaves the old text in place. The
  // change also triggers a redraw through textChanged.
  Memo1->setPlainText(text.join(QLatin1Char('\n')));
}

void TFormObjectsFactory::SaveMemo(const QString& FileName) const {
  TStringList lines;
  lines.SetText(Memo1->toPlainText());
  lines.SaveToFile(FileName);
}

// The size control is applied as a font height, not as a point size. Family, height and style come
// from the controls, while the colour is passed in because the preview and the created object use
// different ones.
TFont TFormObjectsFactory::ObjectFont(TColor Color) const {
  TFont font;
  font.Name = FontComboBox1->currentFont().family();
  font.SetHeight(UpDown3->value());
  font.Color = Color;
  font.Style = (CheckBox1->isChecked() ? fsBold : 0) | (CheckBox2->isChecked() ? fsItalic : 0) |
               (CheckBox3->isChecked() ? fsUnderline : 0);
  return font;
}

int32_t TFormObjectsFactory::SampleHeight() const {
  // A throwaway one-pixel bitmap supplies the canvas needed for measuring; its size has no effect
  // on the text height.
  TBitmap probe(1, 1, pf24bit);
  probe.Canvas().Font = ObjectFont(FColor);
  return probe.Canvas().TextHeight(SampleText);
}

void TFormObjectsFactory::DrawTextCell(TCanvas& Canvas, const QString& Text, const TFont& Font, int32_t Size, int32_t X,
                                       int32_t Y) const {
  // The font is assigned first and its height afterwards, since the assignment would otherwise
  // replace Size with the height held in Font.
  Canvas.Font = Font;
  Canvas.Font.SetHeight(Size);
  // A clear brush leaves the background visible between the letters. It also stays set on the
  // canvas, so the callers fill the ground before they draw the first cell.
  Canvas.Brush.Style = bsClear;
  Canvas.TextOut(X, Y, Text);
}

// Text for one cell of a 7 x 7 grid: row 0 holds the day names, rows 1 to 6 the weeks. Six weeks
// are enough, as at most 6 leading blanks and 31 days take 37 of the 42 cells.
QString TFormObjectsFactory::CalendarCell(int32_t R, int32_t C) const {
  const int start = QtDayOfListIndex(ComboBox1->currentIndex());
  // Wraps within Qt's 1..7. With Sunday first, start is 7: column 0 gives 6 % 7 + 1 = 7 (Sunday)
  // and column 1 gives 7 % 7 + 1 = 1 (Monday).
  if (R == 0) return QLocale().standaloneDayName((start - 1 + C) % 7 + 1, QLocale::ShortFormat);
  const QDate first(UpDown1->value(), ComboBox2->currentIndex() + 1, 1);
  // The year control can reach 0, a year QDate does not have; the grid then shows its headings
  // alone.
  if (!first.isValid()) return {};
  // Cells before the first of the month in the first week row stay empty.
  const int lead = (first.dayOfWeek() - start + 7) % 7;
  // For a month starting on Wednesday (3) with Sunday first (7), lead is (3 - 7 + 7) % 7 = 3. Row
  // 1, column 3 is then day 1, and column 0 gives -2, which stays empty. Adding 7 before the
  // remainder keeps lead from going negative.
  const int day = (R - 1) * 7 + C - lead + 1;
  return day >= 1 && day <= first.daysInMonth() ? QString::number(day) : QString();
}

void TFormObjectsFactory::DrawCalendar(TBitmap& Bitmap, TColor Color, bool ForPreview) {
  const int32_t size = UpDown3->value(), h = SampleHeight();
  // The spacing percentages apply to the measured text height and are added to a base cell taken
  // from the font size. With size 20, a measured height of 23 and 5 % spacing, cw is 1 + 22 + 20 =
  // 43 and ch is 1 + 20 = 21, so the bitmap is 301 x 147.
  const int32_t cw = int32_t(Round(Updown_ColSpacing->value() / 100.0 * h)) + int32_t(Round(size * 1.1)) + size;
  const int32_t ch = int32_t(Round(Updown_RowSpacing->value() / 100.0 * h)) + size;
  Bitmap.SetPixelFormat(pf24bit);
  Bitmap.SetSize(7 * cw, 7 * ch);
  Bitmap.Canvas().Brush.Color = clWhite;
  Bitmap.Canvas().Brush.Style = bsSolid;
  Bitmap.Canvas().FillRect({0, 0, Bitmap.Width(), Bitmap.Height()});
  // The checkerboard covers the white ground and must come before the text. Without it the result
  // is text on plain white, the form BitBtn1Click copies into the object.
  if (ForPreview) {
    const TRect all{0, 0, Bitmap.Width(), Bitmap.Height()};
    Pix().DrawCheckerboard(Bitmap, all, all, 2 * size, 0, 0);
  }
  const TFont font = ObjectFont(Color);
  for (int32_t r = 0; r < 7; ++r)
    for (int32_t c = 0; c < 7; ++c) DrawTextCell(Bitmap.Canvas(), CalendarCell(r, c), font, size, c * cw + 4, r * ch);
}

void TFormObjectsFactory::DrawMemo(TBitmap& Bitmap, TColor Color, bool ForPreview) {
  const int32_t size = UpDown3->value(), h = SampleHeight();
  // The percentage is extra space on top of the text height: 23 pixels at 5 % give a line step of
  // 24.
  const int32_t lh = h + int32_t(Round(UpDown_LinePerc->value() / 100.0 * h));
  const QStringList lines = Memo1->toPlainText().split(QLatin1Char('\n'));
  const TFont font = ObjectFont(Color);
  TBitmap probe(1, 1, pf24bit);
  probe.Canvas().Font = font;
  int32_t w = 0;
  for (const QString& line : lines) w = std::max(w, probe.Canvas().TextWidth(line));
  // An empty memo, or one of blank lines alone, leaves Bitmap untouched. Both callers rely on
  // this: the preview keeps its white square, and BitBtn1Click finds its bitmap still empty.
  if (w == 0) return;
  Bitmap.SetPixelFormat(pf24bit);
  // The widest line sets the width, with 5 spare pixels at the right. Blank lines count towards
  // the height, so gaps between paragraphs are kept.
  Bitmap.SetSize(w + 5, int32_t(lines.size()) * lh);
  Bitmap.Canvas().Brush.Color = clWhite;
  Bitmap.Canvas().Brush.Style = bsSolid;
  Bitmap.Canvas().FillRect({0, 0, Bitmap.Width(), Bitmap.Height()});
  if (ForPreview) {
    const TRect all{0, 0, Bitmap.Width(), Bitmap.Height()};
    Pix().DrawCheckerboard(Bitmap, all, all, 2 * size, 0, 0);
  }
  for (qsizetype n = 0; n < lines.size(); ++n) DrawTextCell(Bitmap.Canvas(), lines[n], font, size, 0, int32_t(n) * lh);
}

void TFormObjectsFactory::UpdatePreview() {
  if (FCreating || FUpdating) return;
  // Starts from a fresh white square, which is what remains visible when DrawMemo has nothing to
  // draw.
  PreviewPicture = std::make_unique<TBitmap>(100, 100, pf24bit);
  PreviewPicture->Canvas().Brush.Color = clWhite;
  PreviewPicture->Canvas().FillRect({0, 0, 100, 100});
  if (PageControl1->currentIndex() == 0)
    DrawCalendar(*PreviewPicture, FColor, true);
  else
    DrawMemo(*PreviewPicture, FColor, true);
  const QImage image = BitmapToQImage(*PreviewPicture);
  // Pictures are shrunk to fit but never enlarged. A 301 x 147 calendar is one pixel too wide for
  // the 300 x 160 label and is scaled down, while a smaller picture is shown at its own size.
  Image1->setPixmap(QPixmap::fromImage(image.width() > Image1->width() || image.height() > Image1->height()
                                           ? image.scaled(Image1->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation)
                                           : image));
}

// Draws in black whatever colour is chosen, because the colour goes into a separate half of the
// object picture.
void TFormObjectsFactory::BitBtn1Click() {
  const bool calendar = PageControl1->currentIndex() == 0;
  TBitmap text;
  if (calendar)
    DrawCalendar(text, clBlack, false);
  else
    DrawMemo(text, clBlack, false);
  // With no text to draw, the dialog stays open and the container is not touched.
  if (text.Empty()) return;
  const int32_t w = text.Width(), h = text.Height();
  // The left half is a solid block of the chosen colour and the right half the black-on-white
  // text. A 301 x 147 calendar thus becomes a 602 x 147 object.
  TBitmap object(2 * w, h, pf24bit);
  object.Canvas().Brush.Color = FColor;
  object.Canvas().Brush.Style = bsSolid;
  object.Canvas().FillRect({0, 0, w, h});
  object.Canvas().CopyRect({w, 0, 2 * w, h}, text.Canvas(), {0, 0, w, h});
  // The object bitmap is a local that ends with this method, so the pointer is good for the length
  // of this call. Without a container nothing is stored, yet the dialog still closes.
  if (G_ObjectContainer)
    G_ObjectContainer->SetObjectImage(-1, calendar ? QStringLiteral("Calendar") : QStringLiteral("Text Memo"), &object);
  close();
}
