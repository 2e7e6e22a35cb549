/*
 * Makes layer thumbnails, runs the group commands and paints layers into pictures. A group is a
 * list of image layer indexes: Group_RunCommand drops stale ones and hands the rest to a command,
 * which either moves layers through MoveLayerTo or merges their pixels. Merging and rendering go
 * through the same per-layer routines, which apply the selection mask and can hide a layer once it
 * is painted. Undo records are made before the layer or background they cover is changed, and that
 * order must be kept.
 */
#include "document/Kavro_Editor_LayerGroups.h"

#include <algorithm>
#include <memory>

#include "KG_Lib/BitmapEditor.h"
#include "KG_Lib/Mypix.h"
#include "base/FileFormats.h"
#include "document/GlobalHelpers.h"
#include "document/KavroMask.h"
#include "document/KavroObject.h"
#include "document/KavroObject_Container.h"
#include "document/Kavro_Editor_Composition.h"
#include "document/Kavro_Editor_Functions.h"
#include "document/Kavro_Editor_ImageProcessing.h"
#include "document/Kavro_Editor_Layers.h"
#include "document/Kavro_Editor_Notifications.h"
#include "document/Kavro_Editor_Project_Types.h"
#include "document/Kavro_Editor_Selection.h"
#include "document/Kavro_Editor_Undo.h"
#include "document/Kavro_Editor_WorkArea.h"
#include "document/Kavro_Output.h"
#include "platform/vcl/Bitmap.h"
#include "platform/vcl/Numeric.h"
#include "platform/vcl/Streams.h"

// Layer indexes, not pointers, so an entry can go stale when layers are removed; Group_RunCommand
// filters them on each run.
Tgrouparray G_LayerGroup;

namespace {

void FillBox(TBitmap& Box, int32_t Width, int32_t Height, TColor BackColor, bool Checkerboard) {
  Box.SetPixelFormat(pf24bit);
  Box.SetSize(Width, Height);
  // A TColor holds red in its lowest byte, while a 24-bit row stores blue first, which is why the
  // bytes are written in the opposite order.
  const Byte r = Byte(BackColor & 0xFF), g = Byte((BackColor >> 8) & 0xFF), b = Byte((BackColor >> 16) & 0xFF);
  // A 100 x 100 box gets cells of 10 pixels. The floor of 1 avoids a division by zero below when
  // the two sides add up to less than 20.
  const int32_t cell = std::max(1, (Width + Height) / 20);
  for (int32_t y = 0; y < Height; ++y) {
    uint8_t* row = Box.ScanLine(y);
    for (int32_t x = 0; x < Width; ++x) {
      uint8_t* p = row + size_t(x) * 3;
      if (Checkerboard) {
        // Cells alternate by the parity of their column plus row: with cells of 10, pixel (5, 0)
        // is white, (10, 0) grey and (10, 10) white again.
        const Byte v = ((x / cell + y / cell) % 2 == 0) ? 255 : 128;
        p[0] = p[1] = p[2] = v;
      } else {
        p[0] = b;
        p[1] = g;
        p[2] = r;
      }
    }
  }
}

// The size a w x h picture is shrunk to within Width x Height; 0 x 0 when there is nothing to make.
TPoint ThumbnailSize(int32_t w, int32_t h, int32_t Width, int32_t Height, int32_t FitMode) {
  if (w < 1 || h < 1 || Width < 1 || Height < 1) return {0, 0};
  // In mode 3 the result is the double-width form, so the width counts twice when choosing the
  // limiting side. The size returned is still that of one half.
  const double across = FitMode == 3 ? 2.0 * w : double(w);
  int32_t nw, nh;
  // A picture is never enlarged, as each side is capped at its own size. For 400 x 200 into 100 x
  // 100 the ratios are 2 and 4, so the width becomes 100 and the height 50; a 40 x 20 picture
  // stays 40 x 20.
  if (double(h) / Height >= across / Width) {
    nh = std::min(Height, h);
    nw = int32_t(Round(double(nh) * w / h));
  } else {
    nw = std::min(Width, w);
    nh = int32_t(Round(double(nw) * h / w));
  }
  // A long thin picture would otherwise round to a side of 0 and be taken for nothing to make.
  return {std::max(1, nw), std::max(1, nh)};
}

void InvertRightHalf(TBitmap& Bitmap) {
  // Steps through three bytes a pixel, so the picture must be 24-bit. The colours on the left
  // stay; on the right 255 becomes 0 and the reverse.
  const int32_t half = Bitmap.Width() / 2;
  for (int32_t y = 0; y < Bitmap.Height(); ++y) {
    uint8_t* row = Bitmap.ScanLine(y);
    for (int32_t x = half * 3; x < Bitmap.Width() * 3; ++x) row[x] = uint8_t(255 - row[x]);
  }
}

}  // namespace

