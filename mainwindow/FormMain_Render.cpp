// The view: the current project's layers composed into one picture, shown at the view's zoom with
// the selection outline, the work area with its grid and guides, the layer frames, and the rulers.
#include <QtCore/QTimer>
#include <QtGui/QAction>
#include <QtGui/QGuiApplication>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMenu>
#include <QtWidgets/QTabBar>
#include <QtWidgets/QTabWidget>

#include <cmath>
#include <cstring>

#include "KG_Comps/KG_ImageList_Panel.h"
#include "KG_Lib/Mypix.h"
#include "base/Globals.h"
#include "dialogs/FormTools.h"
#include "document/GlobalHelpers.h"
#include "document/KavroMask.h"
#include "document/Kavro_Editor_Composition.h"
#include "document/Kavro_Editor_Functions.h"
#include "document/Kavro_Editor_ImageProcessing.h"
#include "document/Kavro_Editor_Layers.h"
#include "document/Kavro_Editor_Notifications.h"
#include "document/Kavro_Editor_ProjectLife.h"
#include "document/Kavro_Editor_Project_Types.h"
#include "document/Kavro_Editor_ViewCoords.h"
#include "document/Kavro_Editor_WorkArea.h"
#include "document/Kavro_Output.h"
#include "mainwindow/FormMain.h"
#include "platform/imaging/RulerBox.h"
#include "platform/vcl/Bitmap.h"
#include "platform/vcl/Canvas.h"
#include "platform/vcl/ImageList.h"

