// The object stamp (33) and deformer (34) on the canvas. The canvas dispatch calls these hooks;
// the pixel work lies in the document model (document/Kavro_Editor_Tool_Stamp.h).
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>

#include <memory>

#include "KG_Comps/CheckCombo.h"
#include "KG_Comps/Slider.h"
#include "dialogs/FormTools.h"
#include "document/KavroMask.h"
#include "document/KavroObject.h"
#include "document/KavroObject_Container.h"
#include "document/Kavro_Editor_Functions.h"
#include "document/Kavro_Editor_ImageProcessing.h"
#include "document/Kavro_Editor_Tool_Stamp.h"
#include "document/Kavro_Output.h"
#include "mainwindow/FormMain.h"
#include "platform/vcl/Bitmap.h"
#include "platform/vcl/Numeric.h"
#include "platform/win/Dialogs.h"

// Puts pictures of loaded objects onto the display picture, or deforms that picture around the
// pointer, one drag step at a time. The start copies the display bitmap into Drag.RetouchSource,
// and the steps then write to the display while reading that copy for the untouched pixels. The
// stamp's settings are read into Drag.Stamp once, at capture, and hold for the drag, while the
// deformer reads its radius again at each step. The release passes the whole display picture on to
// be committed to the layer.
constinit const TCanvasToolEvents TFormMain_Kavro::StampToolEvents{
    .Press = &TFormMain_Kavro::StampTools_Press,
    .Capture = &TFormMain_Kavro::StampTools_CaptureOptions,
    .Start = &TFormMain_Kavro::StampTools_Start,
    .StepDue = &TFormMain_Kavro::StampTools_StepDue,
    .Step = &TFormMain_Kavro::StampTools_DragStep,
    .Release = &TFormMain_Kavro::StampTools_Release,
};

bool TFormMain_Kavro::StampTools_Press(TToolDrag& Drag, TShiftState) {
  // Only the stamp needs a loaded object, so the deformer passes straight through. Returning false
  // here keeps the drag from starting.
  if (Drag.Tool == ToolId::ObjectStamp && (!G_ObjectContainer || G_ObjectContainer->IsEmpty(-1))) {
    ShowMessage(QStringLiteral("You do not have any object loaded in memory"));
    return false;
  }
  return true;
}

void TFormMain_Kavro::StampTools_CaptureOptions(TToolDrag& Drag) {
  if (Drag.Tool != ToolId::ObjectStamp) return;
  // The count is reset even when the tools window is missing, so Stamp_NextLook starts from zero
  // in each drag.
  Drag.Stamps = 0;
  if (!FormTools) return;
  const TFormTools& p = *FormTools;
  TStampOptions& o = Drag.Stamp;
  o.Size = p.Slider_ObjectStamp_Size->SliderPos();
  o.Step = p.Slider_ObjectStamp_Step->SliderPos();
  // The slider shows opacity while the blend takes transparency: 80 on the slider is stored as 20.
  o.Transparency = 100 - p.Slider_ObjectStamp_Opacity->SliderPos();
  o.Variation = p.Slider_ObjectStamp_Variation->SliderPos();
  // Derived from Variation, so it has to follow the line that reads it.
  o.Increment = Stamp_Increment(o.Variation);
  o.Colorize = p.CheckBox_ObjectStamp_ColorStamp->isChecked();
  for (size_t i = 0; i < o.FX.size(); ++i) o.FX[i] = p.CheckedCombo_ObjectsFX->IsChecked(int32_t(i));
  // A combo box with nothing chosen reports -1, which becomes mode 0.
  o.FXMode = std::max(0, p.CB_ObjectStamp_FXMode->currentIndex());
  o.AllObjects = p.sCheckBox5->isChecked();
}

void TFormMain_Kavro::StampTools_DragStep(TToolDrag& Drag) {
  // StampDragStep and DeformDragStep dereference the display bitmap and the press copy without
  // testing them again.
  if (!G_Display || !G_Display->Bitmap || !Drag.RetouchSource) return;
  if (Drag.Tool == ToolId::ObjectStamp)
    StampDragStep(Drag);
  else
    DeformDragStep(Drag);
}

