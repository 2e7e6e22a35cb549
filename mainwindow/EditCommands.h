#pragma once
// The arithmetic behind the Edit and Object menus, apart from the window: where the work-area
// commands place the work area, and how the object dialogs' file types map to object kinds.
#include <cstdint>

#include "document/Kavro_Editor_WorkArea.h"

// The AsFrames value of the running objects import (0 otherwise).
extern uint8_t G_ImportAsFrames;

// A work-area placement as WorkArea_Set takes it (before its clipping).
struct TWorkAreaPlace {
  int32_t X = 0;
  int32_t Y = 0;
  int32_t Width = 0;
  int32_t Height = 0;
  bool operator==(const TWorkAreaPlace&) const = default;
};

// Grown (or shrunk) by Dx on the left and on the right and by Dy at the top and at the bottom.
TWorkAreaPlace WorkArea_GrowBy(const TWorkArea& A, int32_t Dx, int32_t Dy, bool Grow);
// Square of the shorter side; centred on the W x H picture when the area spans its whole width or
// height, else at the area's top-left corner.
TWorkAreaPlace WorkArea_Square(const TWorkArea& A, int32_t W, int32_t H);
// Ratio's aspect with the long side lying as the area's lies (a square counts as portrait).
TWorkAreaPlace WorkArea_Aspect(const TWorkArea& A, int32_t W, int32_t H, double Ratio);
// R = width / height of the layer (or of the picture): the area's width kept for R > 1, else its
// height.
TWorkAreaPlace WorkArea_SameRatio(const TWorkArea& A, double R);

// The objects open dialog's file type for an import kind, and the kind a chosen type imports with.
int32_t Objects_OpenFilterOfKind(int32_t Kind);
int32_t Objects_KindOfOpenFilter(int32_t Filter);
// The same for the objects save dialog (0: the kind keeps the type shown).
int32_t Objects_SaveFilterOfKind(int32_t Kind);
int32_t Objects_KindOfSaveFilter(int32_t Filter);
