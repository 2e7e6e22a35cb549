// The canvas's mouse: press, move and release turned into the current tool's actions, the pan
// gesture, the right-click popup, the pointer read-out, the brush circle and the cursor; and the
// wheel and keys that scroll and zoom the view. The tool families' own steps are called through
// their hooks (FormMain_Tools_<family>.cpp).
#include <QtCore/QTimer>
#include <QtGui/QAction>
#include <QtGui/QKeyEvent>
#include <QtGui/QWheelEvent>
#include <QtWidgets/QApplication>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMenu>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QTabWidget>

#include <algorithm>

#include "KG_Comps/Slider.h"
#include "adjustments/FormColorZoom.h"
#include "base/Kavro_GlobalOptions.h"
#include "dialogs/FormTools.h"
#include "document/GlobalHelpers.h"
#include "document/KavroMask.h"
#include "document/KavroObject_Container.h"
#include "document/Kavro_Editor_Composition.h"
#include "document/Kavro_Editor_Functions.h"
#include "document/Kavro_Editor_ImageProcessing.h"
#include "document/Kavro_Editor_Layers.h"
#include "document/Kavro_Editor_Notifications.h"
#include "document/Kavro_Editor_Project_Types.h"
#include "document/Kavro_Editor_Tool_MoveLayer_Types.h"
#include "document/Kavro_Editor_Tool_RotateLayer_Types.h"
#include "document/Kavro_Editor_Tool_TransformLayer_Types.h"
#include "document/Kavro_Editor_Undo.h"
#include "document/Kavro_Editor_ViewCoords.h"
#include "document/Kavro_Output.h"
#include "mainwindow/FormMain.h"
#include "mainwindow/retouchunit.h"
#include "platform/vcl/Bitmap.h"
#include "platform/vcl/Canvas.h"
#include "platform/vcl/Numeric.h"
#include "platform/vcl/Streams.h"
#include "platform/win/Dialogs.h"
#include "platform/win/Pointer.h"

namespace {

// Turns a canvas position into picture coordinates. Nothing is clamped here, so a pointer on the
// margin can give negative values or values past the picture's edge, and whoever reads pixels with
// them has to test the range.
TPoint ImagePoint(int32_t X, int32_t Y) { return {View_ScreenToImageX(X), View_ScreenToImageY(Y)}; }

// The hourglass while a press sets up; the default cursor again also when the set-up fails.
struct TPressCursor {
  // Qt keeps override cursors on a stack, so each one pushed here needs exactly one pop. Tying the
  // pop to the destructor keeps the pair matched on every way out of the scope.
  TPressCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
  ~TPressCursor() { QApplication::restoreOverrideCursor(); }
};

// The colour tools show the pixels under the pointer enlarged while the option asks for it; the
// margin around the picture has no pixels to read.
void UpdatePixelMagnifier(TFormMain_Kavro& Form, int32_t X, int32_t Y) {
  const bool colourTool = Tool_Traits(G_CurrentToolId).Magnifier;
  const TBitmap* picture = G_Output ? G_Output->Background.get() : nullptr;
  const int32_t a = View_ScreenToImageX(X), b = View_ScreenToImageY(Y);
  // Width and height are exclusive bounds: on a picture 800 wide, a may run from 0 to 799.
  const bool onPicture = picture && a >= 0 && b >= 0 && a < picture->Width() && b < picture->Height();
  if (G_GlobalOptions && G_GlobalOptions->GL_OPT_OTHER_ENABLEPIXELMAGNIFICATION && colourTool && onPicture) {
    // The window is made at the first need, without a parent, and then reused. Its wheel handler
    // holds a reference to the form, so the form has to outlive any use of the window.
    if (!FormColorZoom) {
      FormColorZoom = new TFormColorZoom(nullptr);
      FormColorZoom->OnWheel = [&Form](QObject*, int WheelDelta, QPoint) { Form.Slider_zoom->WheelStep(WheelDelta); };
    }
    // The hint is put together from the read-out labels, so ShowPointerReadout must already have
    // run for this position; otherwise the window would show the previous pixel's numbers.
    const QString hint =
        Form.Label_Red->text() + QLatin1Char(' ') + Form.Label_Green->text() + QLatin1Char(' ') + Form.Label_Blue->text();
    FormColorZoom->ShowAtPoint(Form.Image1, X, Y, true, false, hint, true);
    Form.Image1->update();
  } else if (FormColorZoom) {
    FormColorZoom->close();
  }
}

// Half the side of the brush circle's square on the canvas; 0 for the tools that draw none.
int32_t BrushCircleHalfSize(const TFormMain_Kavro& Form) {
  const ToolCircle circle = Tool_Traits(G_CurrentToolId).Circle;
  if (circle == ToolCircle::None) return 0;
  if (!Form.FormTools || !G_Output || !G_Output->View) return 0;
  double r;
  if (circle == ToolCircle::BrushSize)
    r = Form.FormTools->Slider_BrushSize->SliderPos();
  else if (circle == ToolCircle::DeformRadius)
    r = Form.FormTools->Slider_TabDeform_Radius->SliderPos();
  else
    r = Form.FormTools->UpDown_pensize->value() / 2.0;
  // The radius is in picture pixels and is scaled to the canvas, with one pixel added. A brush
  // slider at 20 and a zoom of 2 give 41; a pen size of 5 counts as radius 2.5 and gives 6 at the
  // same zoom.
  return int32_t(Round(View_Zoom * r + 1));
}

// The previous circle goes: its square is restored from the view picture.
void EraseBrushCircle(TFormMain_Kavro& Form, int32_t h) {
  if (h <= 0 || !G_Output || !G_Output->View) return;
  TBitmap& shown = Form.Image1->Picture();
  const TBitmap& view = *G_Output->View;
  // One rectangle serves as both source and target, which only fits while the two pictures have
  // the same size.
  if (shown.Width() == view.Width() && shown.Height() == view.Height()) {
    const TPoint at = Form.BrushCursorPos;
    // The square is a little larger than the circle's, to take in its outline. For a circle at 100
    // with h = 10, drawn from 90 to 110, the restored span runs from 89 to 112.
    const TRect old{at.X - h - 1, at.Y - h - 1, at.X + h + 2, at.Y + h + 2};
    shown.Canvas().CopyRect(old, view.Canvas(), old);
  }
}

// The pointer left the canvas: no brush circle stays behind on the picture or its margin.
class TCanvasLeaveFilter : public QObject {
 public:
  // The canvas is the filter's QObject parent, so Qt deletes the filter together with it.
  explicit TCanvasLeaveFilter(TFormMain_Kavro& Form) : QObject(Form.Image1), FForm(Form) {}
  bool eventFilter(QObject*, QEvent* Event) override {
    // This flag falls even during a held press, and RefreshPointerReadout then does nothing until
    // the next move over the canvas sets it again. The circle is only removed when no press is
    // held.
    if (Event->type() == QEvent::Leave) FForm.PointerOverCanvas = false;
    if (Event->type() == QEvent::Leave && !FForm.PressHeld) {
      EraseBrushCircle(FForm, BrushCircleHalfSize(FForm));
      // A position far off the canvas makes the next EraseBrushCircle restore a square outside the
      // picture, rather than the place just cleaned.
      FForm.BrushCursorPos = {-1000, -1000};
      FForm.Image1->update();
    }
    // The event is only watched; returning false lets the canvas handle it as usual.
    return false;
  }

