/*
 * Records the points and flags of one drag and prepares the untouched copy that layer previews
 * start from. BeginTool opens a drag, SetToolBounds overwrites the latest and previous points at
 * each step, and MoveToolPoint sets the end point.
 */
#include "document/Kavro_Editor_Tool_Types.h"

#include "document/Kavro_Editor_BackgroundSave.h"
#include "document/Kavro_Editor_Layers.h"
#include "document/Kavro_Editor_Project_Types.h"
#include "document/Kavro_Editor_TempFiles.h"
#include "document/Kavro_Output.h"
#include "platform/vcl/Bitmap.h"

void TKavro_EditingTool::ResetState() {
  StartX = StartY = DragX = DragY = PrevX = PrevY = EndX = EndY = UnsetMarker;
  DragEnabled = true;
  EndsEnabled = true;
  Live = false;
}

void TKavro_EditingTool::DoSettingsChanged() {
  // An empty std::function throws when called, hence the test.
  if (OnToolSettingsChanged) OnToolSettingsChanged(this);
}

void TKavro_EditingTool::BeginTool(QObject* AControl, int32_t X, int32_t Y, bool ADragEnabled, bool AEndsEnabled,
                                   bool ALive) {
  Control = AControl;
  // The reset must come before the assignments, since it would wipe the start point and flags.
  ResetState();
  StartX = X;
  StartY = Y;
  DragEnabled = ADragEnabled;
  EndsEnabled = AEndsEnabled;
  Live = ALive;
}

void TKavro_EditingTool::SetToolBounds(int32_t X, int32_t Y, int32_t APrevX, int32_t APrevY) {
  DragX = X;
  DragY = Y;
  PrevX = APrevX;
  PrevY = APrevY;
}

void TKavro_EditingTool::MoveToolPoint(int32_t X, int32_t Y) {
  EndX = X;
  EndY = Y;
}

void Tools_TakeWorkCopy() {
  if (!G_CurrentProject || !G_Output || !G_Output->WorkLayer) return;
  const int32_t i = G_CurrentProject->CurrentImgLayerIndex;
  // Index 0 is the background and has no image layer to copy. A pending copy is kept, because the
  // layer may already hold a preview and copying it again would lose the untouched state.
  if (i < 1 || G_Output->WorkLayer->PendingCopy) return;
  BackgroundSave_WaitLayer(i, TempFile_LayerBitmapName(i));
  TKavro_Output_Img_Layer& work = *G_Output->WorkLayer;
  work.Assign(*G_Output->ImgLayer(i));
  // The previews are made from the copy's picture: it holds one even when the layer does not.
  if (!work.Picture) work.Picture = std::make_unique<TBitmap>();
  if (work.Picture->Width() < 1 || work.Picture->Height() < 1) Layers_LoadBitmap(false, i, *work.Picture);
  // Set last, once the copy has its picture; later calls return early while it stays set.
  work.PendingCopy = true;
}