void Editor_MakeThumbnail(TBitmap& Bitmap, int32_t Width, int32_t Height, bool Quality, bool InvertAlphaHalf,
                          bool LayerMode, TColor BackColor, int32_t FitMode) {
  // A layer picture that is not 32-bit carries its transparency beside the colours, so its real
  // width is half of what the bitmap reports.
  const bool doubleWidth = LayerMode && Bitmap.PixelFormat() != pf32bit;
  const TPoint size =
      ThumbnailSize(doubleWidth ? Bitmap.Width() / 2 : Bitmap.Width(), Bitmap.Height(), Width, Height, FitMode);
  // An empty picture or box leaves Bitmap untouched, in whatever form it came.
  if (size.X < 1) return;
  const int32_t nw = size.X, nh = size.Y;
  const int32_t filter = Quality ? 6 : -1;
  if (!LayerMode) {
    ImgProc_Resize(Bitmap, nw, nh, filter);
    return;
  }
  // The result is either 32-bit and nw wide or double-width and 2 * nw wide. The conversions below
  // skip a picture already in the wanted form, so both kinds come out alike.
  ImgProc_ResizeInHalves(Bitmap, nw, nh, filter);
  switch (FitMode) {
    case 0:
    case 1: {
      ImgProc_AlphaFromRightHalf(Bitmap);
      TBitmap box;
      FillBox(box, Width, Height, BackColor, FitMode == 0);
      // The vertical offset comes before the horizontal one in this call. A 100 x 50 thumbnail in
      // a 100 x 100 box is placed 25 rows down. The layer look is on so that half-transparent
      // pixels mix with the box instead of replacing it.
      ImgProc_BlendOnto24(box, Bitmap, TInclusiveRect::FromSize(Width, Height), true, 0, (Height - nh) / 2,
                          (Width - nw) / 2, 0);
      Bitmap.Assign(box);
      break;
    }
    case 2:
      ImgProc_AlphaFromRightHalf(Bitmap);
      break;
    case 3:
      ImgProc_AlphaToRightHalf(Bitmap);
      if (InvertAlphaHalf) InvertRightHalf(Bitmap);
      break;
    default:
      break;
  }
}

void Layers_DrawThumbnail(int32_t Index, TBitmap& Target, int32_t Width, TColor BackColor, int32_t FitMode,
                          int32_t Height) {
  if (Index > 0) {
    TKavro_Output_Img_Layer& layer = *G_Output->ImgLayer(Index);
    // The small stored picture is preferred, which avoids loading the full layer just to shrink
    // it.
    if (layer.InMemory && layer.ThumbStream && layer.ThumbStream->Size() > 0) {
      // An earlier read leaves the stream at its end, so it is rewound before each load.
      layer.ThumbStream->SetPosition(0);
      Target.LoadFromStream(*layer.ThumbStream);
    } else {
      Layers_LoadBitmap(false, Index, Target);
    }
    Editor_MakeThumbnail(Target, Width, Height, false, true, true, BackColor, FitMode);
  } else {
    // Sampled straight from the background: a full copy only to shrink it would double a large
    // picture for a moment.
    const TBitmap& background = *G_Output->Background;
    // FitMode affects only the size here; no box or checkerboard is laid under the background.
    const TPoint size = ThumbnailSize(background.Width(), background.Height(), Width, Height, FitMode);
    if (size.X < 1)
      Target.Assign(background);
    else
      Tbitmapeditor().ResizeNearest(background, Target, size.X, size.Y);
  }
}