 private:
  TFormMain_Kavro& FForm;
};

}  // namespace

// Wires the canvas events, the popup's commands and the tool buttons to this form. It is meant to
// run once, since another call would install a second leave filter. The popup commands have to be
// created before the lines that make them checkable, which use the looked-up actions without a
// null test.
void TFormMain_Kavro::ConnectCanvasCommands() {
  Pointer_InstallFilter();
  Image1->installEventFilter(new TCanvasLeaveFilter(*this));
  Image1->OnMouseDown = [this](Qt::MouseButton b, Qt::KeyboardModifiers k, int32_t x, int32_t y) {
    // The button that caused the event is added to the state for a press and taken out for a
    // release. The handlers can therefore rely on ssLeft being set during a left press, which the
    // pan test needs.
    Image1MouseDown(Image1, b, ShiftStateOf(k, Image1->EventButtons() | b), x, y);
  };
  Image1->OnMouseUp = [this](Qt::MouseButton b, Qt::KeyboardModifiers k, int32_t x, int32_t y) {
    Image1MouseUp(Image1, b, ShiftStateOf(k, Image1->EventButtons() & ~Qt::MouseButtons(b)), x, y);
  };
  AttachCanvasMouseMove();
  Image1->OnWheel = [this](int32_t delta, bool horizontal, Qt::KeyboardModifiers k, QPoint at) {
    return CanvasWheel(delta, horizontal, k, at);
  };
  CanvasDragging = [this] { return PressHeld; };
  CurrentToolId = [] { return G_CurrentToolId; };
  OnSelectTool = [this](ToolId Id) { SelectTool(Id); };
  OnReselectTool = [this] { SelectTool(G_CurrentToolId); };
  connect(Timer_Display, &QTimer::timeout, this, [this] { Timer_DisplayTimer(); });

  // Commands of the canvas popup that no menu holds.
  for (auto [name, caption] : {std::pair{"CroptoWorkArea1", "Crop to Work Area"}, std::pair{"ResizetoWorkArea2", "Resize to Work Area"},
                               std::pair{"PickColor1", "Pick Color"},
                               std::pair{"menuPopupRight_LayerTool_Resize", "Move - Resize"},
                               std::pair{"menuPopupRight_LayerTool_Rotate", "Rotate"},
                               std::pair{"menuPopupRight_LayerTool_Transform", "Transform"}}) {
    const QString command = QLatin1String(name);
    // A command that already exists under this name keeps its action; only the absent ones are
    // created.
    if (Command(command)) continue;
    auto* a = new QAction(QLatin1String(caption), this);
    a->setObjectName(command);
    FCommands[command] = a;
    // The handler is looked up when the action fires, not when it is connected. Handlers may thus
    // be set or replaced later, and an action without one does nothing.
    connect(a, &QAction::triggered, this, [this, command] {
      if (auto it = FHandlers.find(command); it != FHandlers.end() && it->second) it->second();
    });
    UpdateCommandEnabled(a);
  }
  for (const char* name : {"menuPopupRight_LayerTool_Resize", "menuPopupRight_LayerTool_Rotate", "menuPopupRight_LayerTool_Transform"})
    Command(QLatin1String(name))->setCheckable(true);
  // Each tool's button, from its row of the tool table.
  for (int32_t i = 0; i < ToolIdCount; ++i)
    if (const TToolTraits& t = Tool_Traits(ToolId(i)); t.BarPlace >= 0)
      SetCommandHandler(QLatin1String(t.Button), [this, id = t.Id] { ToolButtonClick(id); });
  // The layer-tool entries of the canvas popup and the crop commands.
  const std::pair<const char*, void (TFormMain_Kavro::*)()> commands[] = {
      {"menuPopupRight_LayerTool_Resize", &TFormMain_Kavro::menuPopupRight_LayerTool_ResizeClick},
      {"menuPopupRight_LayerTool_Rotate", &TFormMain_Kavro::menuPopupRight_LayerTool_RotateClick},
      {"menuPopupRight_LayerTool_Transform", &TFormMain_Kavro::menuPopupRight_LayerTool_TransformClick},
      {"CropBackground1", &TFormMain_Kavro::CropBackground1Click},
      {"CroptoWorkArea1", &TFormMain_Kavro::CroptoWorkArea1Click}};
  for (const auto& [name, handler] : commands) {
    auto h = handler;
    SetCommandHandler(QLatin1String(name), [this, h] { (this->*h)(); });
  }
  ConnectSelectionCommands();
  // Each geometric selection item chooses its selection at once.
  if (QMenu* shapes = findChild<QMenu*>(QStringLiteral("PopupMenu_GeomSelections"))) {
    const QList<QAction*> items = shapes->actions();
    for (int i = 0; i < items.size(); ++i)
      SetCommandHandler(items[i]->objectName(), [this, item = items[i]] { Rectangular1Click(item); });
  }
}

