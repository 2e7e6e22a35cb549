/*
 * Scales a window's freely placed controls from an 800 x 600 design to the screen, then gives its
 * controls one font and sets palette colours by widget class. The results live in globals: scale
 * factors and font size come from the screen and the desktop font, the colour set from the skin or
 * the system colours. ScreenAdjust_AdaptForm runs the passes in the order scale, font, colours.
 * ScreenAdjust_LoadSkinColors only fills the globals, so an open window shows new colours once the
 * colouring passes run again.
 */
#include "KG_Comps/ScreenAdjust.h"

#include <QtGui/QFontMetrics>
#include <QtGui/QGuiApplication>
#include <QtGui/QScreen>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QAbstractItemView>
#include <QtWidgets/QAbstractSpinBox>
#include <QtWidgets/QApplication>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLayout>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QProgressBar>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QStyle>
#include <QtWidgets/QStyleOptionGroupBox>
#include <QtWidgets/QTabWidget>
#include <QtWidgets/QTextEdit>
#include <QtWidgets/QToolButton>

#include <algorithm>
#include <cmath>

#include "KG_Comps/CheckCombo.h"
#include "KG_Comps/KG_SpeedButton.h"
#include "KG_Comps/PaletteGrid.h"
#include "KG_Comps/Slider.h"
#include "KG_Lib/Blending_Engine.h"
#include "base/Kavro_GlobalOptions.h"
#include "base/Utils.h"
#include "platform/skin/SkinData.h"
#include "platform/vcl/SystemColors.h"

QString ScreenAdjust_FontName;
int32_t ScreenAdjust_FontSize = 8;
double ScreenAdjust_ScaleX = 1.0;
double ScreenAdjust_ScaleY = 1.0;
double ScreenAdjust_ScreenFactor = 1.0;
int32_t ScreenAdjust_PixelsPerInch = 96;

TColor BackgroundColor = 0;
TColor GaugeColor = 0;
TColor MenuColor = 0;
TColor ThumbBackColor = 0;
TColor ThumbBackSelectedColor = 0;
TColor ThumbFrameColor = 0;
TColor ThumbFrameSelectedColor = 0;
TColor ThumbCaptionColor = 0;
TColor SliderThumbColor = 0;
TColor SliderBorderColor = 0;
TColor SliderLineColor = 0;
TColor LabelTextColor = 0;
TColor ButtonTextColor = 0;
TColor EditTextColor = 0;
TColor EditBackColor = 0;

namespace {

constexpr int32_t DesignWidth = 800;
constexpr int32_t DesignHeight = 600;
constexpr int32_t TagNoScale = 1234;
constexpr int32_t TagKeepSize = 999;
constexpr int32_t TagKeepWidth = 998;
constexpr int32_t TagKeepHeight = 997;
constexpr int32_t TagSpeedButton = 99;
constexpr int32_t TagBlendModes = 1001;

struct TestScreen {
  int32_t Width = 0, Height = 0, PixelsPerInch = 0;
} g_testScreen;

bool g_initialized = false;

int32_t Round(double v) { return int32_t(std::nearbyint(v)); }

QSize ScreenSize() {
  if (g_testScreen.Width > 0) return {g_testScreen.Width, g_testScreen.Height};
  if (const QScreen* s = QGuiApplication::primaryScreen()) return s->size();
  return {DesignWidth, DesignHeight};
}

int32_t ScreenPixelsPerInch() {
  if (g_testScreen.PixelsPerInch > 0) return g_testScreen.PixelsPerInch;
  if (const QScreen* s = QGuiApplication::primaryScreen()) return Round(s->logicalDotsPerInch());
  return 96;
}

void EnsureInitialized() {
  if (!g_initialized) ScreenAdjust_Initialize();
}

void SetRole(QWidget* w, QPalette::ColorRole role, TColor c) {
  QPalette p = w->palette();
  SkinSetRole(p, role, TColorToQColor(c));
  w->setPalette(p);
}

// Every control the form owns, the form's own windows (palettes, dialogs) excluded.
QList<QWidget*> OwnedControls(QWidget* Form) {
  QList<QWidget*> out;
  // The search is recursive, so controls nested in panels and group boxes are returned too.
  for (QWidget* w : Form->findChildren<QWidget*>())
    if (!w->isWindow()) out << w;
  return out;
}

bool InLayout(QWidget* w) {
  QWidget* parent = w->parentWidget();
  return parent && parent->layout() && parent->layout()->indexOf(w) >= 0;
}

bool IsInputControl(QWidget* w) {
  return qobject_cast<QLineEdit*>(w) || qobject_cast<QAbstractSpinBox*>(w) || qobject_cast<QAbstractItemView*>(w) ||
         qobject_cast<QComboBox*>(w) || qobject_cast<QPlainTextEdit*>(w) || qobject_cast<QTextEdit*>(w);
}

// Measures a real row when there is one. Otherwise the font height plus 2 stands in, so the result
// is above zero and ScaleForm can divide by it.
int ComboItemHeight(QComboBox* combo) {
  if (combo->count() > 0 && combo->view()) {
    const int h = combo->view()->sizeHintForRow(0);
    if (h > 0) return h;
  }
  return combo->fontMetrics().height() + 2;
}

}  // namespace

