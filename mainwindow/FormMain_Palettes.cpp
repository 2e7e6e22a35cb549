// The floating palettes: created, shown, hidden, placed, remembered, and anchored in a column
// inside the container panel.
#include <QtGui/QGuiApplication>
#include <QtGui/QPainter>
#include <QtGui/QScreen>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLayout>
#include <QtWidgets/QSplitter>
#include <QtWidgets/QToolButton>

#include <algorithm>
#include <cmath>
#include <vector>

#include "KG_Comps/RGBCurvesdiagrammer.h"
#include "KG_Comps/ScreenAdjust.h"
#include "base/Kavro_GlobalOptions.h"
#include "base/RegistrySettings.h"
#include "dialogs/FormGradients.h"
#include "dialogs/FormLayers.h"
#include "dialogs/FormProjectInfo.h"
#include "dialogs/FormTexture.h"
#include "dialogs/FormTools.h"
#include "dialogs/PaletteFrame.h"
#include "document/GlobalHelpers.h"
#include "document/Kavro_Editor_Composition.h"
#include "document/Kavro_Output.h"
#include "mainwindow/FormMain.h"
#include "platform/skin/SkinData.h"
#include "platform/vcl/SystemColors.h"

const TPaletteClass& TFormMain_Kavro::PaletteClassTools() {
  static const TPaletteClass c{QStringLiteral("TFormTools"), [] { return new TFormTools(nullptr); }};
  return c;
}
const TPaletteClass& TFormMain_Kavro::PaletteClassLayers() {
  static const TPaletteClass c{QStringLiteral("TFormLayers"), [] { return new TFormLayers(nullptr); }};
  return c;
}
// The Texture, Gradients and project-information palettes come with their own windows.
const TPaletteClass& TFormMain_Kavro::PaletteClassTexture() {
  static const TPaletteClass c{QStringLiteral("TFormTexture"), [] { return new TFormTexture(nullptr); }};
  return c;
}
const TPaletteClass& TFormMain_Kavro::PaletteClassGradients() {
  static const TPaletteClass c{QStringLiteral("TFormGradients"), [] { return new TFormGradients(G_Gradient.get()); }};
  return c;
}
const TPaletteClass& TFormMain_Kavro::PaletteClassProjectInfo() {
  static const TPaletteClass c{QStringLiteral("TFormProjectInfo"), [] { return new TFormProjectInfo(nullptr); }};
  return c;
}

void TFormMain_Kavro::ShowPaletteOfClass(bool Visible, const TPaletteClass& PaletteClass, bool PlaceOnFirstShow) {
  const QString& name = PaletteClass.ClassName;
  if (name == QLatin1String("TFormTools")) {
    TPaletteFrame* p = FormTools;
    ShowPalette(Visible, p, PaletteClass, PlaceOnFirstShow);
    FormTools = static_cast<TFormTools*>(p);
  } else if (name == QLatin1String("TFormLayers")) {
    TPaletteFrame* p = FormLayers;
    ShowPalette(Visible, p, PaletteClass, PlaceOnFirstShow);
    FormLayers = static_cast<TFormLayers*>(p);
  } else if (name == QLatin1String("TFormTexture")) {
    ShowPalette(Visible, FormTexture, PaletteClass, PlaceOnFirstShow);
  } else if (name == QLatin1String("TFormGradients")) {
    ShowPalette(Visible, FormGradients, PaletteClass, PlaceOnFirstShow);
  } else if (name == QLatin1String("TFormProjectInfo")) {
    ShowPalette(Visible, FormProjectInfo, PaletteClass, PlaceOnFirstShow);
  }
}

bool* TFormMain_Kavro::PaletteVisibleFlag(const QString& ClassName) {
  if (ClassName == QLatin1String("TFormTools")) return &PaletteVisibleTools;
  if (ClassName == QLatin1String("TFormLayers")) return &PaletteVisibleLayers;
  if (ClassName == QLatin1String("TFormTexture")) return &PaletteVisibleTextures;
  if (ClassName == QLatin1String("TFormGradients")) return &PaletteVisibleGradients;
  if (ClassName == QLatin1String("TFormProjectInfo")) return &PaletteVisibleHistogram;
  return nullptr;
}