// Picks the hook table for a tool's family. Callers test each hook before calling it, so a family
// may leave out the steps it does not need, and the empty table stands for a tool without any.
const TCanvasToolEvents& TFormMain_Kavro::ToolEvents(ToolId Id) {
  static constexpr TCanvasToolEvents nothing{};
  switch (Tool_Traits(Id).Family) {
    case ToolFamily::None: return nothing;
    case ToolFamily::WorkArea: return WorkAreaToolEvents;
    case ToolFamily::Layer: return LayerToolEvents;
    case ToolFamily::Selection: return SelectionToolEvents;
    case ToolFamily::Outline: return OutlineToolEvents;
    case ToolFamily::Fill: return FillToolEvents;
    case ToolFamily::Stroke: return StrokeToolEvents;
    case ToolFamily::Stamp: return StampToolEvents;
    case ToolFamily::PickColor: return PickColorToolEvents;
    case ToolFamily::Text: return TextToolEvents;
  }
  return nothing;
}

// Makes the form's own handler the canvas's move handler, replacing whatever is set there. It runs
// at set-up and again when a press is released or dropped, so ordinary pointer tracking resumes
// after every tool.
void TFormMain_Kavro::AttachCanvasMouseMove() {
  Image1->OnMouseMove = [this](Qt::KeyboardModifiers k, int32_t x, int32_t y) {
    Image1MouseMove(Image1, ShiftStateOf(k, Image1->EventButtons()), x, y);
  };
}

// ---- press

