/*
 * Keeps the picture's image and text layers: adding, copying, ordering, deleting, resizing,
 * turning and warping them, with index 0 standing for the background. A picture goes in through
 * Layers_StoreBitmap, which makes it 32-bit, holds it in memory with a fresh thumbnail and can
 * start a background write of the working file; Layers_LoadBitmap takes the memory copy or else
 * that file. Indexes tie layers to their files, save reports, undo records and the group in
 * G_LayerGroup, so saves must end before an insertion, move or deletion shifts them. Move, rotate
 * and transform tools finish through Layers_CommitEditingTool, which starts again from the copy in
 * G_Output->WorkLayer. Changes are reported through optional event handlers, and longer operations
 * hold the refresh locks until their final report.
 */
#include "document/Kavro_Editor_Layers.h"

#include <QtCore/QFile>
#include <algorithm>
#include <functional>
#include <numbers>

#include "base/Utils.h"
#include "document/KavroMask.h"
#include "document/KavroObject.h"
#include "document/Kavro_Editor_BackgroundSave.h"
#include "document/Kavro_Editor_Functions.h"
#include "document/Kavro_Editor_ImageProcessing.h"
#include "document/Kavro_Editor_LayerGroups.h"
#include "document/Kavro_Editor_Notifications.h"
#include "document/Kavro_Editor_Project_Types.h"
#include "document/Kavro_Editor_TempFiles.h"
#include "document/Kavro_Editor_Tool_MoveLayer_Types.h"
#include "document/Kavro_Editor_Tool_RotateLayer_Types.h"
#include "document/Kavro_Editor_Tool_TransformLayer_Types.h"
#include "document/Kavro_Editor_Undo.h"
#include "document/Kavro_Editor_ViewCoords.h"
#include "document/Kavro_Editor_WaitCursor.h"
#include "document/Kavro_Editor_WorkArea.h"
#include "document/Kavro_Output.h"
#include "platform/vcl/Bitmap.h"
#include "platform/vcl/Bitmap32.h"
#include "platform/vcl/FileRoad.h"
#include "platform/vcl/Numeric.h"
#include "platform/vcl/Streams.h"
#include "platform/vcl/SysUtils.h"
#include "platform/vcl/TextFile.h"
#include "platform/win/Dialogs.h"

namespace {

// Added to the layer index to form the code given to a background save: layer 3 saves under 2003.
constexpr int32_t LayerSaveCodeBase = 2000;

// Index must name an image layer, counted from 1. The background is kept apart in
// G_Output->Background, so functions that accept 0 deal with it before coming here.
TKavro_Output_Img_Layer& Layer(int32_t Index) { return *G_Output->ImgLayer(Index); }

int32_t ImageCount() { return G_Output->ImgLayerCount(); }

// A layer save reports its end by the layer's index: every save must be over before layers are
// renumbered, or its report would clear another layer's flag and leave the shifted one's set.
void WaitSavesBeforeRenumbering() { BackgroundSave_WaitAllLayers(); }

// Undo records (slots 1..1000) and group entries follow their layers through a renumbering.
void RenumberLayerRefs(const std::function<int32_t(int32_t)>& NewIndex) {
  TKavro_Undo_Records& table = G_CurrentProject->UndoRecords;
  for (int32_t slot = 1; slot <= UNDO_MAX_RECORDS; ++slot) {
    TKavro_Undo_Record& r = table[slot];
    // Records with an index below 1 belong to no image layer and keep their value.
    if (r.LayerIndex >= 1) r.LayerIndex = NewIndex(r.LayerIndex);
  }
  for (int32_t& e : G_LayerGroup) e = NewIndex(e);
}

// A layer inserted at At raises the layers from At on.
void RenumberForInsertion(int32_t At) {
  // With At = 2, references to layers 1, 2 and 3 become 1, 3 and 4, which leaves 2 free for the
  // new layer.
  RenumberLayerRefs([At](int32_t n) { return n >= At ? n + 1 : n; });
}

void LimitMessage(int32_t Limit) {
  MessageDlg(QStringLiteral("Reached Maximum Number of Layers ") + QLatin1Char('(') + QString::number(Limit) +
                 QLatin1Char(')'),
             mtInformation, {mbOK}, 0);
}

// At the end (Position -1) or inserted with the renumbering; -1 when Position lies beyond the end.
int32_t NewImageLayerAt(int32_t Position) {
  // Appending shifts no existing index, so it needs neither the wait nor the renumbering.
  if (Position == -1) return G_Output->AddImgLayer();
  const int32_t at = std::max(1, Position);
  if (at <= ImageCount()) {
    // The order matters: running saves end under their old indexes, then the references move, then
    // the list itself changes.
    WaitSavesBeforeRenumbering();
    RenumberForInsertion(at);
  }
  return G_Output->InsertImgLayer(Position);
}

// The change is marked before the handlers run, so they already find it recorded.
void FireLayerAdded(int32_t Index) {
  Layers_MarkChanged(TLayerChange::ImagePixels, Index, Index);
  if (Editor_OnImageLayerAdded) Editor_OnImageLayerAdded(nullptr, Index);
  if (Editor_OnImageLayersChanged) Editor_OnImageLayersChanged(nullptr, TLayerChange::ImagePixels, Index, Index);
}


// Both refresh locks for a scope.
class TUpdatesLock {
 public:
  TUpdatesLock() { Updates_Lock(3); }
  ~TUpdatesLock() { Updates_Unlock(3); }
  // A copied lock would release the same lock twice.
  TUpdatesLock(const TUpdatesLock&) = delete;
  TUpdatesLock& operator=(const TUpdatesLock&) = delete;
};

// Runs the reset when the scope ends, also by an exception.
class TResetOnExit {
 public:
  explicit TResetOnExit(std::function<void()> AReset) : Reset(std::move(AReset)) {}
  ~TResetOnExit() { Reset(); }
  // A copy would run the reset a second time.
  TResetOnExit(const TResetOnExit&) = delete;
  TResetOnExit& operator=(const TResetOnExit&) = delete;

