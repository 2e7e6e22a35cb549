// The brush-stroke tools on the canvas: erase/restore layer (3), paint (30), history (31) and
// clone (32). The press prepares the target and the source pictures and starts the stroke
// thread; the release ends it and writes the painted picture back into the current layer.
#include <QtCore/QFileInfo>
#include <QtWidgets/QApplication>

#include <algorithm>
#include <optional>

#include "KG_Comps/Slider.h"
#include "base/RegistrySettings.h"
#include "dialogs/FormClone.h"
#include "dialogs/FormTools.h"
#include "document/GlobalHelpers.h"
#include "document/KavroBrush.h"
#include "document/KavroMask.h"
#include "document/Kavro_Editor_BackgroundSave.h"
#include "document/Kavro_Editor_Clone.h"
#include "document/Kavro_Editor_Functions.h"
#include "document/Kavro_Editor_ImageProcessing.h"
#include "document/Kavro_Editor_Layers.h"
#include "document/Kavro_Editor_Project_Types.h"
#include "document/Kavro_Editor_TempFiles.h"
#include "document/Kavro_Editor_Tool_PaintBrush_Types.h"
#include "document/Kavro_Editor_Tool_Stroke.h"
#include "document/Kavro_Editor_Undo_Defs.h"
#include "document/Kavro_Editor_ViewCoords.h"
#include "document/Kavro_Output.h"
#include "document/Kavro_Textures_Shell.h"
#include "mainwindow/FormMain.h"
#include "mainwindow/PK_WinTab.h"
#include "mainwindow/retouchunit.h"
#include "platform/vcl/Bitmap.h"
#include "platform/vcl/FileRoad.h"
#include "platform/vcl/Streams.h"
#include "platform/win/WindowPlacement.h"

namespace {

// The hourglass while the selection is merged.
struct TBusyCursor {
  // Qt keeps override cursors on a stack, so every set needs exactly one restore. Tying the pair
  // to an object's lifetime keeps them matched on early returns and exceptions too.
  TBusyCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
  ~TBusyCursor() { QApplication::restoreOverrideCursor(); }
};

// Index 0 is the background, and it is also the answer when no project is open.
int32_t CurrentLayerIndex() { return G_CurrentProject ? G_CurrentProject->CurrentImgLayerIndex : 0; }

// Tools that paint the current layer's own 32-bit picture rather than the display.
bool PaintsLayerPicture(const TToolDrag& Drag) {
  // The history brush paints the display when the background is current, and the layer's own
  // picture otherwise.
  return Drag.PaintAlpha || Drag.Tool == ToolId::EraseLayer ||
         (Drag.Tool == ToolId::HistoryBrush && CurrentLayerIndex() > 0);
}

}  // namespace

// There is no Step hook: between Start and Release the retouch thread carries the stroke.
constinit const TCanvasToolEvents TFormMain_Kavro::StrokeToolEvents{
    .Chosen = &TFormMain_Kavro::StrokeTools_Chosen,
    .Press = &TFormMain_Kavro::StrokeTools_Press,
    .Start = &TFormMain_Kavro::StrokeTools_Start,
    .Release = &TFormMain_Kavro::StrokeTools_Commit,
};

// The clone brush's button brings up its window, where the source is shown.
void TFormMain_Kavro::StrokeTools_Chosen(ToolId Tool) {
  if (Tool != ToolId::CloneBrush) return;
  // A plain show() would leave a minimized window minimized, hence showNormal() for that case.
  if (FormClone && FormClone->isMinimized()) {
    FormClone->showNormal();
    return;
  }
  CloneWindow()->show();
}

// A Shift press of the clone brush only sets its source.
bool TFormMain_Kavro::StrokeTools_Press(TToolDrag& Drag, TShiftState Shift) {
  // The && stops at the tool test, so the other brushes never touch the clone state.
  return !(Drag.Tool == ToolId::CloneBrush && StrokeTools_ClonePress(Shift, Drag.Start));
}

