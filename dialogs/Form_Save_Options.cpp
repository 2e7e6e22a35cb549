// The option pages of the save picture window: one page per file type, each moving its controls
// into the writer's parameters and back, and keeping its values in the window's settings.
#include <QtCore/QFileInfo>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QFormLayout>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QSlider>
#include <QtWidgets/QSpinBox>
#include <QtWidgets/QStackedWidget>
#include <QtWidgets/QTabWidget>
#include <QtWidgets/QToolButton>
#include <cmath>

#include "KG_Comps/PaletteGrid.h"
#include "KG_Comps/ScreenAdjust.h"
#include "base/RegistrySettings.h"
#include "dialogs/Form_Save.h"
#include "document/Kavro_Editor_Project_Types.h"
#include "platform/imaging/ImageEnIO.h"
#include "platform/vcl/FileRoad.h"
#include "platform/win/Dialogs.h"

namespace {

// Settings section that ReadOptionSettings and WriteOptionSettings share; with another name the
// values stored so far would no longer be found.
const QString Section = QStringLiteral("TForm_Save");
// The order is tied to the bits table in DeepColorsToParams and to DeepColorsItem, which work on
// the item number and not on the text.
const QStringList ColorsDeep = {QStringLiteral("16M (24 bits)"), QStringLiteral("256 (8 bits)"), QStringLiteral("16"),
                                QStringLiteral("B/W")};
// Item i stands for 8 - i bits per pixel: "256" is item 0 and gives 8 bits, "16" is item 4 and
// gives 4, "B/W" is item 7 and gives 1. A new item in the middle would shift that arithmetic for
// GIF and TGA.
const QStringList ColorsIndexed = {QStringLiteral("256 (8 bits)"), QStringLiteral("128"), QStringLiteral("64"),
                                   QStringLiteral("32"), QStringLiteral("16"), QStringLiteral("8"),
                                   QStringLiteral("4"), QStringLiteral("B/W")};
// The item number itself goes into BMP_Compression and PCX_Compression, so the order is part of
// what the writer receives.
const QStringList Uncompressed = {QStringLiteral("UNCOMPRESSED"), QStringLiteral("RLE")};
// Runs parallel to the items of CB_ICO_Sizes: item 2, "48 x 48", is side 48.
constexpr int IconSides[4] = {16, 32, 48, 64};

// The page of each format in PageControl1; every other format shows the "Other" page.
enum TPage { pgBMP, pgJPEG, pgTIFF, pgGIF, pgPNG, pgPCX, pgTGA, pgJP2, pgICO, pgOther };
// The result is used directly as an index into PageControl1, so the order of TPage has to equal
// the order in which BuildOptionPages adds its pages, from BMP at 0 to Other at 9.
TPage PageOf(TFileFormat FormatId) {
  switch (FormatId) {
    case TFileFormat::Bmp: return pgBMP;
    case TFileFormat::Jpeg: return pgJPEG;
    case TFileFormat::Tiff: return pgTIFF;
    case TFileFormat::Gif: return pgGIF;
    case TFileFormat::Png: return pgPNG;
    case TFileFormat::Pcx: return pgPCX;
    case TFileFormat::Targa: return pgTGA;
    case TFileFormat::Jpeg2000CodeStream: return pgJP2;
    case TFileFormat::Icon: return pgICO;
    default: return pgOther;
  }
}

// Filling an empty box selects its first item, so each list starts at item 0 before any setting is
// read.
QComboBox* Combo(QWidget* Parent, const QStringList& Items) {
  auto* c = new QComboBox(Parent);
  c->addItems(Items);
  return c;
}

// The range runs from 0 to Max inclusive, and QSpinBox pulls any value set later into it. Callers
// that pass a stored or loaded number rely on this bound.
QSpinBox* Spin(QWidget* Parent, int Max) {
  auto* s = new QSpinBox(Parent);
  s->setRange(0, Max);
  return s;
}

// The colour lists of BMP, TIFF and PCX: 24 bits, 256, 16 colours or black and white.
void DeepColorsToParams(int Item, TIOParams& p) {
  // Item 0 gives 3 samples of 8 bits, item 2 gives 1 sample of 4 bits. An empty selection (-1) is
  // treated like item 0, through the <= test and the clamp.
  static const int bits[4] = {8, 8, 4, 1};
  p.SamplesPerPixel = Item <= 0 ? 3 : 1;
  p.BitsPerSample = bits[std::clamp(Item, 0, 3)];
}
// Inverse of DeepColorsToParams: 1 sample of 4 bits gives item 2. Layouts the list cannot express,
// such as 4 samples or 1 sample of 6 bits, give -1, which SetItem ignores.
int DeepColorsItem(const TIOParams& p) {
  if (p.SamplesPerPixel == 3 && p.BitsPerSample == 8) return 0;
  if (p.SamplesPerPixel != 1) return -1;
  return p.BitsPerSample == 8 ? 1 : p.BitsPerSample == 4 ? 2 : p.BitsPerSample == 1 ? 3 : -1;
}
// Items that a mapping does not know leave the control as it is.
void SetItem(QComboBox* Box, int Item) {
  // The lower bound matters because setCurrentIndex(-1) would clear the selection instead of
  // keeping it.
  if (Item >= 0 && Item < Box->count()) Box->setCurrentIndex(Item);
}

}  // namespace