int32_t ControlTag(const QObject* Control) { return Control ? Control->property("Tag").toInt() : 0; }
void SetControlTag(QObject* Control, int32_t Tag) {
  if (Control) Control->setProperty("Tag", Tag);
}

void ScreenAdjust_SetScreenForTests(int32_t Width, int32_t Height, int32_t PixelsPerInch) {
  g_testScreen = {Width, Height, PixelsPerInch};
}

// The order matters: InitFonts reads the factors and the density that CalcScaleFactors writes. The
// large-screen reduction is off here, so the font size belongs to the unreduced scale.
void ScreenAdjust_Initialize() {
  g_initialized = true;
  ScreenAdjust_CalcScaleFactors(false);
  ScreenAdjust_InitFonts();
}

// Takes the smaller of the two axis ratios, so the scaled design fits both ways. 1920 x 1080 is
// wider than 4:3, so the height decides: 1080 / 600 = 1.8. At 1280 x 1024 the width decides: 1280
// / 800 = 1.6.
void ScreenAdjust_CalcScaleFactors(bool ReduceOnLargeScreens) {
  const QSize screen = ScreenSize();
  const double sw = screen.width(), sh = screen.height();
  if (!(sw > DesignWidth * 1.1 || sh > DesignHeight * 1.1)) ReduceOnLargeScreens = false;
  ScreenAdjust_PixelsPerInch = std::min(ScreenPixelsPerInch(), 150);
  ScreenAdjust_ScreenFactor = 1.0;
  if (ReduceOnLargeScreens) {
    // The second test overrides the first. 1024 x 768 sums to 1792 and gets 0.8, so its scale goes
    // from 1.28 to 1.024; 1920 x 1080 sums to 3000 and gets 0.76, so 1.8 becomes 1.368.
    if (sw + sh > 1750) ScreenAdjust_ScreenFactor = 0.8;
    if (sw + sh > 2050) ScreenAdjust_ScreenFactor = 0.76;
  }
  if (double(DesignWidth) / DesignHeight > sw / sh)
    ScreenAdjust_ScaleX = ScreenAdjust_ScaleY = sw / DesignWidth;
  else
    ScreenAdjust_ScaleX = ScreenAdjust_ScaleY = sh / DesignHeight;
  ScreenAdjust_ScaleX *= ScreenAdjust_ScreenFactor;
  ScreenAdjust_ScaleY *= ScreenAdjust_ScreenFactor;
}