 private:
  std::function<void()> Reset;
};

// A layer picture is 32-bit; a 24-bit one is the double-width form.
void ToLayerPicture(TBitmap& Bitmap) {
  // The double-width form carries the colours in its left half and the transparency in its right,
  // so a 24-bit picture 200 wide becomes a 32-bit one 100 wide. Other formats are only converted
  // and keep their width.
  if (Bitmap.PixelFormat() == pf24bit)
    ImgProc_AlphaFromRightHalf(Bitmap);
  else if (Bitmap.PixelFormat() != pf32bit)
    Bitmap.SetPixelFormat(pf32bit);
}

// The pending tool's untouched copy of the layer; the layer's own picture when no copy was taken,
// so that a commit without a copy never stores an empty picture.
void WorkPicture(int32_t Index, TBitmap& Picture) {
  const TBitmap& work = *G_Output->WorkLayer->Picture;
  if (work.Width() > 0 && work.Height() > 0)
    Picture.Assign(work);
  else
    Layers_LoadBitmap(false, Index, Picture);
}

// The layer's 120 x 90 thumbnail in its stream, made from a copy of Picture.
void WriteThumbnailOf(int32_t Index, const TBitmap& Picture) {
  // Editor_MakeThumbnail shrinks the bitmap it is given, so it works on a copy. A picture of 1200
  // x 600 gives a thumbnail of 120 x 60.
  TBitmap thumb;
  thumb.Assign(Picture);
  Editor_MakeThumbnail(thumb, 120, 90, false, false, true, clWhite, 2);
  Layers_WriteThumbStream(Index, thumb);
}

// The layer's working file written anew from Picture, in the background.
void StartWorkingFileSave(int32_t Index, const TBitmap& Picture) {
  BackgroundSave_Start(Layer(Index).Saving, TempFile_LayerBitmapName(Index), Picture, LayerSaveCodeBase + Index,
                       G_MainFormRef, tpNormal);
}

}  // namespace

// ---- Pictures ----

void Layers_LoadBitmap(bool AsDoubleWidth, int32_t Index, TBitmap& Bitmap) {
  // The background is handed out as it is; AsDoubleWidth has no effect on it.
  if (Index == 0) {
    Bitmap.Assign(*G_Output->Background);
    return;
  }
  TKavro_Output_Img_Layer& layer = Layer(Index);
  if (Layers_IsHeldInMemory(Index)) {
    Layers_ReadMemoryCopy(Index, Bitmap);
  } else {
    const QString file = TempFile_LayerBitmapName(Index);
    // A save of this layer may still be writing the file, and reading before it ends could give
    // half a picture.
    BackgroundSave_WaitLayer(Index, file);
    // After a failed save the file can't stand for the layer's picture, so loading stops with an
    // error instead of showing wrong pixels.
    if (BackgroundSave_FileFailed(file))
      throw EInOutError(QStringLiteral("The picture of layer \"%1\" could not be saved").arg(layer.Name));
    Bitmap.LoadFromFile(file);
    // The picture just read becomes the memory copy, so the next load needs no file. This also
    // renews the thumbnail.
    Layers_SetMemoryCopy(Index, Bitmap);
  }
  // The size is taken before the conversion below, which doubles the bitmap's width; StoredWidth
  // must stay the layer's real width.
  layer.StoredWidth = Bitmap.Width();
  layer.StoredHeight = Bitmap.Height();
  if (AsDoubleWidth && Bitmap.PixelFormat() == pf32bit) ImgProc_AlphaToRightHalf(Bitmap);
}

// The result has the layer's normal width and no transparency. It must not be stored back into an
// image layer, where a 24-bit picture is read as the double-width form and would lose half its
// width.
void Layers_LoadBitmap24(TBitmap& Bitmap, int32_t Index) {
  Layers_LoadBitmap(false, Index, Bitmap);
  Bitmap.SetPixelFormat(pf24bit);
}

// The flag alone is not enough: Layers_SetHeldInMemory can raise it while the picture is empty,
// and then the working file must be read.
bool Layers_IsHeldInMemory(int32_t Index) {
  const TKavro_Output_Img_Layer& layer = Layer(Index);
  return layer.InMemory && !layer.Picture->Empty();
}

void Layers_ReadMemoryCopy(int32_t Index, TBitmap& Bitmap) { Bitmap.Assign(*Layer(Index).Picture); }

// Leaves the working file alone; callers that change the picture start its save themselves. The
// flag is raised last, when the picture and its thumbnail are both in place.
void Layers_SetMemoryCopy(int32_t Index, const TBitmap& Bitmap) {
  TKavro_Output_Img_Layer& layer = Layer(Index);
  layer.Picture->Assign(Bitmap);
  WriteThumbnailOf(Index, Bitmap);
  layer.InMemory = true;
}

// Swaps the layer's picture with the caller's, so on return Picture holds what the layer showed
// before. The layer then gets its new size and thumbnail and a new working file.
void Layers_ExchangePicture(int32_t Index, TBitmap& Picture) {
  if (!Layers_IsHeldInMemory(Index)) {
    // The bitmap itself is thrown away; the load is made because it also fills the layer's memory
    // copy. Without it the swap would not hand the caller the present picture.
    TBitmap present;
    Layers_LoadBitmap(false, Index, present);
  }
  TKavro_Output_Img_Layer& layer = Layer(Index);
  layer.Picture->Swap(Picture);
  // The incoming picture may be the double-width form, so the size is read only after this
  // conversion.
  ToLayerPicture(*layer.Picture);
  layer.StoredWidth = layer.Picture->Width();
  layer.StoredHeight = layer.Picture->Height();
  layer.InMemory = true;
  WriteThumbnailOf(Index, *layer.Picture);
  StartWorkingFileSave(Index, *layer.Picture);
}