namespace {

// Rounds by the current floating-point mode, which by default sends halves to the even neighbour:
// 2.5 becomes 2 and 3.5 becomes 4.
int32_t RoundInt(double v) { return int32_t(std::nearbyint(v)); }

// Gives the shared object when there is one, else a private one built on the first such call, so
// callers always have a valid reference.
const Tmypix& Pixlib() {
  if (G_Pixlib) return *G_Pixlib;
  static const Tmypix own(true);
  return own;
}

// The hourglass for the life of the object.
struct TWaitCursor {
  TWaitCursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
  ~TWaitCursor() { QGuiApplication::restoreOverrideCursor(); }
  // Qt keeps override cursors on a stack, so a copy would pop one more cursor than was pushed.
  TWaitCursor(const TWaitCursor&) = delete;
  TWaitCursor& operator=(const TWaitCursor&) = delete;
};

TColor ToTColor(const QColor& c) { return RGB(c.red(), c.green(), c.blue()); }

// ---- Overlay drawing on 24-bit pictures with the pen mode "merge pen and not screen"
// (pen | ~screen per byte), which keeps lines visible on any picture. Upright strokes are filled
// directly; round and slanted shapes go through a coverage mask of their own box only.

struct TOverlayPen {
  // Declared in the byte order of a 24-bit row (blue, green, red), which Apply relies on.
  uint8_t B, G, R;
  explicit TOverlayPen(TColor c) : B(GetBValue(c)), G(GetGValue(c)), R(GetRValue(c)) {}
  // With a pen byte of 127, a screen byte of 0 becomes 255 and one of 255 becomes 127. A second
  // pass does not bring the old value back (0 goes to 255, then to 127), so shapes should touch a
  // pixel once, and erasing means copying the picture back.
  void Apply(uint8_t* p) const {
    p[0] = uint8_t(B | ~p[0]);
    p[1] = uint8_t(G | ~p[1]);
    p[2] = uint8_t(R | ~p[2]);
  }
};

// Right and bottom exclusive.
void OverlayFill(TBitmap& b, const TOverlayPen& pen, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
  // The loop below steps three bytes a pixel, so other formats are left untouched. Clipping comes
  // next; a box that lies wholly outside ends with an empty range and draws nothing.
  if (b.PixelFormat() != pf24bit) return;
  x0 = std::max(x0, 0);
  y0 = std::max(y0, 0);
  x1 = std::min(x1, b.Width());
  y1 = std::min(y1, b.Height());
  for (int32_t y = y0; y < y1; ++y) {
    uint8_t* p = b.ScanLine(y) + x0 * 3;
    for (int32_t x = x0; x < x1; ++x, p += 3) pen.Apply(p);
  }
}

// A line as the platform draws it: the end point left out; Width above 1 widens it about its
// middle.
void OverlayLine(TBitmap& b, const TOverlayPen& pen, int32_t Width, int32_t xa, int32_t ya, int32_t xb, int32_t yb);

// Paint draws in picture coordinates onto a transparent mask the size of the clipped box; the pen
// then goes over the covered pixels. However often Paint's strokes overlap, a pixel gets the pen
// once per call.
template <class F>
void OverlayShape(TBitmap& b, const TOverlayPen& pen, QRect Box, F&& Paint) {
  Box = Box.intersected(QRect(0, 0, b.Width(), b.Height()));
  if (Box.isEmpty() || b.PixelFormat() != pf24bit) return;
  QImage mask(Box.size(), QImage::Format_ARGB32_Premultiplied);
  mask.fill(Qt::transparent);
  {
    // The inner block ends the painter before the mask is read.
    QPainter p(&mask);
    p.setRenderHint(QPainter::Antialiasing, false);
    // Moves the origin so that Paint can use picture coordinates although the mask starts at the
    // corner of the clipped box.
    p.translate(-Box.left(), -Box.top());
    Paint(p);
  }
  for (int32_t y = 0; y < mask.height(); ++y) {
    const auto* m = reinterpret_cast<const QRgb*>(mask.constScanLine(y));
    uint8_t* row = b.ScanLine(Box.top() + y) + Box.left() * 3;
    for (int32_t x = 0; x < mask.width(); ++x)
      if (qAlpha(m[x]) >= 128) pen.Apply(row + x * 3);
  }
}

// Upright and level lines become plain fills; slanted ones take the mask. A line whose two ends
// are the same point draws nothing, since its one point is the end left out.
void OverlayLine(TBitmap& b, const TOverlayPen& pen, int32_t Width, int32_t xa, int32_t ya, int32_t xb, int32_t yb) {
  // A width of 3 at x = 10 covers columns 9 to 11; a width of 2 covers 9 and 10. Widths below 1
  // count as 1, so callers may pass 0 for a thin line.
  const int32_t w = std::max(1, Width), half = w / 2;
  if (xa == xb) {
    // The end is left out in either direction: from 2 to 5 fills rows 2 to 4, from 5 to 2 fills
    // rows 3 to 5.
    OverlayFill(b, pen, xa - half, ya <= yb ? ya : yb + 1, xa - half + w, ya <= yb ? yb : ya + 1);
    return;
  }
  if (ya == yb) {
    OverlayFill(b, pen, xa <= xb ? xa : xb + 1, ya - half, xa <= xb ? xb : xa + 1, ya - half + w);
    return;
  }
  // The box is widened by the line width on each side so that a thick slanted stroke is not cut
  // off at its ends.
  OverlayShape(b, pen, QRect(QPoint(std::min(xa, xb) - w, std::min(ya, yb) - w), QPoint(std::max(xa, xb) + w, std::max(ya, yb) + w)),
               [&](QPainter& p) {
                 p.setPen(QPen(Qt::white, w, Qt::SolidLine, Qt::FlatCap));
                 p.drawLine(xa, ya, xb, yb);
               });
}

// The outline of the rectangle x1..x2-1, y1..y2-1.
void OverlayFrame(TBitmap& b, const TOverlayPen& pen, int32_t Width, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  // Corners may come in any order; a rectangle with no width or height draws nothing.
  if (x2 < x1) std::swap(x1, x2);
  if (y2 < y1) std::swap(y1, y2);
  if (x2 - x1 < 1 || y2 - y1 < 1) return;
  const int32_t w = std::max(1, Width), half = w / 2;
  // Outer edges of the widened outline, right and bottom exclusive. For x1 = 10, x2 = 20 and a
  // width of 3, l is 9 and r is 21, so the upright bands are columns 9 to 11 and 18 to 20.
  const int32_t l = x1 - half, t = y1 - half, r = x2 - 1 - half + w, bt = y2 - 1 - half + w;
  // Too narrow for a hole between the bands: one fill replaces them, because overlapping bands
  // would get the pen twice and change colour again.
  if (r - l <= 2 * w || bt - t <= 2 * w) {
    OverlayFill(b, pen, l, t, r, bt);
    return;
  }
  OverlayFill(b, pen, l, t, r, t + w);
  OverlayFill(b, pen, l, bt - w, r, bt);
  // The side bands start below the top band and stop above the bottom one, so the corners get the
  // pen once.
  OverlayFill(b, pen, l, t + w, l + w, bt - w);
  OverlayFill(b, pen, r - w, t + w, r, bt - w);
}

// A dashed (dash 18, gap 6) or dotted (dot 3, gap 3) one-pixel outline of x1..x2-1, y1..y2-1.
void OverlayBrokenFrame(TBitmap& b, const TOverlayPen& pen, bool Dotted, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  if (b.PixelFormat() != pf24bit) return;
  if (x2 < x1) std::swap(x1, x2);
  if (y2 < y1) std::swap(y1, y2);
  if (x2 - x1 < 1 || y2 - y1 < 1) return;
  const int32_t on = Dotted ? 3 : 18, period = Dotted ? 6 : 24;
  // Runs on through all four sides, so the dashes continue round the corners instead of starting
  // anew.
  int32_t step = 0;
  auto put = [&](int32_t x, int32_t y) {
    // The step is counted before the bounds are tested, so pixels off the picture use up their
    // share of the pattern and the visible dashes stay put on the frame.
    if (step++ % period < on && x >= 0 && y >= 0 && x < b.Width() && y < b.Height()) pen.Apply(b.ScanLine(y) + x * 3);
  };
  // The four loops go clockwise, and each leaves its last corner to the next one, so in a frame at
  // least two pixels wide and high no corner gets the pen twice.
  for (int32_t x = x1; x < x2 - 1; ++x) put(x, y1);
  for (int32_t y = y1; y < y2 - 1; ++y) put(x2 - 1, y);
  for (int32_t x = x2 - 1; x > x1; --x) put(x, y2 - 1);
  for (int32_t y = y2 - 1; y > y1; --y) put(x1, y);
}

// Draws the outline only, as the painter has no brush. The box leaves one pixel of room all round:
// radius 4 needs 9 pixels and gets 11.
void OverlayCircle(TBitmap& b, const TOverlayPen& pen, int32_t cx, int32_t cy, int32_t Radius) {
  OverlayShape(b, pen, QRect(cx - Radius - 1, cy - Radius - 1, 2 * Radius + 3, 2 * Radius + 3), [&](QPainter& p) {
    p.setPen(QPen(Qt::white, 1));
    p.drawEllipse(QPoint(cx, cy), Radius, Radius);
  });
}

// The pictures of the four ruler units on the unit button.
TImageList& UnitImages() {
  // Built on the first call, which must come after the application object exists because pixmaps
  // need it. The order of the texts is the order of the unit codes 0 to 3, by which UpdateRulers
  // picks the picture.
  static TImageList images = [] {
    TImageList list(16, 16);
    for (const char* text : {"px", "in", "cm", "mm"}) {
      QPixmap glyph(16, 16);
      glyph.fill(Qt::transparent);
      QPainter p(&glyph);
      QFont f = p.font();
      f.setPixelSize(9);
      p.setFont(f);
      p.drawText(glyph.rect(), Qt::AlignCenter, QLatin1String(text));
      // Ends the painter before the pixmap is handed on, since a pixmap should not be copied while
      // it is being painted.
      p.end();
      list.Add(glyph);
    }
    return list;
  }();
  return images;
}

// Runs Click with the global point of each mouse release on the watched widget.
class TReleaseFilter : public QObject {
 public:
  TReleaseFilter(QObject* Parent, std::function<void(QPoint)> Click) : QObject(Parent), FClick(std::move(Click)) {}
  bool eventFilter(QObject*, QEvent* Event) override {
    // Other events pass on to the widget. A release of any mouse button runs the handler and is
    // then swallowed by returning true.
    if (Event->type() != QEvent::MouseButtonRelease) return false;
    FClick(static_cast<QMouseEvent*>(Event)->globalPosition().toPoint());
    return true;
  }

 private:
  std::function<void(QPoint)> FClick;
};

// Unit codes of the rulers and their menu items.
constexpr const char* RulerUnitItems[] = {"Pixels1", "Inch1", "Cm1", "mm1"};

}  // namespace

// ---- wiring