// Creates the controls without connecting them, so the initial values set here cause no previews.
// It has to run before ConnectOptionControls and before the methods that move values, since they
// all dereference these pointers. Each widget has a parent, and Qt's parent ownership frees it.
QWidget* TForm_Save::BuildOptionPages() {
  PageControl1 = new QStackedWidget(this);
  // A stacked widget asks for the room of its largest page; the Maximum policy keeps it from
  // growing taller than that when the window has height to spare.
  PageControl1->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
  // addWidget appends, so the order of the calls to this helper decides each page's index and must
  // follow TPage.
  auto page = [this](const QString& Title) {
    auto* box = new QGroupBox(Title, PageControl1);
    PageControl1->addWidget(box);
    return box;
  };
  auto form = [](QWidget* Box) {
    auto* f = new QFormLayout(Box);
    f->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    return f;
  };

  // BMP
  QWidget* p = page(QStringLiteral("BMP"));
  QFormLayout* f = form(p);
  CB_BMP_Colors = Combo(p, ColorsDeep);
  CB_BMP_Compression = Combo(p, Uncompressed);
  f->addRow(QStringLiteral("C&olors:"), CB_BMP_Colors);
  f->addRow(QStringLiteral("&Compression:"), CB_BMP_Compression);

  // JPEG
  p = page(QStringLiteral("JPEG"));
  auto* jpeg = new QHBoxLayout(p);
  auto* jl = new QFormLayout;
  IntEdit_JPG_Quality = Spin(p, 100);
  Slider_JPG_Quality = new QSlider(Qt::Horizontal, p);
  Slider_JPG_Quality->setRange(0, 100);
  Slider_JPG_Quality->setValue(100);
  auto* q = new QHBoxLayout;
  q->addWidget(IntEdit_JPG_Quality);
  q->addWidget(Slider_JPG_Quality, 1);
  // The row's field is a layout, which cannot be a label's buddy, so the label is made by hand and
  // its shortcut is pointed at the number edit.
  auto* qualityLabel = new QLabel(QStringLiteral("&Quality:"), p);
  qualityLabel->setBuddy(IntEdit_JPG_Quality);
  jl->addRow(qualityLabel, q);
  // JPEG_ColorSpace receives the item number unchanged, so these items may not be reordered on
  // their own.
  CB_Jpg_Photometry = Combo(p, {QStringLiteral("RGB"), QStringLiteral("GrayScale"), QStringLiteral("YCbCr"),
                                QStringLiteral("CMYK"), QStringLiteral("YCbCrK")});
  jl->addRow(QStringLiteral("P&hotometric:"), CB_Jpg_Photometry);
  jpeg->addLayout(jl, 1);
  auto* advanced = new QGroupBox(QStringLiteral(" Advanced "), p);
  auto* al = new QFormLayout(advanced);
  CB_JPG_DCT = Combo(advanced, {QStringLiteral("ISLOW"), QStringLiteral("IFAST"), QStringLiteral("FLOAT")});
  Spinedit_JPG_Smooth = Spin(advanced, 100);
  CheckBox_JPG_Huffman = new QCheckBox(QStringLiteral("&Optimal Huffman"), advanced);
  CheckBox_JPG_Progressive = new QCheckBox(QStringLiteral("P&rogressive"), advanced);
  al->addRow(QStringLiteral("&DCT method:"), CB_JPG_DCT);
  al->addRow(QStringLiteral("&Smoothing factor:"), Spinedit_JPG_Smooth);
  al->addRow(CheckBox_JPG_Huffman);
  al->addRow(CheckBox_JPG_Progressive);
  jpeg->addWidget(advanced);

  // TIFF
  p = page(QStringLiteral("TIFF"));
  f = form(p);
  CB_Tiff_Colors = Combo(p, ColorsDeep);
  // The item number is the value of TIFF_Compression, in both directions; the order here is the
  // mapping.
  CB_Tiff_Compression = Combo(p, {QStringLiteral("UNCOMPRESSED"), QStringLiteral("CCITT1D"), QStringLiteral("G3FAX1D"),
                                  QStringLiteral("G3FAX2D"), QStringLiteral("G4FAX"), QStringLiteral("LZW"),
                                  QStringLiteral("OLDJPEG"), QStringLiteral("JPEG"), QStringLiteral("PACKBITS"),
                                  QStringLiteral("ZIP"), QStringLiteral("DEFLATE")});
  // As with the compression, the item number is stored directly as TIFF_PhotometInterpret.
  CB_Tiff_Photometry = Combo(p, {QStringLiteral("WHITEISZERO/Gray"), QStringLiteral("BLACKISZERO/Gray"),
                                 QStringLiteral("RGB"), QStringLiteral("RGBPALETTE"), QStringLiteral("TRANSPMASK"),
                                 QStringLiteral("CMYK"), QStringLiteral("YCBCR"), QStringLiteral("CIELAB")});
  f->addRow(QStringLiteral("C&olors:"), CB_Tiff_Colors);
  f->addRow(QStringLiteral("&Compression:"), CB_Tiff_Compression);
  f->addRow(QStringLiteral("P&hotometric:"), CB_Tiff_Photometry);
  // Several pages in one file are not offered: the panel stays hidden.
  auto* tiffFrames = new QWidget(p);
  auto* tf = new QHBoxLayout(tiffFrames);
  // While this box is unchecked, EnableImageIndexFields holds the index next to it at 0.
  CheckBox_Tif_MultiPages = new QCheckBox(QStringLiteral("&Multi-Pages"), tiffFrames);
  Spinedit_Tiff_ImgIndex = Spin(tiffFrames, 100);
  tf->addWidget(CheckBox_Tif_MultiPages);
  tf->addWidget(new QLabel(QStringLiteral("&Image index:"), tiffFrames));
  // The label just added is the last item of the layout, so it is fetched from there to get its
  // buddy; this line must directly follow the addWidget of the label.
  static_cast<QLabel*>(tf->itemAt(tf->count() - 1)->widget())->setBuddy(Spinedit_Tiff_ImgIndex);
  tf->addWidget(Spinedit_Tiff_ImgIndex);
  tiffFrames->hide();
  f->addRow(tiffFrames);

  // GIF
  p = page(QStringLiteral("GIF"));
  auto* gif = new QHBoxLayout(p);
  auto* gl = new QFormLayout;
  CB_Gif_Colors = Combo(p, ColorsIndexed);
  CheckBox_Gif_Interalaced = new QCheckBox(QStringLiteral("I&nterlaced:"), p);
  CheckBox_Gif_Transparent = new QCheckBox(QStringLiteral("&Transparent"), p);
  Shape_Color_GIF_TranspColor = new QToolButton(p);
  Shape_Color_GIF_BgColor = new QToolButton(p);
  CheckBox_Gif_Dithering = new QCheckBox(QStringLiteral("Use &Dithering"), p);
  gl->addRow(QStringLiteral("&Colors:"), CB_Gif_Colors);
  gl->addRow(CheckBox_Gif_Interalaced);
  auto* tr = new QHBoxLayout;
  tr->addWidget(CheckBox_Gif_Transparent);
  auto* transpLabel = new QLabel(QStringLiteral("T&ransp. Color:"), p);
  transpLabel->setBuddy(Shape_Color_GIF_TranspColor);
  tr->addWidget(transpLabel);
  tr->addWidget(Shape_Color_GIF_TranspColor);
  tr->addStretch(1);
  gl->addRow(tr);
  gl->addRow(QStringLiteral("&Background:"), Shape_Color_GIF_BgColor);
  gl->addRow(CheckBox_Gif_Dithering);
  auto* gifFrames = new QWidget(p);
  auto* gff = new QHBoxLayout(gifFrames);
  // Works as on the TIFF page: unchecked, it keeps SpinEdit_Gif_ImageIdx at 0 and disabled.
  CheckBox_Gif_MultiFrames = new QCheckBox(QStringLiteral("&Multi-Frames"), gifFrames);
  SpinEdit_Gif_ImageIdx = Spin(gifFrames, 100);
  gff->addWidget(CheckBox_Gif_MultiFrames);
  gff->addWidget(new QLabel(QStringLiteral("&Image index:"), gifFrames));
  static_cast<QLabel*>(gff->itemAt(gff->count() - 1)->widget())->setBuddy(SpinEdit_Gif_ImageIdx);
  gff->addWidget(SpinEdit_Gif_ImageIdx);
  gifFrames->hide();
  gl->addRow(gifFrames);
  gif->addLayout(gl, 1);
  auto* gifPalette = new QGroupBox(QStringLiteral("Palette"), p);
  auto* gp = new QVBoxLayout(gifPalette);
  // ParamsToControls fills this grid from the parameters' ColorMap; ControlsToParams reads nothing
  // back from it.
  PaletteGrid_GIF = new TPaletteGrid(gifPalette);
  PaletteGrid_GIF->setToolTip(QStringLiteral("Custom Palette"));
  PaletteGrid_GIF->SetNumberOfColors(256);
  PaletteGrid_GIF->setMinimumSize(128, 96);
  gp->addWidget(PaletteGrid_GIF);
  gif->addWidget(gifPalette);

  // PNG
  p = page(QStringLiteral("PNG"));
  auto* png = new QHBoxLayout(p);
  auto* pl = new QFormLayout;
  // Items 0 and 1 are the 4 and 3 sample layouts. From item 2 on the depth is 10 - item bits:
  // "256" is item 2 and gives 8, "B/W" is item 9 and gives 1.
  CB_PNG_Colors = Combo(p, {QStringLiteral("32 bits (24 bits + alpha channel)"), QStringLiteral("24 bits"),
                            QStringLiteral("256 (8 bits)"), QStringLiteral("128"), QStringLiteral("64"),
                            QStringLiteral("32"), QStringLiteral("16"), QStringLiteral("8"), QStringLiteral("4"),
                            QStringLiteral("B/W")});
  CheckBox_PNG_Interlaced = new QCheckBox(QStringLiteral("I&nterlaced:"), p);
  pl->addRow(QStringLiteral("&Colors:"), CB_PNG_Colors);
  pl->addRow(CheckBox_PNG_Interlaced);
  // Background and transparent colour are kept, not offered.
  Shape_Color_PNG_BgColor = new QToolButton(p);
  Shape_Color_PNG_TransparentColor = new QToolButton(p);
  CheckBox_PNG_Transparent = new QCheckBox(p);
  for (QWidget* w : std::initializer_list<QWidget*>{Shape_Color_PNG_BgColor, Shape_Color_PNG_TransparentColor,
                                                    CheckBox_PNG_Transparent})
    w->hide();
  png->addLayout(pl, 1);
  // The tab order counts: ParamsToControls shows and hides the palette tab by its index, 1.
  PNG_Advanced = new QTabWidget(p);
  auto* compression = new QWidget(PNG_Advanced);
  auto* cl = new QFormLayout(compression);
  CB_PNG_Filter = Combo(compression, {QStringLiteral("None"), QStringLiteral("Sub"), QStringLiteral("Paeth")});
  // Ten entries whose position is the number stored in PNG_Compression: "None" is 0, "1" to "8"
  // stand at their own number and "Max" is 9.
  QStringList levels = {QStringLiteral("None")};
  for (int i = 1; i <= 8; ++i) levels << QString::number(i);
  levels << QStringLiteral("Max");
  CB_Png_Compression = Combo(compression, levels);
  cl->addRow(QStringLiteral("&Filter"), CB_PNG_Filter);
  cl->addRow(QStringLiteral("Co&mpression"), CB_Png_Compression);
  PNG_Advanced->addTab(compression, QStringLiteral("Compression"));
  PaletteGrid_PNG = new TPaletteGrid(PNG_Advanced);
  PaletteGrid_PNG->SetNumberOfColors(256);
  PaletteGrid_PNG->setMinimumSize(128, 80);
  PNG_Advanced->addTab(PaletteGrid_PNG, QStringLiteral("Palette"));
  png->addWidget(PNG_Advanced);

  // PCX
  p = page(QStringLiteral("PCX"));
  f = form(p);
  CB_PCX_Colors = Combo(p, ColorsDeep);
  CB_PCX_Compression = Combo(p, Uncompressed);
  f->addRow(QStringLiteral("C&olors:"), CB_PCX_Colors);
  f->addRow(QStringLiteral("&Compression:"), CB_PCX_Compression);

  // TGA
  p = page(QStringLiteral("TGA"));
  f = form(p);
  // Shares the indexed list with GIF, so both pages use the same 8 - item rule.
  CB_TGA_Colors = Combo(p, ColorsIndexed);
  CheckBox_TGA_Compression = new QCheckBox(QStringLiteral("Compression:"), p);
  Edit_TGA_Author = new QLineEdit(p);
  Edit_TGA_Description = new QLineEdit(p);
  f->addRow(QStringLiteral("&Colors:"), CB_TGA_Colors);
  f->addRow(CheckBox_TGA_Compression);
  f->addRow(QStringLiteral("&Author:"), Edit_TGA_Author);
  f->addRow(QStringLiteral("&Description:"), Edit_TGA_Description);

  // JPEG 2000
  p = page(QStringLiteral("JPEG2000"));
  f = form(p);
  // A percentage: ControlsToParams divides it by 100 to get J2000_Rate.
  IntEdit_jp2_quality = Spin(p, 100);
  Slider_jp2_quality = new QSlider(Qt::Horizontal, p);
  Slider_jp2_quality->setRange(0, 100);
  Slider_jp2_quality->setValue(100);
  auto* q2 = new QHBoxLayout;
  q2->addWidget(IntEdit_jp2_quality);
  q2->addWidget(Slider_jp2_quality, 1);
  auto* quality2Label = new QLabel(QStringLiteral("&Quality:"), p);
  quality2Label->setBuddy(IntEdit_jp2_quality);
  f->addRow(quality2Label, q2);
  // This order differs from the numbers in J2000_ColorSpace, so the two are translated by a table
  // in ControlsToParams and by its inverse in ParamsToControls.
  CB_JP2_Photometry = Combo(p, {QStringLiteral("RGB"), QStringLiteral("YCbCr"), QStringLiteral("GrayScale")});
  f->addRow(QStringLiteral("P&hotometric:"), CB_JP2_Photometry);

  // ICO
  p = page(QStringLiteral("ICO"));
  f = form(p);
  // Keep the items in step with IconSides, which turns the item number into the side in pixels.
  CB_ICO_Sizes = Combo(p, {QStringLiteral("16 x 16"), QStringLiteral("32 x 32"), QStringLiteral("48 x 48"),
                           QStringLiteral("64 x 64")});
  SpinEdit_Ico_ImgIndex = Spin(p, 100);
  f->addRow(QStringLiteral("Size:"), CB_ICO_Sizes);
  f->addRow(QStringLiteral("&Image index:"), SpinEdit_Ico_ImgIndex);

  // Other
  p = page(QStringLiteral("Other"));
  auto* ol = new QVBoxLayout(p);
  Label1 = new QLabel(QStringLiteral("[ No Options ]"), p);
  Label1->setAlignment(Qt::AlignCenter);
  ol->addWidget(Label1);

  for (QToolButton* b : {Shape_Color_GIF_TranspColor, Shape_Color_GIF_BgColor, Shape_Color_PNG_BgColor,
                         Shape_Color_PNG_TransparentColor}) {
    b->setFixedSize(36, 18);
    b->setToolTip(QStringLiteral("Click to pick a colour"));
  }
  return PageControl1;
}

