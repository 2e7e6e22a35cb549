#pragma once
// The layer stack of the current project: image layers over the background (index 0), text
// layers over a placeholder (index 0), the background, composition and view pictures, and the
// composition caches. Also the display, the view picture of the current project.
#include <QtCore/QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/vcl/Types.h"

class TBitmap;
class TMemoryStream;
class TbeScanlines;

class TKavro_Output_Img_Layer {
 public:
  // Bitmap is set only for the background layer (the stack's background picture, not owned).
  explicit TKavro_Output_Img_Layer(TBitmap* ABitmap = nullptr);
  ~TKavro_Output_Img_Layer();
  TKavro_Output_Img_Layer(const TKavro_Output_Img_Layer&) = delete;
  TKavro_Output_Img_Layer& operator=(const TKavro_Output_Img_Layer&) = delete;

  // The attached bitmap's size, else the stored size.
  int32_t GetWidth() const;
  int32_t GetHeight() const;
  // Position, size (into the stored size), look, name and resize behaviour.
  void CopyProperties(const TKavro_Output_Img_Layer& Source);
  // CopyProperties plus the pending, saving and in-memory flags, the picture and the thumbnail;
  // the cache flags start cleared and Bitmap is not copied.
  void Assign(const TKavro_Output_Img_Layer& Source);

  std::unique_ptr<TbeScanlines> Scanlines;
  int32_t X = 0;
  int32_t Y = 0;
  int32_t StoredWidth = 0;
  int32_t StoredHeight = 0;
  // Per cent: 0 opaque, 100 invisible.
  int32_t Transparency = 0;
  // Blend mode index 0 "Normal" .. 31.
  int32_t BlendMode = 0;
  bool Visible = true;
  // False: the alpha channel is locked against painting.
  bool AlphaEditable = true;
  // Shown to the user; the working file's name is derived from it (TempFile_LayerBitmapName).
  QString Name;
  // Picture holds the current picture, so the working file need not be read.
  bool InMemory = false;
  bool Composited = false;
  bool Rendered = false;
  bool KeepProportions = true;
  TBitmap* Bitmap = nullptr;
  bool PendingCopy = false;
  // A background save of the working file runs (cleared by the save's completion message).
  bool Saving = false;
  // 32-bit pixels, the fourth byte a transparency (0 opaque, 255 transparent).
  std::unique_ptr<TBitmap> Picture;
  // A 120 x 90 thumbnail as a BMP stream, for the layers palette.
  std::unique_ptr<TMemoryStream> ThumbStream;
};

class TKavro_Output_Txt_Layer {
 public:
  TKavro_Output_Txt_Layer() = default;
  void Assign(const TKavro_Output_Txt_Layer& Source) { *this = Source; }

  QString Text;
  int32_t Width = 0;
  int32_t Height = 0;
  int32_t X = 0;
  int32_t Y = 0;
  int32_t Transparency = 0;
  int32_t Angle = 0;
  int32_t Spare1 = 0;
  int32_t Spare2 = 0;
  bool Visible = true;
  int32_t CharWidth = 0;
  int32_t FontHeight = 0;
  QString FontName;
  TColor Color = 0;
  // Bit 0 bold, 1 italic, 2 underline, 3 strike-out.
  uint8_t Style = 0;
};

class TKavro_Output {
 public:
  using TChangeEvent = std::function<void(TKavro_Output* Sender)>;

  TKavro_Output();
  ~TKavro_Output();
  TKavro_Output(const TKavro_Output&) = delete;
  TKavro_Output& operator=(const TKavro_Output&) = delete;

  // Not counting the background and the placeholder.
  int32_t ImgLayerCount() const { return int32_t(ImgLayers.size()) - 1; }
  int32_t TxtLayerCount() const { return int32_t(TxtLayers.size()) - 1; }

  int32_t AddImgLayer();
  // At max(1, Position); -1 when Position lies beyond the end (the layer is dropped). The event
  // fires either way.
  int32_t InsertImgLayer(int32_t Position);
  // Takes ownership.
  int32_t AppendImgLayer(std::unique_ptr<TKavro_Output_Img_Layer> Layer);
  int32_t AddTxtLayer();
  void DeleteImgLayer(int32_t Index);
  void DeleteTxtLayer(int32_t Index);
  void MoveImgLayer(int32_t From, int32_t To);
  void MoveTxtLayer(int32_t From, int32_t To);
  // Raise "Assertion failure" for an index outside the list.
  TKavro_Output_Img_Layer* ImgLayer(int32_t Index) const;
  TKavro_Output_Txt_Layer* TxtLayer(int32_t Index) const;

  // A new 24-bit view of the size, filled with Color.
  void ResetViewBitmap(int32_t Width, int32_t Height, TColor Color);
  // The topmost layer showing something at the canvas point: Kind 0 image layer, 1 text layer,
  // 2 nothing (Index 0).
  void LayerAt(TPoint Point, int32_t& Index, int32_t& Kind) const;

  std::vector<std::unique_ptr<TKavro_Output_Img_Layer>> ImgLayers;
  std::vector<std::unique_ptr<TKavro_Output_Txt_Layer>> TxtLayers;
  TChangeEvent OnImgLayersChanged;
  TChangeEvent OnTxtLayersChanged;
  // A copy of the current layer while a move, rotation or transformation is pending.
  std::unique_ptr<TKavro_Output_Img_Layer> WorkLayer;
  std::unique_ptr<TBitmap> Background;
  std::unique_ptr<TBitmap> Composition;
  std::unique_ptr<TBitmap> View;
  // The layers below the current image layer, composed.
  std::unique_ptr<TBitmap> BelowCache;
  bool TextCompositeValid = false;
  bool CompositeValid = false;
  bool BelowCacheValid = false;
  int32_t BelowCacheLayer = 0;

 private:
  void ImgChanged();
  void TxtChanged();
};

class TKavro_Display {
 public:
  explicit TKavro_Display(TKavro_Output* AOutput);
  ~TKavro_Display();
  TKavro_Display(const TKavro_Display&) = delete;
  TKavro_Display& operator=(const TKavro_Display&) = delete;
  TBitmap* GetBitmap() const { return Bitmap.get(); }

  TKavro_Output* Output = nullptr;
  std::unique_ptr<TBitmap> Bitmap;
};

// The stack, display and work bitmap of the current project; they exist only while a project is
// current (Editor_CreateOutput, Editor_FreeOutput).
extern std::unique_ptr<TKavro_Output> G_Output;
extern std::unique_ptr<TKavro_Display> G_Display;
extern std::unique_ptr<TBitmap> G_WorkBitmap;
