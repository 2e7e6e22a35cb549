// The side panel: the painting mode (colour, texture or a retouch type) with its amount, the work
// colour and its blend mode, the colour box, the custom palette, the recent colours, the eye
// colour, the colour menu of the swatch and the grids, and the colour-picking commands. Also the
// tablet, which the window switches on when it is made.
#include <QtCore/QMimeData>
#include <QtCore/QTimer>
#include <QtGui/QAction>
#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>
#include <QtWidgets/QApplication>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMenu>
#include <QtWidgets/QTabWidget>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>
#include <exception>

#include "KG_Comps/PaletteGrid.h"
#include "KG_Comps/ScreenAdjust.h"
#include "KG_Comps/Slider.h"
#include "KG_Lib/Kavro_Editor_GradientsTypes.h"
#include "KG_Lib/Mypix.h"
#include "dialogs/InputQueries.h"
#include "document/GlobalHelpers.h"
#include "document/Kavro_Editor_Layers.h"
#include "document/Kavro_Editor_Notifications.h"
#include "document/Kavro_Editor_Project_Types.h"
#include "document/Kavro_Editor_ViewCoords.h"
#include "document/Kavro_Editor_WaitCursor.h"
#include "document/Kavro_Editor_WorkArea.h"
#include "document/Kavro_Output.h"
#include "base/Globals.h"
#include "dialogs/Form_ScreenShot.h"
#include "mainwindow/FormMain.h"
#include "KG_Comps/HSVColorBox.h"
#include "mainwindow/PK_WinTab.h"
#include "platform/imaging/IEBitmap.h"
#include "platform/imaging/IEQuantize.h"
#include "platform/vcl/Bitmap.h"
#include "platform/vcl/Numeric.h"
#include "platform/vcl/SystemColors.h"
#include "platform/win/DesktopPortal.h"
#include "platform/win/Dialogs.h"

namespace {

// Connects the side panel's controls and carries their choices into the paint state. The mode
// buttons only turn the page; SyncEditModeFromPage then derives G_EditMode from the page and the
// retouch list. Colours from the colour box, the grids and the pickers go to SetPaintColor. The
// colour menu works on G_ColorMenuTarget, which must be set before PopupMenu3 opens: Copy, Paste
// and Edit use a grid's selected cell when the target is a grid, and the work colour otherwise.
const QString ColorMime = QStringLiteral("application/x-kavro-color");

// The Window role of the frame's palette is the swatch's only store of its colour, and SwatchColor
// reads it back from there.
void ShowSwatch(QFrame* Shape, TColor Color) {
  QPalette p = Shape->palette();
  p.setColor(QPalette::Window, TColorToQColor(Color));
  Shape->setPalette(p);
}

TColor SwatchColor(const QFrame* Shape) { return QColorToTColor(Shape->palette().color(QPalette::Window)); }

// Lightness from 0 to 1, the mean of the strongest and the weakest channel: pure red gives (255 +
// 0) / 510 = 0.5, white gives 1.
double Lightness(TColor c) {
  const int r = GetRValue(c), g = GetGValue(c), b = GetBValue(c);
  return (std::max({r, g, b}) + std::min({r, g, b})) / 510.0;
}

// Only the editor's own format counts, so a colour copied elsewhere as plain text leaves Paste
// disabled.
bool ClipboardHasColor() {
  const QMimeData* data = QGuiApplication::clipboard()->mimeData();
  return data && data->hasFormat(ColorMime);
}

}  // namespace