int32_t ScreenAdjust_CalcFontSize(bool Enabled, int32_t PixelsPerInch, double ScaleX, double ScaleY,
                                  double ScreenFactor, double DesktopPoints) {
  int32_t size = 8;
  if (Enabled) {
    const int32_t step = Round(2 * ScreenFactor * (150 - PixelsPerInch) / 150.0);
    if (ScaleX > 1.4 && ScaleY > 1.4) size += step;
    if (ScaleX > 2 && ScaleY > 2) size += step + 1;
  }
  // A larger desktop font makes every text of the skin larger alike, so none is smaller than the
  // user asked for; the windows' layouts fit their texts in the font they draw them with.
  return DesktopPoints > ScreenAdjust_DesignDesktopPoints
             ? Round(size * DesktopPoints / ScreenAdjust_DesignDesktopPoints)
             : size;
}

QString ScreenAdjust_GetMenuFontName() { return Utils_GetMenuFontName(); }

// Needs the scale factors computed first. ScaleForm does not call this, so a window scaled with
// the reduction still gets the font size worked out earlier.
void ScreenAdjust_InitFonts() {
  ScreenAdjust_FontName = ScreenAdjust_GetMenuFontName();
  ScreenAdjust_FontSize =
      ScreenAdjust_CalcFontSize(true, ScreenAdjust_PixelsPerInch, ScreenAdjust_ScaleX, ScreenAdjust_ScaleY,
                                ScreenAdjust_ScreenFactor, QApplication::font().pointSizeF());
  LabelTextColor = clBtnText;
  ButtonTextColor = clBtnText;
  EditTextColor = clBtnText;
}

// The two design sizes are ignored; the factors come from the 800 x 600 constants. Colours come
// after scaling because ApplyColors overwrites the tag of speed buttons, which ScaleForm has to
// read first.
void ScreenAdjust_AdaptForm(QWidget* Form, int32_t /*DesignWidth*/, int32_t /*DesignHeight*/, bool Scale,
                            bool ReduceOnLargeScreens) {
  if (!Form) return;
  EnsureInitialized();
  // A window follows the main window's screen.
  if (QWidget* main = QApplication::activeWindow(); main && main != Form && Form->isWindow() && main->screen())
    Form->setScreen(main->screen());
  ScreenAdjust_ScaleForm(Form, Scale, ReduceOnLargeScreens);
  ScreenAdjust_ApplyFont(Form, Scale, true);
  ScreenAdjust_ApplyColors(Form);
}

// With Scale on, sizes are multiplied from their current values, so a second call on the same
// window scales it again. With Scale off nothing is moved or resized, but slider thumbs still use
// the factors of the last calculation.
void ScreenAdjust_ScaleForm(QWidget* Form, bool Scale, bool ReduceOnLargeScreens) {
  if (!Form) return;
  EnsureInitialized();
  const QSize screen = ScreenSize();
  if (Scale) {
    ScreenAdjust_CalcScaleFactors(ReduceOnLargeScreens);
    Form->resize(Round(Form->width() * ScreenAdjust_ScaleX), Round(Form->height() * ScreenAdjust_ScaleY));
  }
  const double sx = ScreenAdjust_ScaleX, sy = ScreenAdjust_ScaleY;
  for (QWidget* w : OwnedControls(Form)) {
    const int32_t tag = ControlTag(w);
    // Controls placed by a layout follow it; only freely placed ones are moved and sized.
    if (Scale && !qobject_cast<QToolButton*>(w) && tag != TagNoScale && !InLayout(w)) {
      // The 0.49 biases the rounding upward yet stays below a half, so a factor of 1 leaves
      // positions alone: 10 gives 10.49, rounded to 10. At 1.8 it gives 18.88, rounded to 19.
      w->move(Round((w->x() + 0.49) * sx), Round((w->y() + 0.49) * sy));
      if (tag != TagKeepSize) {
        const int width = tag == TagKeepWidth ? w->width() : Round(w->width() * sx);
        const int height = tag == TagKeepHeight ? w->height() : Round(w->height() * sy);
        w->resize(width, height);
      }
    }
    if (auto* button = qobject_cast<QToolButton*>(w)) {
      button->setAutoRaise(true);
    } else if (auto* slider = qobject_cast<TLSlider*>(w)) {
      slider->setCursor(Qt::PointingHandCursor);
      // Any resize of the slider has to come before this, because the setters limit the thumb to
      // the widget's size. They also switch automatic thumb sizing off, so the next paint keeps
      // these values. At 1.8 a thumb 8 wide becomes 14.
      slider->SetSliderWidth(Byte(std::clamp(Round(slider->SliderWidth() * sx), 0, 255)));
      slider->SetSliderHeight(Byte(std::clamp(Round(slider->SliderHeight() * sy * 1.05), 0, 255)));
      slider->SetUnitsLength(std::clamp(Round(2 * sy), 1, 3));
      ScreenAdjust_SliderHint(slider);
    } else if (auto* combo = qobject_cast<QComboBox*>(w)) {
      combo->setEnabled(false);
      combo->setEditable(false);
      if (combo->currentIndex() < 0 && combo->count() > 0) combo->setCurrentIndex(0);
      combo->setEnabled(true);
      // Lets the list take about half the screen less two rows, and never lowers a larger setting:
      // 1080 / 2 / 18 = 30, so 28 rows.
      combo->setMaxVisibleItems(std::max(combo->maxVisibleItems(), Round(screen.height() / 2.0 / ComboItemHeight(combo)) - 2));
    } else if (auto* checked = qobject_cast<TCheckedComboBox*>(w); checked && tag >= 0) {
      const int item = std::max(1, int(checked->GetItemHeight()));
      checked->SetDropDownLines(std::max(checked->DropDownLines(), Round(screen.height() / 2.0 / item) - 2));
    }
  }
}