void Layers_WriteThumbStream(int32_t Index, const TBitmap& Thumbnail) {
  TMemoryStream& stream = *Layer(Index).ThumbStream;
  // Emptied, not only rewound: a smaller thumbnail must not leave the tail of the last one.
  stream.Clear();
  Thumbnail.SaveToStream(stream);
}

// Takes Picture data for the background or a layer. For a layer, Bitmap is converted in place, so
// the caller gets it back as 32-bit, with half the width if it came as the double-width form.
// Without WriteFile the working file falls behind the memory copy until a later store writes it.
void Layers_StoreBitmap(int32_t Index, TBitmap& Bitmap, bool WriteFile) {
  if (Index == 0) {
    // The background holds colours only; never the double-width reading of a 24-bit picture.
    G_Output->Background->Assign(Bitmap);
    G_Output->Background->SetPixelFormat(pf24bit);
    return;
  }
  ToLayerPicture(Bitmap);
  TKavro_Output_Img_Layer& layer = Layer(Index);
  layer.StoredWidth = Bitmap.Width();
  layer.StoredHeight = Bitmap.Height();
  Layers_SetMemoryCopy(Index, Bitmap);
  if (WriteFile) StartWorkingFileSave(Index, Bitmap);
}

// Changes only the flag and frees nothing. After Held = false the next load reads the working
// file, so that file must already hold the present picture.
void Layers_SetHeldInMemory(int32_t Index, bool Held, bool) { Layer(Index).InMemory = Held; }

// Mask always takes the size of Bitmap. A picture that is not 32-bit has no alpha to copy, so its
// mask stays as ImgProc_InitGrey8 made it.
void Editor_ExtractAlpha(TBitmap& Mask, const TBitmap& Bitmap, int32_t Invert) {
  ImgProc_InitGrey8(Mask, Bitmap.Width(), Bitmap.Height());
  if (Bitmap.PixelFormat() != pf32bit) return;
  for (int32_t y = 0; y < Bitmap.Height(); ++y) {
    const uint8_t* s = Bitmap.ScanLine(y);
    uint8_t* d = Mask.ScanLine(y);
    for (int32_t x = 0; x < Bitmap.Width(); ++x) {
      const uint8_t a = s[size_t(x) * 4 + 3];
      // Only the value 1 inverts: an alpha of 200 becomes 55. Any other value copies the byte
      // unchanged.
      d[x] = Invert == 1 ? uint8_t(255 - a) : a;
    }
  }
}

void Layers_ExtractLayerAlpha(TBitmap& Mask, int32_t Index, int32_t Invert) {
  TBitmap picture;
  Layers_LoadBitmap(false, Index, picture);
  Editor_ExtractAlpha(Mask, picture, Invert);
}

void Editor_CopyAs24Bit(TBitmap& Target, const TBitmap& Source) {
  Target.Assign(Source);
  Target.SetPixelFormat(pf24bit);
}

void Layers_BlankPicture(TBitmap& Picture, int32_t W, int32_t H, bool Filled, TColor Color, const TBitmap* Mask,
                         TPoint At) {
  Picture.SetPixelFormat(pf32bit);
  Picture.SetSize(W, H);
  const Byte alpha = Filled ? ALPHA_OPAQUE : ALPHA_TRANSPARENT;
  // Pixels lie in memory as blue, green, red, alpha, so the colour's parts are put in that order.
  const Byte fill[4] = {GetBValue(Color), GetGValue(Color), GetRValue(Color), alpha};
  for (int32_t y = 0; y < H; ++y) {
    uint8_t* row = Picture.ScanLine(y);
    for (int32_t x = 0; x < W; ++x) {
      // An unfilled layer is white under full transparency.
      for (int c = 0; c < 3; ++c) row[size_t(x) * 4 + c] = Filled ? fill[c] : 255;
      row[size_t(x) * 4 + 3] = alpha;
    }
  }
  // The mask matters only for a filled picture; an unfilled one is fully transparent already.
  if (!Filled || !Mask) return;
  for (int32_t y = 0; y < H; ++y) {
    // At is the picture's place in the mask: with At = (10, 20), pixel (0, 0) takes the mask's
    // value at (10, 20). Pixels that fall outside the mask keep the plain fill.
    const int32_t my = At.Y + y;
    if (my < 0 || my >= Mask->Height()) continue;
    const uint8_t* m = Mask->ScanLine(my);
    uint8_t* row = Picture.ScanLine(y);
    for (int32_t x = 0; x < W; ++x) {
      const int32_t mx = At.X + x;
      if (mx < 0 || mx >= Mask->Width()) continue;
      // In layer pictures a higher alpha byte means more transparent, so the larger value wins: a
      // mask value of 180 over 0 gives 180. The mask can thus only take away from the fill.
      row[size_t(x) * 4 + 3] = std::max(row[size_t(x) * 4 + 3], m[mx]);
    }
  }
}

// ---- Layer list ----