void TFormMain_Kavro::BuildRender() {
  // With the merge pen, the low seven bits of red and green are always set, so those bytes end as
  // 127 over a screen value of 128 or more and as 255 below that. White shows this colour itself
  // and black turns white.
  OverlayColor = RGB(127, 127, 155);
  connect(Timer_Selections, &QTimer::timeout, this, [this] { Timer_SelectionsTimer(); });

  // The model tells the view and the buttons (ProjectViewChanged).
  auto toggle = [](TProjectSwitch Switch) {
    // Looks up the current project at the time of the click, so the handlers do nothing while no
    // project is open.
    if (G_CurrentProject) Project_Toggle(*G_CurrentProject, Switch);
  };
  for (const char* name : {"ShowGrid1", "ToolButton_ShowGrid"})
    SetCommandHandler(QLatin1String(name), [toggle] { toggle(TProjectSwitch::Grid); });
  for (const char* name : {"ShowGuides1", "ToolButton_ShowGuides"})
    SetCommandHandler(QLatin1String(name), [toggle] { toggle(TProjectSwitch::Guides); });
  SetCommandHandler(QStringLiteral("ToolButton_Snap"), [toggle] { toggle(TProjectSwitch::SnapToGrid); });
  SetCommandHandler(QStringLiteral("ToolButton_ShowLayer_Img"), [this] { ToolButton_ShowLayerClick(false); });
  SetCommandHandler(QStringLiteral("ToolButton_ShowLayer_Text"), [this] { ToolButton_ShowLayerClick(true); });
  if (QMenu* view = MenuOf(QStringLiteral("View1")))
    connect(view, &QMenu::aboutToShow, this, [this] {
      // A layer tool's pending change is committed before the View menu opens, provided the hook
      // is set.
      if (CommitPendingLayerTool) CommitPendingLayerTool();
    });

  // The rulers' unit menu and its button in the corner where the rulers meet.
  PopupMenu_Rulers = new QMenu(this);
  PopupMenu_Rulers->setObjectName(QStringLiteral("PopupMenu_Rulers"));
  const char* const captions[] = {"Pixels", "Inch", "Cm", "mm"};
  // The loop index is the unit code, so captions, RulerUnitItems, UnitImages and the hints in
  // UpdateRulers must keep the same order.
  for (int unit = 0; unit < 4; ++unit) {
    QAction* a = PopupMenu_Rulers->addAction(QLatin1String(captions[unit]));
    a->setObjectName(QLatin1String(RulerUnitItems[unit]));
    a->setCheckable(true);
    a->setChecked(unit == 0);
    // Entered under the object name, the same name that SetRulerUnit and PopupMenu_RulersPopup
    // later pass to Command.
    FCommands[a->objectName()] = a;
    SetCommandHandler(a->objectName(), [this, a] { SetRulerUnit(a); });
  }
  PopupMenu_Rulers->addSeparator();
  for (auto [name, caption, align] : {std::tuple{"menu_Rulers_AlignLeft", "Align Left", Qt::AlignLeft},
                                      std::tuple{"menu_Rulers_AlignRight", "Align Right", Qt::AlignRight}}) {
    QAction* a = PopupMenu_Rulers->addAction(QLatin1String(caption));
    a->setObjectName(QLatin1String(name));
    a->setCheckable(true);
    FCommands[a->objectName()] = a;
    // A named copy, because lambdas could not capture a structured binding before C++20.
    const Qt::Alignment side = align;
    SetCommandHandler(a->objectName(), [this, side] { SetSidePanelAlign(side); });
  }
  connect(PopupMenu_Rulers, &QMenu::aboutToShow, this, [this] { PopupMenu_RulersPopup(); });
  if (QMenu* align = MenuOf(QStringLiteral("menu_Env_LayoutAlign")))
    connect(align, &QMenu::aboutToShow, this, [this] { PopupMenu_Env_LayoutAlignPopup(); });
  // The clean view: the bare picture with the outline standing still, then the normal view.
  OnShowCleanView = [this](bool Clean) {
    if (!Clean) {
      if (RefreshView) RefreshView(false, false);
    } else if (Project_IsOpen() && G_Output) {
      // The first true leaves out the overlays; the last one makes RenderView stop the selection
      // timer, which would otherwise go on painting the outline.
      RenderView(true, &Layers_ShownPicture(), true);
    }
  };

  ImageListPanel_Units = new TKG_ImageList_Panel(Panel_Rulers_Distance);
  ImageListPanel_Units->setObjectName(QStringLiteral("ImageListPanel_Units"));
  ImageListPanel_Units->SetAttachedImageList(&UnitImages());
  ImageListPanel_Units->setToolTip(QStringLiteral("Pixels"));
  ImageListPanel_Units->setGeometry(0, 0, 22, 22);
  // The filter is a child of the panel it watches, so it lives exactly as long as the panel.
  ImageListPanel_Units->installEventFilter(
      new TReleaseFilter(ImageListPanel_Units, [this](QPoint At) { PopupMenu_Rulers->popup(At); }));
}

// Sets the check marks from the project's flags. With no project, the test of open comes first, so
// the null pointer is not followed and the marks are cleared.
void TFormMain_Kavro::UpdateViewButtons() {
  const bool open = G_CurrentProject != nullptr;
  for (auto [button, item, flag] :
       {std::tuple{"ToolButton_ShowGrid", "ShowGrid1", open && G_CurrentProject->ShowGrid},
        std::tuple{"ToolButton_ShowGuides", "ShowGuides1", open && G_CurrentProject->ShowGuides},
        std::tuple{"ToolButton_Snap", "", open && G_CurrentProject->SnapToGrid}}) {
    if (QAction* a = Command(QLatin1String(button))) a->setChecked(flag);
    if (QAction* a = Command(QLatin1String(item))) a->setChecked(flag);
  }
}

// Brings up the layers palette, switches it to image or text layers, and finally asks for the
// keyboard back for the main window.
void TFormMain_Kavro::ToolButton_ShowLayerClick(bool Text) {
  ShowPaletteOfClass(true, PaletteClassLayers(), true);
  Layers_SetCurrentKind(Text);
  TakeKeyboardInput();
}

// Sets both pairs of left/right items, here and in the layout menu, from SidePanelLeft just before
// a menu shows, so they agree however the side was changed.
void TFormMain_Kavro::PopupMenu_RulersPopup() {
  for (auto [name, left] : {std::pair{"menu_Rulers_AlignLeft", true}, std::pair{"menu_Rulers_AlignRight", false},
                            std::pair{"menu_Env_LayoutAlign_Left", true}, std::pair{"menu_Env_LayoutAlign_Right", false}})
    if (QAction* a = Command(QLatin1String(name))) {
      // An action that is not checkable shows no check mark, so this comes first.
      a->setCheckable(true);
      a->setChecked(SidePanelLeft == left);
    }
}