// Call it once, after BuildOptionPages: a second call would connect everything twice and run
// OptionChanged twice per change. From then on, code that sets controls itself has to hold Busy.
void TForm_Save::ConnectOptionControls() {
  const auto changed = [this] { OptionChanged(); };
  // currentIndexChanged also fires when code changes the selection, as do toggled and valueChanged
  // below, which is why OptionChanged tests Busy first.
  for (QComboBox* c : {CB_BMP_Colors, CB_BMP_Compression, CB_Jpg_Photometry, CB_JPG_DCT, CB_Tiff_Colors,
                       CB_Tiff_Compression, CB_Tiff_Photometry, CB_Gif_Colors, CB_PNG_Colors, CB_PNG_Filter,
                       CB_Png_Compression, CB_PCX_Colors, CB_PCX_Compression, CB_TGA_Colors, CB_JP2_Photometry,
                       CB_ICO_Sizes})
    connect(c, &QComboBox::currentIndexChanged, this, changed);
  for (QCheckBox* c : {CheckBox_JPG_Huffman, CheckBox_JPG_Progressive, CheckBox_Tif_MultiPages,
                       CheckBox_Gif_Interalaced, CheckBox_Gif_Transparent, CheckBox_Gif_Dithering,
                       CheckBox_Gif_MultiFrames, CheckBox_PNG_Interlaced, CheckBox_PNG_Transparent,
                       CheckBox_TGA_Compression})
    connect(c, &QCheckBox::toggled, this, changed);
  for (QSpinBox* s : {IntEdit_JPG_Quality, Spinedit_JPG_Smooth, Spinedit_Tiff_ImgIndex, SpinEdit_Gif_ImageIdx,
                      IntEdit_jp2_quality, SpinEdit_Ico_ImgIndex})
    connect(s, &QSpinBox::valueChanged, this, changed);
  // textEdited reports typing only, so the setText calls in ParamsToControls do not come back
  // here.
  for (QLineEdit* e : {Edit_TGA_Author, Edit_TGA_Description}) connect(e, &QLineEdit::textEdited, this, changed);
  // A slider's position goes to its number edit, which reports the change.
  connect(Slider_JPG_Quality, &QSlider::valueChanged, IntEdit_JPG_Quality, &QSpinBox::setValue);
  // The way back, from number edit to slider, goes through OptionChanged and ParamsToControls.
  // That sets the slider to the value it already has or should have, and an unchanged value emits
  // no signal, so the pair does not loop.
  connect(Slider_jp2_quality, &QSlider::valueChanged, IntEdit_jp2_quality, &QSpinBox::setValue);
  // The button is only a swatch; the colour itself lives in the member that PickColor gets by
  // reference. The PNG swatches are hidden and get no connection.
  connect(Shape_Color_GIF_TranspColor, &QToolButton::clicked, this,
          [this] { PickColor(Shape_Color_GIF_TranspColor, GIF_TranspColor); });
  connect(Shape_Color_GIF_BgColor, &QToolButton::clicked, this, [this] { PickColor(Shape_Color_GIF_BgColor, GIF_BgColor); });
}

