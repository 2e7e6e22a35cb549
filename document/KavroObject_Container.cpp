/*
 * Stores picture objects in a list and converts them between bitmaps, streams and files. Index 0
 * and up means a repository item, -1 the current object and -2 the staging item; the current
 * object is held as a live bitmap, the others as encoded streams that are decoded on each read.
 * Imported files are turned into a picture by kind, then go to the current object, the repository
 * or the progress callback. GetObject and SetObject are the common way in and out, and the
 * narrower setters end in SetObject.
 */
#include "document/KavroObject_Container.h"

#include <QtCore/QFileInfo>

#include "document/ImageIO.h"
#include "document/KavroObject_IOFormatHandler.h"
#include "document/Kavro_Editor_ImageProcessing.h"
#include "platform/imaging/ImageEnView.h"
#include "platform/vcl/Bitmap.h"
#include "platform/vcl/Numeric.h"
#include "platform/vcl/Streams.h"
#include "platform/vcl/SysUtils.h"
#include "platform/win/Dialogs.h"

std::unique_ptr<TKavroObject_Container> G_ObjectContainer;

TKavroObjectRep_Item::TKavroObjectRep_Item() : Stream(std::make_unique<TMemoryStream>()) {}

TKavroObjectRep_Item::~TKavroObjectRep_Item() = default;

namespace {
bool HasExtension(const QString& FileName, const char* Extension) {
  return QFileInfo(FileName).suffix().compare(QLatin1String(Extension), Qt::CaseInsensitive) == 0;
}

// Objects are 32 bits; any other picture is taken as the double-width form (which converts only
// 24-bit pictures).
void To32(TBitmap& Picture) {
  if (Picture.PixelFormat() != pf32bit) ImgProc_AlphaFromRightHalf(Picture);
}

// Counts in units of 1,000,000 bytes, rounded to whole ones: 1,600,000 bytes give 2 and 400,000
// give 0.
int64_t RoundedMB(int64_t Bytes) { return Round(double(Bytes) / 1000000.0); }
}  // namespace

TKavroObject_Container::TKavroObject_Container()
    : StagingItem(std::make_unique<TKavroObjectRep_Item>()), CurrentBitmap(std::make_unique<TBitmap>()) {
  // Current.Bitmap points at CurrentBitmap for the container's whole life, and Shared tells a
  // receiver of this record not to free it. Code that changes the current picture must therefore
  // change the bitmap's contents, not replace the bitmap.
  Current.Shared = true;
  Current.Name = QStringLiteral("obj");
  Current.Bitmap = CurrentBitmap.get();
  Current.X = 0;
  Current.Y = 0;
}

TKavroObject_Container::~TKavroObject_Container() = default;

// Gives null for -1 as well as for indexes out of range, so callers handle the current object
// before asking. The container keeps ownership, and a repository item's pointer is dead once that
// item is deleted.
TKavroObjectRep_Item* TKavroObject_Container::ItemAt(int32_t Index) const {
  if (Index == -2) return StagingItem.get();
  return Index >= 0 && Index < Count() ? Items[size_t(Index)].get() : nullptr;
}

// For an item this tests only that it exists, not that its stream holds a picture; the staging
// item therefore never counts as empty.
bool TKavroObject_Container::IsEmpty(int32_t Index) const {
  return Index == -1 ? !HasCurrent : ItemAt(Index) == nullptr;
}

// Unless the current object is asked for as Shared, the caller receives a new bitmap and must free
// it; repository and staging items ignore the Shared argument. Index -1 succeeds even when no
// current object has been set, so IsEmpty has to be asked first where that matters.
bool TKavroObject_Container::GetObject(int32_t Index, bool Shared, TKavroObject& Obj) {
  if (Index == -1) {
    if (Shared) {
      Obj = Current;
    } else {
      // Only Bitmap is filled in here; the caller's other fields keep their values.
      auto copy = std::make_unique<TBitmap>();
      copy->Assign(*CurrentBitmap);
      Obj.Bitmap = copy.release();
    }
    return true;
  }
  TKavroObjectRep_Item* item = ItemAt(Index);
  if (!item) return false;
  // Held by a smart pointer until the last step, so a failed decode neither leaks the bitmap nor
  // leaves Obj half filled.
  auto picture = std::make_unique<TBitmap>();
  ImgIO_BitmapFromStream(*picture, *item->Stream);
  Obj.Name = item->Name;
  Obj.X = item->X;
  Obj.Y = item->Y;
  Obj.Checked = item->Checked;
  Obj.Shared = false;
  Obj.Bitmap = picture.release();
  return true;
}