void TFormMain_Kavro::PopupMenu_Env_LayoutAlignPopup() { PopupMenu_RulersPopup(); }

void TFormMain_Kavro::TakeKeyboardInput() {
  if (isEnabled() && !hasFocus()) setFocus();
}

// ---- the repaint entry

void TFormMain_Kavro::RefreshViewNow(bool ActivateAfter, bool SkipRecompose) {
  // Nothing is remembered when the call returns here: a repaint asked for while repaints are
  // suspended has to be asked for again.
  if (!Project_IsOpen() || RepaintSuspended || !G_Output || !G_Output->Background) return;
  // Composes the layers only when the composite is out of date; a caller that knows the picture
  // has not changed can skip even that.
  if (!SkipRecompose && !G_Output->TextCompositeValid) Recompose();
  // The shown picture is fetched after Recompose, so it reflects the new composition. The rulers
  // follow the render because they read the zoom, scroll and offsets that go with its layout.
  RenderView(false, &Layers_ShownPicture(), false);
  UpdateRulers();
  if (ActivateAfter) TakeKeyboardInput();
}

// ---- composition

void TFormMain_Kavro::Recompose() {
  if (!G_Output || !G_Output->Background || !G_CurrentProject) return;
  // Stays in force to the end of the method, so the hourglass also covers the thumbnail made in
  // CompositionFinished.
  const TWaitCursor wait;
  Layers_Recompose();
  CompositionFinished();
}

// Target becomes Source, first shrunk to fit within Width x Height when it is larger: a tab's
// thumbnail of a large picture never holds a full-size copy.
static void ShrunkCopy(TBitmap& Source, TBitmap& Target, int32_t Width, int32_t Height) {
  const int32_t w = Source.Width(), h = Source.Height();
  if (w <= Width && h <= Height) {
    Target.Assign(Source);
    return;
  }
  // The smaller ratio keeps the proportions: 1024 x 512 into 64 x 64 gives 1/16 and a result of 64
  // x 32. For 1024 x 4 the height would come out as 0, so both sides are held at 1 or more.
  const double scale = std::min(double(Width) / w, double(Height) / h);
  const int32_t tw = std::max(1, int32_t(w * scale)), th = std::max(1, int32_t(h * scale));
  Target.SetPixelFormat(pf24bit);
  Target.SetSize(tw, th);
  Pixlib().StretchRect(true, Source, Target, TRect{0, 0, w, h}, TRect{0, 0, tw, th});
}

// Refreshes what depends on the composed picture: the active tab's icon, the caption, and last the
// hook for others. The tab step is skipped when there is no projects shell or its index has no
// tab.
void TFormMain_Kavro::CompositionFinished() {
  ++FCompositionStamp;
  const int32_t active = G_ProjectsShell ? G_ProjectsShell->ActiveIndex : -1;
  if (TabPageControl && active >= 0 && active < TabPageControl->count()) {
    const QSize box = TabPageControl->iconSize();
    TBitmap thumb;
    // Shrinks in two steps: first to at most twice the icon size, then ImgProc_FitIntoBox brings
    // it to the icon's own size. For a 32 x 32 icon the copy is at most 64 x 64.
    ShrunkCopy(Layers_ShownPicture(), thumb, 2 * box.width(), 2 * box.height());
    ImgProc_FitIntoBox(thumb, box.width(), box.height(), -1, ToTColor(palette().color(QPalette::Button)), true);
    TabPageControl->setTabIcon(active, QIcon(QPixmap::fromImage(BitmapToQImage(thumb))));
    TabPageControl->tabBar()->update();
  }
  UpdateCaption();
  if (OnCompositionFinished) OnCompositionFinished();
}

// ---- rendering

void TFormMain_Kavro::RenderView(bool NoOverlays, TBitmap* Source, bool NoSelectionAnimation) {
  // The layers of drawing matter here: picture and work area go into the view bitmap, while the
  // layer frames go into the copy that Image1 shows. Presenting the view again therefore wipes the
  // frames but not the work area.
  if (!G_Output || !Source) return;
  LayoutView(View_Zoom);
  const TColor back = ToTColor(Panel_PicBackground->palette().color(Panel_PicBackground->backgroundRole()));
  G_Output->ResetViewBitmap(std::max(0, ViewAreaWidth()), std::max(0, ViewAreaHeight()), back);
  Source->Canvas().Brush.Style = bsSolid;
  Source->Canvas().Brush.Color = back;
  TBitmap& view = *G_Output->View;
  View_RenderPicture(view, *Source);
  const bool selection = G_Mask && G_Mask->Active;
  // Only collects the outline points, and needs the view bitmap at its new size.
  // Timer_SelectionsTimer paints them, which is why the first tick is set to come quickly.
  if (selection && !NoOverlays) TraceSelectionOutline();
  if (!NoOverlays) DrawWorkAreaOverlay(view.Canvas());
  PresentView();
  if (G_CurrentProject && (G_CurrentProject->CurrentImgLayerIndex > 0 || G_CurrentProject->TxtLayerCount > 0) &&
      !NoOverlays)
    DrawLayerFrames(Image1->Canvas(), false);
  if (selection && !NoSelectionAnimation) {
    // The first tick comes soon after the render, later ones at the timer's own pace.
    if (!Timer_Selections->isActive()) {
      Timer_Selections->setInterval(50);
      Timer_Selections->start();
    }
  } else {
    Timer_Selections->stop();
  }
  // What this render showed and how it was laid out. ViewShowsDragSource compares against it to
  // decide whether a drag may repaint just a part.
  FLastRender = {Source, NoOverlays, View_Zoom, View_ScrollX, View_ScrollY, View_OffsetX, View_OffsetY, view.Width(),
                 view.Height()};
}

// Replaces Image1's picture with the view, so layer frames and guide cross drawn on the old one
// are gone and must be drawn again.
void TFormMain_Kavro::PresentView() {
  if (G_Output && G_Output->View) Image1->SetPicture(*G_Output->View);
}

// ---- selection outline