// The handlers reach HSVBox1 and PopupMenu3 through this window when an event arrives, so they can
// be connected before the menu is built further down.
void TFormMain_Kavro::ConnectPaintCommands() {
  // ---- the tablet
  PellikWinTab1 = new TPellikWinTab(this);
  PellikWinTab1->SetActive(true);

  // ---- painting modes
  connect(Button_EditMode_Color, &QToolButton::clicked, this, [this] { Button_EditMode_ColorClick(); });
  connect(Button_EditMode_Texture, &QToolButton::clicked, this, [this] { Button_EditMode_TextureClick(); });
  connect(Button_EditMode_Retouch, &QToolButton::clicked, this, [this] { Button_EditMode_RetouchClick(); });
  connect(PageControl_EditMode, &QTabWidget::currentChanged, this, [this] { PageControl_EditModeChange(); });
  connect(ComboBox_Retouch, &QComboBox::activated, this, [this] { ComboBox_RetouchClick(); });
  PageControl_EditMode->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(PageControl_EditMode, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& p) { PageControl_EditModeMouseUp(p); });
  for (TLSlider* s : {Slider_ColorIntensity, Slider_TextureIntensity, Slider_RetouchIntensity}) {
    s->SetMaxValue(100);
    s->SetMinValue(0);
    s->SetSliderPos(s == Slider_RetouchIntensity ? 30 : 100);
    ScreenAdjust_SliderHint(s);
  }
  // These callbacks are set after the starting positions, which therefore do not reach them; that
  // is why the loop above sets the hints itself.
  Slider_ColorIntensity->OnChanging = [this](QObject* s, int32_t&, TSlider) { Slider_ColorIntensityChanging(s); };
  Slider_TextureIntensity->OnChanging = [this](QObject* s, int32_t&, TSlider) { Slider_TextureIntensityChanging(s); };
  Slider_RetouchIntensity->OnChanging = [this](QObject* s, int32_t&, TSlider) { Slider_RetouchIntensityChanging(s); };
  Slider_RetouchIntensity->OnChange = [this](QObject*, int32_t&, TSlider) { Slider_RetouchIntensityChange(); };

  // ---- colours
  for (const char* name : {"Normal", "Average", "Difference", "Multiply", "Screen", "Overlay", "C.Overlay", "Hue", "Hue&Sat.",
                           "HardLight", "SoftLight", "Dodge", "Burn", "Boost", "Reflect", "Glow", "Heat", "Freeze", "Stamp",
                           "Additive", "Darker", "Lighter", "Colorize1", "Colorize2", "Colorize3"})
    ComboBox_ColorBlendMode->addItem(QLatin1String(name));
  // The list index is the blend mode's number, so the order of the names must not change. A stored
  // number past the end shows the last entry: with 25 entries, 40 becomes 24.
  ComboBox_ColorBlendMode->setCurrentIndex(std::min<int>(G_PaintBlendMode, ComboBox_ColorBlendMode->count() - 1));
  connect(ComboBox_ColorBlendMode, &QComboBox::activated, this, [this](int i) { SetColorBlendMode(i); });
  if (QWidget* holder = findChild<QWidget*>(QStringLiteral("HSVBox1"))) {
    // The placeholder was found by this name; renaming it keeps a later search for HSVBox1 from
    // returning the placeholder.
    holder->setObjectName(QStringLiteral("Panel_HSVBox1"));
    auto* l = new QVBoxLayout(holder);
    l->setContentsMargins(0, 0, 0, 0);
    HSVBox1 = new THSVColorBox(holder);
    l->addWidget(HSVBox1);
    HSVBox1->setToolTip(QStringLiteral("Color"));
    HSVBox1->SetColor(G_PaintColor);
    HSVBox1->OnMouseMove = [this](Qt::MouseButtons b) { HSVBox1MouseMove(b); };
    HSVBox1->OnMouseUp = [this](Qt::MouseButton b, QPoint g) { HSVBox1MouseUp(b, g); };
  }
  PaletteGrid1->setToolTip(QStringLiteral("Custom Palette"));
  PaletteGrid2->setToolTip(QStringLiteral("Recent Colors"));
  PaletteGrid1->OnMouseUp = [this](QObject*, Qt::MouseButton b, int32_t x, int32_t y) {
    PaletteGrid1MouseUp(b, PaletteGrid1->mapToGlobal(QPoint(x, y)));
  };
  PaletteGrid2->OnMouseUp = [this](QObject*, Qt::MouseButton b, int32_t x, int32_t y) {
    PaletteGrid2MouseUp(b, PaletteGrid2->mapToGlobal(QPoint(x, y)));
  };
  PaletteGrid_eyecolor->OnMouseUp = [this](QObject*, Qt::MouseButton, int32_t, int32_t) { PaletteGrid_eyecolorMouseUp(); };
  Shape_Color->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(Shape_Color, &QWidget::customContextMenuRequested, this, [this](const QPoint& p) {
    // Set before the popup, because aboutToShow runs PopupMenu3Popup, which enables the items
    // according to the target.
    G_ColorMenuTarget = Shape_Color;
    PopupMenu3->popup(Shape_Color->mapToGlobal(p));
  });

  // The desktop picker, beside the work colour.
  SpeedButton_PickColorFromDesktop = new QToolButton(Shape_Color->parentWidget());
  SpeedButton_PickColorFromDesktop->setObjectName(QStringLiteral("SpeedButton_PickColorFromDesktop"));
  SpeedButton_PickColorFromDesktop->setToolTip(QStringLiteral("Pick a Color from the Windows Desktop"));
  SpeedButton_PickColorFromDesktop->setText(QStringLiteral("Pick"));
  SpeedButton_PickColorFromDesktop->setCheckable(true);
  // The button joins the row only when the first item of the parent's layout is itself a box
  // layout.
  if (auto* row = Shape_Color->parentWidget()->layout()) {
    if (auto* box = qobject_cast<QBoxLayout*>(row->itemAt(0) ? row->itemAt(0)->layout() : nullptr))
      box->addWidget(SpeedButton_PickColorFromDesktop);
  }
  // The screen-shot window does the picking; without it the button cannot act.
  SpeedButton_PickColorFromDesktop->setEnabled(bool(Editor_ScreenShotFormOpen));
  connect(SpeedButton_PickColorFromDesktop, &QToolButton::clicked, this, [this] { SpeedButton_PickColorFromDesktopClick(); });

  // ---- the colour menu
  PopupMenu3 = new QMenu(this);
  PopupMenu3->setObjectName(QStringLiteral("PopupMenu3"));
  QMenu* colorMenu = PopupMenu3->addMenu(QStringLiteral("Color"));
  colorMenu->setObjectName(QStringLiteral("Color1"));
  QMenu* paletteMenu = PopupMenu3->addMenu(QStringLiteral("Palette"));
  paletteMenu->setObjectName(QStringLiteral("Palette1"));
  // The object names are more than labels: PopupMenu3Popup looks the actions up by them, so a
  // renamed item would no longer be enabled or disabled there.
  const auto item = [this](QMenu* menu, const char* name, const char* text, void (TFormMain_Kavro::*handler)()) {
    QAction* a = menu->addAction(QLatin1String(text));
    a->setObjectName(QLatin1String(name));
    connect(a, &QAction::triggered, this, [this, handler] { (this->*handler)(); });
    return a;
  };
  item(colorMenu, "Copy1", "Copy", &TFormMain_Kavro::Copy1Click);
  item(colorMenu, "Paste1", "Paste", &TFormMain_Kavro::Paste1Click);
  item(colorMenu, "Change1", "Edit..", &TFormMain_Kavro::Change1Click);
  item(colorMenu, "ReplacecolorinPalette1", "Replace into Palette", &TFormMain_Kavro::ReplacecolorinPalette1Click);
  item(paletteMenu, "ChangenumberofColors1", "Number of Entries..", &TFormMain_Kavro::ChangenumberofColors1Click);
  item(paletteMenu, "createpalettefromcurrentpicture1", "Define from Work Area",
       &TFormMain_Kavro::createpalettefromcurrentpicture1Click);
  item(paletteMenu, "Clear1", "Clear", &TFormMain_Kavro::Clear1Click);
  item(paletteMenu, "LoadPalette1", "Load from File..", &TFormMain_Kavro::LoadPalette1Click);
  item(paletteMenu, "SavePalette1", "Save to File..", &TFormMain_Kavro::SavePalette1Click);
  item(paletteMenu, "MakeGradientfrompalettecolors1", "Convert to a Gradient",
       &TFormMain_Kavro::MakeGradientfrompalettecolors1Click);
  connect(PopupMenu3, &QMenu::aboutToShow, this, [this] { PopupMenu3Popup(); });

  // ---- the canvas menu's colour picks
  SetCommandHandler(QStringLiteral("PickColor1"), [this] { PickColor1Click(); });
  SetCommandHandler(QStringLiteral("PickColorfromCurrentLayer1"), [this] { PickColorfromCurrentLayer1Click(); });
}