// Splits the colour into its three channels for the style sheet: 0x0000FF has its low byte set,
// which is red, and gives rgb(255,0,0). It changes only the look of the button, not the stored
// colour.
void TForm_Save::SetColorBox(QToolButton* Box, TColor Color) {
  Box->setStyleSheet(QStringLiteral("background-color: rgb(%1,%2,%3);")
                         .arg(GetRValue(Color))
                         .arg(GetGValue(Color))
                         .arg(GetBValue(Color)));
}

// Color refers to a member of the window. A cancelled dialog leaves it untouched and triggers
// nothing.
void TForm_Save::PickColor(QToolButton* Box, TColor& Color) {
  int32_t c = int32_t(Color);
  if (!ChooseColor(c)) return;
  // The member must be set before OptionChanged runs, because ControlsToParams copies it into the
  // parameters and ParamsToControls then repaints the swatches from there.
  Color = TColor(c);
  SetColorBox(Box, Color);
  OptionChanged();
}

// Central reaction to a change by the user: fix the index fields, move the controls into the
// parameters, show the result again and renew the preview.
void TForm_Save::OptionChanged() {
  // Setting controls from code emits the same signals as the user does; without this test
  // ParamsToControls would re-enter this method.
  if (Busy) return;
  // Has to come before ControlsToParams, so that unticking a multi-frame box has already put the
  // index back to 0 when it is read.
  EnableImageIndexFields();
  // Remembered because ControlsToParams overwrites it. Going from frame 0 to 2 of an existing GIF
  // calls RefreshOnFile, unless FOnFileIndex is already 2.
  const int32_t before = SaveIO->Params.ImageIndex;
  ControlsToParams();
  // Writing the parameters back brings dependent controls into line, such as the slider next to
  // its number edit, the palette grid and the visible PNG tabs.
  Busy = true;
  ParamsToControls();
  Busy = false;
  // Another frame of the target file is the one that would be overwritten.
  if ((FormatId == TFileFormat::Gif || FormatId == TFileFormat::Tiff || FormatId == TFileFormat::Icon) &&
      SaveIO->Params.ImageIndex != before && SaveIO->Params.ImageIndex != FOnFileIndex && FileRoad_Exists(FullFileName))
    RefreshOnFile();
  // Comes last, so that the preview is made with the updated parameters.
  MakePreview();
}