QAction* TFormMain_Kavro::PaletteMenuItem(const QString& ClassName) const {
  if (ClassName == QLatin1String("TFormTools")) return Command(QStringLiteral("ToolsWindow1"));
  if (ClassName == QLatin1String("TFormLayers")) return Command(QStringLiteral("LayersWindow1"));
  if (ClassName == QLatin1String("TFormTexture")) return Command(QStringLiteral("Textures1"));
  if (ClassName == QLatin1String("TFormGradients")) return Command(QStringLiteral("MenuGradienti1"));
  if (ClassName == QLatin1String("TFormProjectInfo")) return Command(QStringLiteral("Histogram1"));
  return nullptr;
}

void TFormMain_Kavro::ConnectPalette(TPaletteFrame* Palette) {
  Palette->OnPaintCaption = [this](QObject* sender, QPainter& canvas, const QString& text, const QRect& rect) {
    PaletteDrawCaption(sender, canvas, rect, text);
  };
  Palette->OnHidden = [this](QObject* sender, const QString& section) { PaletteHidden(sender, section); };
  Palette->OnShown = [this](QObject* sender, const QString& section) { PaletteShown(sender, section); };
  Palette->OnMoving = [this](QObject* sender, int32_t& left, int32_t& top) { PaletteMoving(sender, left, top); };
  Palette->OnMoved = [this](QObject* sender) { PaletteMoved(sender); };
  Palette->OnResized = [this](QObject* sender) { PaletteResized(sender); };
  ConnectFillPalette(Palette);
  if (auto* info = qobject_cast<TFormProjectInfo*>(Palette)) info->OnRolledDown = [this](QObject*) { UpdateHistogram(); };
}

void TFormMain_Kavro::CheckPaletteMenuItem(TPaletteFrame* Palette, bool Checked) {
  if (!Palette) return;
  if (QAction* item = PaletteMenuItem(Palette->SectionName())) item->setChecked(Checked);
}

void TFormMain_Kavro::ShowPalette(bool Visible, TPaletteFrame*& Palette, const TPaletteClass& PaletteClass,
                                  bool PlaceOnFirstShow) {
  const bool wasVisible = Palette && Palette->isVisible();
  // A palette whose window has not come cannot be shown, so its item is never ticked.
  if (QAction* item = PaletteMenuItem(PaletteClass.ClassName)) item->setChecked(Visible && (Palette || PaletteClass.Create));
  if (!Palette) {
    if (!Visible || !PaletteClass.Create) return;
    Palette = PaletteClass.Create();
    if (auto* tools = qobject_cast<TFormTools*>(Palette)) tools->SetSkinData(SkinData1);
    ConnectPalette(Palette);
  }
  if (Visible)
    Palette->show();
  else
    Palette->close();
  if (Visible && PlaceOnFirstShow && !wasVisible) PlacePalette(Palette, true);
}

// The palette being put back at its stored place, first among equals in the column.
static TPaletteFrame* JustPlaced = nullptr;

// Keeps Left, Top of a palette of Width x Height on an area of AreaWidth x AreaHeight.
static void KeepOnArea(int32_t& Left, int32_t& Top, int Width, int Height, int AreaWidth, int AreaHeight) {
  Left = std::max(Left, -(Width / 2));
  if (Left > AreaWidth - 60) Left = AreaWidth - Width / 2;
  Top = std::max(Top, 1);
  if (Top > AreaHeight - 60) Top = AreaHeight - Height / 2;
}

void TFormMain_Kavro::PlacePalette(TPaletteFrame* Palette, bool ShowFirst) {
  if (!Palette) return;
  if (ShowFirst && !Palette->isVisible()) Palette->show();
  const QString section = Palette->SectionName();
  int32_t left = RegReadInteger(section, QStringLiteral("xpos"), Palette->x());
  int32_t top = RegReadInteger(section, QStringLiteral("ypos"), Palette->y());
  if (QWidget* parent = Palette->parentWidget(); parent && !Palette->isWindow()) {
    KeepOnArea(left, top, Palette->width(), Palette->height(), parent->width(), parent->height());
    Palette->move(left, top);
  } else if (FloatingWindowsAnchored) {
    Palette->move(left, top);
    // Back at its stored place it goes before the palette that moved up into its slot meanwhile.
    JustPlaced = Palette;
    ArrangeAnchoredPalettes(nullptr);
    JustPlaced = nullptr;
  } else {
    const QScreen* screen = QGuiApplication::primaryScreen();
    const QSize s = screen ? screen->size() : QSize(1024, 768);
    KeepOnArea(left, top, Palette->width(), Palette->height(), s.width(), s.height());
    Palette->move(left, top);
  }
}