// Copies the picture, so the caller keeps ownership of Obj.Bitmap. An unknown index is ignored,
// and the Checked mark is not taken over; SetChecked sets that.
void TKavroObject_Container::SetObject(int32_t Index, const TKavroObject& Obj) {
  if (Index == -1) {
    auto picture = std::make_unique<TBitmap>();
    picture->Assign(Obj.Bitmap);
    To32(*picture);
    // Conversion happens on the copy and the contents are swapped in afterwards: a failure leaves
    // the old picture, and pointers handed out through Current stay valid.
    CurrentBitmap->Swap(*picture);
    Current.Name = Obj.Name;
    Current.X = Obj.X;
    Current.Y = Obj.Y;
    HasCurrent = true;
    if (OnCurrentObjectChanged) OnCurrentObjectChanged(this);
    return;
  }
  TKavroObjectRep_Item* item = ItemAt(Index);
  if (!item) return;
  // Written to a new stream first, so a failure leaves the item as it was.
  auto stream = std::make_unique<TMemoryStream>();
  // Only a picture that is not yet 32 bits needs a working copy, since the conversion changes it
  // in place. A missing bitmap is stored as an empty picture.
  if (Obj.Bitmap && Obj.Bitmap->PixelFormat() != pf32bit) {
    TBitmap picture;
    picture.Assign(Obj.Bitmap);
    To32(picture);
    ImgIO_BitmapToStream(picture, *stream);
  } else {
    TBitmap none;
    ImgIO_BitmapToStream(Obj.Bitmap ? *Obj.Bitmap : none, *stream);
  }
  item->Stream = std::move(stream);
  item->Name = Obj.Name;
  item->X = Obj.X;
  item->Y = Obj.Y;
}

void TKavroObject_Container::SetObjectAt(int32_t Index, const QString& Name, TBitmap* Bitmap, TPoint Position) {
  TKavroObject obj;
  obj.Name = Name;
  obj.Bitmap = Bitmap;
  obj.X = Position.X;
  obj.Y = Position.Y;
  SetObject(Index, obj);
}

void TKavroObject_Container::SetObjectImage(int32_t Index, const QString& Name, TBitmap* Bitmap) {
  // GetPosition leaves the point alone for an unknown index, hence the starting value.
  TPoint p{0, 0};
  GetPosition(Index, p);
  SetObjectAt(Index, Name, Bitmap, p);
}

void TKavroObject_Container::SetObjectBitmap(int32_t Index, TBitmap* Bitmap) {
  QString name;
  GetName(Index, name);
  SetObjectImage(Index, name, Bitmap);
}

void TKavroObject_Container::SetChecked(int32_t Index, bool Value) {
  if (Index == -1) Current.Checked = Value;
  else if (TKavroObjectRep_Item* item = ItemAt(Index)) item->Checked = Value;
}

void TKavroObject_Container::GetPosition(int32_t Index, TPoint& Point) const {
  if (Index == -1) Point = TPoint{Current.X, Current.Y};
  else if (const TKavroObjectRep_Item* item = ItemAt(Index)) Point = TPoint{item->X, item->Y};
}

void TKavroObject_Container::GetName(int32_t Index, QString& Name) const {
  if (Index == -1) Name = Current.Name;
  else if (const TKavroObjectRep_Item* item = ItemAt(Index)) Name = item->Name;
}