void TFormMain_Kavro::TraceSelectionOutline() {
  // Cleared before the checks, so an early return leaves an empty outline and not one from an
  // earlier view.
  G_SelectionOutline.clear();
  if (!G_Output || !G_Output->View || !G_Output->Background || !G_Mask) return;
  const TBitmap& view = *G_Output->View;
  const int32_t vw = view.Width(), vh = view.Height();
  const int32_t bw = G_Output->Background->Width(), bh = G_Output->Background->Height();
  // View_Rect has inclusive edges, hence the -1 against the view size. The clipped area is what
  // the grid below covers.
  const int32_t left = std::max(0, View_Rect.Left), top = std::max(0, View_Rect.Top);
  const int32_t right = std::min(View_Rect.Right, vw - 1), bottom = std::min(View_Rect.Bottom, vh - 1);
  if (right < left || bottom < top) return;
  const TMaskArray& cells = G_Mask->Cells;
  // The picture column and row under each screen column and row, taken once.
  const int32_t gw = right - left + 1, gh = bottom - top + 1;
  // The value -1 marks a screen column or row with no picture under it. Converting per column and
  // row costs gw + gh conversions instead of gw x gh.
  std::vector<int32_t> ix(size_t(gw), -1), iy(size_t(gh), -1);
  for (int32_t x = left; x <= right; ++x) {
    const int32_t v = View_ScreenToImageX(x);
    if (v >= 0 && v < bw && v < int32_t(cells.size())) ix[size_t(x - left)] = v;
  }
  for (int32_t y = top; y <= bottom; ++y) {
    const int32_t v = View_ScreenToImageY(y);
    if (v >= 0 && v < bh) iy[size_t(y - top)] = v;
  }
  // A copy of the mask at screen resolution, row by row, whereas Cells is indexed by column first.
  // Places without picture or mask data stay 0 and count as not selected.
  std::vector<uint8_t> grid(size_t(gw) * size_t(gh), 0);
  for (int32_t gy = 0; gy < gh; ++gy) {
    if (iy[size_t(gy)] < 0) continue;
    uint8_t* row = grid.data() + size_t(gy) * size_t(gw);
    for (int32_t gx = 0; gx < gw; ++gx) {
      const int32_t cx = ix[size_t(gx)];
      if (cx < 0) continue;
      const std::vector<uint8_t>& column = cells[size_t(cx)];
      if (size_t(iy[size_t(gy)]) < column.size()) row[gx] = column[size_t(iy[size_t(gy)])];
    }
  }
  // Takes screen coordinates, which must lie within left..right and top..bottom; nothing is
  // checked here.
  auto cell = [&](int32_t x, int32_t y) { return grid[size_t(y - top) * size_t(gw) + size_t(x - left)]; };
  // A selected pixel with an unselected neighbour above, below, left or right belongs to the
  // outline. The loops stay one pixel inside the area so that all four neighbours exist in the
  // grid.
  for (int32_t y = top + 1; y < bottom; ++y)
    for (int32_t x = left + 1; x < right; ++x)
      if (cell(x, y) != 0 && (cell(x - 1, y) == 0 || cell(x + 1, y) == 0 || cell(x, y - 1) == 0 || cell(x, y + 1) == 0))
        G_SelectionOutline.push_back({x, y});
  // The picture's own edge counts only where it is on screen.
  const double z = View_Zoom;
  // Where the selection reaches the picture's edge there is no unselected neighbour to find, so
  // the selected pixels of that edge are added whole. A corner may be listed twice, which does no
  // harm as the timer writes the same value again.
  auto addRow = [&](int32_t y) {
    for (int32_t x = left; x <= right; ++x)
      if (cell(x, y) != 0) G_SelectionOutline.push_back({x, y});
  };
  auto addColumn = [&](int32_t x) {
    for (int32_t y = top; y <= bottom; ++y)
      if (cell(x, y) != 0) G_SelectionOutline.push_back({x, y});
  };
  if (View_OffsetY != 0 || View_ScrollY <= 0) addRow(top);
  // With offset 0, zoom 1, a picture 600 high and a view of 400, a scroll of 100 shows rows up to
  // 500 and adds nothing, since the view merely cuts the selection there. At scroll 200 the sum is
  // 600, the true edge, and the row is added.
  if (View_OffsetY != 0 || bh <= View_ScrollY + RoundInt(vh / z)) addRow(bottom);
  if (View_OffsetX != 0 || View_ScrollX <= 0) addColumn(left);
  if (View_OffsetX != 0 || bw <= View_ScrollX + RoundInt(vw / z)) addColumn(right);
  G_SelectionOutline.shrink_to_fit();
}

// One step of the moving outline: paints the collected points into the view bitmap, presents it,
// and draws the image layer frames again because presenting wiped them.
void TFormMain_Kavro::Timer_SelectionsTimer() {
  if (Timer_Selections->interval() != 800) Timer_Selections->setInterval(800);
  if (++SelectionPhase > 100) SelectionPhase = 0;
  if (!G_Output || !G_Output->View) return;
  TBitmap& view = *G_Output->View;
  if (view.PixelFormat() == pf24bit)
    for (const TPoint& pt : G_SelectionOutline) {
      // The points come from an earlier trace, so they are tested against the view as it is now.
      if (pt.X < 0 || pt.Y < 0 || pt.X >= view.Width() || pt.Y >= view.Height()) continue;
      // Along a row this makes six white pixels, then four black: at phase 0 the sums 0 to 5 are
      // white and 6 to 9 black. Raising the phase by one shifts the pattern by one pixel.
      const uint8_t v = (pt.X + pt.Y + SelectionPhase) % 10 <= 5 ? 255 : 0;
      // Writes plain black or white and not the merge pen, so repeated ticks do not build up on
      // one another.
      std::memset(view.ScanLine(pt.Y) + pt.X * 3, v, 3);
    }
  PresentView();
  if (G_CurrentProject && G_CurrentProject->CurrentImgLayerIndex > 0) DrawLayerFrames(Image1->Canvas(), false);
}

// ---- overlays