void TFormMain_Kavro::PaletteShown(QObject* Sender, const QString&) {
  auto* palette = qobject_cast<TPaletteFrame*>(Sender);
  if (!palette || !ProjectIsOpen()) return;
  // Rolled as stored before it takes its place, so that the column makes room for it as the
  // palette just opened.
  if (!PalettesSuspended) {
    if (bool* flag = PaletteVisibleFlag(palette->SectionName())) *flag = true;
    if (RegReadBool(palette->SectionName(), QStringLiteral("rolled_down"), palette->RolledDown))
      palette->RollDown();
    else
      palette->RollUp();
  }
  PlacePalette(palette, false);
  CheckPaletteMenuItem(palette, true);
  if (auto* info = qobject_cast<TFormProjectInfo*>(palette)) ShowProjectInfoPage(info->PageControl1->currentIndex());
}

void TFormMain_Kavro::PaletteHidden(QObject* Sender, const QString&) {
  auto* palette = qobject_cast<TPaletteFrame*>(Sender);
  if (!palette || !ProjectIsOpen()) return;
  // Hidden all together, the palettes keep the places saved before: the column closing up behind
  // each one must not overwrite them.
  if (palette->isWindow() && !PalettesSuspended) SavePalettePosition(palette);
  if (!PalettesSuspended)
    if (bool* flag = PaletteVisibleFlag(palette->SectionName())) *flag = false;
  CheckPaletteMenuItem(palette, false);
  ArrangeAnchoredPalettes(nullptr);
}

// The container's client area on the screen.
static QRect ContainerOnScreen(QWidget* Container) {
  return QRect(Container->mapToGlobal(QPoint(0, 0)), Container->size());
}

void TFormMain_Kavro::PaletteMoving(QObject* Sender, int32_t& Left, int32_t& Top) {
  auto* palette = qobject_cast<TPaletteFrame*>(Sender);
  if (!palette || !ProjectIsOpen() || !FloatingWindowsAnchored || !palette->isWindow()) return;
  const QRect c = ContainerOnScreen(Panel_Container);
  Left = std::min(c.left() + c.width() - palette->width(), std::max(c.left(), Left));
  Top = std::min(c.top() + c.height() - palette->height(), std::max(c.top(), Top));
}

void TFormMain_Kavro::PaletteMoved(QObject* Sender) {
  if (ProjectIsOpen()) ArrangeAnchoredPalettes(qobject_cast<TPaletteFrame*>(Sender));
}

// A palette rolled or resized keeps its place in the column; only a dragged one changes it.
void TFormMain_Kavro::PaletteResized(QObject*) {
  if (ProjectIsOpen()) ArrangeAnchoredPalettes(nullptr);
}

// The narrowest column: a palette narrower scrolls its content sideways.
static constexpr int LeastColumnWidth = 150;

// The least height a cut palette keeps: its caption and a few rows of its content.
static constexpr int LeastFittedHeight = 110;

// Cuts the tallest of Palettes to one common height (their content scrolls), never below the
// least, so that they and Others (kept whole) add up to Height. False when that is not enough.
static bool CutTallest(const std::vector<TPaletteFrame*>& Palettes, int Others, int Height) {
  int fixed = Others;
  std::vector<int> tall;
  for (TPaletteFrame* p : Palettes) {
    if (p->NaturalHeight() > LeastFittedHeight)
      tall.push_back(p->NaturalHeight());
    else
      fixed += p->NaturalHeight();
  }
  int total = fixed;
  for (int h : tall) total += h;
  int limit = 0;
  if (total > Height && !tall.empty()) {
    std::sort(tall.begin(), tall.end());
    int remaining = Height - fixed;
    for (size_t i = 0; i < tall.size(); ++i) {
      const int share = remaining / int(tall.size() - i);
      if (tall[i] <= share) {
        remaining -= tall[i];
        continue;
      }
      limit = std::max(share, LeastFittedHeight);
      break;
    }
  }
  for (TPaletteFrame* p : Palettes) p->FitHeight(limit);
  return limit == 0 || limit > LeastFittedHeight || total <= Height;
}

