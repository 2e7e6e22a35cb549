/*
 * Defines the clone state; three of the names are references, so writing through either name of a
 * pair changes one value.
 */
#include "document/Kavro_Editor_Clone.h"

#include "document/Kavro_Editor_Functions.h"
#include "platform/vcl/Bitmap.h"

std::unique_ptr<TBitmap> G_ClonePicture;
int32_t G_CloneSourceLayer = 0;
int32_t& G_CloneSourceKind = G_CloneSourceMode;
TPoint G_CloneSourcePoint{0, 0};
TPoint G_CloneTargetPoint{0, 0};
TPoint& G_CloneSource = G_CloneSourcePoint;
TPoint& G_CloneOrigin = G_CloneTargetPoint;
bool G_CloneSourcePicked = false;