// Both tools work against the picture as it was at the press.
void TFormMain_Kavro::StampTools_Start(TToolDrag& Drag) {
  if (G_Display && G_Display->Bitmap) Drag.RetouchSource->Assign(*G_Display->Bitmap);
}

// The stamp stamps again after its step in picture pixels (0: every tick); the first tick always.
bool TFormMain_Kavro::StampTools_StepDue(TToolDrag& Drag, int64_t Dx, int64_t Dy) {
  // The deformer is due at every tick, which is what lets it deepen while the pointer is held
  // still.
  if (Drag.Tool != ToolId::ObjectStamp || Drag.FirstTick) return true;
  const int64_t s = Drag.Stamp.Step;
  // Squared lengths are compared, which saves a root. With step 10, a move of (6, 8) gives 100 >=
  // 100 and is not yet due; (7, 8) gives 113 and is.
  return !(s > 0 && s * s >= Dx * Dx + Dy * Dy);
}

void TFormMain_Kavro::StampDragStep(TToolDrag& Drag) {
  if (!G_ObjectContainer) return;
  TKavroObject_Container& objects = *G_ObjectContainer;
  // Scaling by Count() - 1 keeps the index in the list for random values from 0 to 1: with 3
  // objects, 0.6 gives 1.2 and so index 1. Otherwise -1 is passed, the value the press also tests
  // with.
  const int32_t index =
      Drag.Stamp.AllObjects && objects.Count() > 0 ? int32_t(Round(RandomFloat() * (objects.Count() - 1))) : -1;
  TKavroObject obj;
  if (!objects.GetObject(index, false, obj) || !obj.Bitmap) return;
  // Takes over the raw pointer, so the picture is freed however the step ends.
  std::unique_ptr<TBitmap> picture(obj.Bitmap);
  if (picture->PixelFormat() != pf32bit) ImgProc_AlphaFromRightHalf(*picture);
  const TStampLook look = Stamp_NextLook(Drag.Stamp, Drag.Stamps);
  Stamp_ApplyLook(*picture, look, Drag.Stamp, G_PaintColor);
  TBitmap& display = *G_Display->Bitmap;
  // The stamp is centred on the pointer: at X 200 a picture 100 wide starts at 150. The size is
  // read after the look was applied, so a resized picture is still centred.
  const int32_t x = Drag.Current.X - int32_t(Round(0.5 * picture->Width()));
  const int32_t y = Drag.Current.Y - int32_t(Round(0.5 * picture->Height()));
  ImgProc_BlendOnto24(display, *picture, TInclusiveRect::FromSize(display.Width(), display.Height()), true, 0, y, x,
                      look.Transparency);
  // The blend is limited only by the display's size. The work area and the selection come in here,
  // with the press copy supplying the pixels to put back.
  Stamp_RestoreOutside(display, *Drag.RetouchSource, TRect{x, y, x + picture->Width(), y + picture->Height()},
                       G_WorkArea, G_Mask.get());
  RenderView(false, &display, true);
  DrawGuideCross(Drag.PointerClient.X, Drag.PointerClient.Y, false);
}

// A held deformer deepens the deformation tick by tick.
void TFormMain_Kavro::DeformDragStep(TToolDrag& Drag) {
  const int32_t r = FormTools ? FormTools->Slider_TabDeform_Radius->SliderPos() : 50;
  // Each tick starts again from the press copy with a higher intensity, so deformations do not
  // pile up on already deformed pixels.
  Deform_Around(*G_Display->Bitmap, *Drag.RetouchSource, Drag.Current, Drag.DeformIntensity, r, Drag.DeformType,
                G_WorkArea, G_Mask.get());
  // Raised after use, so the first tick works with the intensity the drag came with.
  Drag.DeformIntensity += Deform_IntensityStep(r);
  RenderView(false, G_Display->Bitmap.get(), true);
  DrawGuideCross(Drag.PointerClient.X, Drag.PointerClient.Y, false);
}

void TFormMain_Kavro::StampTools_Release(TToolDrag&, bool) {
  if (!G_Display || !G_Display->Bitmap) return;
  CommitDisplayToLayer(TInclusiveRect::FromSize(G_Display->Bitmap->Width(), G_Display->Bitmap->Height()));
}