void TFormMain_Kavro::DrawWorkAreaOverlay(TCanvas& Canvas) {
  if (!G_CurrentProject || !G_Output || !G_Output->Background) return;
  const TKavro_Project& p = *G_CurrentProject;
  // The right and bottom edges are exclusive, which is why the labels below show R - 1 and B - 1
  // but take R - L and B - T as the size.
  const int32_t L = G_WorkArea.WorkArea_Left, T = G_WorkArea.WorkArea_Top;
  const int32_t R = G_WorkArea.WorkArea_Right, B = G_WorkArea.WorkArea_Bottom;
  const int32_t bw = G_Output->Background->Width(), bh = G_Output->Background->Height();
  // Besides grid, guides and the crop tool, a work area smaller than the canvas is reason enough
  // to draw its frame.
  const bool draw = p.ShowGrid || p.ShowGuides || G_CurrentToolId == ToolId::Crop || L > 0 || T > 0 ||
                    R < p.CanvasWidth || B < p.CanvasHeight;
  // Positive grid steps are required because they divide below.
  if (draw && p.GridX > 0 && p.GridY > 0) {
    TBitmap& b = Canvas.Owner();
    const TOverlayPen pen(OverlayColor);
    const double z = View_Zoom;
    // Line width grows with the zoom: 3 at zoom 4. At zoom 1 or less it is 0, which the drawing
    // helpers raise to 1.
    const int32_t w = z > 1 ? RoundInt(z) - 1 : 0;
    const int32_t x1 = View_ImageToScreenX(L), y1 = View_ImageToScreenY(T);
    // Pulls the far edges in so that the thick line stays inside the area. At zoom 4, an edge at
    // screen column 400 becomes 397, and OverlayFrame then fills columns 395 to 397.
    const int32_t x2 = View_ImageToScreenX(R) - w, y2 = View_ImageToScreenY(B) - w;
    OverlayFrame(b, pen, w, x1, y1, x2, y2);
    if (p.ShowGuides) {
      OverlayLine(b, pen, w, x1, y1, x2, y2);
      OverlayLine(b, pen, w, x2, y1, x1, y2);
    }
    // C is the arm length of a grid cross, from 1 to 8 and less than half the smaller grid step,
    // so neighbouring crosses stay apart: steps of 32 and 10 give 10 / 2 - 1 = 4.
    int32_t tick = 8, C = std::max(1, std::min(8, std::min(p.GridX, p.GridY) / 2 - 1));
    if (z > 1) {
      tick = RoundInt(8 * z);
      C = RoundInt(C * z);
    }
    // Grid lines sit on multiples of the step counted from the canvas origin, not from the work
    // area. With L = 50 and a step of 32, the division gives 32, which lies left of the area, so
    // the first line moves on to 64.
    int32_t gx = View_ImageToScreenX((L / p.GridX) * p.GridX);
    if (gx <= x1) gx += RoundInt(p.GridX * z);
    int32_t gy = View_ImageToScreenY((T / p.GridY) * p.GridY);
    if (gy <= y1) gy += RoundInt(p.GridY * z);
    const int32_t nx = (R - L) / p.GridX, ny = (B - T) / p.GridY;
    auto lineX = [&](int32_t k) { return gx + RoundInt(double(p.GridX) * k * z); };
    auto lineY = [&](int32_t k) { return gy + RoundInt(double(p.GridY) * k * z); };
    // Guides without the grid mark the grid positions as short ticks pointing inward from the four
    // sides.
    if (p.ShowGuides && !p.ShowGrid) {
      const int32_t xr = View_ImageToScreenX(R), yb = View_ImageToScreenY(B);
      for (int32_t k = 0; k < nx && lineX(k) < xr; ++k) {
        const int32_t x = lineX(k);
        OverlayLine(b, pen, w, x, y1, x, y1 + tick);
        OverlayLine(b, pen, w, x, y2, x, y2 - tick);
      }
      for (int32_t k = 0; k < ny && lineY(k) < yb; ++k) {
        const int32_t y = lineY(k);
        OverlayLine(b, pen, w, x1, y, x1 + tick, y);
        OverlayLine(b, pen, w, x2, y, x2 - tick, y);
      }
    }
    if (p.ShowGrid) {
      // Crosses off the picture are skipped; they would draw nothing.
      for (int32_t kx = 0; kx < nx && lineX(kx) <= x2 - C; ++kx) {
        const int32_t x = lineX(kx);
        if (x < -C - w) continue;
        // Positions grow with the index, so past the right edge no later column can be visible;
        // the row loop ends the same way.
        if (x > b.Width() + C + w) break;
        for (int32_t ky = 0; ky < ny && lineY(ky) <= y2 - C; ++ky) {
          const int32_t y = lineY(ky);
          if (y < -C - w) continue;
          if (y > b.Height() + C + w) break;
          // The arms are cut one pixel short of the frame's coordinates, so crosses near the
          // border do not run over it.
          OverlayLine(b, pen, w, x, std::max(y1 + 1, y - C), x, std::min(y2 - 1, y + C));
          OverlayLine(b, pen, w, std::max(x1 + 1, x - C), y, std::min(x2 - 1, x + C), y);
        }
      }
    }
  }
  // The labels are updated even when no overlay was drawn. For L = 10 and R = 100 they show left
  // 10, right 99 and a width of 90.
  if (FormTools) {
    auto set = [](QLabel* label, const QString& text) {
      if (label) label->setText(text);
    };
    set(FormTools->Label_WA_Margins, QStringLiteral(" Margins: L=%1 R=%2 T=%3 B=%4")
                                         .arg(L)
                                         .arg(bw - R)
                                         .arg(T)
                                         .arg(bh - B));
    set(FormTools->Label_Left, QStringLiteral("L: %1").arg(L));
    set(FormTools->Label_Right, QStringLiteral("R: %1").arg(R - 1));
    set(FormTools->Label_Top, QStringLiteral("T: %1").arg(T));
    set(FormTools->Label_Bottom, QStringLiteral("B: %1").arg(B - 1));
    set(FormTools->Label_WA_Size,
        QStringLiteral("Work Area = %1 x %2").arg(R - L).arg(B - T));
  }
}

// With RepaintFirst, the view is presented and the layer frames redrawn, which removes the
// previous cross. Without it, the new cross is added to whatever Image1 shows.
void TFormMain_Kavro::DrawGuideCross(int32_t X, int32_t Y, bool RepaintFirst) {
  if (!G_CurrentProject || !G_CurrentProject->ShowGuides) return;
  if (RepaintFirst) {
    PresentView();
    DrawLayerFrames(Image1->Canvas(), false);
  }
  DrawGuideCrossLines(X, Y);
  Image1->update();
}

// Draws straight into Image1's picture, never into the view bitmap, which thus stays a source for
// wiping the cross. Returns the area to update; the caller has to request the repaint.
QRegion TFormMain_Kavro::DrawGuideCrossLines(int32_t X, int32_t Y) {
  if (!G_CurrentProject || !G_CurrentProject->ShowGuides) return {};
  const int32_t w = View_Zoom > 1 ? RoundInt(View_Zoom) - 1 : 0;
  const TOverlayPen pen(OverlayColor);
  TBitmap& b = Image1->Picture();
  OverlayLine(b, pen, w, X, 0, X, Image1->height());
  OverlayLine(b, pen, w, 0, Y, Image1->width(), Y);
  // Remembered so that PresentDragRegion can restore the picture under this cross before drawing
  // the next.
  FGuideCrossAt = QPoint(X, Y);
  return GuideCrossBands(X, Y);
}