// Fits the column into Height with every control of every palette shown: palettes whose lists
// can give up rows do, the Layers palette, where the user works among many rows, last. False
// when even that is not enough (and nothing is changed).
static bool FitColumnWhole(const std::vector<TPaletteFrame*>& Palettes, int Height) {
  int over = -Height;
  for (TPaletteFrame* p : Palettes) over += p->NaturalHeight();
  std::vector<int> limits(Palettes.size(), 0);
  for (bool layers : {false, true})
    for (size_t i = 0; i < Palettes.size() && over > 0; ++i)
      if ((qobject_cast<TFormLayers*>(Palettes[i]) != nullptr) == layers) {
        const int give = std::min(over, Palettes[i]->NaturalHeight() - Palettes[i]->WholeHeight());
        if (give <= 0) continue;
        limits[i] = Palettes[i]->NaturalHeight() - give;
        over -= give;
      }
  if (over > 0) return false;
  for (size_t i = 0; i < Palettes.size(); ++i) Palettes[i]->FitHeight(limits[i]);
  return true;
}

// Fits a column of palettes into Height. Whole when it can be; else the palettes unrolled
// longest ago roll up, one after another, but never the one unrolled last. When that is not
// enough, the Layers palette keeps its height while cutting the others (their content scrolls)
// can make room; only then is it cut too.
static void FitColumn(const std::vector<TPaletteFrame*>& Palettes, int Height) {
  if (FitColumnWhole(Palettes, Height)) return;
  std::vector<TPaletteFrame*> open;
  for (TPaletteFrame* p : Palettes)
    if (p->RolledDown) open.push_back(p);
  std::sort(open.begin(), open.end(), [](TPaletteFrame* a, TPaletteFrame* b) { return a->UnrolledAt < b->UnrolledAt; });
  for (size_t i = 0; i + 1 < open.size(); ++i) {
    open[i]->RollUp();
    if (FitColumnWhole(Palettes, Height)) return;
  }
  std::vector<TPaletteFrame*> others;
  int layers = 0;
  for (TPaletteFrame* p : Palettes)
    if (qobject_cast<TFormLayers*>(p))
      layers += p->NaturalHeight();
    else
      others.push_back(p);
  if (layers == 0 || CutTallest(others, layers, Height)) {
    for (TPaletteFrame* p : Palettes)
      if (qobject_cast<TFormLayers*>(p)) p->FitHeight(0);
    if (layers == 0 || [&] {
          int sum = 0;
          for (TPaletteFrame* p : Palettes) sum += p->ShownHeight();
          return sum <= Height;
        }())
      return;
  }
  CutTallest(Palettes, 0, Height);
}

// A window that a wider column made wider than its screen is brought back to the screen's width.
static void KeepWindowOnScreen(QWidget* Window, const QRect& area) {
  if (area.isEmpty()) return;
  if (QLayout* l = Window->layout()) l->activate();
  const QRect frame = Window->frameGeometry();
  if (Window->width() <= area.width()) return;
  const int margins = frame.width() - Window->width();
  Window->resize(std::min(Window->width(), area.width() - margins), Window->height());
  const QRect now = Window->frameGeometry();
  Window->move(std::clamp(now.left(), area.left(), std::max(area.left(), area.right() + 1 - now.width())), now.top());
}