void TFormMain_Kavro::Image1MouseDown(QObject*, Qt::MouseButton Button, TShiftState Shift, int32_t X, int32_t Y) {
  // Runs in a fixed order: end a running stroke, find or create the drag, deal with panning and
  // the popup, ask the tool's Press hook, and only then mark the press as held and prepare undo,
  // display picture and timer. The early exits come before PressHeld is set, so they do not leave
  // a press open.
  if (!ProjectIsOpen() || !G_CurrentProject || !G_Output) return;
  // A press during a stroke ends the stroke as letting go there would, so what it painted is kept
  // with its undo step; the press itself starts nothing.
  if (RetouchThread) {
    Image1MouseUp(nullptr, Qt::LeftButton, Shift, X, Y);
    return;
  }
  // The timer may still be running from an earlier press of the same shape. It is stopped before
  // the drag's points change and started again at the end if the drag uses it.
  if (Timer_Display->isActive()) StopDragEngine();
  const ToolId tool = G_CurrentToolId;
  PressPoint = ImagePoint(X, Y);
  // A shape of several presses goes on with the drag of its first press, unless another tool
  // was chosen meanwhile: that one starts afresh.
  const bool firstPress = !CanvasDrag || CanvasDrag->Clicks == 0 || CanvasDrag->Tool != tool;
  // A polygon's first press creates a drag with Clicks 0 and raises it to 1. The second press
  // finds Clicks 1 and the same tool, so it keeps that drag and everything stored in it.
  if (firstPress) {
    CanvasDrag = std::make_unique<TToolDrag>();
    CanvasDrag->Tool = tool;
  }
  TToolDrag& drag = *CanvasDrag;
  // Start moves with every press, so in a shape of several presses it holds the latest press, not
  // the first.
  drag.Start = drag.Current = drag.Previous = PressPoint;
  drag.ShiftNow = Shift;
  // A press that starts nothing leaves no drag behind.
  const auto noDrag = [this, firstPress] {
    // Only a drag created by this very press is thrown away. A shape already under way survives a
    // pan in between.
    if (firstPress) CanvasDrag.reset();
  };

  // Pan: Ctrl + Alt + left.
  if ((Shift & (ssCtrl | ssAlt | ssLeft)) == (ssCtrl | ssAlt | ssLeft) || (SpaceHeld && (Shift & ssLeft))) {
    noDrag();
    Panning = true;
    // This point is in canvas pixels, unlike PressPoint, which is in picture pixels.
    PanPoint = {X, Y};
    return;
  }
  // Once a polygon lasso has a point, the right button goes to the tool instead of the popup.
  // Before its first point Clicks is 0 and the popup opens as for other tools.
  if (Button == Qt::RightButton && !(tool == ToolId::PolygonLasso && drag.Clicks > 0)) {
    noDrag();
    if (PopupMenu_RightClick) {
      // The entries are added and enabled first, so the menu opens with its state already matching
      // the project.
      PopupMenu_RightClickPopup();
      PopupMenu_RightClick->popup(Image1->mapToGlobal(QPoint(X, Y)));
    }
    return;
  }
  const TCanvasToolEvents& events = ToolEvents(tool);
  // The tool may refuse the press. This is asked before Clicks and PressHeld change, so a refusal
  // does not count as a step of a shape under way.
  if (events.Press && !(this->*events.Press)(drag, Shift)) {
    noDrag();
    return;
  }

  TKavro_Project& project = *G_CurrentProject;
  // From here on moves update little more than the coordinates, and the release has work to do. A
  // pending layer tool is committed next, before the undo picture is taken, so that picture
  // already contains its result.
  PressHeld = true;
  if (CommitPendingLayerTool) CommitPendingLayerTool();

  drag.Clicks += 1;
  // The flags belong to the whole shape and are worked out at its first press only, while the
  // start state is captured at each press.
  if (drag.Clicks == 1) ComputeDragFlags(drag);
  CaptureDragStart(drag);
  const TToolTraits& traits = Tool_Traits(drag.Tool);
  {
    const TPressCursor hourglass;
    PresentView();
    Timer_Selections->stop();
    if (project.SnapToGrid && Tool_Traits(tool).SnapsToGrid) {
      // The snapped start is copied to the other points too, so the drag begins with no distance
      // between them.
      Editor_SnapToGrid(drag.Start.X, drag.Start.Y);
      drag.Current = drag.Previous = PressPoint = drag.Start;
    }
    // Selection undo. A move-selection press stores the selection wherever it lies, since the
    // release moves the selection wherever the press lay.
    if (Tool_Traits(tool).SelectionUndo) SelUndo_SaveMask();

    // The undo step of the press.
    const int32_t layer = project.CurrentImgLayerIndex;
    if (drag.Clicks == 1 && Tools_CanStartMouseAction(tool)) {
      // Without an Undo hook a full record is stored. A hook can return false to store none, or
      // set this flag to have the record marked as geometry only. Later presses of the same shape
      // add no record, so one undo step covers the shape.
      bool geometryOnly = false;
      if (!events.Undo || (this->*events.Undo)(drag, geometryOnly)) {
        // Index 0 stands for the background, whose picture is passed directly; a layer's picture
        // is first loaded into a temporary bitmap.
        if (layer > 0) {
          TBitmap undo;
          Layers_LoadBitmap(false, layer, undo);
          Undo_AddRecord(&undo, layer, {.GeometryOnly = geometryOnly});
        } else {
          Undo_AddRecord(G_Output->Background.get(), 0, {.GeometryOnly = geometryOnly});
        }
      }
    }

    // The display picture the tools draw on.
    if (drag.Clicks == 1 && traits.Display && tool != ToolId::MoveSelection) {
      if (!G_Display) G_Display = std::make_unique<TKavro_Display>(G_Output.get());
      if (!G_Display->Bitmap) G_Display->Bitmap = std::make_unique<TBitmap>();
      TBitmap& display = *G_Display->Bitmap;
      // The cache holds what lies below the layer after BelowCacheLayer, so it fits only the next
      // layer up: with layer 3 current, it must have been built for layer 2.
      const bool belowValid = G_Output->BelowCacheValid && G_Output->BelowCache && G_Output->BelowCacheLayer + 1 == layer;
      const TBitmap* composition =
          G_Output->Composition && !G_Output->Composition->Empty() ? G_Output->Composition.get() : G_Output->Background.get();
      if (traits.Selection)
        display.Assign(*composition);
      else if (layer == 0)
        display.Assign(*G_Output->Background);
      else if (traits.Stroke && (drag.PaintAlpha || tool == ToolId::EraseLayer)) {
        // A stroke that paints the layer's own picture shows it over what lies below it, not
        // over the bare background. Every other tool looks at the layer as it is shown.
        display.Assign(belowValid ? *G_Output->BelowCache : *G_Output->Background);
        // Without a fitting cache the display starts from the background, and the layers below the
        // current one are composed onto it here.
        if (!belowValid) Layers_ComposeBelowCurrent(display);
      } else {
        // With the cache, the current layer is drawn over it across the full picture. Without it
        // the finished composition is used, and nothing more needs drawing.
        display.Assign(belowValid ? *G_Output->BelowCache : *composition);
        if (belowValid)
          Layers_DrawImageLayer(display, layer, TInclusiveRect::FromSize(display.Width(), display.Height()));
      }
      // Comes after all the branches, so the tools find the same pixel format whichever picture
      // was copied.
      display.SetPixelFormat(pf24bit);
    }
    if (!drag.RetouchSource) drag.RetouchSource = std::make_unique<TBitmap>();
    // The polygon and the Bezier tools keep the pointer on the canvas until the shape is done.
    if (Tool_Traits(tool).ClickSequence) {
      // The clip rectangle is needed in screen coordinates, hence the mapping of the panel's
      // corner. It is lifted when the sequence ends or the drag is dropped.
      const QRect r(Panel_Window->mapToGlobal(QPoint(0, 0)), Panel_Window->size());
      Pointer_ClipCursor(&r);
    }
    // The Start hook runs after the undo step and the display picture are ready, so it may draw on
    // the display at once.
    if (events.Start) (this->*events.Start)(drag);
    // Ctrl adds to the selection, Alt takes away; the mode shown comes back at the release.
    if (traits.Selection && drag.Clicks == 1 && ComboBox_SelMode) {
      const QSignalBlocker quiet(ComboBox_SelMode);
      // The chosen mode is kept in this property for the release. Doing this at the first press
      // only matters: a later press would store the temporary mode as if it had been chosen.
      // Signals are blocked so the switch does not look like a choice either.
      ComboBox_SelMode->setProperty("Tag", ComboBox_SelMode->currentIndex());
      if ((Shift & (ssCtrl | ssLeft)) == (ssCtrl | ssLeft))
        ComboBox_SelMode->setCurrentIndex(1);
      else if ((Shift & (ssAlt | ssLeft)) == (ssAlt | ssLeft))
        ComboBox_SelMode->setCurrentIndex(2);
    }
  }
  if (drag.UsesTimer) {
    // The canvas keeps the mouse until the sequence ends, also when the pointer leaves it.
    Pointer_SetCapture(Image1);
    // One step is taken at once, so the press has an effect without waiting for the first timer
    // tick.
    ToolTick();
    StartDragEngine();
  }
}

