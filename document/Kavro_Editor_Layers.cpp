#include "document/Kavro_Editor_Layers.h"

#include "document/Kavro_Editor_BackgroundSave.h"
#include "document/Kavro_Editor_ImageProcessing.h"
#include "document/Kavro_Editor_Notifications.h"
#include "document/Kavro_Editor_Project_Types.h"
#include "document/Kavro_Editor_TempFiles.h"
#include "document/Kavro_Output.h"
#include "platform/vcl/Bitmap.h"
#include "platform/vcl/SysUtils.h"
#include "platform/vcl/TextFile.h"

void Layers_LoadBitmap(bool AsDoubleWidth, int32_t Index, TBitmap& Bitmap) {
  if (Index == 0) {
    Bitmap.Assign(*G_Output->Background);
    return;
  }
  TKavro_Output_Img_Layer& layer = *G_Output->ImgLayer(Index);
  if (layer.InMemory && !layer.Picture->Empty()) {
    Bitmap.Assign(*layer.Picture);
  } else {
    const QString file = TempFile_LayerBitmapName(Index);
    BackgroundSave_WaitLayer(Index, file);
    if (BackgroundSave_FileFailed(file))
      throw EInOutError(QStringLiteral("The picture of layer \"%1\" could not be saved").arg(layer.Name));
    Bitmap.LoadFromFile(file);
    layer.Picture->Assign(Bitmap);
    layer.InMemory = true;
  }
  layer.StoredWidth = Bitmap.Width();
  layer.StoredHeight = Bitmap.Height();
  if (AsDoubleWidth && Bitmap.PixelFormat() == pf32bit) ImgProc_AlphaToRightHalf(Bitmap);
}

void Layers_SetHeldInMemory(int32_t Index, bool Held, bool) { G_Output->ImgLayer(Index)->InMemory = Held; }

void Layers_SetCurrentImageLayer(int32_t Index) {
  if (!G_CurrentProject) return;
  const int32_t index = std::clamp(Index, 0, std::max(0, G_CurrentProject->ImgLayerCount));
  const bool changed = index != G_CurrentProject->CurrentImgLayerIndex;
  G_CurrentProject->CurrentImgLayerIndex = index;
  if (Editor_OnCurrentImageLayerSet) Editor_OnCurrentImageLayerSet(nullptr, changed);
}