// Ties each index field to its check box. The icon page has no such box, so its index stays free.
void TForm_Save::EnableImageIndexFields() {
  // The earlier state is put back at the end instead of false, so a caller that already holds Busy
  // keeps its protection.
  const bool busy = Busy;
  Busy = true;
  for (auto [check, spin] : {std::pair{CheckBox_Gif_MultiFrames, SpinEdit_Gif_ImageIdx},
                             std::pair{CheckBox_Tif_MultiPages, Spinedit_Tiff_ImgIndex}}) {
    // Disabling alone would leave the old number to be read by ControlsToParams; the reset to the
    // minimum, 0, selects the first image.
    spin->setEnabled(check->isChecked());
    if (!check->isChecked()) spin->setValue(spin->minimum());
  }
  Busy = busy;
}

// Changes only the visible page; the values of the new format still have to be moved by
// ControlsToParams or ParamsToControls.
void TForm_Save::ShowFormatPage() { PageControl1->setCurrentIndex(PageOf(FormatId)); }

// Reads just the page of the current FormatId. Parameters of other formats keep their values, and
// ImageIndex changes only for TIFF, GIF and icons.
void TForm_Save::ControlsToParams() {
  TIOParams& p = SaveIO->Params;
  // Starting point of 3 samples of 8 bits without alpha. JPEG, JPEG 2000, "Other" and the 24 bit
  // item of PNG keep it; the remaining cases override the layout where needed. Without the reset a
  // 4 bit GIF setting would carry over into a JPEG.
  AlphaMode = false;
  p.SamplesPerPixel = 3;
  p.BitsPerSample = 8;
  // With no project open the resolution already in the parameters stays.
  if (G_CurrentProject) {
    p.DpiX = G_CurrentProject->ResolutionX;
    p.DpiY = G_CurrentProject->ResolutionY;
  }
  switch (PageOf(FormatId)) {
    case pgBMP:
      DeepColorsToParams(CB_BMP_Colors->currentIndex(), p);
      p.BMP_Compression = CB_BMP_Compression->currentIndex();
      break;
    case pgPCX:
      DeepColorsToParams(CB_PCX_Colors->currentIndex(), p);
      p.PCX_Compression = CB_PCX_Compression->currentIndex();
      break;
    case pgTIFF:
      DeepColorsToParams(CB_Tiff_Colors->currentIndex(), p);
      // An empty selection reports -1; it is stored as the first item instead.
      p.TIFF_Compression = std::max(0, CB_Tiff_Compression->currentIndex());
      p.TIFF_PhotometInterpret = std::max(0, CB_Tiff_Photometry->currentIndex());
      p.ImageIndex = Spinedit_Tiff_ImgIndex->value();
      break;
    case pgJPEG:
      p.JPEG_Quality = IntEdit_JPG_Quality->value();
      p.JPEG_DCTMethod = std::max(0, CB_JPG_DCT->currentIndex());
      p.JPEG_ColorSpace = std::max(0, CB_Jpg_Photometry->currentIndex());
      p.JPEG_OptimalHuffman = CheckBox_JPG_Huffman->isChecked();
      p.JPEG_Progressive = CheckBox_JPG_Progressive->isChecked();
      p.JPEG_Smooth = Spinedit_JPG_Smooth->value();
      break;
    case pgGIF:
      p.SamplesPerPixel = 1;
      // Item 2, "64", gives 6 bits. The clamp turns an empty selection into item 0, so the result
      // stays between 1 and 8.
      p.BitsPerSample = 8 - std::clamp(CB_Gif_Colors->currentIndex(), 0, 7);
      p.GIF_Interlaced = CheckBox_Gif_Interalaced->isChecked();
      p.GIF_FlagTranspColor = CheckBox_Gif_Transparent->isChecked();
      // Both colours come from the members, since the swatch buttons hold no value that could be
      // read.
      p.GIF_TranspColor = GIF_TranspColor;
      p.GIF_Background = GIF_BgColor;
      p.GIF_Dither = CheckBox_Gif_Dithering->isChecked();
      p.ImageIndex = SpinEdit_Gif_ImageIdx->value();
      break;
    case pgPNG: {
      // Item 0 switches to 4 samples and alpha; item 1 matches neither branch and keeps the 3
      // samples of 8 bits set above; item 3, "128", gives 1 sample of 10 - 3 = 7 bits.
      const int item = std::max(0, CB_PNG_Colors->currentIndex());
      if (item == 0) {
        p.SamplesPerPixel = 4;
        AlphaMode = true;
      } else if (item >= 2) {
        p.SamplesPerPixel = 1;
        p.BitsPerSample = 10 - item;
      }
      p.PNG_Interlaced = CheckBox_PNG_Interlaced->isChecked();
      // This box and the two colours are hidden on the page, yet they are still passed on so that
      // the parameters survive the round trip.
      p.PNG_TranspFlag = CheckBox_PNG_Transparent->isChecked();
      p.PNG_TranspColor = PNG_TranspColor;
      p.PNG_Background = PNG_BgColor;
      p.PNG_Filter = std::max(0, CB_PNG_Filter->currentIndex());
      p.PNG_Compression = std::max(0, CB_Png_Compression->currentIndex());
      break;
    }
    case pgTGA:
      p.SamplesPerPixel = 1;
      p.BitsPerSample = 8 - std::clamp(CB_TGA_Colors->currentIndex(), 0, 7);
      p.TGA_Compressed = CheckBox_TGA_Compression->isChecked();
      p.TGA_Author = Edit_TGA_Author->text();
      p.TGA_Description = Edit_TGA_Description->text();
      break;
    case pgJP2: {
      // Translates the list to the stored number: RGB to 1, YCbCr to 2, GrayScale to 0.
      // ParamsToControls holds the inverse, so change both together.
      static const int spaces[3] = {1, 2, 0};
      // Dividing by 100.0 keeps the fraction: a quality of 75 becomes a rate of 0.75, where an
      // integer division would give 0.
      p.J2000_Rate = IntEdit_jp2_quality->value() / 100.0;
      p.J2000_ColorSpace = spaces[std::clamp(CB_JP2_Photometry->currentIndex(), 0, 2)];
      break;
    }
    case pgICO: {
      p.ImageIndex = SpinEdit_Ico_ImgIndex->value();
      // Grows the list until it covers the chosen index, filling gaps with 16 x 16. With one entry
      // and index 2 it becomes three long, entry 1 being such a filler. The index is not negative,
      // as the spin box starts at 0.
      if (p.ICO_Sizes.size() <= size_t(p.ImageIndex)) p.ICO_Sizes.resize(size_t(p.ImageIndex) + 1, TSize{16, 16});
      // Icons are square here: one side serves as both width and height.
      const int side = IconSides[std::clamp(CB_ICO_Sizes->currentIndex(), 0, 3)];
      p.ICO_Sizes[size_t(p.ImageIndex)] = TSize{side, side};
      break;
    }
    case pgOther:
      break;
  }
  // Stands after the switch because the PNG case may have turned the flag on.
  p.AlphaMode = AlphaMode;
}

