#include "document/Kavro_Editor_Tool_Types.h"

void TKavro_EditingTool::ResetState() {
  StartX = StartY = DragX = DragY = PrevX = PrevY = EndX = EndY = UnsetMarker;
  DragEnabled = true;
  EndsEnabled = true;
  Live = false;
}