// ---- painting modes

void TFormMain_Kavro::Button_EditMode_ColorClick() {
  ShowEditModePage(0);
  // When the page is already the current one, the tab widget emits no currentChanged, so the mode
  // is synchronised here as well. This matters when another control has changed G_EditMode
  // meanwhile.
  SyncEditModeFromPage();
}

void TFormMain_Kavro::Button_EditMode_TextureClick() {
  ShowEditModePage(1);
  SyncEditModeFromPage();
}

void TFormMain_Kavro::Button_EditMode_RetouchClick() {
  ShowEditModePage(2);
  SyncEditModeFromPage();
}

// Pages 0 and 1 are modes 0 and 1. On the retouch page, list entries 0 to 18 become modes 2 to 20,
// so entry 3 gives mode 5. With no entry chosen (index -1) the mode stays as it was.
void TFormMain_Kavro::SyncEditModeFromPage() {
  const int page = PageControl_EditMode->currentIndex();
  if (page == 0 || page == 1) {
    G_EditMode = page;
  } else if (page == 2) {
    const int index = ComboBox_Retouch->currentIndex();
    if (index >= 0 && index <= 18) G_EditMode = index + 2;
  }
}

void TFormMain_Kavro::PageControl_EditModeChange() { SyncEditModeFromPage(); }