void TFormMain_Kavro::ArrangeAnchoredPalettes(TPaletteFrame* Moved) {
  if (!FloatingWindowsAnchored) return;
  // Fitting resizes palettes, and their resize events come back here.
  static bool arranging = false;
  if (arranging) return;
  arranging = true;
  struct Done {
    ~Done() { arranging = false; }
  } done;
  const std::vector<TPaletteFrame*> all{FormTools, FormLayers, FormTexture, FormGradients, FormProjectInfo};
  // As wide as the widest palette of the column needs, shown or not: a palette closed or opened
  // again must not change the column's width, and with it the canvas, under the user's hands.
  int width = 1;
  for (TPaletteFrame* p : all)
    // A palette hosted inside a dialog is no part of the column.
    if (p && p->isWindow()) width = std::max(width, p->NaturalWidth());
  // On a narrow screen the column takes what the window's own least width leaves, so that the
  // window with its column stays on the screen.
  const QRect area = PaletteScreenArea ? PaletteScreenArea() : screen() ? screen()->availableGeometry() : QRect();
  if (!area.isEmpty() && FormTools) {
    const int rest = minimumSizeHint().width() - Panel_Container->minimumWidth();
    width = std::min(width, std::max(LeastColumnWidth, area.width() - rest));
  }
  Panel_Container->setMinimumWidth(1);
  QList<int> sizes = Splitter_FloatingWindows->sizes();
  if (sizes.size() == 2) {
    const int total = sizes[0] + sizes[1];
    Splitter_FloatingWindows->setSizes({std::max(1, total - width), width});
  }
  Panel_Container->setFixedWidth(width);
  KeepWindowOnScreen(this, area);
  // The splitter lays the new width out later; the container keeps its right edge.
  QRect c = ContainerOnScreen(Panel_Container);
  c.setLeft(c.right() + 1 - width);
  std::vector<TPaletteFrame*> visible;
  for (TPaletteFrame* p : all)
    if (p && p->isVisible() && p->isWindow()) visible.push_back(p);
  // The order: the one kept, a palette new to the column (or put back at its stored place)
  // going in before the first whose top lies at or below its own; after a drag, by where the
  // middle of each went.
  QStringList& order = PaletteColumnOrder;
  const auto slot = [&order](const TPaletteFrame* p) {
    const qsizetype at = order.indexOf(p->SectionName());
    return at < 0 ? order.size() : at;
  };
  if (Moved) {
    std::stable_sort(visible.begin(), visible.end(), [](TPaletteFrame* a, TPaletteFrame* b) {
      return a->y() + a->height() / 2 < b->y() + b->height() / 2;
    });
    order.clear();
    for (TPaletteFrame* p : visible) order.append(p->SectionName());
    // The hidden ones keep slots after the shown ones.
    for (TPaletteFrame* p : all)
      if (p && !order.contains(p->SectionName())) order.append(p->SectionName());
  } else {
    if (JustPlaced) order.removeAll(JustPlaced->SectionName());
    std::vector<TPaletteFrame*> byTop = visible;
    std::stable_sort(byTop.begin(), byTop.end(), [](TPaletteFrame* a, TPaletteFrame* b) { return a->y() < b->y(); });
    for (TPaletteFrame* p : byTop) {
      if (order.contains(p->SectionName())) continue;
      const TPaletteFrame* below = nullptr;
      for (TPaletteFrame* q : visible)
        if (q != p && order.contains(q->SectionName()) && q->y() >= p->y() && (!below || slot(q) < slot(below)))
          below = q;
      order.insert(below ? slot(below) : order.size(), p->SectionName());
    }
    std::stable_sort(visible.begin(), visible.end(),
                     [&](TPaletteFrame* a, TPaletteFrame* b) { return slot(a) < slot(b); });
  }
  FitColumn(visible, c.height());
  // One after another from the top, at the heights just given: no gaps, no overlaps.
  int y = c.top();
  for (TPaletteFrame* p : visible) {
    // Every palette as wide as the column: wider it would cover the canvas, narrower it would
    // leave the column ragged.
    p->FitWidth(width);
    if (p->width() < width) p->resize(width, p->height());
    const QPoint place(c.left() + c.width() - p->width(), y);
    if (p->pos() != place) p->move(place);
    y += p->ShownHeight();
  }
}

void TFormMain_Kavro::HideAllPalettes() {
  SaveAllPalettePositions();
  PalettesSuspended = true;
  ShowPaletteOfClass(false, PaletteClassTools(), false);
  ShowPaletteOfClass(false, PaletteClassLayers(), false);
  ShowPalette(false, FormTexture, PaletteClassTexture(), false);
  ShowPalette(false, FormGradients, PaletteClassGradients(), false);
  ShowPalette(false, FormProjectInfo, PaletteClassProjectInfo(), false);
}

// The palettes top to bottom as a first start stacks them: Tools and Layers open, the others
// rolled up to their captions, so that all of them fit beside the canvas of a 1280 x 800 screen.
static const char* const FirstStartOrder[] = {"TFormTools", "TFormLayers", "TFormProjectInfo", "TFormGradients",
                                              "TFormTexture"};

// No palette has a stored place yet.
static bool PalettesFirstStart() {
  for (const char* section : FirstStartOrder)
    if (RegReadInteger(QLatin1String(section), QStringLiteral("ypos"), INT32_MIN) != INT32_MIN) return false;
  return true;
}