// Returns true when the press only picked a source, which makes the caller refuse the drag. A
// plain press returns false and, if a source was just picked, also fixes the origin that belongs
// to it.
bool TFormMain_Kavro::StrokeTools_ClonePress(TShiftState Shift, TPoint P) {
  // Both bits must be set; Ctrl may be down as well and is looked at separately below.
  const bool shiftPress = (Shift & (ssShift | ssLeft)) == (ssShift | ssLeft);
  const bool setSource = G_CloneSourcePicked || shiftPress;
  // Stays set after a Shift press, so the next plain press knows that it has to set the origin.
  G_CloneSourcePicked = setSource;
  if (shiftPress) {
    TFormClone* clone = CloneWindow();
    // With Ctrl the point is stored in the pixel coordinates of the clone source layer; without
    // it, it stays in picture coordinates.
    if (Shift & ssCtrl) {
      clone->LoadCloneSource(0, true, QString());
      const int32_t layer = G_CloneSourceLayer;
      G_CloneSource = {Layers_ImageToLayerX(P.X, layer), Layers_ImageToLayerY(P.Y, layer)};
    } else {
      clone->LoadCloneSource(1, true, QString());
      G_CloneSource = P;
    }
    clone->ShowPoints();
    if (clone->isVisible()) {
      // Both rectangles are in global screen coordinates, and only their horizontal extents are
      // compared. A panel from 100 to 900 and a window from 850 to 1200 overlap, so the window is
      // hidden; a window starting at 950 stays and scrolls to the source.
      const QRect panel(Panel_PicBackground->mapToGlobal(QPoint(0, 0)), Panel_PicBackground->size());
      const QRect window = clone->frameGeometry();
      if (window.left() < panel.right() && window.right() > panel.left())
        clone->hide();
      else
        clone->ScrollToSource();
    }
    return true;
  }
  // Only the first plain press after picking a source sets the origin. Later strokes leave both
  // points alone and so keep the same distance between source and target.
  if (setSource) {
    G_CloneOrigin = P;
    G_CloneSourcePicked = false;
    if (FormClone) FormClone->ShowPoints();
  }
  return false;
}

TFormClone* TFormMain_Kavro::CloneWindow() {
  // Has to be noted before GetEditDialog, because afterwards the pointer no longer tells a new
  // window from an existing one. The set-up below runs only for a new one.
  const bool made = !FormClone;
  TFormClone* form = FormClone.data();
  form = GetEditDialog(form);
  FormClone = form;
  if (made) {
    form->MainViewZoom = [] { return double(G_ViewZoom); };
    // Tests FormClone at each call, since the callback can outlive the window.
    OnCloneViewZoom = [this](int32_t Percent) {
      if (FormClone) FormClone->SetViewZoom(Percent);
    };
    form->LoadCloneSource(1, true, QString());
    // Never placed before: over the side panel, whose colours and modes the clone brush does not
    // use. There it hides neither the picture nor the palette column, and a Shift+click on the
    // picture, which puts away a clone window lying over the canvas, leaves it up.
    if (RegReadInteger(QStringLiteral("TFormClone"), QStringLiteral("Form_x"), INT32_MIN) == INT32_MIN &&
        Panel_Side->isVisible()) {
      // Wider than the panel, it reaches into the canvas rather than over the column.
      PlaceWindowFrameIn(form, QRect(Panel_Side->mapToGlobal(QPoint(0, 0)), Panel_Side->size()), !SidePanelLeft);
    }
  }
  return form;
}

// The source picture each brush reads, then the hand-over to the stroke thread.
void TFormMain_Kavro::StrokeTools_Start(TToolDrag& Drag) {
  // The drag's source bitmap must exist already; it is filled here and its address is later handed
  // to the thread.
  TBitmap& source = *Drag.RetouchSource;
  switch (Drag.Tool) {
    case ToolId::PaintBrush:
      if (G_EditMode == 1 && G_WorkBitmap && G_TexturesShell)
        Textures_PrepareFillTexture(*G_WorkBitmap, G_TexturesShell->Inverted, G_TexturesShell->Colored);
      break;
    case ToolId::HistoryBrush: PrepareHistorySource(source); break;
    case ToolId::CloneBrush:
      // Emptied first, so that a missing or empty stream does not leave an earlier picture as the
      // source.
      source.SetSize(0, 0);
      if (G_MemStream3 && G_MemStream3->Size() > 0) {
        // Rewound before and after the load, so each press reads the stream from its beginning.
        G_MemStream3->SetPosition(0);
        try {
          source.LoadFromStream(*G_MemStream3);
        } catch (const std::exception&) {
          // A failed load may leave a partial picture, so the source is emptied again.
          source.SetSize(0, 0);
        }
        G_MemStream3->SetPosition(0);
        source.SetPixelFormat(pf24bit);
      }
      break;
    default:
      break;
  }
  // Comes last because the thread reads the source as soon as it runs.
  StartStroke(Drag);
}