void TFormMain_Kavro::ComboBox_RetouchClick() {
  // The mode is brought up to date first, so RetouchTypeChanged already runs with the new
  // G_EditMode.
  SyncEditModeFromPage();
  RetouchTypeChanged(ComboBox_Retouch->currentIndex());
}

// A combo box reports -1 for no entry; that becomes mode 0 instead of wrapping to 255 in the byte.
void TFormMain_Kavro::SetColorBlendMode(int32_t Index) { G_PaintBlendMode = Byte(std::max(Index, 0)); }

// Sorts in place, darkest first, by comparing each pair: 256 colours take 256 * 255 / 2 = 32640
// comparisons. Colours of equal lightness may change their order.
void TFormMain_Kavro::SortColorsByLightness(std::vector<TColor>& Colors) {
  for (size_t i = 0; i < Colors.size(); ++i)
    for (size_t j = i + 1; j < Colors.size(); ++j)
      if (Lightness(Colors[j]) < Lightness(Colors[i])) std::swap(Colors[i], Colors[j]);
}

void TFormMain_Kavro::ShowGradientsPalette() {
  if (QAction* a = Command(QStringLiteral("MenuGradienti1"))) {
    // The handler is called directly, which does not check the action as a click in the menu
    // would, so it is checked first.
    a->setChecked(true);
    MenuGradienti1Click();
  }
}

void TFormMain_Kavro::ShowPalettePage() { PageControl2->setCurrentWidget(PaletteGrid1); }

// ---- colour controls

void TFormMain_Kavro::HSVBox1MouseUp(Qt::MouseButton Button, QPoint Global) {
  if (Button == Qt::RightButton) {
    G_ColorMenuTarget = Shape_Color;
    PopupMenu3->popup(Global);
    return;
  }
  SetPaintColor(HSVBox1->Color(), true, false);
}

void TFormMain_Kavro::PaletteGrid1MouseUp(Qt::MouseButton Button, QPoint Global) {
  if (Button == Qt::LeftButton) {
    SetPaintColor(PaletteGrid1->CurrentColor, true, false);
    // Clears the mark in the other grid, so that only the grid last picked from shows a selected
    // cell.
    PaletteGrid2->SelectCell(-1);
    return;
  }
  G_ColorMenuTarget = PaletteGrid1;
  PopupMenu3->popup(Global);
}

void TFormMain_Kavro::PaletteGrid2MouseUp(Qt::MouseButton Button, QPoint Global) {
  // The menu needs a selected cell here, unlike in the custom palette, where it opens regardless.
  if (Button == Qt::RightButton && PaletteGrid2->SelectedIndex >= 0) {
    G_ColorMenuTarget = PaletteGrid2;
    PopupMenu3->popup(Global);
    return;
  }
  SetPaintColor(PaletteGrid2->CurrentColor, true, false);
  PaletteGrid1->SelectCell(-1);
}

void TFormMain_Kavro::PaletteGrid_eyecolorMouseUp() { SetPaintColor(PaletteGrid_eyecolor->CurrentColor, false, true); }

// ---- the colour menu