// ---- Group commands ----

namespace {

using TGroup = std::vector<int32_t>;

// Does no range check of its own: the index must already be that of an existing image layer.
TKavro_Output_Img_Layer& L(int32_t Index) { return *G_Output->ImgLayer(Index); }
int32_t LeftOf(int32_t i) { return L(i).X; }
int32_t TopOf(int32_t i) { return L(i).Y; }
// The last column the layer covers, not the one after it: X 10 and width 5 give 14. The alignment
// sums below rely on this.
int32_t RightOf(int32_t i) { return L(i).X + L(i).GetWidth() - 1; }
int32_t BottomOf(int32_t i) { return L(i).Y + L(i).GetHeight() - 1; }

// Moves one layer to (X, Y), with its geometry undo record first.
void MoveLayerTo(int32_t Index, int32_t X, int32_t Y) {
  // The record must come before the assignments, or it would store the new place and undo would
  // change nothing.
  Undo_AddLayerRecord(Index, {.GeometryOnly = true});
  L(Index).X = X;
  L(Index).Y = Y;
}

TInclusiveRect WorkAreaClip() { return G_WorkArea.Pixels(); }

// True also promises that G_Mask and its bitmap are not null, which the render routines depend on
// when they dereference them.
bool SelectionActive() { return G_Mask && G_Mask->Active && G_Mask->MaskBitmap && !G_Mask->MaskBitmap->Empty(); }

// Centre in the work area along one axis: the shift that puts the group's middle on the area's.
int32_t CentreShift(int32_t AreaStart, int32_t AreaEnd, int32_t Smallest, int32_t Largest) {
  // For an area from 0 to 100 and a group from 10 to 29 the shift is 50 - 10 - 9 = 31, which puts
  // the group at 41 to 60. Halves are cut to whole pixels.
  return (AreaEnd - AreaStart) / 2 + AreaStart - Smallest - (Largest - Smallest) / 2;
}

// Spreads the layers' centres evenly between those of the first and last layer, which stay where
// they are. Two layers or fewer have nothing in between to move. It is the centres that are evenly
// spaced, so layers of different sizes can have unequal gaps.
void Space(const TGroup& Group, bool Horizontal) {
  if (Group.size() <= 2) return;
  const TGroup sorted = Group_SortBy(Group, Horizontal ? GROUP_SORT_LEFT : GROUP_SORT_TOP);
  const auto start = [&](int32_t i) { return Horizontal ? LeftOf(i) : TopOf(i); };
  const auto size = [&](int32_t i) { return Horizontal ? L(i).GetWidth() : L(i).GetHeight(); };
  const int32_t c0 = start(sorted.front()) + size(sorted.front()) / 2;
  const int32_t c1 = start(sorted.back()) + size(sorted.back()) / 2;
  // With outer centres at 10 and 90 and three layers the step is 40, so the middle centre goes to
  // 50 and a layer 20 wide starts at 40.
  const double step = double(c1 - c0) / double(sorted.size() - 1);
  for (size_t k = 1; k + 1 < sorted.size(); ++k) {
    const int32_t i = sorted[k];
    // Counted from the first centre each time, so rounding errors do not add up along the row.
    const int32_t pos = c0 + int32_t(Round(double(k) * step)) - size(i) / 2;
    if (Horizontal)
      MoveLayerTo(i, pos, TopOf(i));
    else
      MoveLayerTo(i, LeftOf(i), pos);
  }
}

}  // namespace