// Chooses the history brush's source from the slider position: an undo record of the current
// layer, the initial picture, or, failing both, the present picture. The result is brought to the
// current size of the layer or background in the first two cases.
void TFormMain_Kavro::PrepareHistorySource(TBitmap& Source) {
  if (!FormTools || !G_CurrentProject || !G_Output) return;
  TLSlider* slider = FormTools->Slider_TabHistory;
  TKavro_Project& project = *G_CurrentProject;
  const int32_t layer = project.CurrentImgLayerIndex;
  const int32_t V = slider->SliderPos(), top = slider->MaxValue();
  // A record counts only if it is in use, belongs to the current layer and has its file on disk.
  const auto usable = [&](int32_t k) {
    const TKavro_Undo_Record& r = project.UndoRecords[k];
    return r.InUse && r.LayerIndex == layer && FileRoad_Exists(Undo_RecordFileName(k));
  };
  int32_t found = -1;
  // Looks for the nearest record at or below the slider first, and only then above it. With the
  // slider at 5 and records 3 and 7 usable, 3 is taken; with 7 alone, 7 is.
  if (V > 0)
    for (int32_t k = V; k >= 1 && found < 0; --k)
      if (usable(k)) found = k;
  // Position 0 on the background skips both searches, since it stands for the initial picture. On
  // a layer, position 0 searches upwards from 1.
  if (found < 0 && (V > 0 || layer > 0))
    for (int32_t k = std::max(V, 1); k <= top && found < 0; ++k)
      if (usable(k)) found = k;
  const auto refreshHint = [slider] { slider->setToolTip(QString::number(slider->SliderPos())); };
  if (found >= 1) {
    // The slider moves to the record really used, so the tool tip set next shows that number.
    slider->SetSliderPos(found);
    refreshHint();
    // The file may still be being written in the background; loading must wait for it.
    BackgroundSave_WaitUndo(found);
    TBitmap picture;
    picture.LoadFromFile(Undo_RecordFileName(found));
    const int32_t w = layer > 0 ? G_Output->ImgLayer(layer)->GetWidth() : G_Output->Background->Width();
    const int32_t h = layer > 0 ? G_Output->ImgLayer(layer)->GetHeight() : G_Output->Background->Height();
    Source.Assign(picture);
    // The record may date from before a change of size, while the brush needs a source as large as
    // its target.
    Source.SetSize(w, h);
    return;
  }
  refreshHint();
  if (V == 0 && layer == 0) {
    BackgroundSave_WaitProjectFile();
    TBitmap initial;
    // When the initial file is absent, the source still gets the background's size and nothing is
    // drawn into it.
    if (FileRoad_Exists(TempFile_InitialBitmapName())) initial.LoadFromFile(TempFile_InitialBitmapName());
    Source.SetPixelFormat(pf24bit);
    Source.SetSize(G_Output->Background->Width(), G_Output->Background->Height());
    if (!initial.Empty()) Source.Canvas().Draw(0, 0, initial);
    return;
  }
  if (layer > 0)
    Layers_LoadBitmap(false, layer, Source);
  else
    Source.Assign(*G_Output->Background);
}