void TFormMain_Kavro::RestorePalettes() {
  if (!ProjectIsOpen()) return;
  const bool firstStart = PalettesFirstStart();
  if (firstStart)
    for (size_t i = 2; i < std::size(FirstStartOrder); ++i) {
      const QString section = QLatin1String(FirstStartOrder[i]);
      // Only where nothing is stored: the two defaults then read differently.
      const bool stored = RegReadBool(section, QStringLiteral("rolled_down"), false) ==
                          RegReadBool(section, QStringLiteral("rolled_down"), true);
      if (!stored) RegWriteBool(section, QStringLiteral("rolled_down"), false);
    }
  PalettesSuspended = false;
  ShowPaletteOfClass(PaletteVisibleTools, PaletteClassTools(), true);
  ShowPaletteOfClass(PaletteVisibleLayers, PaletteClassLayers(), true);
  ShowPalette(PaletteVisibleHistogram, FormProjectInfo, PaletteClassProjectInfo(), true);
  ShowPalette(PaletteVisibleGradients, FormGradients, PaletteClassGradients(), true);
  ShowPalette(PaletteVisibleTextures, FormTexture, PaletteClassTexture(), true);
  if (firstStart && FloatingWindowsAnchored) {
    PaletteColumnOrder.clear();
    for (const char* section : FirstStartOrder) PaletteColumnOrder << QLatin1String(section);
    ArrangeAnchoredPalettes(nullptr);
  }
  AppActivate();
}

void TFormMain_Kavro::SavePalettePosition(TPaletteFrame* Palette) {
  if (!Palette || !Palette->isWindow()) return;
  RegWriteInteger(Palette->SectionName(), QStringLiteral("xpos"), Palette->x());
  RegWriteInteger(Palette->SectionName(), QStringLiteral("ypos"), Palette->y());
}

void TFormMain_Kavro::SaveAllPalettePositions() {
  for (TPaletteFrame* p : {static_cast<TPaletteFrame*>(FormTools), static_cast<TPaletteFrame*>(FormLayers), FormTexture,
                           FormGradients, FormProjectInfo})
    SavePalettePosition(p);
}

void TFormMain_Kavro::ApplyAnchorMode() {
  Command(QStringLiteral("Menu_AnchorFloatingWindows1"))->setChecked(FloatingWindowsAnchored);
  Splitter_FloatingWindows->handle(1)->setVisible(!FloatingWindowsAnchored);
  if (!FloatingWindowsAnchored) {
    Panel_Container->setMaximumWidth(QWIDGETSIZE_MAX), Panel_Container->setMinimumWidth(1);
    // Floating, each palette takes its own height again.
    for (TPaletteFrame* p : {static_cast<TPaletteFrame*>(FormTools), static_cast<TPaletteFrame*>(FormLayers),
                             FormTexture, FormGradients, FormProjectInfo})
      if (p) p->FitHeight(0), p->FitWidth(0);
  }
  ArrangeAnchoredPalettes(nullptr);
}

void TFormMain_Kavro::PaletteDrawCaption(QObject* Sender, QPainter& Canvas, const QRect& Rect, const QString& Text) {
  auto* palette = qobject_cast<QWidget*>(Sender);
  if (G_GlobalOptions && G_GlobalOptions->GL_OPT_APPEARENCE_SKINENABLED && SkinData1) {
    // The skin's caption: its title colour, dimmed while the palette is not the active window.
    QColor title = TColorToQColor(SkinData1->HasColor(QStringLiteral("TitleActive")) ? SkinData1->Colors(QStringLiteral("TitleActive"))
                                                                                      : MenuColor);
    QLinearGradient g(Rect.topLeft(), Rect.bottomLeft());
    g.setColorAt(0, title.lighter(135));
    g.setColorAt(1, title);
    QImage picture(Rect.size(), QImage::Format_RGB888);
    QPainter pp(&picture);
    pp.fillRect(picture.rect(), QBrush(g));
    pp.end();
    if (palette && QApplication::activeWindow() != palette) {
      // Brightness -0.3, contrast -0.02, curve 0.5 over the whole picture.
      for (int y = 0; y < picture.height(); ++y) {
        uchar* row = picture.scanLine(y);
        for (int x = 0; x < picture.width() * 3; ++x) {
          double v = row[x] / 255.0;
          v = std::pow(std::clamp((v - 0.5) * 0.98 + 0.5 - 0.3, 0.0, 1.0), 1.0 / 0.5);
          row[x] = uchar(std::nearbyint(v * 255));
        }
      }
    }
    Canvas.drawImage(Rect, picture);
  } else {
    Canvas.fillRect(Rect, palette ? palette->palette().color(QPalette::Button) : QColor(Qt::lightGray));
  }
  // The one caption font of the palettes, whatever the painter or the palette came with.
  const QFont f = TPaletteFrame::TitleFont();
  Canvas.setFont(f);
  Canvas.setPen(TColorToQColor(G_GlobalOptions && G_GlobalOptions->GL_OPT_APPEARENCE_SKINENABLED ? clWhite : LabelTextColor));
  int y = Rect.top() + int(std::nearbyint(Rect.height() * 0.1));
  // A font too tall for the bar below that margin is centred in the bar instead of cut.
  if (QFontMetrics(f).height() > Rect.bottom() + 1 - y) y = Rect.top() + (Rect.height() - QFontMetrics(f).height()) / 2;
  Canvas.drawText(QRect(Rect.left() + TPaletteFrame::TitleTextLeft, y, Rect.width() - TPaletteFrame::TitleTextLeft,
                        Rect.bottom() + 1 - y),
                  Qt::AlignLeft | Qt::AlignTop, Text);
}