// Left and top sort upwards, right and bottom downwards, so the first entry is always the layer
// reaching furthest to the named side; the edge functions below read just that one. Equal values
// keep the group's order, and an unknown key returns the list as given.
std::vector<int32_t> Group_SortBy(const std::vector<int32_t>& Group, int32_t Key) {
  TGroup sorted = Group;
  const auto by = [&](auto value, bool ascending) {
    std::stable_sort(sorted.begin(), sorted.end(), [&](int32_t a, int32_t b) {
      return ascending ? value(a) < value(b) : value(a) > value(b);
    });
  };
  switch (Key) {
    case GROUP_SORT_LEFT: by(LeftOf, true); break;
    case GROUP_SORT_TOP: by(TopOf, true); break;
    case GROUP_SORT_RIGHT: by(RightOf, false); break;
    case GROUP_SORT_BOTTOM: by(BottomOf, false); break;
    default: break;
  }
  return sorted;
}

// An empty group gives 0, here and for the other three edges, which cannot be told from a real
// edge at 0.
int32_t Group_Left(const std::vector<int32_t>& Group) {
  return Group.empty() ? 0 : LeftOf(Group_SortBy(Group, GROUP_SORT_LEFT).front());
}
int32_t Group_Top(const std::vector<int32_t>& Group) {
  return Group.empty() ? 0 : TopOf(Group_SortBy(Group, GROUP_SORT_TOP).front());
}
int32_t Group_Right(const std::vector<int32_t>& Group) {
  return Group.empty() ? 0 : RightOf(Group_SortBy(Group, GROUP_SORT_RIGHT).front());
}
int32_t Group_Bottom(const std::vector<int32_t>& Group) {
  return Group.empty() ? 0 : BottomOf(Group_SortBy(Group, GROUP_SORT_BOTTOM).front());
}

void Group_Offset(const std::vector<int32_t>& Group, int32_t dx, int32_t dy) {
  // Both coordinates are worked out before MoveLayerTo changes the layer. An index listed twice
  // would be shifted twice.
  for (int32_t i : Group) MoveLayerTo(i, LeftOf(i) + dx, TopOf(i) + dy);
}

// The layers are painted in list order, later ones over earlier ones, through the selection if
// there is one, and are hidden afterwards with their own undo notes. The background's record has
// to be taken before its pixels change.
void Group_MergeWithBackground(const std::vector<int32_t>& Group) {
  if (Group.size() < 2) return;
  Undo_AddLayerRecord(0);
  Layers_RenderIntoBitmap(*G_Output->Background, true, true, true, false, false, Group, UnsetMarker, UnsetMarker,
                          UnsetMarker, UnsetMarker);
}

void Group_Flatten(const std::vector<int32_t>& Group) {
  if (Group.size() < 2) return;
  // A member the user hid is left out and left as it is, as the merges leave it: the flattened
  // layer shows what the group showed.
  TGroup shown;
  for (int32_t i : Group)
    if (L(i).Visible) shown.push_back(i);
  if (shown.empty()) return;
  const int32_t first = shown.front();
  // The first shown layer receives the result, so it alone needs a full record; the others are
  // merely hidden and get a lighter note.
  Undo_AddLayerRecord(first);
  // A transparent canvas: the flattened layer shows what the group showed and covers nothing else.
  TBitmap canvas, picture;
  Layers_TransparentCanvas(canvas);
  Layers_LoadBitmap(false, first, picture);
  // Copied with mode 0 at 100 and not with the layer's own look. This function changes only the
  // place of that layer and leaves its blend settings alone.
  ImgProc_BlendOnto32(canvas, picture, L(first).X, 0, 100, 0, 0, L(first).Y);
  // The canvas starts at the origin and already holds the layer at its old offset. Keeping X at 40
  // would show the content at column 80. It must come after the blend above, which still needs the
  // old place.
  L(first).X = 0;
  L(first).Y = 0;
  const TInclusiveRect whole = TInclusiveRect::FromSize(canvas.Width(), canvas.Height());
  for (size_t k = 1; k < shown.size(); ++k) {
    Layers_DrawImageLayer(canvas, shown[k], whole);
    Undo_NoteLayerHidden(false, shown[k]);
    L(shown[k]).Visible = false;
  }
  Layers_StoreBitmap(first, canvas, true);
  Layers_SetCurrentImageLayer(first);
}

