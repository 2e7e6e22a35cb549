#pragma once
// The current layer group and the commands on it (merge, flatten, align, centre, space), drawing
// layers into pictures, composing all layers onto a transparent canvas, turning a text layer into
// an image layer, and the thumbnails of layer pictures.
#include <cstdint>
#include <vector>

#include "platform/vcl/Types.h"

class TBitmap;

// Image layer indexes in the order the user grouped them; the first is the group's first layer.
using Tgrouparray = std::vector<int32_t>;
extern Tgrouparray G_LayerGroup;

// ---- Group commands ----

enum TGroupCommand : int32_t {
  GROUP_MERGE_WITH_BACKGROUND = 0,
  GROUP_FLATTEN = 1,
  GROUP_TO_WORKAREA_LEFT = 2,
  GROUP_TO_WORKAREA_RIGHT = 3,
  GROUP_TO_WORKAREA_TOP = 4,
  GROUP_TO_WORKAREA_BOTTOM = 5,
  GROUP_CENTRE_HORIZONTALLY = 6,
  GROUP_CENTRE_VERTICALLY = 7,
  GROUP_CENTRE = 8,
  GROUP_SPACE_HORIZONTALLY = 9,
  GROUP_SPACE_VERTICALLY = 10,
  GROUP_ALIGN_LEFT = 11,
  GROUP_ALIGN_RIGHT = 12,
  GROUP_ALIGN_TOP = 13,
  GROUP_ALIGN_BOTTOM = 14,
};

// Group_RunCommand on G_LayerGroup; the merge and the flatten empty the group. Then
// Editor_OnLayerGroupChanged.
void Layers_RunGroupCommand(int32_t Command);
// Marks the layers changed (kind 1 for the flatten, else 4), then runs the command; numbers above
// 14 do nothing more. Entries that name no image layer are passed over.
void Group_RunCommand(int32_t Command, const std::vector<int32_t>& Group);

// With at least 2 layers: drawn into the background through the selection and hidden.
void Group_MergeWithBackground(const std::vector<int32_t>& Group);
// With at least 2 layers: composed onto a transparent canvas of the background's size, which
// becomes the first layer's picture (at 0, 0); the others are hidden, the first becomes current.
void Group_Flatten(const std::vector<int32_t>& Group);
void Group_ToWorkAreaLeft(const std::vector<int32_t>& Group);
void Group_ToWorkAreaRight(const std::vector<int32_t>& Group);
void Group_ToWorkAreaTop(const std::vector<int32_t>& Group);
void Group_ToWorkAreaBottom(const std::vector<int32_t>& Group);
void Group_CentreHorizontally(const std::vector<int32_t>& Group);
void Group_CentreVertically(const std::vector<int32_t>& Group);
void Group_Centre(const std::vector<int32_t>& Group);
// With more than 2 layers: the inner layers' centres spread evenly between the outer two.
void Group_SpaceHorizontally(const std::vector<int32_t>& Group);
void Group_SpaceVertically(const std::vector<int32_t>& Group);
void Group_AlignLeft(const std::vector<int32_t>& Group);
void Group_AlignRight(const std::vector<int32_t>& Group);
void Group_AlignTop(const std::vector<int32_t>& Group);
void Group_AlignBottom(const std::vector<int32_t>& Group);
// A geometry undo record for each layer, then each moved by (dx, dy).
void Group_Offset(const std::vector<int32_t>& Group, int32_t dx, int32_t dy);

enum TGroupSortKey : int32_t { GROUP_SORT_LEFT = 0, GROUP_SORT_TOP = 1, GROUP_SORT_RIGHT = 2, GROUP_SORT_BOTTOM = 3 };
// A copy sorted by left or top ascending, or by right or bottom edge descending.
std::vector<int32_t> Group_SortBy(const std::vector<int32_t>& Group, int32_t Key);
// The smallest left and top, the largest right and bottom edge (inclusive); 0 for an empty group.
int32_t Group_Left(const std::vector<int32_t>& Group);
int32_t Group_Top(const std::vector<int32_t>& Group);
int32_t Group_Right(const std::vector<int32_t>& Group);
int32_t Group_Bottom(const std::vector<int32_t>& Group);

// ---- Drawing layers into pictures ----

// Into the 24-bit Target: the image layers of List (UseList) and ImgFirst..ImgLast (UseImageRange),
// then the text layers TxtFirst..TxtLast (UseTextRange); a range with a bound of UnsetMarker is
// not drawn.
void Layers_RenderIntoBitmap(TBitmap& Target, bool ThroughSelection, bool HideAfter, bool UseList,
                             bool UseImageRange, bool UseTextRange, const std::vector<int32_t>& List,
                             int32_t ImgFirst, int32_t ImgLast, int32_t TxtFirst, int32_t TxtLast);
// A visible image layer above the background blended with its look, inside the work area; with
// ThroughSelection and an active selection only the selected part of Target changes.
void Layers_RenderImageLayer(TBitmap& Target, int32_t Index, bool ThroughSelection, bool HideAfter);
// The same for a visible text layer; its Width and Height become the drawn text's size.
void Layers_RenderTextLayer(TBitmap& Target, int32_t Index, bool ThroughSelection, bool HideAfter);
// What a picture file with transparency holds: the visible layers on a transparent canvas, or,
// where they would leave every pixel transparent (a picture that is only its background), the
// background opaque, since a file of nothing would lose the picture. True when the transparency
// was kept.
bool Layers_PictureWithTransparency(TBitmap& Target);
// Text layer Index drawn into the objects container's staging object (the double-width form: the
// text colour left, the glyphs' transparency right) at the layer's place; only while the project
// has a current text layer.
void Layers_RenderTextToObject(int32_t Index);
// Text layer Index through the staging object as a new image layer at the end; its index, or -1.
int32_t Layers_ConvertTextToImage(int32_t Index);

// ---- Thumbnails ----

// Fits Bitmap into Width x Height without enlarging (fast resize unless Quality). LayerMode takes
// a picture that is not 32-bit as the double-width form; its FitMode then gives: 0 and 1 the
// picture blended onto a box of BackColor (0 over a checkerboard), 2 a 32-bit picture of the
// fitted size, 3 the double-width form (with InvertAlphaHalf its right half inverted).
void Editor_MakeThumbnail(TBitmap& Bitmap, int32_t Width, int32_t Height, bool Quality, bool InvertAlphaHalf,
                          bool LayerMode, TColor BackColor, int32_t FitMode);
// Image layer Index (0 the background) as a thumbnail in Target; a layer held in memory gives its
// stored thumbnail.
void Layers_DrawThumbnail(int32_t Index, TBitmap& Target, int32_t Width, TColor BackColor, int32_t FitMode,
                          int32_t Height);