int32_t Layers_AddImageLayer(const TKavroObject& Obj, bool AlphaEditable, int32_t Position) {
  // The limit is checked before anything is touched. Each failure returns -1, but only the limit
  // shows a message.
  if (ImageCount() >= LAYERS_MAX_IMAGE) {
    LimitMessage(LAYERS_MAX_IMAGE);
    return -1;
  }
  if (!Obj.Bitmap) return -1;
  TBitmap picture;
  // Works on a copy, because Layers_StoreBitmap converts its bitmap in place and Obj must stay as
  // it was.
  picture.Assign(*Obj.Bitmap);
  const int32_t index = NewImageLayerAt(Position);
  if (index < 0) return -1;
  TKavro_Output_Img_Layer& layer = Layer(index);
  // A 24-bit picture is the double-width form, so the layer is half as wide as the bitmap.
  layer.StoredWidth = picture.PixelFormat() == pf24bit ? picture.Width() / 2 : picture.Width();
  layer.StoredHeight = picture.Height();
  // The full width, also of a double-width picture.
  layer.X = std::max(0, std::min(G_Output->Background->Width() - picture.Width(), Obj.X));
  // Keeps the layer within the background: at a background height of 600, a picture 200 high asked
  // for at 500 lands at 400. One 700 high would get -100, which the outer max turns into 0.
  layer.Y = std::max(0, std::min(G_Output->Background->Height() - picture.Height(), Obj.Y));
  layer.Transparency = 0;
  layer.Visible = true;
  layer.BlendMode = 0;
  layer.Saving = false;
  layer.AlphaEditable = AlphaEditable;
  layer.KeepProportions = true;
  layer.InMemory = false;
  Layers_SetUniqueName(index, Obj.Name);
  // Sets the final size, raises InMemory again with the picture in place, and starts writing the
  // working file.
  Layers_StoreBitmap(index, picture, true);
  FireLayerAdded(index);
  return index;
}

int32_t Layers_AddLayerCopy(const TKavro_Output_Img_Layer& Source, int32_t Position) {
  if (ImageCount() >= LAYERS_MAX_IMAGE) {
    LimitMessage(LAYERS_MAX_IMAGE);
    return -1;
  }
  const int32_t index = NewImageLayerAt(Position);
  if (index < 0) return -1;
  TKavro_Output_Img_Layer& layer = Layer(index);
  layer.Assign(Source);
  layer.Visible = true;
  // The source's flag may tell of a save running for the source; no save runs for the new layer
  // yet, so the flag must start cleared.
  layer.Saving = false;
  layer.InMemory = true;
  // The working file is what parking and project saves read: it is written at once.
  if (layer.Picture && layer.Picture->Width() > 0 && layer.Picture->Height() > 0)
    BackgroundSave_Start(layer.Saving, TempFile_LayerBitmapName(index), *layer.Picture, LayerSaveCodeBase + index,
                         G_MainFormRef, tpNormal);
  FireLayerAdded(index);
  return index;
}

void Layers_Duplicate(int32_t Index) {
  // The room is asked for before the lock is taken and before any layer is added.
  if (Index > 0)
    Editor_RequireRoomForLayer(Layer(Index).GetWidth(), Layer(Index).GetHeight());
  else
    Editor_RequireRoomForLayer(G_Output->Background->Width(), G_Output->Background->Height());
  // Declared outside the locked block, because the reports after it need the layer's final index.
  int32_t final = -1;
  {
    TUpdatesLock lock;
    TKavro_Output_Img_Layer scratch;
    TBitmap picture;
    TKavroObject obj;
    obj.Bitmap = &picture;
    if (Index > 0) {
      // Layers_AddImageLayer resets the look and pushes the position inside the background, so the
      // source's properties are put aside here and applied to the copy afterwards.
      Layers_CopyProperties(Layer(Index), scratch);
      Layers_LoadBitmap(false, Index, picture);
      obj.Name = Layer(Index).Name;
      obj.X = Layer(Index).X;
      obj.Y = Layer(Index).Y;
    } else {
      picture.Assign(*G_Output->Background);
      // The background is 24-bit, which Layers_AddImageLayer would read as the double-width form;
      // the picture gets its own alpha first.
      ImgProc_AlphaFromColorKey(picture, ALPHA_OPAQUE, 0, 0);
      obj.Name = G_CurrentProject->BackgroundLayerName() + QStringLiteral("_Copy");
    }
    final = Layers_AddImageLayer(obj, true, -1);
    // A copied layer moves to just above its source, while a copy of the background stays at the
    // end. With 5 layers, a copy of layer 2 is added as 6 and moved to 3, and the old 3 to 5
    // become 4 to 6.
    if (final >= 0 && Index > 0) {
      Layers_ApplyProperties(scratch, final);
      const int32_t target = std::min(Index + 1, ImageCount());
      Layers_MoveImageLayer(final, target);
      final = target;
    }
  }
  // Nothing was added (the limit): no report of a layer.
  if (final < 0) return;
  // The events sent under the lock named the place at the end of the list; these name the place
  // where the copy finally stands.
  if (Editor_OnImageLayerAdded) Editor_OnImageLayerAdded(nullptr, final);
  if (Editor_OnImageLayersChanged) Editor_OnImageLayersChanged(nullptr, TLayerChange::ImagePixels, final, final);
  Layers_SetCurrentImageLayer(final);
}

// Looks at image layers only and ignores case: "Sky" counts as used when a layer is called "sky".
bool Layers_AnyNameUsed(const QString& Name) {
  for (int32_t i = 1; i <= ImageCount(); ++i)
    if (Layer(i).Name.compare(Name, Qt::CaseInsensitive) == 0) return true;
  return false;
}

// The name is cleaned for use in file names first, then numbered until it is free: with "Sky" and
// "Sky1" present, a new "Sky" becomes "Sky2". The layer's own present name counts as used as well.
void Layers_SetUniqueName(int32_t Index, const QString& Name) {
  const QString base = Utils_SafeFileName(Name.isEmpty() ? QStringLiteral("New Layer") : Name);
  QString name = base;
  for (int32_t n = 1; Layers_AnyNameUsed(name); ++n) name = base + QString::number(n);
  Layer(Index).Name = name;
}

