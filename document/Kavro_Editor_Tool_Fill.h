#pragma once
// The paint bucket's and the replace-colour tool's pixel work: the pixels like the one at the
// press, contiguous with it or all of them, painted by the edit mode.
#include "document/KavroMask.h"
#include "document/Kavro_Editor_Selection.h"
#include "document/Kavro_Editor_WorkArea.h"
#include "platform/vcl/Types.h"

class TBitmap;

// Paints on the 24-bit Picture the pixels similar to the one at Seed (by Options): the region of
// Seed when Contiguous, else every one, within the work area and, with an active Selection, within
// its bounds. Modes that paint a whole rectangle (texture, gradients, kernels) paint the marked
// box and give the unmarked pixels back. Antialias gives each marked pixel on the mark's border
// the mean of its four neighbours; an active Selection then keeps the paint only where it is
// selected, softly at its soft edges. Returns the box that may have changed; Left > Right when Seed lies outside the
// region and nothing was painted.
TInclusiveRect Fill_PaintSimilar(TBitmap& Picture, TPoint Seed, const TSelectionOptions& Options, bool Contiguous,
                                 bool Antialias, const TWorkArea& Area, const TKavroMask* Selection);