// The two lines of the guide cross at (X, Y) with room for their width.
QRegion TFormMain_Kavro::GuideCrossBands(int32_t X, int32_t Y) const {
  // Must be at least as wide as the lines drawn by DrawGuideCrossLines, or traces would stay
  // behind. At zoom 4 the line is 3 wide and the band 11; at zoom 1 or less they are 1 and 5.
  const int32_t w = (View_Zoom > 1 ? RoundInt(View_Zoom) : 1) + 1;
  QRegion bands(QRect(X - w, 0, 2 * w + 1, Image1->height()));
  return bands + QRect(0, Y - w, Image1->width(), 2 * w + 1);
}

// ---- partial repaints during a drag

bool TFormMain_Kavro::ViewShowsDragSource(const TBitmap& Source) const {
  if (!G_Output || !G_Output->View || G_Output->View->Empty()) return false;
  const TBitmap& view = *G_Output->View;
  // The true stands for a render without overlays, so a view drawn with them never matches and the
  // first step of a drag renders in full.
  const TRenderedView now{&Source, true, View_Zoom, View_ScrollX, View_ScrollY, View_OffsetX, View_OffsetY,
                          view.Width(), view.Height()};
  const TBitmap& shown = Image1->Picture();
  // Besides the same source and layout, both bitmaps must be 24-bit and equal in size, because
  // PresentDragRegion copies raw bytes at the same positions in both.
  return FLastRender == now && view.Width() == ViewAreaWidth() && view.Height() == ViewAreaHeight() &&
         view.PixelFormat() == pf24bit && shown.PixelFormat() == pf24bit && shown.Width() == view.Width() &&
         shown.Height() == view.Height();
}

// Turns a picture rectangle with exclusive right and bottom into screen pixels, clipped to the
// shown picture. Left 10 and right 11 at zoom 1.5, without scroll or offset, give 15 and 16.5, so
// columns 14 to 17 are covered. An empty rectangle gives an empty result.
QRect TFormMain_Kavro::ImageRectOnScreen(const TRect& Image) const {
  if (Image.Right <= Image.Left || Image.Bottom <= Image.Top || View_Zoom <= 0) return {};
  const double z = View_Zoom;
  // One screen pixel more on each side: the pixel under a screen point is found by rounding.
  const int32_t x0 = int32_t(std::floor((Image.Left - View_ScrollX) * z)) + View_OffsetX - 1;
  const int32_t y0 = int32_t(std::floor((Image.Top - View_ScrollY) * z)) + View_OffsetY - 1;
  const int32_t x1 = int32_t(std::ceil((Image.Right - View_ScrollX) * z)) + View_OffsetX + 1;
  const int32_t y1 = int32_t(std::ceil((Image.Bottom - View_ScrollY) * z)) + View_OffsetY + 1;
  const QRect shown(QPoint(View_Rect.Left, View_Rect.Top), QPoint(View_Rect.Right, View_Rect.Bottom));
  // A QRect built from two points includes both, hence the -1 on the exclusive ends.
  return QRect(QPoint(x0, y0), QPoint(x1 - 1, y1 - 1)).intersected(shown);
}

// Repaints just the changed part of the picture while dragging. When the view does not match
// Source and the present layout, a full render without overlays takes its place, and that render
// is what later steps can build on.
void TFormMain_Kavro::RepaintDragRect(const TRect& Image, TBitmap& Source) {
  if (!ViewShowsDragSource(Source)) {
    RenderView(true, &Source, true);
    if (CanvasDrag) DrawGuideCross(CanvasDrag->PointerClient.X, CanvasDrag->PointerClient.Y, false);
    return;
  }
  const QRect screen = ImageRectOnScreen(Image);
  if (!screen.isEmpty())
    View_RenderZoomedRect(TInclusiveRect::FromEdges(screen.left(), screen.top(), screen.right(), screen.bottom()),
                          *G_Output->View, Source);
  // Called even when the changed part is off screen, since the guide cross still has to follow the
  // pointer.
  PresentDragRegion(screen, true);
}

// Copies the changed area, together with the old cross, from the view bitmap to the shown picture,
// then draws the new cross and updates just those areas. Both bitmaps must be 24-bit, which
// RepaintDragRect has checked before it calls this.
void TFormMain_Kavro::PresentDragRegion(const QRegion& Changed, bool GuideCross) {
  if (!G_Output || !G_Output->View) return;
  const TBitmap& view = *G_Output->View;
  TBitmap& shown = Image1->Picture();
  QRegion region = Changed;
  // The previous guide cross goes with the picture under it.
  if (FGuideCrossAt.x() >= 0) region += GuideCrossBands(FGuideCrossAt.x(), FGuideCrossAt.y());
  // Clipped to both bitmaps so that the row copies below stay inside their lines.
  region &= QRect(0, 0, std::min(view.Width(), shown.Width()), std::min(view.Height(), shown.Height()));
  for (const QRect& r : region)
    for (int32_t y = r.top(); y <= r.bottom(); ++y)
      std::memcpy(shown.ScanLine(y) + size_t(r.left()) * 3, view.ScanLine(y) + size_t(r.left()) * 3, size_t(r.width()) * 3);
  // The old cross is gone now; -1 means there is none to restore. This must come before the
  // drawing call, which stores the new position.
  FGuideCrossAt = QPoint(-1, -1);
  if (GuideCross && CanvasDrag) region += DrawGuideCrossLines(CanvasDrag->PointerClient.X, CanvasDrag->PointerClient.Y);
  if (!region.isEmpty()) Image1->update(region);
}