void TFormMain_Kavro::PopupMenu3Popup() {
  // Loading, saving, defining from the work area and converting to a gradient all act on
  // PaletteGrid1, so they are enabled for that target only. With the work colour as target the
  // whole Palette submenu is off.
  const bool custom = G_ColorMenuTarget == PaletteGrid1;
  const bool grid = custom || G_ColorMenuTarget == PaletteGrid2;
  RecentColorsLastUsed = G_ColorMenuTarget == PaletteGrid2;
  const auto enable = [this](const char* name, bool on) {
    if (QAction* a = PopupMenu3->findChild<QAction*>(QLatin1String(name))) a->setEnabled(on);
  };
  enable("Paste1", ClipboardHasColor());
  for (const char* name : {"LoadPalette1", "SavePalette1", "createpalettefromcurrentpicture1", "MakeGradientfrompalettecolors1"})
    enable(name, custom);
  if (QMenu* palette = PopupMenu3->findChild<QMenu*>(QStringLiteral("Palette1"))) palette->menuAction()->setEnabled(grid);
  // Defining from the work area needs a picture.
  if (custom && !ProjectIsOpen()) enable("createpalettefromcurrentpicture1", false);
}

namespace {

// The colour of the menu's target: a grid's current colour, else the work colour's swatch.
TColor TargetColor(const TFormMain_Kavro& Form) {
  // The cast gives null for a null target as well as for one that is no grid, and both fall back
  // to the swatch.
  if (auto* grid = qobject_cast<TPaletteGrid*>(Form.G_ColorMenuTarget)) return grid->CurrentColor;
  return SwatchColor(Form.Shape_Color);
}

}  // namespace

void TFormMain_Kavro::Copy1Click() {
  const TColor c = TargetColor(*this);
  auto* mime = new QMimeData;
  // The private format holds the colour's number as decimal text, which Paste1Click reads back
  // exactly. Other programs get the colour data or the name: pure red is stored as 255 here and as
  // #ff0000 in the text.
  mime->setData(ColorMime, QByteArray::number(uint32_t(c)));
  mime->setColorData(TColorToQColor(c));
  mime->setText(TColorToQColor(c).name());
  // The clipboard takes ownership of the data, so it must not be deleted here.
  QGuiApplication::clipboard()->setMimeData(mime);
}

void TFormMain_Kavro::StoreMenuColor(TColor Color) {
  if (auto* grid = qobject_cast<TPaletteGrid*>(G_ColorMenuTarget))
    grid->SetSelectedCellColor(Color);
  else
    SetPaintColor(Color, true, false);
}

void TFormMain_Kavro::Paste1Click() {
  // Asked again although the menu item was set when the menu opened, since another program can
  // change the clipboard in between.
  if (!ClipboardHasColor()) return;
  bool ok = false;
  const uint32_t c = QGuiApplication::clipboard()->mimeData()->data(ColorMime).toUInt(&ok);
  // Data that does not parse as a number is dropped, so neither the grid nor the work colour
  // changes.
  if (ok) StoreMenuColor(TColor(c));
}

void TFormMain_Kavro::Change1Click() {
  // The variable goes in as the dialog's starting colour and carries the choice back; a cancelled
  // dialog stores nothing.
  int32_t c = int32_t(TargetColor(*this));
  if (ChooseColor(c)) StoreMenuColor(TColor(c));
}

void TFormMain_Kavro::ReplacecolorinPalette1Click() {
  ShowPalettePage();
  const int32_t n = PaletteGrid1->NumberOfColors();
  if (n <= 0) return;
  // The colour is written to the selected cell, so the first cell is taken when none is selected.
  if (PaletteGrid1->SelectedIndex < 0) PaletteGrid1->SelectCell(0);
  PaletteGrid1->SetSelectedCellColor(SwatchColor(Shape_Color));
  // Moves on to the next cell, so repeated use fills the palette in order. With 16 colours, cell
  // 15 is followed by cell 0.
  PaletteGrid1->SelectCell((PaletteGrid1->SelectedIndex + 1) % n);
}

void TFormMain_Kavro::ChangenumberofColors1Click() {
  // Any target other than the recent colours, the swatch included, means the custom palette. The
  // recent colours can have 8 to 24 entries, the custom palette 16 to 256.
  TPaletteGrid* grid = G_ColorMenuTarget == PaletteGrid2 ? PaletteGrid2 : PaletteGrid1;
  TInputQueryOptions q;
  q.MinValue = grid == PaletteGrid2 ? 8 : 16;
  q.MaxValue = grid == PaletteGrid2 ? 24 : 256;
  q.Increment = 1;
  q.Value = grid->NumberOfColors();
  q.Caption = QStringLiteral("Palette Colors");
  if (InputQuery_Value(q, TPoint{-12345, -12345}, 0)) grid->SetNumberOfColors(int32_t(Round(q.Value)));
}