// ---- move

void TFormMain_Kavro::Image1MouseMove(QObject*, TShiftState Shift, int32_t X, int32_t Y) {
  if (!ProjectIsOpen() || !G_CurrentProject) return;
  const int32_t a = View_ScreenToImageX(X), b = View_ScreenToImageY(Y);
  // The latest key state is kept with the drag even while a press is held; LetGoOfCanvas passes it
  // on when it ends the press itself.
  if (CanvasDrag) CanvasDrag->ShiftNow = Shift;
  PointerOverCanvas = true;
  PointerOnCanvas = QPoint(X, Y);
  ShowPointerReadout(a, b);
  // While a press is held, the brush circle, magnifier, guide cross and cursor are left alone
  // here.
  if (PressHeld) return;
  KeepKeyboardOnCanvas();
  if (Panning) {
    // Small moves are gathered before the view scrolls. With a scroll bar 800 pixels wide, the
    // pointer must move 20 pixels sideways, or pass the matching limit vertically; either axis is
    // enough.
    if (std::abs(X - PanPoint.X) < ScrollBar1->width() / 40 && std::abs(Y - PanPoint.Y) < ScrollBar2->height() / 40)
      return;
    // Canvas pixels become picture pixels by dividing by the zoom. Moving the pointer 40 pixels
    // left at zoom 2 raises the scroll position by 20, so the picture follows the hand. The pan
    // point then moves along, and the next step is measured from there.
    ScrollToAndRefresh(View_ScrollX + int32_t((PanPoint.X - X) / View_Zoom),
                       View_ScrollY + int32_t((PanPoint.Y - Y) / View_Zoom));
    PanPoint = {X, Y};
    return;
  }
  // Must follow ShowPointerReadout above, because the magnifier's hint reads the labels filled
  // there.
  UpdatePixelMagnifier(*this, X, Y);
  DrawBrushCircle(X, Y);
  DrawGuideCross(X, Y, true);
  UpdateCanvasCursor(Shift, a, b);
}

// Repeats the read-out for the last known pointer position, for when the picture changes under a
// pointer that stays still. A held press or a pointer off the canvas leaves everything as it was.
void TFormMain_Kavro::RefreshPointerReadout() {
  if (!PointerOverCanvas || PressHeld || !ProjectIsOpen() || !G_CurrentProject) return;
  const int32_t x = PointerOnCanvas.x(), y = PointerOnCanvas.y();
  ShowPointerReadout(View_ScreenToImageX(x), View_ScreenToImageY(y));
  if (FormColorZoom && FormColorZoom->isVisible()) UpdatePixelMagnifier(*this, x, y);
}