void Layers_SetVisible(int32_t Index, bool Visible) {
  Layer(Index).Visible = Visible;
  if (Editor_OnImageLayersChanged) Editor_OnImageLayersChanged(nullptr, TLayerChange::ImageArrangement, Index, Index);
}

void Layers_SetCurrentImageLayer(int32_t Index) {
  if (!G_CurrentProject) return;
  // Index 0, the background, is a valid choice, and numbers outside the list go to the nearest
  // end. The inner max keeps the upper bound from falling below the lower one.
  const int32_t index = std::clamp(Index, 0, std::max(0, G_CurrentProject->ImgLayerCount));
  const bool changed = index != G_CurrentProject->CurrentImgLayerIndex;
  G_CurrentProject->CurrentImgLayerIndex = index;
  // Sent even when the same layer is chosen again; the second argument tells whether the index
  // really changed.
  if (Editor_OnCurrentImageLayerSet) Editor_OnCurrentImageLayerSet(nullptr, changed);
}

void Layers_CopyProperties(const TKavro_Output_Img_Layer& Source, TKavro_Output_Img_Layer& Target) {
  Target.CopyProperties(Source);
}

// Copies the properties field by field and notes whether anything visible differed, so that equal
// properties cause no redraw. The name and the picture are not touched.
void Layers_ApplyProperties(const TKavro_Output_Img_Layer& Source, int32_t Index) {
  TKavro_Output_Img_Layer& t = Layer(Index);
  bool look = false;
  const auto take = [&look](auto& field, const auto& value) {
    if (field != value) {
      field = value;
      look = true;
    }
  };
  take(t.X, Source.X);
  take(t.Y, Source.Y);
  take(t.StoredWidth, Source.GetWidth());
  take(t.StoredHeight, Source.GetHeight());
  take(t.Transparency, Source.Transparency);
  take(t.BlendMode, Source.BlendMode);
  take(t.Visible, Source.Visible);
  const bool lockChanged = t.AlphaEditable != Source.AlphaEditable;
  t.AlphaEditable = Source.AlphaEditable;
  t.KeepProportions = Source.KeepProportions;
  // One event covers all the visible fields together; a change of AlphaEditable has its own event
  // below.
  if (look && Editor_OnImageLayersChanged)
    Editor_OnImageLayersChanged(nullptr, TLayerChange::ImageArrangement, Index, Index);
  if (lockChanged && Editor_OnImageLayerStateChanged) Editor_OnImageLayerStateChanged(nullptr, Index);
}

void Layers_MoveImageLayer(int32_t From, int32_t To) {
  const int32_t count = ImageCount();
  // Both places must be existing image layers, so the background can't be moved and nothing can be
  // put below it.
  if (From == To || From < 1 || To < 1 || From > count || To > count) return;
  WaitSavesBeforeRenumbering();
  G_Output->MoveImgLayer(From, To);
  // The layers between the two places close the gap. Moving 2 to 4 turns 2, 3, 4 into 4, 2, 3;
  // moving 4 to 2 turns 2, 3, 4 into 3, 4, 2.
  RenumberLayerRefs([From, To](int32_t n) {
    if (n == From) return To;
    if (From < To && n > From && n <= To) return n - 1;
    if (From > To && n >= To && n < From) return n + 1;
    return n;
  });
  // Every layer between the two places has shifted, so the whole span is reported.
  if (Editor_OnImageLayersChanged)
    Editor_OnImageLayersChanged(nullptr, TLayerChange::ImageArrangement, std::min(From, To), std::max(From, To));
}

void Layers_DeleteLayer(int32_t Index, bool Ask) {
  // The background, index 0, can't be deleted here.
  if (Index < 1 || Index > ImageCount()) return;
  if (Ask && MessageDlg(QStringLiteral("Are you sure you want to delete the current Layer (this cannot be undone) ?"),
                        mtConfirmation, mbYesNo, 0) != mrYes)
    return;
  // Undo pictures may still be on their way to disk; those saves must end before the layer's
  // records are dropped.
  BackgroundSave_WaitAllUndo();
  // The name is built while Index still means this layer; after the deletion the same index may
  // belong to the next one.
  const QString file = TempFile_LayerBitmapName(Index);
  BackgroundSave_WaitLayer(Index, file);
  WaitSavesBeforeRenumbering();
  Undo_DropLayerRecords(Index);
  // The deleted layer leaves the group before the higher entries move down: deleting 4 from the
  // group 2, 4, 5 gives 2, 4. The other way round, the old 5 would become 4 and be removed too.
  G_LayerGroup.erase(std::remove(G_LayerGroup.begin(), G_LayerGroup.end(), Index), G_LayerGroup.end());
  for (int32_t& e : G_LayerGroup)
    if (e > Index) --e;
  if (FileRoad_Exists(file)) FileRoad_Remove(file);
  G_Output->DeleteImgLayer(Index);
  // The layer now at this place, or the new last one if the last was deleted: removing 5 of 5
  // gives 4. When none is left it is 0.
  const int32_t m = std::min(Index, ImageCount());
  Layers_MarkChanged(TLayerChange::ImageArrangement, m, m);
  if (Editor_OnImageLayersDeleted) Editor_OnImageLayersDeleted(nullptr);
  if (Editor_OnImageLayersChanged) Editor_OnImageLayersChanged(nullptr, TLayerChange::ImageArrangement, m, m);
}