// Reduces a blurred copy of the work area to about as many colours as the custom palette holds,
// and sorts them from dark to light. Without an output, or after an exception, the list is empty
// and the palette keeps its colours; its page is shown either way.
void TFormMain_Kavro::createpalettefromcurrentpicture1Click() {
  std::vector<TColor> colors;
  try {
    if (G_Output && G_Pixlib) {
      // The composed picture is preferred; the background serves when there is no composition or
      // it is empty.
      const TBitmap* composed =
          G_Output->Composition && !G_Output->Composition->Empty() ? G_Output->Composition.get() : G_Output->Background.get();
      TBitmap copy;
      // Cropping and blurring change the bitmap they are given, so they work on a copy and leave
      // the document's picture alone.
      copy.Assign(*composed);
      copy.SetPixelFormat(pf24bit);
      const TWorkArea& a = G_WorkArea;
      G_Pixlib->Crop(copy, a.WorkArea_Left, a.WorkArea_Top, a.WorkArea_Right, a.WorkArea_Bottom);
      // Blurring first evens out single stray pixels before the colours are counted. The strength
      // grows with the area up to 8: 40 by 40 pixels give 80 / 20 + 1 = 5, and 100 by 60 give 9,
      // cut to 8.
      G_Pixlib->GaussianBlur(copy, 0, 0, copy.Width(), copy.Height(), std::min(8, (copy.Width() + copy.Height()) / 20 + 1));
      const int32_t n = PaletteGrid1->NumberOfColors();
      // An area of 24 pixels or fewer in either direction gets a fixed set of twelve basic
      // colours, whatever the size of the palette.
      if (copy.Width() > 24 && copy.Height() > 24) {
        colors = IE_MedianCutPalette(TIEBitmap::Borrowing(copy), n);
      } else {
        colors = {RGB(255, 255, 255), RGB(0, 0, 0),   RGB(128, 128, 128), RGB(255, 0, 0), RGB(0, 128, 0), RGB(0, 0, 255),
                  RGB(255, 255, 0),   RGB(255, 0, 255), RGB(0, 255, 255), RGB(0, 0, 128), RGB(128, 0, 0), RGB(0, 128, 128)};
      }
    }
  } catch (const std::exception&) {
    // Drops what was gathered before the failure, so that the palette is not overwritten with it.
    colors.clear();
  }
  SortColorsByLightness(colors);
  if (!colors.empty()) PaletteGrid1->AssignColors(colors);
  ShowPalettePage();
}

void TFormMain_Kavro::LoadPalette1Click() {
  QString name;
  if (!PromptForFileName(name, QStringLiteral("Kavro Palette Files|*.kpl"), QStringLiteral("kpl"),
                         QStringLiteral("Load a Color Palette"), G_PalettesFolder))
    return;
  PaletteGrid1->LoadFromFile(name);
  ShowPalettePage();
}

void TFormMain_Kavro::SavePalette1Click() {
  QString name;
  if (!PromptForFileName(name, QStringLiteral("Kavro Palette Files|*.kpl"), QStringLiteral("kpl"), QString(),
                         G_PalettesFolder, true))
    return;
  PaletteGrid1->SaveToFile(name);
}

void TFormMain_Kavro::MakeGradientfrompalettecolors1Click() {
  ShowGradientsPalette();
  const std::vector<TColor>& colors = PaletteGrid1->Colors;
  // Tested only after the gradients palette has been opened, so the palette shows even when there
  // is nothing to convert.
  if (!G_Gradient || colors.empty()) return;
  // The second argument is the index of the last colour, not the count: 16 colours pass 15. The
  // check above keeps it from becoming -1.
  G_Gradient->Color().Keys().SetEvenColors(colors.data(), int32_t(colors.size()) - 1);
}

// ---- colour picking

void TFormMain_Kavro::PickColor1Click() {
  // The colour comes from the property kept on Shape_PixelColor, not from the picture itself; if
  // the property is not set, the value is 0, which is black.
  const TColor c = TColor(Shape_PixelColor->property("Color").toUInt());
  SetPaintColor(c, true, G_EditMode == 2);
  AddRecentColor(c);
  ShowPalettePage();
}