// Frames the current image layer in dashes, with handles for the layer tools, and the current text
// layer in dots. The merge pen changes a frame drawn twice, so the canvas should hold a fresh
// picture, or RepaintFirst should be set.
void TFormMain_Kavro::DrawLayerFrames(TCanvas& Canvas, bool RepaintFirst) {
  if (!Project_IsOpen() || !G_Output) return;
  const TKavro_Project& p = *G_CurrentProject;
  if (p.ImgLayerCount == 0 && p.TxtLayerCount == 0) return;
  TBitmap& b = Canvas.Owner();
  if (RepaintFirst && G_Output->View) Canvas.Draw(0, 0, *G_Output->View);
  const int32_t current = p.CurrentImgLayerIndex;
  // Layer indices count from 1 here; 0 means that no image layer is current.
  if (current > 0 && current <= G_Output->ImgLayerCount()) {
    const TKavro_Output_Img_Layer& l = *G_Output->ImgLayer(current);
    const int32_t x = l.X, y = l.Y, w = l.GetWidth(), h = l.GetHeight();
    const int32_t d = View_HalfPixelRounded();
    OverlayBrokenFrame(b, TOverlayPen(RGB(230, 230, 0)), false, View_ImageToScreenX(x) - d, View_ImageToScreenY(y) - d,
                       View_ImageToScreenX(x + w) - d, View_ImageToScreenY(y + h) - d);
    const TOverlayPen handle(RGB(230, 230, 0));
    if (G_CurrentToolId == ToolId::MoveLayer) {
      // Corners and side middles, taken on the layer's own pixels: for x = 10 and w = 20 the
      // columns are 10, 20 and 29.
      for (const TPoint pt : {TPoint{x, y}, TPoint{x + w / 2, y}, TPoint{x + w - 1, y}, TPoint{x, y + h / 2},
                              TPoint{x + w - 1, y + h / 2}, TPoint{x, y + h - 1}, TPoint{x + w / 2, y + h - 1},
                              TPoint{x + w - 1, y + h - 1}})
        OverlayCircle(b, handle, View_ImageToScreenX(pt.X), View_ImageToScreenY(pt.Y), 4);
    } else if (Tool_Traits(G_CurrentToolId).Layer && LayerToolHandles) {
      // The rotation handle with its line from the centre, or the four corners of the transform.
      const std::vector<TPoint> points = LayerToolHandles(G_CurrentToolId);
      for (size_t i = 0; i < points.size(); ++i) {
        const int32_t sx = View_ImageToScreenX(points[i].X), sy = View_ImageToScreenY(points[i].Y);
        OverlayCircle(b, handle, sx, sy, 4);
        if (G_CurrentToolId == ToolId::RotateLayer)
          OverlayLine(b, handle, 1, View_ImageToScreenX(x + w / 2), View_ImageToScreenY(y + h / 2), sx, sy);
      }
    }
  }
  if (p.TxtLayerCount > 0 && G_TextLayersCurrent && p.CurrentTxtLayerIndex > 0 &&
      p.CurrentTxtLayerIndex <= G_Output->TxtLayerCount()) {
    const TKavro_Output_Txt_Layer& t = *G_Output->TxtLayer(p.CurrentTxtLayerIndex);
    OverlayBrokenFrame(b, TOverlayPen(clRed), true, View_ImageToScreenX(t.X), View_ImageToScreenY(t.Y),
                       View_ImageToScreenX(t.X + t.Width) + 1, View_ImageToScreenY(t.Y + t.Height) + 1);
  }
  // Other canvases can be passed in too; the widget needs a repaint only when its own picture was
  // drawn on.
  if (&b == &Image1->Picture()) Image1->update();
}

// ---- rulers

void TFormMain_Kavro::UpdateRulers() {
  // For both rulers, chooses label spacing, tick spacing, scale and start from the unit, zoom,
  // resolution and scroll position.
  if (!G_CurrentProject || View_Zoom <= 0) return;
  const TKavro_Project& p = *G_CurrentProject;
  const double z = View_Zoom;
  const int32_t unit = std::min<int32_t>(RulerUnit, 3);
  const double extent = (p.CanvasWidth + p.CanvasHeight) / z;
  // s is the wished label spacing in picture pixels, larger as the zoom gets smaller; m is the
  // number that the final spacing must be a multiple of.
  int32_t s = 0, m = 1;
  switch (unit) {
    case 0:
      s = RoundInt(50 / z);
      m = extent > 1000 ? 50 : 5;
      break;
    case 1:
      s = RoundInt(20 / z);
      m = extent * p.ResolutionX > 20 ? 2 : 1;
      break;
    case 2:
      s = RoundInt(30 / z);
      m = 2;
      break;
    default:
      s = RoundInt(50 / z);
      m = 5;
      break;
  }
  static const char* const hints[] = {"Pixels", "Inches", "centimeters", "millimeters"};
  if (ImageListPanel_Units) {
    ImageListPanel_Units->SetImgIdx(unit);
    ImageListPanel_Units->setToolTip(QLatin1String(hints[unit]));
  }
  auto apply = [&](TRulerBox* ruler, int32_t resolution, int32_t scroll, int32_t offset) {
    double converted = 0;
    Conversions_ConvertUnits(0, converted, unit, s, resolution);
    // Raised to at least 1, since 0 would pass the multiple test below and leave labels without
    // spacing. In inches at resolution 96 and zoom 1, s = 20 is about 0.2 and becomes 1, then 2
    // when m is 2.
    int32_t n = std::max(1, RoundInt(converted));
    while (n % m != 0) ++n;
    // Screen pixels per unit: at resolution 96 and zoom 1 that is 96 for an inch, about 37.8 for a
    // centimetre and 3.78 for a millimetre.
    double dots = z;
    if (unit == 1) dots = resolution * z;
    if (unit == 2) dots = resolution / 2.54 * z;
    if (unit == 3) dots = resolution / 25.4 * z;
    // Splits a label step into five ticks when m is a multiple of 5, else into two when it is
    // even: a label step of 50 with m = 50 gives ticks of 10.
    const double tick = m % 5 == 0 ? n / 5.0 : m % 2 == 0 ? n / 2.0 : double(n);
    double pos = 0;
    // The ruler's value at the view's edge. A picture set in by 40 screen pixels at zoom 2,
    // unscrolled, starts the ruler at -20 picture pixels, converted to the unit.
    Conversions_ConvertUnits(0, pos, unit, scroll - offset / z, resolution);
    ruler->SetDotPerUnit(dots);
    ruler->SetLabelFreq(n);
    ruler->SetFrequency(tick);
    ruler->SetViewPos(pos);
  };
  apply(RulerBox_X, p.ResolutionX, View_ScrollX, View_OffsetX);
  apply(RulerBox_Y, p.ResolutionY, View_ScrollY, View_OffsetY);
}

// Keeps the four unit items exclusive by setting each mark by hand. An action that is not one of
// them clears the marks but leaves RulerUnit as it was.
void TFormMain_Kavro::SetRulerUnit(QAction* MenuItem) {
  for (int unit = 0; unit < 4; ++unit)
    if (QAction* a = Command(QLatin1String(RulerUnitItems[unit]))) {
      a->setChecked(a == MenuItem);
      if (a == MenuItem) RulerUnit = uint8_t(unit);
    }
  UpdateRulers();
}