void Layers_DeleteRange(bool DeleteImages, bool DeleteTexts, int32_t ImgFirst, int32_t ImgLast, int32_t TxtFirst,
                        int32_t TxtLast) {
  BackgroundSave_WaitAllLayers();
  // A range with either bound unset is skipped, so images and texts can be deleted separately.
  if (DeleteImages && ImgFirst != UnsetMarker && ImgLast != UnsetMarker) {
    {
      TUpdatesLock lock;
      // Goes from the last to the first, since each deletion lowers the indexes above it; the ones
      // still to delete keep their numbers.
      for (int32_t i = ImgLast; i >= ImgFirst; --i) Layers_DeleteLayer(i, false);
    }
    // With the lock released, the whole range is reported once more as a single change.
    Layers_MarkChanged(TLayerChange::ImageArrangement, ImgFirst, ImgLast);
    if (Editor_OnImageLayersDeleted) Editor_OnImageLayersDeleted(nullptr);
    if (Editor_OnImageLayersChanged)
      Editor_OnImageLayersChanged(nullptr, TLayerChange::ImageArrangement, ImgFirst, ImgLast);
  }
  if (DeleteTexts && TxtFirst != UnsetMarker && TxtLast != UnsetMarker) {
    {
      // Text layers are taken straight from G_Output, because Layers_DeleteTextLayer would ask the
      // user about each one.
      TUpdatesLock lock;
      for (int32_t i = TxtLast; i >= TxtFirst; --i)
        if (i >= 1 && i <= G_Output->TxtLayerCount()) G_Output->DeleteTxtLayer(i);
    }
    Layers_MarkChanged(TLayerChange::TextArrangement, TxtFirst, TxtLast);
    if (Editor_OnTextLayersDeleted) Editor_OnTextLayersDeleted(nullptr);
    if (Editor_OnTextLayersChanged)
      Editor_OnTextLayersChanged(nullptr, TLayerChange::TextArrangement, TxtFirst, TxtLast);
  }
}

void Layers_AddTextLayer(const TKavro_Output_Txt_Layer* Source) {
  if (G_Output->TxtLayerCount() >= LAYERS_MAX_TEXT) {
    LimitMessage(LAYERS_MAX_TEXT);
    return;
  }
  const int32_t index = G_Output->AddTxtLayer();
  G_CurrentProject->CurrentTxtLayerIndex = index;
  // Without a Source the layer keeps the values that AddTxtLayer gave it.
  if (Source) G_Output->TxtLayer(index)->Assign(*Source);
  Layers_MarkChanged(TLayerChange::TextContent, -1, -1);
  if (Editor_OnTextLayerAdded) Editor_OnTextLayerAdded(nullptr, index);
}

void Layers_MoveTextLayer(int32_t From, int32_t To) {
  const int32_t count = G_Output->TxtLayerCount();
  if (From == To || From < 1 || To < 1 || From > count || To > count) return;
  G_Output->MoveTxtLayer(From, To);
  int32_t current = G_CurrentProject->CurrentTxtLayerIndex;
  if (current == From) current = To;
  Layers_SetCurrentTextLayer(current);
  if (Editor_OnTextLayersChanged)
    Editor_OnTextLayersChanged(nullptr, TLayerChange::TextArrangement, std::min(From, To), std::max(From, To));
}

void Layers_SetCurrentTextLayer(int32_t Index) {
  const int32_t count = G_Output->TxtLayerCount();
  // Text layers have no counterpart to the background, so the lowest index is 1, and with no text
  // layers the current index is left alone.
  if (count < 1) return;
  G_CurrentProject->CurrentTxtLayerIndex = std::clamp(Index, 1, count);
  if (Editor_OnCurrentTextLayerSet) Editor_OnCurrentTextLayerSet(nullptr, true);
}

void Layers_EditTextLayer(int32_t Index, const TTextLayerEdit& Edit) {
  if (Index < 1 || Index > G_Output->TxtLayerCount()) return;
  // Noted before the current index changes. Editing a layer that was not current makes it current
  // and stores the values, but sends no change notice from here.
  const bool moved = Index != G_CurrentProject->CurrentTxtLayerIndex;
  G_CurrentProject->CurrentTxtLayerIndex = Index;
  TKavro_Output_Txt_Layer* t = G_Output->TxtLayer(Index);
  const bool visibilityChanged = Edit.Visible != t->Visible;
  t->Visible = Edit.Visible;
  t->X = Edit.X;
  t->Y = Edit.Y;
  t->Transparency = Edit.Transparency;
  t->CharWidth = Edit.CharWidth;
  t->FontHeight = Edit.FontHeight;
  t->Angle = Edit.Angle;
  // A null Text means that only the other properties are edited.
  if (Edit.Text) t->Text = *Edit.Text;
  // A layer hidden both before and after the edit changes nothing in the picture, so no notice is
  // sent.
  if (!moved && (visibilityChanged || t->Visible)) Layers_NotifyChanged(TLayerChange::TextArrangement, -1, -1);
}

void Layers_DeleteTextLayer(int32_t Index) {
  if (Index < 1 || Index > G_Output->TxtLayerCount()) return;
  if (MessageDlg(QStringLiteral("Are you sure you want to delete the current Text layer (this cannot be undone) ?"),
                 mtConfirmation, mbYesNo, 0) != mrYes)
    return;
  G_Output->DeleteTxtLayer(Index);
  const int32_t m = std::min(Index, G_Output->TxtLayerCount());
  Layers_MarkChanged(TLayerChange::TextArrangement, m, m);
  if (Editor_OnTextLayersDeleted) Editor_OnTextLayersDeleted(nullptr);
  if (Editor_OnTextLayersChanged) Editor_OnTextLayersChanged(nullptr, TLayerChange::TextArrangement, m, m);
}

// ---- Geometry ----