void ScreenAdjust_ApplyFont(QWidget* Control, bool SetSize, bool SetColours) {
  if (!Control) return;
  EnsureInitialized();
  QFont f = Control->font();
  if (!ScreenAdjust_FontName.isEmpty()) f.setFamily(ScreenAdjust_FontName);
  if (SetSize) f.setPointSize(ScreenAdjust_FontSize);
  Control->setFont(f);
  ScreenAdjust_AdjustControl(Control, SetSize, SetColours);
  // Each control is set by itself as well, because in Qt a font set explicitly on a child is not
  // replaced by the one its parent hands down.
  for (QWidget* w : OwnedControls(Control)) ScreenAdjust_AdjustControl(w, SetSize, SetColours);
}

// The font is applied first, since a group box title is measured in it. With SetColours off the
// palette is left untouched.
void ScreenAdjust_AdjustControl(QWidget* Control, bool SetSize, bool SetColours) {
  if (!Control) return;
  QFont f = Control->font();
  if (!ScreenAdjust_FontName.isEmpty()) f.setFamily(ScreenAdjust_FontName);
  auto* group = qobject_cast<QGroupBox*>(Control);
  if (SetSize && (!group || !group->title().isEmpty())) f.setPointSize(ScreenAdjust_FontSize);
  Control->setFont(f);
  if (group && !group->title().isEmpty()) {
    // The title whole in the frame, with the style's indent at both ends: a group of narrow
    // controls would otherwise cut it.
    QStyleOptionGroupBox o;
    o.initFrom(group);
    o.text = group->title();
    o.subControls = QStyle::SC_GroupBoxLabel | (group->isCheckable() ? QStyle::SC_GroupBoxCheckBox : QStyle::SC_None);
    const int indent = group->style()->subControlRect(QStyle::CC_GroupBox, &o, QStyle::SC_GroupBoxLabel, group).left();
    // The ampersands that mark shortcuts take no room on screen, so they are removed before
    // measuring. A title 120 wide with an indent of 8 needs 120 + 2 * 8 = 136.
    const int title = QFontMetrics(f).horizontalAdvance(QString(group->title()).remove(QLatin1Char('&')));
    // (Only where the title is the wider: a minimum set by hand overrides the layout's.)
    if (title + 2 * std::max(0, indent) > group->minimumSizeHint().width())
      group->setMinimumWidth(title + 2 * std::max(0, indent));
  }
  if (!SetColours) return;
  if (qobject_cast<QTabWidget*>(Control) || qobject_cast<QAbstractButton*>(Control)) {
    SetRole(Control, QPalette::ButtonText, ButtonTextColor);
    if (qobject_cast<QCheckBox*>(Control) || qobject_cast<QRadioButton*>(Control))
      SetRole(Control, QPalette::WindowText, LabelTextColor);
  } else if (qobject_cast<QLabel*>(Control) || group || Control->objectName().startsWith(QLatin1String("Panel_"))) {
    // Panels are recognised by the object name prefix, here and in ApplyColors, so renaming one
    // changes how it is coloured.
    SetRole(Control, QPalette::WindowText, LabelTextColor);
  }
  if (IsInputControl(Control)) {
    SetRole(Control, QPalette::Base, EditBackColor);
    SetRole(Control, QPalette::Text, EditTextColor);
  } else if (auto* checked = qobject_cast<TCheckedComboBox*>(Control)) {
    checked->SetBackColor(EditBackColor);
    SetRole(checked, QPalette::Text, EditTextColor);
  }
}

