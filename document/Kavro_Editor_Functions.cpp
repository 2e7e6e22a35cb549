/*
 * Holds the editor's shared state and switches the current layer stack between projects.
 * Editor_CreateOutput makes a stack or takes back a parked one, then builds the display on it and
 * binds the project; Editor_FreeOutput and Editor_ParkOutput end that period, the latter handing
 * the stack to the project. In between, Layers_MarkChanged records which cached pictures a change
 * has made stale, for a later composition to rebuild.
 */
#include "document/Kavro_Editor_Functions.h"

#include "document/KavroObject_Container.h"
#include "document/Kavro_Editor_Notifications.h"
#include "document/Kavro_Editor_Tool_MoveLayer_Types.h"
#include "document/Kavro_Editor_Tool_RotateLayer_Types.h"
#include "document/Kavro_Editor_Tool_TransformLayer_Types.h"
#include "document/Kavro_Editor_Project_Types.h"
#include "document/Kavro_Output.h"
#include "platform/vcl/Bitmap.h"

ToolId G_CurrentToolId = ToolId::Crop;
int32_t G_CloneSourceMode = 0;
std::vector<TPoint> G_SelectionOutline;
int32_t G_UpdateLock1 = 0;
int32_t G_UpdateLock2 = 0;

void Updates_Lock(int32_t Flags) {
  if (Flags & 1) ++G_UpdateLock1;
  if (Flags & 2) ++G_UpdateLock2;
}

// Calls nest: after two Updates_Lock(1) and one Updates_Unlock(1), lock 1 is still held with count
// 1. A surplus unlock is ignored, so it can't cancel a later lock.
void Updates_Unlock(int32_t Flags) {
  if ((Flags & 1) && G_UpdateLock1 > 0) --G_UpdateLock1;
  if ((Flags & 2) && G_UpdateLock2 > 0) --G_UpdateLock2;
}

bool Updates_IsLock1Free() { return G_UpdateLock1 == 0; }

bool Updates_IsLock2Free() { return G_UpdateLock2 == 0; }

void Editor_CreateOutput() {
  G_WorkBitmap = std::make_unique<TBitmap>();
  G_WorkBitmap->SetPixelFormat(pf24bit);
  // Remembered in a flag because the move on the next line leaves ParkedOutput null, while the
  // counts further down still depend on it.
  const bool parked = G_CurrentProject && G_CurrentProject->ParkedOutput;
  G_Output = parked ? std::move(G_CurrentProject->ParkedOutput) : std::make_unique<TKavro_Output>();
  // The display is given a plain pointer to the stack, so the stack has to exist first;
  // Editor_FreeOutput releases the two in the opposite order.
  G_Display = std::make_unique<TKavro_Display>(G_Output.get());
  if (G_CurrentProject) G_CurrentProject->BindOutput(G_Output.get());
  if (parked) {
    // The counts follow the lists again, as when the stack was current.
    G_CurrentProject->ImgLayerCount = G_Output->ImgLayerCount();
    G_CurrentProject->TxtLayerCount = G_Output->TxtLayerCount();
  }
  if (G_ObjectContainer) G_ObjectContainer->NotifyCurrentCleared();
  G_CloneSourceMode = 0;
  G_CurrentToolId = ToolId::Crop;
  // A drag, turn or corner of the previous stack means nothing on the new one.
  Editor_ResetLayerTools();
}

void Editor_ResetLayerTools() {
  // Each tool may be absent. Editor_CreateOutput calls this last, when the new stack is already
  // bound and the corners can be set from it.
  if (G_Tool_MoveLayer) G_Tool_MoveLayer->ResetState();
  if (G_Tool_RotateLayer) {
    G_Tool_RotateLayer->ResetState();
    G_Tool_RotateLayer->ResetRotation();
  }
  if (G_Tool_TransformLayer) {
    G_Tool_TransformLayer->ResetState();
    G_Tool_TransformLayer->InitCorners();
  }
}

void Editor_FreeOutput() {
  G_Display.reset();
  G_Output.reset();
  G_WorkBitmap.reset();
  G_SelectionOutline.clear();
}

void Editor_ParkOutput() {
  if (G_CurrentProject && G_Output) {
    // With both callbacks removed, a parked stack no longer reports layer changes to anyone.
    G_Output->OnImgLayersChanged = nullptr;
    G_Output->OnTxtLayersChanged = nullptr;
    // The move gives the project ownership, so the reset of G_Output in Editor_FreeOutput finds
    // null and the layers survive.
    G_CurrentProject->ParkedOutput = std::move(G_Output);
  }
  Editor_FreeOutput();
}

void Layers_MarkChanged(TLayerChange Kind, int32_t First, int32_t Last) {
  if (!G_Output) return;
  TKavro_Output& out = *G_Output;
  const int32_t count = out.ImgLayerCount();
  if (Kind == TLayerChange::ImagePixels || Kind == TLayerChange::ImageArrangement) {
    // A range starting past the last layer changes nothing, not even the saved state. A reversed
    // range shrinks to its first layer: 3..0 in a stack of 5 becomes 3..3.
    if (First > count) return;
    Last = std::min(count, std::max(Last, First));
  }
  if (First == -1 && Last == -1) {
    First = 1;
    Last = count;
  }
  switch (Kind) {
    case TLayerChange::Everything:
    case TLayerChange::Flattened:
      out.CompositeValid = out.TextCompositeValid = out.BelowCacheValid = false;
      for (int32_t i = 1; i <= count; ++i) out.ImgLayer(i)->Composited = out.ImgLayer(i)->Rendered = false;
      break;
    case TLayerChange::TextContent:
    case TLayerChange::TextArrangement: out.TextCompositeValid = false; break;
    case TLayerChange::ImagePixels:
    case TLayerChange::ImageArrangement:
      out.CompositeValid = out.TextCompositeValid = false;
      // The cache holds layers up to BelowCacheLayer. If that is 2, a change from layer 3 up
      // leaves it usable, while one starting at layer 2 or at the background, 0, discards it.
      if (First <= out.BelowCacheLayer) out.BelowCacheValid = false;
      if (Kind == TLayerChange::ImagePixels) {
        for (int32_t i = std::max(1, First); i <= std::min(Last, count); ++i)
          out.ImgLayer(i)->Composited = out.ImgLayer(i)->Rendered = false;
      } else {
        for (int32_t i = std::max(0, First); i <= std::min(Last, count); ++i) out.ImgLayer(i)->Rendered = false;
      }
      break;
  }
  // Each kind handled above clears TextCompositeValid, so the flag also tells that something was
  // marked.
  if (!out.TextCompositeValid && Project_IsOpen()) G_CurrentProject->SavedState = 0;
}