// Counterpart of ControlsToParams for the current page. The setters emit change signals and Busy
// is not set in here, so once the controls are connected the caller has to set it, as
// OptionChanged does.
void TForm_Save::ParamsToControls() {
  const TIOParams& p = SaveIO->Params;
  // The palette grids show the palette written, in the grid of the current format.
  TPaletteGrid* grid = FormatId == TFileFormat::Gif   ? PaletteGrid_GIF
                       : FormatId == TFileFormat::Png ? PaletteGrid_PNG
                                                      : nullptr;
  if (grid) {
    // An empty map means there is no palette to show. Otherwise the number of cells is set first,
    // so that the grid has the right size when the colours arrive.
    if (p.ColorMap.empty()) {
      grid->ClearColors();
    } else {
      grid->SetNumberOfColors(int32_t(p.ColorMap.size()));
      grid->AssignColors(p.ColorMap);
    }
  }
  PaletteGrid_GIF->update();
  PaletteGrid_PNG->update();
  switch (PageOf(FormatId)) {
    case pgBMP:
      SetItem(CB_BMP_Colors, DeepColorsItem(p));
      SetItem(CB_BMP_Compression, p.BMP_Compression);
      break;
    case pgPCX:
      SetItem(CB_PCX_Colors, DeepColorsItem(p));
      SetItem(CB_PCX_Compression, p.PCX_Compression);
      break;
    case pgTIFF:
      SetItem(CB_Tiff_Colors, DeepColorsItem(p));
      SetItem(CB_Tiff_Compression, p.TIFF_Compression);
      SetItem(CB_Tiff_Photometry, p.TIFF_PhotometInterpret);
      Spinedit_Tiff_ImgIndex->setValue(p.ImageIndex);
      break;
    case pgJPEG:
      // The number edit and the slider are both set, because the connection between them runs only
      // from slider to edit.
      IntEdit_JPG_Quality->setValue(p.JPEG_Quality);
      Slider_JPG_Quality->setValue(p.JPEG_Quality);
      ScreenAdjust_SliderHint(Slider_JPG_Quality);
      Slider_JPG_Quality->setToolTip(QString::number(p.JPEG_Quality));
      SetItem(CB_JPG_DCT, p.JPEG_DCTMethod);
      SetItem(CB_Jpg_Photometry, p.JPEG_ColorSpace);
      CheckBox_JPG_Huffman->setChecked(p.JPEG_OptimalHuffman);
      CheckBox_JPG_Progressive->setChecked(p.JPEG_Progressive);
      Spinedit_JPG_Smooth->setValue(p.JPEG_Smooth);
      break;
    case pgGIF:
      // 5 bits give item 3, "32". The test keeps the last choice when the parameters hold a layout
      // that this list cannot name.
      if (p.SamplesPerPixel == 1 && p.BitsPerSample >= 1 && p.BitsPerSample <= 8) SetItem(CB_Gif_Colors, 8 - p.BitsPerSample);
      CheckBox_Gif_Interalaced->setChecked(p.GIF_Interlaced);
      CheckBox_Gif_Transparent->setChecked(p.GIF_FlagTranspColor);
      // The members follow the parameters; otherwise the next ControlsToParams would write back
      // outdated colours.
      GIF_TranspColor = p.GIF_TranspColor;
      GIF_BgColor = p.GIF_Background;
      CheckBox_Gif_Dithering->setChecked(p.GIF_Dither);
      SpinEdit_Gif_ImageIdx->setValue(p.ImageIndex);
      break;
    case pgPNG: {
      // Samples decide first: 4 is item 0, 3 is item 1. With one sample the depth counts, so 4
      // bits give item 6, "16".
      if (p.SamplesPerPixel == 4) SetItem(CB_PNG_Colors, 0);
      else if (p.SamplesPerPixel == 3) SetItem(CB_PNG_Colors, 1);
      else if (p.SamplesPerPixel == 1 && p.BitsPerSample >= 1 && p.BitsPerSample <= 8) SetItem(CB_PNG_Colors, 10 - p.BitsPerSample);
      CheckBox_PNG_Interlaced->setChecked(p.PNG_Interlaced);
      CheckBox_PNG_Transparent->setChecked(p.PNG_TranspFlag);
      PNG_TranspColor = p.PNG_TranspColor;
      PNG_BgColor = p.PNG_Background;
      SetItem(CB_PNG_Filter, p.PNG_Filter);
      SetItem(CB_Png_Compression, p.PNG_Compression);
      // Uses the window's own AlphaMode, as last set by ControlsToParams, and not the copy in the
      // parameters. The palette tab appears only for one-sample pictures, which are the ones with
      // a palette.
      PNG_Advanced->setVisible(!AlphaMode);
      PNG_Advanced->setTabVisible(1, p.SamplesPerPixel == 1);
      break;
    }
    case pgTGA:
      if (p.SamplesPerPixel == 1 && p.BitsPerSample >= 1 && p.BitsPerSample <= 8) SetItem(CB_TGA_Colors, 8 - p.BitsPerSample);
      CheckBox_TGA_Compression->setChecked(p.TGA_Compressed);
      Edit_TGA_Author->setText(p.TGA_Author);
      Edit_TGA_Description->setText(p.TGA_Description);
      break;
    case pgJP2: {
      // Rounding is needed because the rate is a binary fraction: 0.29 * 100 comes out just below
      // 29, and a plain cast would show 28 and lower the value on each round trip.
      const int quality = int(std::nearbyint(p.J2000_Rate * 100));
      IntEdit_jp2_quality->setValue(quality);
      Slider_jp2_quality->setValue(quality);
      // Inverse of the spaces table: 1 is item 0, 2 is item 1, 0 is item 2. Any other number gives
      // -1 and leaves the box alone.
      SetItem(CB_JP2_Photometry, p.J2000_ColorSpace == 1 ? 0 : p.J2000_ColorSpace == 2 ? 1 : p.J2000_ColorSpace == 0 ? 2 : -1);
      break;
    }
    case pgICO: {
      SpinEdit_Ico_ImgIndex->setValue(p.ImageIndex);
      // An index beyond the list has no size yet; the box then keeps its item, and
      // ControlsToParams later stores that size for the new index.
      if (size_t(p.ImageIndex) < p.ICO_Sizes.size()) {
        // Only the width is compared. A side missing from IconSides, such as 24, matches nothing
        // and leaves the selection unchanged.
        const int side = p.ICO_Sizes[size_t(p.ImageIndex)].cx;
        for (int i = 0; i < 4; ++i)
          if (IconSides[i] == side) CB_ICO_Sizes->setCurrentIndex(i);
      }
      break;
    }
    case pgOther:
      break;
  }
  SetColorBox(Shape_Color_GIF_TranspColor, GIF_TranspColor);
  SetColorBox(Shape_Color_GIF_BgColor, GIF_BgColor);
  SetColorBox(Shape_Color_PNG_BgColor, PNG_BgColor);
  SetColorBox(Shape_Color_PNG_TransparentColor, PNG_TranspColor);
}