void ScreenAdjust_ApplyColors(QWidget* Control) {
  if (!Control) return;
  SetRole(Control, QPalette::Window, BackgroundColor);
  SetRole(Control, QPalette::Button, BackgroundColor);
  if (Control->isWindow() || Control->objectName().startsWith(QLatin1String("Panel_")))
    Control->setAutoFillBackground(true);
  const bool skins = G_GlobalOptions && G_GlobalOptions->GL_OPT_APPEARENCE_SKINENABLED;
  for (QWidget* w : OwnedControls(Control)) {
    if (auto* slider = qobject_cast<TLSlider*>(w)) {
      slider->SetBackColor(BackgroundColor);
      slider->SetSliderColor(SliderThumbColor);
      slider->SetSliderBorderColor(SliderBorderColor);
      slider->SetSliderLongLineColor(SliderLineColor);
    } else if (auto* gauge = qobject_cast<QProgressBar*>(w)) {
      SetRole(gauge, QPalette::Base, BackgroundColor);
      SetRole(gauge, QPalette::Highlight, GaugeColor);
    } else if (auto* speed = qobject_cast<TKG_SpeedButton*>(w)) {
      // Replaces any tag the button had, including those that ScaleForm reads to hold back moving
      // or sizing.
      SetControlTag(speed, TagSpeedButton);
      speed->SetColor_Fill(BackgroundColor);
      speed->SetColor_Fill_Down(BackgroundColor);
    } else if (auto* grid = qobject_cast<TPaletteGrid*>(w)) {
      grid->SetBackColor(BackgroundColor);
      grid->SetBlankcolor(clWhite);
    }
    if (qobject_cast<QLabel*>(w)) w->setAutoFillBackground(false);
    if (auto* tool = qobject_cast<QToolButton*>(w)) tool->setAutoRaise(true);
    if (auto* tabs = qobject_cast<QTabWidget*>(w); tabs && !skins) tabs->setDocumentMode(true);
    if (auto* combo = qobject_cast<QComboBox*>(w); combo && ControlTag(combo) == TagBlendModes) {
      QStringList names;
      BlendingEngine_FillModeNames(names, 25);
      // Keeps index handlers from running during the rebuild. Each call returns the choice to the
      // first entry, so an earlier selection is lost without a signal.
      const QSignalBlocker block(combo);
      combo->clear();
      combo->addItems(names);
      combo->setCurrentIndex(0);
    }
  }
}

