#pragma once
// The work area (the crop rectangle that tools, filters and alignments respect) and the hit test
// of its frame, the settings that remember which floating palettes are visible, and the
// new-version question.
#include <cstdint>

// Canvas pixels; right and bottom are exclusive, so the full area is 0, 0, width, height.
struct TWorkArea {
  int32_t WorkArea_Left = 0;
  int32_t WorkArea_Top = 0;
  int32_t WorkArea_Right = 0;
  int32_t WorkArea_Bottom = 0;
};
extern TWorkArea G_WorkArea;

// The part of the work area's frame under image point (X, Y): 12 bottom-right, 9 top-left,
// 10 top-right, 11 bottom-left corner, 3 left, 4 right, 1 top, 2 bottom edge, 13 strictly inside
// (only when WithInside is 1), else 0; 0 when no project is open. The handles are 7 screen pixels
// wide at the current zoom.
int32_t WorkArea_HitTest(int32_t WithInside, int32_t X, int32_t Y);

// Which floating palettes are visible; all at first.
struct TFloatingWindowsVisible {
  bool Tools = true;
  bool Layers = true;
  bool Histogram = true;
  bool Gradients = true;
  bool Textures = true;
};
extern TFloatingWindowsVisible G_FloatingWindowsVisible;
// The five flags from and to the layout section; a missing key keeps the flag as it is.
void Layout_ReadFloatingWindows();
void Layout_WriteFloatingWindows();

// The build the user declines to be offered again: the announced build for "No Thanks", else the
// program's own build (also without an announced newer build, when nothing is asked).
int32_t Editor_AskNewVersion();