// Fills the controls and colour members for all formats, but not the parameters; ControlsToParams
// has to follow before these values take effect. Run it before the controls are connected or with
// Busy set, or the changes made here would each run OptionChanged.
void TForm_Save::ReadOptionSettings() {
  // SetItem drops stored numbers outside the list, so a damaged setting leaves the box on its
  // current item.
  auto item = [](QComboBox* Box, const char* Key, int Default) {
    SetItem(Box, RegReadInteger(Section, QLatin1String(Key), Default));
  };
  auto check = [](QCheckBox* Box, const char* Key) { Box->setChecked(RegReadBool(Section, QLatin1String(Key), false)); };
  item(CB_BMP_Colors, "BMP_Colors", 0);
  item(CB_BMP_Compression, "BMP_Compression", 0);
  // The default is full quality. The slider is then set from the edit, so both show the same
  // bounded number.
  IntEdit_JPG_Quality->setValue(std::clamp(RegReadInteger(Section, QStringLiteral("JPG_Quality"), 100), 0, 100));
  Slider_JPG_Quality->setValue(IntEdit_JPG_Quality->value());
  item(CB_Jpg_Photometry, "JPG_Photometry", 0);
  item(CB_JPG_DCT, "JPG_DCT", 0);
  // No clamp is needed here, as the spin box limits the value to 0 to 100 itself.
  Spinedit_JPG_Smooth->setValue(RegReadInteger(Section, QStringLiteral("JPG_Smooth"), 0));
  check(CheckBox_JPG_Huffman, "JPG_Huffman");
  check(CheckBox_JPG_Progressive, "JPG_Progressive");
  item(CB_Tiff_Colors, "TIFF_Colors", 0);
  item(CB_Tiff_Compression, "TIFF_Compression", 0);
  item(CB_Tiff_Photometry, "TIFF_Photometry", 0);
  // This index lasts only while the multi-page box is ticked; otherwise the next
  // EnableImageIndexFields sets it back to 0.
  Spinedit_Tiff_ImgIndex->setValue(RegReadInteger(Section, QStringLiteral("TIFF_ImgIndex"), 0));
  item(CB_Gif_Colors, "GIF_Colors", 0);
  check(CheckBox_Gif_Interalaced, "GIF_Interlaced");
  check(CheckBox_Gif_Transparent, "GIF_Transparent");
  // Colours are stored as plain integers; a missing key gives 0, which is black.
  GIF_TranspColor = TColor(RegReadInteger(Section, QStringLiteral("GIF_TranspColor"), 0));
  GIF_BgColor = TColor(RegReadInteger(Section, QStringLiteral("GIF_BgColor"), 0));
  SpinEdit_Gif_ImageIdx->setValue(RegReadInteger(Section, QStringLiteral("GIF_ImgIndex"), 0));
  // Defaults to item 1, 24 bits, unlike the other lists: item 0 would turn on the alpha channel.
  item(CB_PNG_Colors, "PNG_Colors", 1);
  check(CheckBox_PNG_Interlaced, "PNG_Interlaced");
  item(CB_PNG_Filter, "PNG_Filter", 0);
  item(CB_Png_Compression, "PNG_Compression", 0);
  PNG_BgColor = TColor(RegReadInteger(Section, QStringLiteral("PNG_BgColor"), 0));
  item(CB_PCX_Colors, "PCX_Colors", 0);
  item(CB_PCX_Compression, "PCX_Compression", 0);
  item(CB_TGA_Colors, "TGA_Colors", 0);
  check(CheckBox_TGA_Compression, "TGA_Compression");
  IntEdit_jp2_quality->setValue(std::clamp(RegReadInteger(Section, QStringLiteral("JP2_Quality"), 100), 0, 100));
  Slider_jp2_quality->setValue(IntEdit_jp2_quality->value());
  item(CB_JP2_Photometry, "JP2_Photometry", 0);
  item(CB_ICO_Sizes, "ICO_Sizes", 0);
  // The swatches do not follow the members by themselves, so they are painted once the colours are
  // loaded.
  SetColorBox(Shape_Color_GIF_TranspColor, GIF_TranspColor);
  SetColorBox(Shape_Color_GIF_BgColor, GIF_BgColor);
  SetColorBox(Shape_Color_PNG_BgColor, PNG_BgColor);
}