// Skins count as on only with global options present, the option set and skin data given.
// Initialising first gives the text colours their values, which the skin path leaves alone.
void ScreenAdjust_LoadSkinColors(const TSkinData* SkinData) {
  EnsureInitialized();
  const bool skins = G_GlobalOptions && G_GlobalOptions->GL_OPT_APPEARENCE_SKINENABLED && SkinData;
  if (skins) {
    BackgroundColor = SkinData->Colors(QStringLiteral("ButtonFace"));
    if (BackgroundColor == clNone) BackgroundColor = clBtnFace;
  } else {
    BackgroundColor = clBtnFace;
    LabelTextColor = clBtnText;
    EditBackColor = clBtnFace;
    EditTextColor = clBtnText;
  }
  // System colours become the plain values they show now.
  BackgroundColor = ColorToRGB(BackgroundColor);
  // Works on separate channels, which is why the background is resolved first: a system colour
  // constant does not hold its channels. Each is cut to 35 percent, so 200 becomes 70.
  GaugeColor = RGB(Byte(Round(GetRValue(BackgroundColor) * 0.35)), Byte(Round(GetGValue(BackgroundColor) * 0.35)),
                   Byte(Round(GetBValue(BackgroundColor) * 0.35)));
  EditBackColor = BackgroundColor;
  ThumbBackColor = BackgroundColor;
  if (!skins) {
    ThumbFrameSelectedColor = ThumbBackSelectedColor = clInactiveBorder;
    ThumbFrameColor = SliderThumbColor = SliderBorderColor = SliderLineColor = clActiveBorder;
    ThumbCaptionColor = clBlack;
    // The return is needed: on this path SkinData or the global options may be null, and the code
    // below reads both.
    return;
  }
  auto skin = [&](const char* entry) { return SkinData->Colors(QLatin1String(entry)); };
  MenuColor = skin("Menu");
  // Within a case the order counts, as later lines copy earlier ones; cases 2 and 3 also need
  // MenuColor, read just above.
  switch (G_GlobalOptions->GL_OPT_APPEARENCE_SKINCURRENT) {
    case 0:
      ThumbFrameSelectedColor = skin("ButtonHilight");
      ThumbFrameColor = RGB(110, 160, 171);
      ThumbBackSelectedColor = ThumbFrameSelectedColor;
      ThumbCaptionColor = clWhite;
      SliderThumbColor = clWhite;
      SliderBorderColor = RGB(200, 200, 200);
      SliderLineColor = RGB(128, 128, 128);
      EditBackColor = SliderThumbColor;
      break;
    case 1:
      ThumbFrameSelectedColor = RGB(160, 160, 160);
      ThumbFrameColor = RGB(255, 255, 255);
      ThumbBackSelectedColor = ThumbFrameSelectedColor;
      ThumbCaptionColor = clBlack;
      SliderThumbColor = RGB(210, 210, 210);
      SliderBorderColor = RGB(127, 127, 127);
      SliderLineColor = ThumbBackSelectedColor;
      EditBackColor = SliderThumbColor;
      break;
    case 2:
      ThumbFrameSelectedColor = skin("ButtonShadow");
      ThumbFrameColor = MenuColor;
      ThumbBackSelectedColor = ThumbFrameSelectedColor;
      ThumbCaptionColor = clWhite;
      SliderThumbColor = RGB(126, 212, 112);
      SliderBorderColor = ThumbBackSelectedColor;
      SliderLineColor = ThumbBackSelectedColor;
      EditBackColor = RGB(180, 225, 170);
      break;
    case 3:
      ThumbFrameSelectedColor = skin("ButtonShadow");
      ThumbFrameColor = MenuColor;
      ThumbBackSelectedColor = ThumbFrameSelectedColor;
      ThumbCaptionColor = clWhite;
      SliderThumbColor = clWhite;
      SliderBorderColor = ThumbBackSelectedColor;
      SliderLineColor = ThumbBackSelectedColor;
      EditBackColor = SliderThumbColor;
      break;
    // An unlisted number keeps the thumb frame and slider colours from before the call, and edit
    // fields stay on the background colour.
    default:
      break;
  }
}

// The tooltip is a snapshot of the position, so it has to be set again after the slider moves.
// Senders of another class are ignored.
void ScreenAdjust_SliderHint(QObject* Sender) {
  if (auto* slider = qobject_cast<TLSlider*>(Sender)) slider->setToolTip(QString::number(slider->SliderPos()));
}