// The item joins the list only after its picture has been encoded, so a failure returns false and
// leaves the repository as it was. The picture is stored in the format it comes in, without the
// conversion SetObject makes.
bool TKavroObject_Container::AddItem(const QString& Name, const TBitmap& Bitmap, TPoint Position) {
  try {
    auto item = std::make_unique<TKavroObjectRep_Item>();
    item->Name = Name;
    item->X = Position.X;
    item->Y = Position.Y;
    ImgIO_BitmapToStream(Bitmap, *item->Stream);
    Items.push_back(std::move(item));
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

bool TKavroObject_Container::AddItemFromStream(const QString& Name, TStream& Stream, TPoint Position) {
  try {
    auto item = std::make_unique<TKavroObjectRep_Item>();
    item->Name = Name;
    item->X = Position.X;
    item->Y = Position.Y;
    // The bytes are taken over undecoded, so a stream that holds no valid picture is noticed only
    // when the item is read.
    item->Stream->CopyFrom(Stream, 0);
    Items.push_back(std::move(item));
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

bool TKavroObject_Container::AddCurrentToRepository() {
  return AddItem(Current.Name, *CurrentBitmap, TPoint{Current.X, Current.Y});
}

// Goes through a decoded picture, so the new item has its own stream and the staging item is kept.
bool TKavroObject_Container::AddStagedToRepository() {
  try {
    TBitmap picture;
    ImgIO_BitmapFromStream(picture, *StagingItem->Stream);
    return AddItem(StagingItem->Name, picture, TPoint{StagingItem->X, StagingItem->Y});
  } catch (const std::exception&) {
    return false;
  }
}

// Later items move down by one, so indexes kept by a caller must be adjusted.
void TKavroObject_Container::Delete(int32_t Index) {
  if (Index >= 0 && Index < Count()) Items.erase(Items.begin() + Index);
}

void TKavroObject_Container::MakeCurrent(int32_t Index) {
  if (Index < 0 || Index >= Count()) return;
  TKavroObject obj;
  GetObject(Index, false, obj);
  // GetObject handed over a bitmap of its own; SetObject copies from it, and it is freed on
  // return.
  std::unique_ptr<TBitmap> picture(obj.Bitmap);
  SetObject(-1, obj);
}

void TKavroObject_Container::Clear() { Items.clear(); }

void TKavroObject_Container::NotifyCurrentCleared() {
  if (OnCurrentObjectCleared) OnCurrentObjectCleared(this);
}

// Size receives the uncompressed 32-bit size, so 500 x 400 pixels give 800,000 bytes. The result
// tells whether something was stored: with both targets requested it is the repository's outcome,
// and with neither it is false even though Progress received the picture.
bool TKavroObject_Container::ImportFile(bool AsCurrent, bool ToRepository, const QString& FileName, Byte Kind,
                                        int32_t LayerIndex, int64_t& Size, QObject* Form,
                                        const TObjectImportProgress& Progress, TImageEnView* View) {
  QString name = QFileInfo(FileName).completeBaseName();
  const bool psd = HasExtension(FileName, "psd");
  const bool png = HasExtension(FileName, "png");
  const bool bmp = HasExtension(FileName, "bmp");
  // Png and bmp files are opened to look for alpha, because the extension alone does not tell
  // whether they carry transparency.
  if (Kind == ObjKind_ByExtension) {
    if (psd) Kind = ObjKind_PsdLayer;
    else if (png) Kind = ImgIO_HasAlpha(FileName) ? ObjKind_Png32 : ObjKind_Opaque;
    else if (bmp) Kind = ImgIO_HasAlpha(FileName) ? ObjKind_Bmp32 : ObjKind_Opaque;
    else Kind = ObjKind_Opaque;
  }
  TBitmap picture;
  switch (Kind) {
    case ObjKind_KavroObject:
      ImgIO_LoadPicture(picture, FileName, QString());
      ImgProc_AlphaFromRightHalf(picture);
      break;
    case ObjKind_Opaque:
      ImgIO_LoadPicture(picture, FileName, QString());
      ImgProc_AlphaFromColorKey(picture, ALPHA_OPAQUE, 0, 0);
      break;
    case ObjKind_ColorKey:
      ImgIO_LoadPicture(picture, FileName, QString());
      // The top left pixel supplies the key colour.
      ImgProc_AlphaFromColorKey(picture, ALPHA_OPAQUE, 1, picture.PixelColor(0, 0));
      break;
    case ObjKind_Png32:
      if (png) {
        ImgIO_LoadPng32(picture, FileName);
        if (picture.Width() == 0) {
          ShowMessage(QStringLiteral("Not a Valid 32bit Image"));
          return false;
        }
      }
      break;
    case ObjKind_Bmp32:
      if (bmp) ImgIO_LoadBmp32(picture, FileName);
      break;
    case ObjKind_PsdLayer:
      if (psd && View && LayerIndex >= 0 && LayerIndex < View->LayersCount()) {
        const TIELayer& layer = View->Layers[size_t(LayerIndex)];
        Objects_IELayerToBitmap(layer, picture);
        // A named layer overrides the file's base name, so objects from one file can be told
        // apart.
        if (!layer.Name.isEmpty()) name = layer.Name;
      }
      break;
    default:
      break;
  }
  Size = int64_t(picture.Width()) * picture.Height() * 4;
  // A kind that does not fit the file gives no picture: an empty object could never be pasted
  // or read back, so nothing is stored.
  if (picture.Empty()) return false;
  bool result = false;
  if (AsCurrent) {
    SetObjectAt(-1, name, &picture, TPoint{0, 0});
    result = true;
  }
  if (ToRepository) result = AddItem(name, picture, TPoint{0, 0});
  // The picture is local to this call, so a callback that wants to keep it must copy it.
  if (Progress) Progress(Form, picture, name, LayerIndex, FileName);
  return result;
}

// The limit is tested after an object is stored, so the one that crosses it is kept: with a limit
// of 100 and a total of 98, an object of 3 is added, the total becomes 101 and the import stops
// with the message. Existing items count by stream size, new ones by uncompressed size.
void TKavroObject_Container::ImportFiles(const QStringList& Files, Byte Kind, QObject* Form,
                                         const TObjectImportProgress& Progress, bool ClearFirst, int64_t LimitMB) {
  if (ClearFirst) Clear();
  int64_t total = 0;
  for (const auto& item : Items) total += RoundedMB(item->Stream->Size());
  bool overflow = false;
  for (const QString& file : Files) {
    std::unique_ptr<TImageEnView> view;
    if (Kind == ObjKind_PsdLayer && HasExtension(file, "psd")) view = ImgIO_CreateViewFromFile(file);
    if (total > LimitMB) {
      overflow = true;
      break;
    }
    // A layered picture gives one object a layer, its bottom layer skipped.
    const int32_t first = view ? 1 : 0;
    // Four layers give 1 to 3; a view with a single layer gives an empty range and no object.
    // Without a view the loop runs once, for the file itself.
    const int32_t last = view ? view->LayersCount() - 1 : 0;
    for (int32_t layer = first; layer <= last && !overflow; ++layer) {
      int64_t size = 0;
      // With a Progress callback the repository is bypassed and ImportFile returns false, so the
      // total grows only by what was stored here.
      if (ImportFile(false, !Progress, file, Kind, layer, size, Form, Progress, view.get())) {
        total += RoundedMB(size);
        overflow = total > LimitMB;
      }
    }
    if (overflow) break;
  }
  if (overflow)
    Application_MessageBox(QStringLiteral("Too many objects in memory or Objects are Too Large to be stored, some "
                                          "objects could not be imported into the Repository!"),
                           QString(), MB_OK);
}

void TKavroObject_Container::ExportToFile(const QString& FileName, int32_t Index, Byte Kind) {
  if (IsEmpty(Index)) return;
  TKavroObject obj;
  // A private copy is needed because the double-width conversion rewrites the picture in place.
  if (!GetObject(Index, false, obj)) return;
  std::unique_ptr<TBitmap> picture(obj.Bitmap);
  if (Kind == ObjKind_KavroObject) {
    ImgProc_AlphaToRightHalf(*picture);
    picture->SaveToFile(FileName);
  } else if (Kind == ObjKind_Png32 || Kind == ObjKind_Bmp32) {
    // The file name's extension, not Kind, decides between the two formats.
    if (HasExtension(FileName, "png")) ImgIO_SavePng32(*picture, FileName);
    else picture->SaveToFile(FileName);
  }
}

// Only the picture streams are written; names, positions and check marks are not, which is why
// LoadFromFile gives each object the name "obj" and position 0, 0.
void TKavroObject_Container::SaveToFile(const QString& FileName) {
  TKavroObject_IOFormatHandler handler;
  for (const auto& item : Items) {
    TPicBlock block;
    block.DataStream->CopyFrom(*item->Stream, 0);
    handler.AddBlock(block);
  }
  handler.SaveToFile(FileName);
}

void TKavroObject_Container::LoadFromFile(const QString& FileName) {
  TKavroObject_IOFormatHandler handler;
  if (!handler.LoadFromFile(FileName)) return;
  // Checked before the first item is added, so a damaged file leaves the repository unchanged.
  // Loaded objects are appended to those already present.
  if (handler.Damaged)
    throw EReadError(QStringLiteral("The objects file \"%1\" is damaged; no objects were loaded.").arg(FileName));
  for (int32_t i = 0; i < handler.BlockCount(); ++i)
    AddItemFromStream(QStringLiteral("obj"), *handler.GetBlock(i)->DataStream, TPoint{0, 0});
}

void Objects_IELayerToBitmap(const TIELayer& Layer, TBitmap& Bitmap) {
  TBitmap colour;
  colour.Assign(Layer.Bitmap.VclBitmap());
  colour.SetPixelFormat(pf24bit);
  TBitmap alpha;
  // The mask starts all white, and a layer without an alpha channel keeps it that way.
  ImgProc_InitGrey8(alpha, colour.Width(), colour.Height());
  if (Layer.Bitmap.HasAlphaChannel())
    for (int32_t y = 0; y < alpha.Height(); ++y) {
      const uint8_t* a = Layer.Bitmap.AlphaLine(y);
      std::copy(a, a + alpha.Width(), alpha.ScanLine(y));
    }
  ImgProc_AlphaFromMask(colour, alpha, 1);
  Bitmap.Assign(colour);
}
