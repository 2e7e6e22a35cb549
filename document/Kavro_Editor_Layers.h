#pragma once
// Every change to the layers of the current project: loading and storing layer pictures, adding,
// duplicating, naming, moving and deleting layers, resizing, rotating and transforming a layer's
// picture, committing a pending layer tool, and shifting or scaling all layers. The undo records
// and the layer group keep naming the same layers through every insertion, move and deletion.
#include <QtCore/QString>
#include <array>
#include <cstdint>
#include <optional>

#include "platform/vcl/Types.h"

class TBitmap;
class TKavro_Output_Img_Layer;
class TKavro_Output_Txt_Layer;
struct TKavroObject;

constexpr int32_t LAYERS_MAX_IMAGE = 300;
constexpr int32_t LAYERS_MAX_TEXT = 200;

// ---- Pictures ----

// The picture of image layer Index: the background for 0; the held picture when the layer holds
// one, else its working file (after its save), which the layer then holds. With AsDoubleWidth a
// 32-bit picture comes in the double-width 24-bit form. A working file whose save failed raises.
void Layers_LoadBitmap(bool AsDoubleWidth, int32_t Index, TBitmap& Bitmap);
// Made 24-bit.
void Layers_LoadBitmap24(TBitmap& Bitmap, int32_t Index);
bool Layers_IsHeldInMemory(int32_t Index);
void Layers_ReadMemoryCopy(int32_t Index, TBitmap& Bitmap);
// Keeps a copy and its 120 x 90 thumbnail; the layer holds its picture from now on.
void Layers_SetMemoryCopy(int32_t Index, const TBitmap& Bitmap);
// The layer's picture and Picture change places (no copy): the layer holds it in memory, its
// thumbnail follows and its working file is written anew in the background.
void Layers_ExchangePicture(int32_t Index, TBitmap& Picture);
void Layers_WriteThumbStream(int32_t Index, const TBitmap& Thumbnail);
// A picture that is not 32-bit is taken as the double-width form and converted (in Bitmap). The
// background (0) takes the colours only. With WriteFile the working file is saved in the
// background.
void Layers_StoreBitmap(int32_t Index, TBitmap& Bitmap, bool WriteFile);
// Held false makes the next load read the working file.
void Layers_SetHeldInMemory(int32_t Index, bool Held, bool Flag2);
// An 8-bit grey picture of the fourth bytes (Invert 1: 255 - value).
void Layers_ExtractLayerAlpha(TBitmap& Mask, int32_t Index, int32_t Invert);
void Editor_ExtractAlpha(TBitmap& Mask, const TBitmap& Bitmap, int32_t Invert);
void Editor_CopyAs24Bit(TBitmap& Target, const TBitmap& Source);
// The 32-bit picture of a new W x H layer: filled with Color and opaque, or white and fully
// transparent. With Mask (an 8-bit selection picture, 0 selected) the filled layer placed at At
// becomes transparent where the mask is not selected, its last row and column included.
void Layers_BlankPicture(TBitmap& Picture, int32_t W, int32_t H, bool Filled, TColor Color, const TBitmap* Mask,
                         TPoint At);

// ---- Layer list ----

// At the end (Position -1) or inserted at Position; the index, or -1 (limit reached).
int32_t Layers_AddImageLayer(const TKavroObject& Obj, bool AlphaEditable, int32_t Position);
// A copy of Layer with its held picture, its working file written in the background; the index
// or -1.
int32_t Layers_AddLayerCopy(const TKavro_Output_Img_Layer& Layer, int32_t Position);
// Copies image layer Index (0 = the background) just above it and makes the copy current.
void Layers_Duplicate(int32_t Index);
// Empty names become "New Layer"; characters a file name cannot hold become "_"; a name already
// used (ignoring case) gets the first free number appended.
void Layers_SetUniqueName(int32_t Index, const QString& Name);
bool Layers_AnyNameUsed(const QString& Name);
void Layers_SetVisible(int32_t Index, bool Visible);
// Limited to 0..ImgLayerCount; fires Editor_OnCurrentImageLayerSet.
void Layers_SetCurrentImageLayer(int32_t Index);
void Layers_CopyProperties(const TKavro_Output_Img_Layer& Source, TKavro_Output_Img_Layer& Target);
// Position, size, look and locks of Layer onto image layer Index, reporting what changed.
void Layers_ApplyProperties(const TKavro_Output_Img_Layer& Layer, int32_t Index);
void Layers_MoveImageLayer(int32_t From, int32_t To);
// With Ask the user confirms first.
void Layers_DeleteLayer(int32_t Index, bool Ask);
// Bounds of UnsetMarker leave that kind alone.
void Layers_DeleteRange(bool DeleteImages, bool DeleteTexts, int32_t ImgFirst, int32_t ImgLast, int32_t TxtFirst,
                        int32_t TxtLast);
void Layers_AddTextLayer(const TKavro_Output_Txt_Layer* Layer);
void Layers_MoveTextLayer(int32_t From, int32_t To);
void Layers_SetCurrentTextLayer(int32_t Index);
// What the Layers palette's text fields hold for one text layer.
struct TTextLayerEdit {
  bool Visible = true;
  int32_t X = 0;
  int32_t Y = 0;
  int32_t Transparency = 0;
  int32_t CharWidth = 0;
  int32_t FontHeight = 0;
  int32_t Angle = 0;
  std::optional<QString> Text;
};
// Makes Index the current text layer and gives it the palette's values. The view hears of it
// only when the layer was already current and shows, or was just shown or hidden: a newly
// picked layer is only being read into the palette.
void Layers_EditTextLayer(int32_t Index, const TTextLayerEdit& Edit);
// Asks first.
void Layers_DeleteTextLayer(int32_t Index);

// ---- Geometry ----

// Resampling filter 5 with Quality, else the fast resize.
void Layers_ResizeLayer(int32_t Index, int32_t Width, int32_t Height, bool WriteFile, bool Quality);
// Every image layer above the background.
void Layers_RescaleAll(double FactorX, double FactorY);
// The bytes Layers_RescaleAll makes: every layer's new picture, held in memory, and beside the
// largest the picture its resize makes and the copy its working file is written from.
int64_t Layers_RescaledBytes(double FactorX, double FactorY);
// The work layer's picture turned by -Round(Angle x 180 / pi) degrees about Centre (image
// coordinates), stored as the current layer and re-centred on the same point.
void Layers_RotateLayer(int32_t Index, TPoint Centre, int32_t Unused, double Angle, bool WriteFile);
// The work layer's picture projected onto Corners (relative to the layer's top-left: top-left,
// top-right, bottom-right, bottom-left), stored without writing the file; Position is its new
// top-left.
void Layers_TransformLayer(int32_t Index, const std::array<TPoint, 4>& Corners, TPoint& Position);
// Kind 1 move or resize, 2 rotate, 3 transform.
void Layers_NotifyTransformStarted(int32_t Kind);
void Layers_CommitEditingTool(int32_t Kind);

struct TLayersOffsetScale {
  int32_t dx = 0;
  int32_t dy = 0;
  double sx = 1;
  double sy = 1;
};
// Shifts and scales all layers (undo records in undo group Group for the image layers), then sets
// the canvas fields, the work area and the mask to the background's size.
void Layers_OffsetAndScaleAll(const TLayersOffsetScale& Params, bool DoImages, bool DoTexts, int32_t Group);