// Saves from the controls and not from the parameters, so the choices on pages of other formats
// are kept too. The keys must be spelled as in ReadOptionSettings. The TGA texts, the icon index
// and the multi-frame boxes are not among the stored values.
void TForm_Save::WriteOptionSettings() {
  // An empty selection is written as -1, which SetItem ignores when it is read back.
  auto item = [](QComboBox* Box, const char* Key) { RegWriteInteger(Section, QLatin1String(Key), Box->currentIndex()); };
  auto check = [](QCheckBox* Box, const char* Key) { RegWriteBool(Section, QLatin1String(Key), Box->isChecked()); };
  item(CB_BMP_Colors, "BMP_Colors");
  item(CB_BMP_Compression, "BMP_Compression");
  RegWriteInteger(Section, QStringLiteral("JPG_Quality"), IntEdit_JPG_Quality->value());
  item(CB_Jpg_Photometry, "JPG_Photometry");
  item(CB_JPG_DCT, "JPG_DCT");
  RegWriteInteger(Section, QStringLiteral("JPG_Smooth"), Spinedit_JPG_Smooth->value());
  check(CheckBox_JPG_Huffman, "JPG_Huffman");
  check(CheckBox_JPG_Progressive, "JPG_Progressive");
  item(CB_Tiff_Colors, "TIFF_Colors");
  item(CB_Tiff_Compression, "TIFF_Compression");
  item(CB_Tiff_Photometry, "TIFF_Photometry");
  RegWriteInteger(Section, QStringLiteral("TIFF_ImgIndex"), Spinedit_Tiff_ImgIndex->value());
  item(CB_Gif_Colors, "GIF_Colors");
  check(CheckBox_Gif_Interalaced, "GIF_Interlaced");
  check(CheckBox_Gif_Transparent, "GIF_Transparent");
  // Written as int32_t, the type from which ReadOptionSettings converts it back to TColor.
  RegWriteInteger(Section, QStringLiteral("GIF_TranspColor"), int32_t(GIF_TranspColor));
  RegWriteInteger(Section, QStringLiteral("GIF_BgColor"), int32_t(GIF_BgColor));
  RegWriteInteger(Section, QStringLiteral("GIF_ImgIndex"), SpinEdit_Gif_ImageIdx->value());
  item(CB_PNG_Colors, "PNG_Colors");
  check(CheckBox_PNG_Interlaced, "PNG_Interlaced");
  item(CB_PNG_Filter, "PNG_Filter");
  item(CB_Png_Compression, "PNG_Compression");
  RegWriteInteger(Section, QStringLiteral("PNG_BgColor"), int32_t(PNG_BgColor));
  item(CB_PCX_Colors, "PCX_Colors");
  item(CB_PCX_Compression, "PCX_Compression");
  item(CB_TGA_Colors, "TGA_Colors");
  check(CheckBox_TGA_Compression, "TGA_Compression");
  RegWriteInteger(Section, QStringLiteral("JP2_Quality"), IntEdit_jp2_quality->value());
  item(CB_JP2_Photometry, "JP2_Photometry");
  item(CB_ICO_Sizes, "ICO_Sizes");
}