void Group_ToWorkAreaLeft(const std::vector<int32_t>& Group) {
  Group_Offset(Group, G_WorkArea.WorkArea_Left - Group_Left(Group), 0);
}
void Group_ToWorkAreaRight(const std::vector<int32_t>& Group) {
  // The work area's right end is exclusive and a layer's is inclusive, hence the 1: with the area
  // ending at 100 and the group at 59 the shift is 40, and the last column becomes 99. The bottom
  // edge works the same way.
  Group_Offset(Group, G_WorkArea.WorkArea_Right - Group_Right(Group) - 1, 0);
}
void Group_ToWorkAreaTop(const std::vector<int32_t>& Group) {
  Group_Offset(Group, 0, G_WorkArea.WorkArea_Top - Group_Top(Group));
}
void Group_ToWorkAreaBottom(const std::vector<int32_t>& Group) {
  Group_Offset(Group, 0, G_WorkArea.WorkArea_Bottom - Group_Bottom(Group) - 1);
}
void Group_CentreHorizontally(const std::vector<int32_t>& Group) {
  Group_Offset(Group,
               CentreShift(G_WorkArea.WorkArea_Left, G_WorkArea.WorkArea_Right, Group_Left(Group), Group_Right(Group)),
               0);
}
void Group_CentreVertically(const std::vector<int32_t>& Group) {
  Group_Offset(Group, 0,
               CentreShift(G_WorkArea.WorkArea_Top, G_WorkArea.WorkArea_Bottom, Group_Top(Group), Group_Bottom(Group)));
}
// The two axes do not affect each other, but each layer gets two geometry records, one for each
// move.
void Group_Centre(const std::vector<int32_t>& Group) {
  Group_CentreHorizontally(Group);
  Group_CentreVertically(Group);
}
void Group_SpaceHorizontally(const std::vector<int32_t>& Group) { Space(Group, true); }
void Group_SpaceVertically(const std::vector<int32_t>& Group) { Space(Group, false); }

void Group_AlignLeft(const std::vector<int32_t>& Group) {
  const int32_t left = Group_Left(Group);
  for (int32_t i : Group) MoveLayerTo(i, left, TopOf(i));
}
void Group_AlignRight(const std::vector<int32_t>& Group) {
  // The common edge is found once, before any layer moves.
  const int32_t right = Group_Right(Group);
  // The reverse of RightOf: for an edge at 99 and a width of 20 the layer starts at 80, and 80 +
  // 20 - 1 is 99 again.
  for (int32_t i : Group) MoveLayerTo(i, right - L(i).GetWidth() + 1, TopOf(i));
}
void Group_AlignTop(const std::vector<int32_t>& Group) {
  const int32_t top = Group_Top(Group);
  for (int32_t i : Group) MoveLayerTo(i, LeftOf(i), top);
}
void Group_AlignBottom(const std::vector<int32_t>& Group) {
  const int32_t bottom = Group_Bottom(Group);
  for (int32_t i : Group) MoveLayerTo(i, LeftOf(i), bottom - L(i).GetHeight() + 1);
}

