#pragma once
// The core of the editor function library: its program-wide state, the refresh locks, the
// creation and release of the current layer stack, and the marking of changed layers.
#include <cstdint>
#include <vector>

#include "document/Kavro_Editor_Notifications.h"
#include "document/Kavro_Editor_Tool_Ids.h"
#include "platform/vcl/Types.h"

// A canvas drag (mouse button held on the canvas) runs; set and cleared by the main window.
// The current canvas tool.
extern ToolId G_CurrentToolId;
// Clone source kind.
extern int32_t G_CloneSourceMode;
// Boundary pixels of the selection as last traced by the view.
extern std::vector<TPoint> G_SelectionOutline;

// Nesting counters that suspend refreshes.
extern int32_t G_UpdateLock1;
extern int32_t G_UpdateLock2;
// Bit 1 of Flags counts lock 1, bit 2 lock 2; Unlock never goes below 0.
void Updates_Lock(int32_t Flags);
void Updates_Unlock(int32_t Flags);
bool Updates_IsLock1Free();
bool Updates_IsLock2Free();

// The work bitmap, G_Output and G_Display for the current project, bound to it. A stack the
// project parked in memory becomes G_Output again, in place of a new one.
void Editor_CreateOutput();
void Editor_FreeOutput();
// Editor_FreeOutput, with the layer stack kept in the current project's ParkedOutput.
void Editor_ParkOutput();
// Drops any drag, turn or corner edit of the three layer tools; the corners take the current layer.
void Editor_ResetLayerTools();
// Invalidates the composition caches for a change of Kind over image layers First..Last
// (-1, -1 = all); the project then counts as modified.
void Layers_MarkChanged(TLayerChange Kind, int32_t First, int32_t Last);