// Needs an open project, since it uses G_CurrentProject without a test; both callers check that
// first.
void TFormMain_Kavro::ShowPointerReadout(int32_t a, int32_t b) {
  const TKavro_Project& p = *G_CurrentProject;
  const int32_t unit = std::min<int32_t>(RulerUnit, 3);
  const auto text = [&](int32_t v, double resolution) {
    double r = v;
    // Unit 0 shows whole pixels and needs no conversion. A resolution of zero or less is replaced
    // by 72, so the conversion always gets a positive one.
    if (unit != 0) Conversions_ConvertUnits(0, r, unit, v, resolution > 0 ? resolution : 72);
    // The text is cut to six characters, not rounded again: 1234.56 appears as 1234.5.
    return (unit == 0 ? QString::number(v) : QString::number(r, 'f', 2)).left(6);
  };
  Label_X->setText(QStringLiteral(" X: ") + text(a, p.ResolutionX));
  Label_Y->setText(QStringLiteral(" Y: ") + text(b, p.ResolutionY));
  if (PressHeld || !G_Output) return;
  TBitmap* composition =
      G_Output->Composition && !G_Output->Composition->Empty() ? G_Output->Composition.get() : G_Output->Background.get();
  if (!composition) return;
  // Off the picture there is no pixel to read, so the composition's canvas brush colour is shown
  // instead.
  TColor c = composition->Canvas().Brush.Color;
  if (a >= 0 && b >= 0 && a < composition->Width() && b < composition->Height()) c = composition->PixelColor(a, b);
  QPalette pal = Shape_PixelColor->palette();
  pal.setColor(QPalette::Window, QColor(GetRValue(c), GetGValue(c), GetBValue(c)));
  Shape_PixelColor->setPalette(pal);
  Shape_PixelColor->setAutoFillBackground(true);
  Shape_PixelColor->setProperty("Color", uint32_t(c));
  Label_Red->setText(QStringLiteral(" R: %1").arg(GetRValue(c)));
  Label_Green->setText(QStringLiteral(" G: %1").arg(GetGValue(c)));
  Label_Blue->setText(QStringLiteral(" B: %1").arg(GetBValue(c)));
}

void TFormMain_Kavro::DrawBrushCircle(int32_t X, int32_t Y) {
  const int32_t h = BrushCircleHalfSize(*this);
  if (h <= 0) return;
  // The old circle has to go before the new one is drawn, and the new position is stored
  // afterwards, because the next erase works from BrushCursorPos.
  EraseBrushCircle(*this, h);
  RubberBand_Ellipse(Image1->Canvas(), TRubberPen{pmXor, clGray, 1}, TRect{X - h, Y - h, X + h, Y + h});
  BrushCursorPos = {X, Y};
  Image1->update();
}

void TFormMain_Kavro::UpdateCanvasCursor(TShiftState Shift, int32_t a, int32_t b) {
  // Stands for a call without a pointer position, as the release makes with the same number.
  // Handle and work-area tests are then skipped, and the work-area cursor follows the last hit
  // found.
  constexpr int32_t NoPoint = -123456;
  const ToolId t = G_CurrentToolId;
  const TToolTraits& traits = Tool_Traits(t);
  const bool precise = FormTools && FormTools->PaintOptions && FormTools->PaintOptions->PreciseCursors;
  const auto custom = [this](int n) { Image1->setCursor(CustomCursor(n)); };
  const bool onHandle = !G_TextLayersCurrent && a != NoPoint && LayerTools_HitAtPress(t, {a, b}) != 0;
  switch (traits.Cursor) {
    case ToolCursor::Unchanged: break;
    case ToolCursor::Arrow: Image1->setCursor(Qt::ArrowCursor); break;
    case ToolCursor::Cross: Image1->setCursor(Qt::CrossCursor); break;
    case ToolCursor::HandPoint: Image1->setCursor(Qt::PointingHandCursor); break;
    case ToolCursor::Custom: custom(traits.CursorId); break;
    case ToolCursor::CustomOrCross:
      if (precise)
        Image1->setCursor(Qt::CrossCursor);
      else
        custom(traits.CursorId);
      break;
    case ToolCursor::WorkArea: {
      // The comparison is exact: Shift counts only when it is held with no other key or mouse
      // button.
      if (a != NoPoint) G_WorkAreaHit = WorkArea_HitTest(Shift == ssShift ? 1 : 0, a, b);
      // Pairs of hit code and cursor number. A hit without a row here leaves the cursor as it is.
      static const std::pair<int, int> byHit[] = {{0, 53}, {1, 51}, {2, 51}, {3, 50}, {4, 50}, {9, 59}, {12, 59},
                                                  {10, 58}, {11, 58}, {13, 54}};
      for (auto [hit, n] : byHit)
        if (hit == G_WorkAreaHit) custom(n);
      break;
    }
    case ToolCursor::MoveLayer: custom(G_TextLayersCurrent ? 52 : onHandle ? 57 : 15); break;
    case ToolCursor::RotateLayer:
      if (onHandle)
        custom(57);
      else
        Image1->setCursor(Qt::ArrowCursor);
      break;
    case ToolCursor::TransformLayer:
      if (onHandle)
        custom(15);
      else
        Image1->setCursor(Qt::ArrowCursor);
      break;
    case ToolCursor::PaintBrush: UpdatePaintBrushCursor(); break;
  }
}