void Group_RunCommand(int32_t Command, const std::vector<int32_t>& Group) {
  if (!G_Output) return;
  // Reported before the group is filtered, so the change is marked even when no usable layer is
  // left.
  Layers_MarkChanged(Command == GROUP_FLATTEN ? TLayerChange::Flattened : TLayerChange::ImageArrangement, -1, -1);
  // A stale entry (no such image layer, or the background) is passed over rather than trusted.
  TGroup g;
  for (int32_t i : Group)
    if (i >= 1 && i <= G_Output->ImgLayerCount()) g.push_back(i);
  // The merges check for two members again on the filtered list, so a group of two with one stale
  // entry merges nothing.
  if (g.empty()) return;
  switch (Command) {
    case GROUP_MERGE_WITH_BACKGROUND: Group_MergeWithBackground(g); break;
    case GROUP_FLATTEN: Group_Flatten(g); break;
    case GROUP_TO_WORKAREA_LEFT: Group_ToWorkAreaLeft(g); break;
    case GROUP_TO_WORKAREA_RIGHT: Group_ToWorkAreaRight(g); break;
    case GROUP_TO_WORKAREA_TOP: Group_ToWorkAreaTop(g); break;
    case GROUP_TO_WORKAREA_BOTTOM: Group_ToWorkAreaBottom(g); break;
    case GROUP_CENTRE_HORIZONTALLY: Group_CentreHorizontally(g); break;
    case GROUP_CENTRE_VERTICALLY: Group_CentreVertically(g); break;
    case GROUP_CENTRE: Group_Centre(g); break;
    case GROUP_SPACE_HORIZONTALLY: Group_SpaceHorizontally(g); break;
    case GROUP_SPACE_VERTICALLY: Group_SpaceVertically(g); break;
    case GROUP_ALIGN_LEFT: Group_AlignLeft(g); break;
    case GROUP_ALIGN_RIGHT: Group_AlignRight(g); break;
    case GROUP_ALIGN_TOP: Group_AlignTop(g); break;
    case GROUP_ALIGN_BOTTOM: Group_AlignBottom(g); break;
    default: break;
  }
}

void Layers_RunGroupCommand(int32_t Command) {
  Group_RunCommand(Command, G_LayerGroup);
  // After these commands the members are hidden or merged, so the group is dropped. The list is
  // cleared only once the command has finished reading it.
  if (Command == GROUP_MERGE_WITH_BACKGROUND || Command == GROUP_FLATTEN) G_LayerGroup.clear();
  if (Editor_OnLayerGroupChanged) Editor_OnLayerGroupChanged(nullptr);
}

// ---- Drawing layers into pictures ----

void Layers_RenderImageLayer(TBitmap& Target, int32_t Index, bool ThroughSelection, bool HideAfter) {
  if (Index <= 0 || Index > G_Output->ImgLayerCount() || !L(Index).Visible) return;
  const bool masked = ThroughSelection && SelectionActive();
  TBitmap before;
  // A full copy of the target, made only when a selection is active. The layer is drawn whole
  // first, and the mask step then needs the picture both before and after to confine the change to
  // the selection.
  if (masked) before.Assign(Target);
  const TInclusiveRect clip = WorkAreaClip();
  Layers_DrawImageLayer(Target, Index, clip);
  if (masked) Selection_ApplyThroughMask(1, before, Target, clip, *G_Mask->MaskBitmap);
  if (HideAfter) {
    // The note precedes the flag so that undo can bring the layer back.
    Undo_NoteLayerHidden(false, Index);
    L(Index).Visible = false;
  }
}

void Layers_RenderTextLayer(TBitmap& Target, int32_t Index, bool ThroughSelection, bool HideAfter) {
  if (Index <= 0 || Index > G_Output->TxtLayerCount()) return;
  TKavro_Output_Txt_Layer& text = *G_Output->TxtLayer(Index);
  if (!text.Visible) return;
  const bool masked = ThroughSelection && SelectionActive();
  TBitmap before;
  if (masked) before.Assign(Target);
  // No clip is passed to this call; the work area comes in only with the mask step below.
  Layers_DrawTextLayer(Target, Index);
  if (masked) Selection_ApplyThroughMask(1, before, Target, WorkAreaClip(), *G_Mask->MaskBitmap);
  if (HideAfter) {
    Undo_NoteLayerHidden(true, Index);
    text.Visible = false;
  }
}