void TFormMain_Kavro::PickColorfromCurrentLayer1Click() {
  if (!G_CurrentProject || !G_Output) return;
  const int32_t index = G_CurrentProject->CurrentImgLayerIndex;
  // Layer numbers run from 1 up to and including the layer count, so 0 and below mean there is no
  // layer to pick from.
  if (index <= 0 || index > G_Output->ImgLayerCount()) return;
  // PressPoint is in image coordinates, while the layer's bitmap has its own, so the point is
  // converted before the pixel is read.
  const int32_t x = Layers_ImageToLayerX(PressPoint.X, index), y = Layers_ImageToLayerY(PressPoint.Y, index);
  TBitmap picture;
  Layers_LoadBitmap(false, index, picture);
  // A press outside the layer's bitmap picks nothing and leaves the work colour alone.
  if (x < 0 || y < 0 || x >= picture.Width() || y >= picture.Height()) return;
  const TColor c = picture.PixelColor(x, y);
  SetPaintColor(c, true, G_EditMode == 2);
  AddRecentColor(c);
  ShowPalettePage();
}

// Picks through the portal where that is needed, and otherwise through the screen-shot window,
// which reports back later through DesktopColorPicked. The button is checkable and stays down
// after the click, so each way out has to release it.
void TFormMain_Kavro::SpeedButton_PickColorFromDesktopClick() {
  if (Portal_Needed()) {
    // On Wayland the desktop itself lets the user pick, through its portal.
    QColor picked;
    QString error;
    // A pick that fails without an error text is passed over in silence; a message appears only
    // when there is a text to show.
    if (Portal_PickColor(picked, error)) SetPaintColor(RGB(picked.red(), picked.green(), picked.blue()), true, false);
    else if (!error.isEmpty()) MessageDlg(error, mtError, {mbOK}, 0);
    SpeedButton_PickColorFromDesktop->setChecked(false);
    ShowPalettePage();
    return;
  }
  if (!Editor_ScreenShotFormOpen) {
    SpeedButton_PickColorFromDesktop->setChecked(false);
    return;
  }
  // The window hides so that it does not cover the colours to be picked. Processing the events
  // carries the hiding out, and the half second gives the desktop time to repaint.
  hide();
  QCoreApplication::processEvents();
  // With this window as the timer's context, the call is dropped if the window is destroyed during
  // the wait.
  QTimer::singleShot(500, this, [this] {
    Editor_ShowScreenShotForm([this](QObject* Sender) {
      // Kept in a field because DesktopColorPicked takes no argument and reads the sender from
      // there.
      FScreenShotWindow = Sender;
      DesktopColorPicked();
    });
  });
}

void TFormMain_Kavro::DesktopColorPicked() {
  QObject* window = FScreenShotWindow;
  // Cleared at once, so no pointer to the screen-shot window remains after this call.
  FScreenShotWindow = nullptr;
  // Shown before the sender is examined, so the main window comes back even when no colour was
  // delivered.
  show();
  if (auto* shot = qobject_cast<TForm_ScreenShot*>(window)) SetPaintColor(shot->PickedColor, true, false);
  QCoreApplication::processEvents();
  SpeedButton_PickColorFromDesktop->setChecked(false);
  ShowPalettePage();
}

// ---- side panel handlers by name

// The right button opens the side panel's alignment menu at the pointer.
void TFormMain_Kavro::PageControl_EditModeMouseUp(const QPoint& Pos) {
  if (PopupMenu_Env_LayoutAlign) PopupMenu_Env_LayoutAlign->popup(PageControl_EditMode->mapToGlobal(Pos));
}

void TFormMain_Kavro::Slider_ColorIntensityChanging(QObject* Sender) { ScreenAdjust_SliderHint(Sender); }

void TFormMain_Kavro::Slider_TextureIntensityChanging(QObject* Sender) { ScreenAdjust_SliderHint(Sender); }

void TFormMain_Kavro::Slider_RetouchIntensityChanging(QObject* Sender) { ScreenAdjust_SliderHint(Sender); }

// The sign of the amount picks the brush cursor.
void TFormMain_Kavro::Slider_RetouchIntensityChange() { UpdatePaintBrushCursor(); }

// A preview only: the work colour changes at the release.
void TFormMain_Kavro::HSVBox1MouseMove(Qt::MouseButtons Buttons) {
  // The buttons are a set, so the left one is tested as a bit and counts even when another is held
  // with it.
  if (Buttons & Qt::LeftButton) ShowSwatch(Shape_Color, HSVBox1->Color());
}