void TFormMain_Kavro::ShowCleanView(bool Clean) {
  if (OnShowCleanView) OnShowCleanView(Clean);
}

void TFormMain_Kavro::RefreshAfterToolsPalette() {
  if (RefreshView) RefreshView(true, false);
}

void TFormMain_Kavro::ReselectCurrentTool() {
  if (OnReselectTool) OnReselectTool();
}

void TFormMain_Kavro::LayersWindow1Click() {
  QAction* item = Command(QStringLiteral("LayersWindow1"));
  ShowPaletteOfClass(item->isChecked(), PaletteClassLayers(), true);
  if (FormLayers && FormLayers->isVisible()) FormLayers->raise();
}

void TFormMain_Kavro::ToolsWindow1Click() {
  ShowPaletteOfClass(Command(QStringLiteral("ToolsWindow1"))->isChecked(), PaletteClassTools(), true);
}

void TFormMain_Kavro::Textures1Click() {
  ShowPalette(Command(QStringLiteral("Textures1"))->isChecked(), FormTexture, PaletteClassTexture(), true);
}

void TFormMain_Kavro::MenuGradienti1Click() {
  ShowPalette(Command(QStringLiteral("MenuGradienti1"))->isChecked(), FormGradients, PaletteClassGradients(), true);
}

void TFormMain_Kavro::Histogram1Click() {
  ShowPalette(Command(QStringLiteral("Histogram1"))->isChecked(), FormProjectInfo, PaletteClassProjectInfo(), true);
}

void TFormMain_Kavro::Menu_AnchorFloatingWindows1Click() {
  FloatingWindowsAnchored = Command(QStringLiteral("Menu_AnchorFloatingWindows1"))->isChecked();
  ApplyAnchorMode();
  SaveAllPalettePositions();
  if (RefreshView) RefreshView(false, false);
}

void TFormMain_Kavro::Splitter_FloatingWindowsMoved() {
  if (RefreshView) RefreshView(false, false);
  ArrangeAnchoredPalettes(nullptr);
}

void TFormMain_Kavro::UpdateHistogram() {
  auto* info = qobject_cast<TFormProjectInfo*>(FormProjectInfo);
  if (!info || !ProjectIsOpen() || !G_Output) return;
  FHistogramOf = &Layers_ShownPicture();
  FHistogramStamp = FCompositionStamp;
  info->Histogram->CalcHistogram(FHistogramOf);
  info->Histogram->Redraw();
}

void TFormMain_Kavro::ShowTexturePalette(int32_t Left, int32_t Top) {
  ShowPalette(true, FormTexture, PaletteClassTexture(), false);
  if (!FormTexture) return;
  if (Left == -1234)
    PlacePalette(FormTexture, false);
  else if (!FloatingWindowsAnchored)
    FormTexture->move(Left, Top);
}

void TFormMain_Kavro::ShowObjectInfo() {
  ShowPalette(true, FormProjectInfo, PaletteClassProjectInfo(), true);
  ShowProjectInfoPage(1);
}

void TFormMain_Kavro::ShowProjectInfoPage(int Page) {
  if (OnShowProjectInfoPage && FormProjectInfo) {
    OnShowProjectInfoPage(Page);
  } else if (auto* info = qobject_cast<TFormProjectInfo*>(FormProjectInfo)) {
    if (Page == 1)
      info->ShowObjectPage(PopupMenu_Object);
    else
      info->ShowHistogramPage();
  }
}