// The list, the image range and the text range are separate switches and run in that order, so
// text is painted over images. Ranges include both ends, and an unset end skips the whole range.
// With HideAfter a layer painted from the list is already invisible when the range reaches it, so
// it is not painted twice. Each redraw callback runs once for its batch, not for every layer.
void Layers_RenderIntoBitmap(TBitmap& Target, bool ThroughSelection, bool HideAfter, bool UseList,
                             bool UseImageRange, bool UseTextRange, const std::vector<int32_t>& List,
                             int32_t ImgFirst, int32_t ImgLast, int32_t TxtFirst, int32_t TxtLast) {
  if (UseList) {
    for (int32_t i : List) Layers_RenderImageLayer(Target, i, ThroughSelection, HideAfter);
    if (Editor_OnImageLayersRedrawn) Editor_OnImageLayersRedrawn(nullptr);
  }
  if (UseImageRange && ImgFirst != UnsetMarker && ImgLast != UnsetMarker) {
    for (int32_t i = ImgFirst; i <= ImgLast; ++i) Layers_RenderImageLayer(Target, i, ThroughSelection, HideAfter);
    if (Editor_OnImageLayersRedrawn) Editor_OnImageLayersRedrawn(nullptr);
  }
  if (UseTextRange && TxtFirst != UnsetMarker && TxtLast != UnsetMarker) {
    for (int32_t i = TxtFirst; i <= TxtLast; ++i) Layers_RenderTextLayer(Target, i, ThroughSelection, HideAfter);
    if (Editor_OnTextLayersRedrawn) Editor_OnTextLayersRedrawn(nullptr);
  }
}

namespace {

// False when nothing was staged, so that a stale staging object is never taken for this text.
bool RenderTextToStaging(int32_t Index) {
  if (!G_ObjectContainer || !G_CurrentProject || G_CurrentProject->TxtLayerCount <= 0 ||
      !G_CurrentProject->CurrentTxtLayer())
    return false;
  TBitmap picture;
  // The text layer is read only after its picture could be made, so a refused index ends here with
  // the staging place unchanged.
  if (!Layers_TextPicture(Index, picture)) return false;
  const TKavro_Output_Txt_Layer& text = *G_Output->TxtLayer(Index);
  G_ObjectContainer->SetObjectAt(-2, text.Text, &picture, TPoint{text.X, text.Y});
  return true;
}

}  // namespace

void Layers_RenderTextToObject(int32_t Index) { RenderTextToStaging(Index); }

int32_t Layers_ConvertTextToImage(int32_t Index) {
  try {
    // Going on after a failed staging would turn whatever an earlier call left at place -2 into
    // the new layer.
    if (!RenderTextToStaging(Index)) return -1;
    TKavroObject obj;
    if (!G_ObjectContainer->GetObject(-2, false, obj) || !obj.Bitmap) return -1;
    // Takes over the picture handed out by GetObject, so it is freed on every way out, an
    // exception from adding the layer included.
    const std::unique_ptr<TBitmap> owned(obj.Bitmap);
    return Layers_AddImageLayer(obj, false, -1);
  } catch (const std::exception&) {
    return -1;
  }
}

bool Layers_PictureWithTransparency(TBitmap& Target) {
  // The true answer leaves this composition in Target, and the scan stops at the first pixel that
  // is not fully transparent.
  Layers_Compose(Target, TCompositionCanvas::Transparent);
  for (int32_t y = 0; y < Target.Height(); ++y) {
    const uint8_t* row = Target.ScanLine(y);
    for (int32_t x = 0; x < Target.Width(); ++x)
      if (row[size_t(x) * 4 + 3] != ALPHA_TRANSPARENT) return true;
  }
  // Nothing visible was composed, so the background is given instead, fully opaque. It must be
  // 24-bit for the conversion, which in mode 0 writes the same fourth byte to all pixels. False
  // tells the caller that the picture has no transparency of its own.
  Target.Assign(*G_Output->Background);
  Target.SetPixelFormat(pf24bit);
  ImgProc_AlphaFromColorKey(Target, ALPHA_OPAQUE, 0, 0);
  return false;
}
