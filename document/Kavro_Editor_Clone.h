#pragma once
// The clone state shared by the clone window, the canvas's clone brush and the stroke thread.
#include <memory>

#include "platform/vcl/Types.h"

class TBitmap;

// The clone source picture (24-bit), owned by the clone window while it exists.
extern std::unique_ptr<TBitmap> G_ClonePicture;
// The image layer the source was taken from (0 when it was not a layer).
extern int32_t G_CloneSourceLayer;
// How the source was last set: 0 current layer or background, 1 composed picture, 2 a file,
// 3 the window's own (scaled) picture, 4 a tint change only. The stroke thread calls it the
// source mode.
extern int32_t& G_CloneSourceKind;
// The picked source point and the target point it maps to, in picture pixels (the source point in
// layer pixels when the source is a layer); the stroke thread names them source and origin.
extern TPoint G_CloneSourcePoint;
extern TPoint G_CloneTargetPoint;
extern TPoint& G_CloneSource;
extern TPoint& G_CloneOrigin;
// A source point was picked and the next stroke press has not yet taken its target point.
extern bool G_CloneSourcePicked;
