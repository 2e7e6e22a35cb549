#pragma once
// The program-wide objects container: the current object (index -1) that the next paste uses,
// one staging object (index -2), and the repository (indexes 0..n-1) whose pictures are held as
// BMP file images. Imports picture files as objects, exports one object, and saves and loads the
// repository as an objects collection file (.ocf).
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "document/KavroObject.h"
#include "platform/vcl/Types.h"

class QObject;
class TBitmap;
struct TIELayer;
class TImageEnView;
class TMemoryStream;
class TStream;

class TKavroObjectRep_Item {
 public:
  TKavroObjectRep_Item();
  ~TKavroObjectRep_Item();

  QString Name = QStringLiteral("obj");
  // The picture as a complete BMP file.
  std::unique_ptr<TMemoryStream> Stream;
  int32_t X = 0;
  int32_t Y = 0;
  // The repository window's thumbnail check box.
  bool Checked = true;
};

class TKavroObject_Container;
using TObjectContainerNotify = std::function<void(TKavroObject_Container* Sender)>;
// Hands an imported picture to the caller instead of storing it (pictures imported as layers);
// the callback copies what it needs.
using TObjectImportProgress = std::function<void(QObject* Form, TBitmap& Picture, const QString& Name,
                                                 int32_t LayerIndex, const QString& FileName)>;

// Import and export kinds (shared with the objects dialogs).
enum : Byte {
  ObjKind_ByExtension = 0,
  ObjKind_KavroObject = 1,    // .obf: 24-bit, double width, transparency as grey on the right
  ObjKind_Opaque = 2,
  ObjKind_ColorKey = 3,       // the top-left pixel's colour becomes transparent
  ObjKind_Png32 = 4,
  ObjKind_Bmp32 = 5,
  ObjKind_PsdLayer = 6,
};

class TKavroObject_Container {
 public:
  TKavroObject_Container();
  ~TKavroObject_Container();
  TKavroObject_Container(const TKavroObject_Container&) = delete;
  TKavroObject_Container& operator=(const TKavroObject_Container&) = delete;

  std::unique_ptr<TKavroObjectRep_Item> StagingItem;
  // Shared, named "obj", its Bitmap the container's own.
  TKavroObject Current;
  bool HasCurrent = false;
  std::vector<std::unique_ptr<TKavroObjectRep_Item>> Items;
  TObjectContainerNotify OnCurrentObjectChanged;
  TObjectContainerNotify OnCurrentObjectCleared;

  int32_t Count() const { return int32_t(Items.size()); }
  // The staging item for -2, the repository item for 0..n-1, nullptr otherwise.
  TKavroObjectRep_Item* ItemAt(int32_t Index) const;
  bool IsEmpty(int32_t Index) const;
  // For -1 with Shared, Obj becomes the current record (its bitmap the container's); for -1
  // without, Obj gets only a new copy of the current picture. For an item, Obj gets its name,
  // position, checked flag and a new bitmap read from its stream. A new bitmap belongs to the
  // caller. False (Obj unchanged) for an index that names nothing.
  bool GetObject(int32_t Index, bool Shared, TKavroObject& Obj);
  // Pictures that are not 32 bits are taken as the double-width form. Keeps Checked.
  void SetObject(int32_t Index, const TKavroObject& Obj);
  void SetObjectAt(int32_t Index, const QString& Name, TBitmap* Bitmap, TPoint Position);
  void SetObjectImage(int32_t Index, const QString& Name, TBitmap* Bitmap);
  void SetObjectBitmap(int32_t Index, TBitmap* Bitmap);
  void SetChecked(int32_t Index, bool Value);
  void GetPosition(int32_t Index, TPoint& Point) const;
  void GetName(int32_t Index, QString& Name) const;

  // False, and the list as it was, when anything fails.
  bool AddItem(const QString& Name, const TBitmap& Bitmap, TPoint Position);
  bool AddItemFromStream(const QString& Name, TStream& Stream, TPoint Position);
  bool AddCurrentToRepository();
  bool AddStagedToRepository();
  void Delete(int32_t Index);
  void MakeCurrent(int32_t Index);
  void Clear();
  void NotifyCurrentCleared();

  bool ImportFile(bool AsCurrent, bool ToRepository, const QString& FileName, Byte Kind, int32_t LayerIndex,
                  int64_t& Size, QObject* Form, const TObjectImportProgress& Progress, TImageEnView* View);
  void ImportFiles(const QStringList& Files, Byte Kind, QObject* Form, const TObjectImportProgress& Progress,
                   bool ClearFirst, int64_t LimitMB);
  void ExportToFile(const QString& FileName, int32_t Index, Byte Kind);

  void SaveToFile(const QString& FileName);
  // Appends the file's objects. A file of another kind adds nothing; a damaged one raises
  // EReadError and adds nothing; a missing one raises EFOpenError.
  void LoadFromFile(const QString& FileName);

 private:
  std::unique_ptr<TBitmap> CurrentBitmap;
};

// The layer's colour and its alpha channel as one 32-bit picture.
void Objects_IELayerToBitmap(const TIELayer& Layer, TBitmap& Bitmap);

extern std::unique_ptr<TKavroObject_Container> G_ObjectContainer;