// ---- release

void TFormMain_Kavro::EndClickSequence(TToolDrag& Drag, Qt::MouseButton Button) {
  const TCanvasToolEvents& events = ToolEvents(Drag.Tool);
  // A tool without this hook ends its sequence at every release. A hook returning false keeps
  // Clicks above zero, and the next press then continues the same shape.
  if (!events.SequenceEnds || (this->*events.SequenceEnds)(Drag, Button)) Drag.Clicks = 0;
}

void TFormMain_Kavro::Image1MouseUp(QObject*, Qt::MouseButton Button, TShiftState, int32_t X, int32_t Y) {
  // A tool's step ends with the release: the window shows what it changed.
  QueueWindowRefresh();
  // A pan never set PressHeld, so it is finished here before the test that would ignore the
  // release.
  if (Panning) {
    Panning = false;
    return;
  }
  if (!PressHeld || !G_CurrentProject || !CanvasDrag) return;
  const ToolId tool = CanvasDrag->Tool;
  if (tool == ToolId::PickColor) return;
  if (tool == ToolId::None) {
    // Nothing was started, but the press is over: the pointer read-out and the next tool's first
    // press go on as after any release.
    PressHeld = false;
    CanvasDrag.reset();
    return;
  }
  TToolDrag& drag = *CanvasDrag;
  // One last step at the release point, so the result lands where the button was let go.
  if (drag.UsesTimer && Timer_Display->isActive()) ToolTick();
  EndClickSequence(drag, Button);
  // Read after EndClickSequence, which sets Clicks to 0 at the end of a shape. While the shape is
  // still open, the timer, the pointer clip and the capture all stay in force.
  const bool ended = drag.Clicks == 0;
  AttachCanvasMouseMove();
  PressHeld = false;
  if (ended) {
    StopDragEngine();
    Pointer_ClipCursor(nullptr);
    Pointer_ReleaseCapture();
  }
  // The stroke is told its end point and its thread is ended before the Release hook runs.
  if (RetouchThread) {
    if (G_RetouchThread) G_RetouchThread->EndAt(X, Y);
    StrokeTools_EndThread();
  }
  // The end point snaps under the same condition as the start did, so both corners of a shape lie
  // on the grid.
  drag.End = ImagePoint(X, Y);
  if (G_CurrentProject->SnapToGrid && Tool_Traits(tool).SnapsToGrid) Editor_SnapToGrid(drag.End.X, drag.End.Y);
  UpdateCanvasCursor(0, -123456, -123456);
  // The drag goes with the release that ends it, whatever the tool does with it.
  std::unique_ptr<TToolDrag> done;
  // Ownership moves to the local pointer, so CanvasDrag is already empty while the hooks run. The
  // reference drag stays valid until this method returns, also on the early return below.
  if (ended) done = std::move(CanvasDrag);
  const TCanvasToolEvents& events = ToolEvents(tool);
  if (events.Usable && !(this->*events.Usable)(drag)) return;

  // The tool applies its result first; only then is the view refreshed, unless the tool keeps its
  // own, and the temporaries are released last, when nothing needs them any more.
  if (events.Release) (this->*events.Release)(drag, ended);
  RestoreSelectionMode(drag);
  if (ended && RefreshView && !events.KeepsView) RefreshView(true, false);
  if (ended) ReleaseDragTemporaries();
}

// Ends whatever the mouse is doing on the canvas. A held press is finished as a left release at
// the pointer's present place, keeping its result; a shape still open after that is then dropped.
void TFormMain_Kavro::LetGoOfCanvas() {
  Panning = false;
  if (PressHeld && CanvasDrag && G_CurrentProject) {
    const QPoint at = Image1->mapFromGlobal(Pointer_GetCursorPos());
    Image1MouseUp(nullptr, Qt::LeftButton, CanvasDrag->ShiftNow & ~ssLeft, at.x(), at.y());
  }
  DropCanvasDrag();
}

// Gives up a drag without calling the tool's Release hook. The timer stops first, so no tick can
// reach the drag while it is taken apart, and a call without a drag does no more than that.
void TFormMain_Kavro::DropCanvasDrag() {
  PressHeld = false;
  StopDragEngine();
  if (!CanvasDrag) return;
  Pointer_ClipCursor(nullptr);
  Pointer_ReleaseCapture();
  AttachCanvasMouseMove();
  CanvasDrag->Clicks = 0;
  RestoreSelectionMode(*CanvasDrag);
  CanvasDrag.reset();
  ReleaseDragTemporaries();
  // The rubber band goes from the view.
  if (RefreshView && G_Output) RefreshView(true, false);
}

// ---- popup, wheel and keys