void Layers_ResizeLayer(int32_t Index, int32_t Width, int32_t Height, bool WriteFile, bool Quality) {
  TBitmap picture;
  Layers_LoadBitmap(false, Index, picture);
  ImgProc_Resize(picture, Width, Height, Quality ? 5 : -1);
  // The picture stays 32-bit, so the store won't mistake it for the double-width form. The layer's
  // X and Y are left alone.
  Layers_StoreBitmap(Index, picture, WriteFile);
}

namespace {

// Used both for the real rescale and for the estimate of its memory, so the two agree on every
// size.
TPoint RescaledSize(int32_t Index, double FactorX, double FactorY) {
  const TKavro_Output_Img_Layer& layer = Layer(Index);
  return {int32_t(Round(FactorX * layer.GetWidth())), int32_t(Round(FactorY * layer.GetHeight()))};
}

}  // namespace

// Scales the pictures only; the layers' positions are scaled by Layers_OffsetAndScaleAll.
void Layers_RescaleAll(double FactorX, double FactorY) {
  for (int32_t i = 1; i <= ImageCount(); ++i) {
    TWaitCursor busy;
    const TPoint size = RescaledSize(i, FactorX, FactorY);
    Layers_ResizeLayer(i, size.X, size.Y, true, true);
  }
}

int64_t Layers_RescaledBytes(double FactorX, double FactorY) {
  int64_t all = 0, largest = 0;
  for (int32_t i = 1; i <= ImageCount(); ++i) {
    const TPoint size = RescaledSize(i, FactorX, FactorY);
    const int64_t bytes = Editor_PictureBytes(size.X, size.Y, 32);
    all += bytes;
    largest = std::max(largest, bytes);
  }
  // The sum of all layers plus twice the largest: layers of 4, 6 and 10 MB give 20 + 20 = 40 MB.
  // The 64-bit sums hold totals above 2 GB.
  return all + 2 * largest;
}

void Layers_RotateLayer(int32_t Index, TPoint Centre, int32_t, double Angle, bool WriteFile) {
  TBitmap picture;
  WorkPicture(Index, picture);
  // The turned picture may be larger, so the old size is kept to work out how far the layer must
  // shift.
  const int32_t oldWidth = picture.Width(), oldHeight = picture.Height();
  // The centre comes in image coordinates and is turned into the layer's own, which depends on its
  // position; this must happen before X and Y change below.
  const TPoint local{Layers_ImageToLayerX(Centre.X, Index), Layers_ImageToLayerY(Centre.Y, Index)};
  // White at ALPHA_TRANSPARENT in the uncovered corners.
  constexpr int32_t fill = int32_t(0xFFFFFFFFu);
  // The angle comes in radians and is turned into whole degrees with the sign reversed: 0.5 gives
  // 28.6, rounded to 29 and passed as -29.
  ImgProc_RotateDegrees(picture, double(-Round(Angle * 180 / std::numbers::pi)), true, fill, local);
  Layers_StoreBitmap(G_CurrentProject->CurrentImgLayerIndex, picture, WriteFile);
  TKavro_Output_Img_Layer& layer = Layer(Index);
  // Half of the growth goes to each side, so the picture stays centred: a width growing from 100
  // to 141 moves X left by 20.
  layer.X -= (picture.Width() - oldWidth) / 2;
  layer.Y -= (picture.Height() - oldHeight) / 2;
}

void Layers_TransformLayer(int32_t Index, const std::array<TPoint, 4>& Corners, TPoint& Position) {
  const int32_t current = G_CurrentProject->CurrentImgLayerIndex;
  if (current < 1) return;
  TBitmap picture;
  WorkPicture(Index, picture);
  ToLayerPicture(picture);
  TBitmap32 source, target;
  ImgProc_BitmapTo32(picture, source);
  // Layer pictures store transparency, with 255 fully transparent. The alpha is inverted for the
  // transform and inverted back after it.
  ImgProc_InvertAlpha32(source);
  TPoint offset;
  ImgProc_ProjectiveTransform(source, target, Corners.data(), offset, 1);
  // The offset tells where the result's corner lies relative to the layer's old place, so it is
  // added to the position the layer has on entry.
  Position = {Layer(Index).X + offset.X, Layer(Index).Y + offset.Y};
  ImgProc_InvertAlpha32(target);
  ImgProc_32ToBitmap(target, picture);
  // Stored in memory only; Layers_CommitEditingTool writes the working file afterwards.
  Layers_StoreBitmap(current, picture, false);
  Layer(current).X = Position.X;
  Layer(current).Y = Position.Y;
}

void Layers_NotifyTransformStarted(int32_t Kind) {
  const int32_t current = G_CurrentProject->CurrentImgLayerIndex;
  Layers_NotifyChanged(TLayerChange::ImagePixels, current, current);
  if (Editor_OnLayerTransformStarted) Editor_OnLayerTransformStarted(Kind);
}