// Picks the bitmap to paint on, prepares the filter's pictures if needed, and starts the thread
// once everything is set. An early return leaves RetouchThread as it was.
void TFormMain_Kavro::StartStroke(TToolDrag& Drag) {
  const ToolId tool = Drag.Tool;
  const int32_t layer = CurrentLayerIndex();
  if (!G_Output || !G_Display || !G_Display->Bitmap || !G_Brush || !FormTools) return;
  // The background has no transparency to erase or restore.
  if (tool == ToolId::EraseLayer && layer == 0) return;
  // Comes after the checks, so a stroke that does not start leaves the move handler in place.
  Image1->OnMouseMove = nullptr;
  if (G_Brush->UsePattern) Brush_BuildPatternProfile();
  TBitmap* target = G_Display->Bitmap.get();
  if (PaintsLayerPicture(Drag)) {
    if (!Drag.LayerTarget32) Drag.LayerTarget32 = std::make_unique<TBitmap>();
    // Loaded afresh for every stroke, even when the bitmap object is reused, then brought to 32
    // bits to carry the alpha.
    Layers_LoadBitmap(false, layer, *Drag.LayerTarget32);
    Drag.LayerTarget32->SetPixelFormat(pf32bit);
    target = Drag.LayerTarget32.get();
  }
  if (tool == ToolId::PaintBrush && Drag.Convolve) {
    Retouch_SetKernel(G_EditMode);
    // Has to follow the choice of target: the filter's source is a copy of the target before the
    // first dab.
    Drag.RetouchSource->Assign(*target);
    if (!G_WorkBitmap) G_WorkBitmap = std::make_unique<TBitmap>();
    G_WorkBitmap->Assign(*Drag.RetouchSource);
  }
  auto* thread = new Tretouchthread;
  thread->SetPriority(tpLower);
  if (PellikWinTab1) {
    PellikWinTab1->SetActive(true);
    // The tablet is passed on only while the pen is near it; otherwise the thread works without
    // one.
    if (PellikWinTab1->InProximity()) thread->SetTablet(PellikWinTab1);
  }
  const TKavro_EditingTool_PaintBrush& options = *FormTools->PaintOptions;
  thread->Prepare(Image1, target, *G_Brush, options, Drag.Start.X, Drag.Start.Y);
  // Source is a plain pointer into Drag, so Drag.RetouchSource must outlive the thread.
  thread->SetStroke({.PaintAlpha = Drag.PaintAlpha,
                     .Convolve = Drag.Convolve,
                     .PaintIntensity = Drag.PaintIntensity,
                     .CloneAmount = Drag.CloneAmount,
                     .EraseAmount = Drag.EraseAmount,
                     .RestoreMode = Drag.RestoreMode,
                     .Source = Drag.RetouchSource.get()});
  thread->Radius = FormTools->Slider_BrushSize->SliderPos();
  thread->SetPressureScale(options.TabletPressureVar);
  // All settings above have to be in place before this, as the thread may read them at once.
  thread->Start();
  // Both pointers name the same thread, and StrokeTools_EndThread clears both.
  G_RetouchThread = thread;
  RetouchThread = thread;
}

// Ends the stroke thread and frees it; with no thread running it does nothing. The pointers are
// cleared first, so nothing reaches the thread through them while it winds down. The last piece is
// drawn only after WaitFor, when the thread no longer paints, and before the delete.
void TFormMain_Kavro::StrokeTools_EndThread() {
  if (!RetouchThread) return;
  TThread* thread = RetouchThread;
  RetouchThread = nullptr;
  G_RetouchThread = nullptr;
  thread->Terminate();
  thread->WaitFor();
  if (auto* stroke = dynamic_cast<Tretouchthread*>(thread)) stroke->DrawPendingEnd();
  delete thread;
}

void TFormMain_Kavro::StrokeTools_Commit(TToolDrag& Drag, bool) {
  // After the window began to close the working folder may be gone: nothing is written.
  if (G_ShuttingDown || !Project_IsOpen()) return;
  // StartStroke refuses the same case, so there is nothing to write back.
  if (Drag.Tool == ToolId::EraseLayer && CurrentLayerIndex() == 0) return;
  if (!G_Display || !G_Display->Bitmap) return;
  // The optional shows the hourglass only for a stroke through a selection and still restores the
  // cursor on return.
  std::optional<TBusyCursor> busy;
  if (Stroke_ThroughSelection()) busy.emplace();
  Stroke_Commit(*G_Display->Bitmap, Drag.LayerTarget32.get());
}