void TFormMain_Kavro::PopupMenu_RightClickPopup() {
  PressHeld = false;
  // The canvas's own entries join the popup the first time it opens.
  if (PopupMenu_RightClick && !PopupMenu_RightClick->property("CanvasEntries").toBool()) {
    PopupMenu_RightClick->setProperty("CanvasEntries", true);
    PopupMenu_RightClick->addSeparator();
    for (const char* name : {"CroptoWorkArea1", "ResizetoWorkArea2", "PickColor1", "PickColorfromCurrentLayer1"})
      if (QAction* a = Command(QLatin1String(name))) PopupMenu_RightClick->addAction(a);
    if (QMenu* workArea = MenuOf(QStringLiteral("WorkArea1"))) PopupMenu_RightClick->addMenu(workArea);
    if (QMenu* thisColor = MenuOf(QStringLiteral("menuPopupRight_ThisColor"))) PopupMenu_RightClick->addMenu(thisColor);
    QMenu* layerTool = PopupMenu_RightClick->addMenu(QStringLiteral("Layer Tool"));
    layerTool->setObjectName(QStringLiteral("menuPopupRight_LayerTool"));
    for (const char* name : {"menuPopupRight_LayerTool_Resize", "menuPopupRight_LayerTool_Rotate", "menuPopupRight_LayerTool_Transform"})
      layerTool->addAction(Command(QLatin1String(name)));
  }
  if (!G_CurrentProject) return;
  const TKavro_Project& p = *G_CurrentProject;
  const TWorkArea& a = G_WorkArea;
  // Cropping needs a handler and a work area that leaves out at least one edge. On an 800 by 600
  // canvas, an area from 0, 0 to 800, 600 disables it; a right edge of 799 enables it.
  if (QAction* crop = Command(QStringLiteral("CroptoWorkArea1")))
    crop->setEnabled(HasCommandHandler(QStringLiteral("CroptoWorkArea1")) &&
                     (a.WorkArea_Left > 0 || a.WorkArea_Top > 0 || a.WorkArea_Right < p.CanvasWidth ||
                      a.WorkArea_Bottom < p.CanvasHeight));
  if (QAction* pick = Command(QStringLiteral("PickColorfromCurrentLayer1"))) pick->setVisible(p.ImgLayerCount > 0);
  if (QAction* position = Command(QStringLiteral("Position2"))) position->setEnabled(p.CurrentImgLayerIndex > 0);
}

bool TFormMain_Kavro::CanvasWheel(int32_t Delta, bool Horizontal, Qt::KeyboardModifiers Keys, QPoint Client) {
  if (!ProjectIsOpen() || Delta == 0) return false;
  if (Keys & Qt::ControlModifier) {
    // Zoom about the picture point under the pointer, one step of the zoom slider per notch.
    const int32_t a = View_ScreenToImageX(Client.x()), b = View_ScreenToImageY(Client.y());
    // The two factors undo each other: from 1 a notch up gives 1.25 and a notch down returns to 1.
    // The result is clamped to the zoom limits before use.
    const float z = Delta > 0 ? View_Zoom * 1.25f : View_Zoom / 1.25f;
    ZoomAt(a, b, std::clamp(z, View_MinZoom, View_MaxZoom));
    return true;
  }
  QScrollBar* bar = Horizontal || (Keys & Qt::ShiftModifier) ? ScrollBar1 : ScrollBar2;
  // With nothing to scroll, the wheel still counts as handled.
  if (!bar->isVisible() && bar->maximum() <= bar->minimum()) return true;
  // Only the sign of the delta matters; each event moves the bar by one single step.
  bar->triggerAction(Delta > 0 ? QAbstractSlider::SliderSingleStepSub : QAbstractSlider::SliderSingleStepAdd);
  return true;
}

bool TFormMain_Kavro::CanvasKey(int Key, Qt::KeyboardModifiers Keys) {
  // While text is being typed, the keys are left to the text, so arrows and Home do not scroll the
  // picture.
  if (!ProjectIsOpen() || TypingText) return false;
  if (Keys & Qt::ControlModifier) {
    if (Key == Qt::Key_Plus || Key == Qt::Key_Equal) {
      ZoomKeepingCentre(std::min(View_Zoom * 2, View_MaxZoom));
      return true;
    }
    if (Key == Qt::Key_Minus) {
      ZoomKeepingCentre(std::max(View_Zoom * 0.5f, View_MinZoom));
      return true;
    }
    // Other Ctrl combinations are reported as not handled, so they never scroll.
    return false;
  }
  // Left unset on purpose: each case assigns it, and the default returns before it could be read.
  QAbstractSlider::SliderAction action;
  QScrollBar* bar = ScrollBar2;
  switch (Key) {
    case Qt::Key_Left: bar = ScrollBar1; action = QAbstractSlider::SliderSingleStepSub; break;
    case Qt::Key_Right: bar = ScrollBar1; action = QAbstractSlider::SliderSingleStepAdd; break;
    case Qt::Key_Up: action = QAbstractSlider::SliderSingleStepSub; break;
    case Qt::Key_Down: action = QAbstractSlider::SliderSingleStepAdd; break;
    case Qt::Key_PageUp: action = QAbstractSlider::SliderPageStepSub; break;
    case Qt::Key_PageDown: action = QAbstractSlider::SliderPageStepAdd; break;
    case Qt::Key_Home: action = QAbstractSlider::SliderToMinimum; break;
    case Qt::Key_End: action = QAbstractSlider::SliderToMaximum; break;
    default: return false;
  }
  bar->triggerAction(action);
  return true;
}
