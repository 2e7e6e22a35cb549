#pragma once
// The four program-wide tool objects: created once, before any window, and freed at the end.

// Creates G_Tool_MoveLayer, G_Tool_RotateLayer, G_Tool_TransformLayer and G_Tool_PaintBrush in
// this order (the paint brush reads its options); a second call only counts.
void ToolDefs_Initialize();
// The last release frees them: paint brush (it stores its options), rotate, transform, move.
void ToolDefs_Finalize();