// Finishes the move (1), rotate (2) or transform (3) tool. The change is made anew from the
// untouched work copy, so the quality does not suffer from the steps shown while dragging. When
// the background is current, the tool is only reset and the end reported.
void Layers_CommitEditingTool(int32_t Kind) {
  if (Kind == 1 && G_Tool_MoveLayer) G_Tool_MoveLayer->Engaged = false;
  if (Kind == 2 && G_Tool_RotateLayer) G_Tool_RotateLayer->Engaged = false;
  if (Kind == 3 && G_Tool_TransformLayer) G_Tool_TransformLayer->Engaged = false;
  {
    // Runs when this block ends, also after an exception, so the tool never keeps a half-finished
    // state. The tool's angle and corners stay readable until then, and the event at the end is
    // sent only after the reset.
    TResetOnExit reset([Kind] {
      if (Kind == 1 && G_Tool_MoveLayer) G_Tool_MoveLayer->ResetState();
      if (Kind == 2 && G_Tool_RotateLayer) {
        G_Tool_RotateLayer->ResetState();
        G_Tool_RotateLayer->ResetRotation();
      }
      if (Kind == 3 && G_Tool_TransformLayer) {
        G_Tool_TransformLayer->ResetState();
        G_Tool_TransformLayer->InitCorners();
      }
    });
    const int32_t current = G_CurrentProject->CurrentImgLayerIndex;
    // The background is never a pending layer.
    if (current >= 1) {
      TKavro_Output_Img_Layer& layer = Layer(current);
      // The layer's present place and size are the outcome of the tool's work; the Assign below
      // overwrites them with those of the work copy, so they are kept here.
      const int32_t x = layer.X, y = layer.Y, w = layer.GetWidth(), h = layer.GetHeight();
      G_Output->WorkLayer->PendingCopy = false;
      // The saving flag is the layer's own: the copy may have been taken while a save ran, and
      // only the layer's flag is cleared when that save ends.
      const bool saving = layer.Saving;
      layer.Assign(*G_Output->WorkLayer);
      layer.Saving = saving;
      Layers_MarkChanged(TLayerChange::ImagePixels, current, current);
      layer.X = x;
      layer.Y = y;
      if (Kind == 1) {
        // The untouched picture is scaled once, straight to the size the user left.
        Layers_ResizeLayer(current, w, h, true, true);
      } else if (Kind == 2 && G_Tool_RotateLayer) {
        // The rotation works out its centre and its shift from the layer's position, so it must
        // start from the place the layer had before the tool.
        layer.X = G_Tool_RotateLayer->OrigX;
        layer.Y = G_Tool_RotateLayer->OrigY;
        Layers_RotateLayer(current, G_Tool_RotateLayer->GetLayerCentre(), 0, G_Tool_RotateLayer->Angle, true);
      } else if (Kind == 3 && G_Tool_TransformLayer) {
        layer.X = G_Tool_TransformLayer->OrigCorners[0].X;
        layer.Y = G_Tool_TransformLayer->OrigCorners[0].Y;
        TPoint position;
        Layers_TransformLayer(current, G_Tool_TransformLayer->CornerOffsets, position);
        layer.X = position.X;
        layer.Y = position.Y;
        TBitmap picture;
        // The transform stored its result in memory only; storing it again with WriteFile set
        // starts writing the working file.
        Layers_LoadBitmap(false, current, picture);
        Layers_StoreBitmap(current, picture, true);
      }
    }
  }
  if (Editor_OnLayerTransformApplied) Editor_OnLayerTransformApplied(Kind);
}

void Layers_OffsetAndScaleAll(const TLayersOffsetScale& Params, bool DoImages, bool DoTexts, int32_t Group) {
  TKavro_Project& project = *G_CurrentProject;
  // Marks the group's own undo slot as covering all layers; a Group outside 1 to UNDO_MAX_RECORDS
  // marks nothing.
  const auto markGroup = [&project, Group] {
    if (Group < 1 || Group > UNDO_MAX_RECORDS) return;
    project.UndoRecords[Group].AllLayers = 1;
    project.UndoRecords[Group].Group = Group;
  };
  const bool shift = Params.dx != 0 || Params.dy != 0, scale = Params.sx != 1 || Params.sy != 1;
  if (DoImages && ImageCount() >= 1) {
    // The shift comes before the scale, so it is scaled too: X = 10 with dx = 5 and sx = 2 gives
    // 30, not 25.
    if (shift) {
      markGroup();
      for (int32_t i = 1; i <= ImageCount(); ++i) {
        // Recorded before the position changes, so that undo finds the old place. A shift leaves
        // the pixels alone, so the geometry is enough.
        Undo_AddLayerRecord(i, {.GeometryOnly = true, .AllLayers = true, .Group = Group});
        Layer(i).X += Params.dx;
        Layer(i).Y += Params.dy;
      }
    }
    if (scale) {
      markGroup();
      for (int32_t i = 1; i <= ImageCount(); ++i) {
        Undo_AddLayerRecord(i, {.AllLayers = true, .Group = Group});
        // Waits for this layer's undo save before the next layer's record is made.
        BackgroundSave_WaitAllUndo();
        Layer(i).X = int32_t(Round(Layer(i).X * Params.sx));
        Layer(i).Y = int32_t(Round(Layer(i).Y * Params.sy));
      }
    }
  }
  // Text layers move and scale in the same order, but no undo record is made for them here.
  if (DoTexts && G_Output->TxtLayerCount() >= 1) {
    for (int32_t i = 1; i <= G_Output->TxtLayerCount(); ++i) {
      TKavro_Output_Txt_Layer& t = *G_Output->TxtLayer(i);
      if (shift) {
        t.X += Params.dx;
        t.Y += Params.dy;
      }
      if (scale) {
        t.X = int32_t(Round(t.X * Params.sx));
        t.Y = int32_t(Round(t.Y * Params.sy));
      }
    }
  }
  // The canvas size is read from the background, so the background must already have its new size
  // when this runs.
  const int32_t w = G_Output->Background->Width(), h = G_Output->Background->Height();
  project.CanvasWidth = w;
  project.CanvasHeight = h;
  project.WorkArea = TInclusiveRect::FromSize(w, h);
  // The 64-bit product keeps large canvases from overflowing: 40000 x 40000 at 3 bytes a pixel is
  // 4.8 billion bytes.
  project.PictureBytes = int64_t(w) * 3 * h;
  if (G_Mask) G_Mask->SetSize(w, h, false, false, false);
  G_WorkArea = {0, 0, w, h};
  if (Editor_OnCanvasResized) Editor_OnCanvasResized(nullptr);
}
