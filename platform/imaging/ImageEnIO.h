#pragma once
// The imaging pack's reader and writer object: reads a picture file into the attached picture and
// fills its parameters, writes the attached picture by the file's extension with them.
#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <cstdint>
#include <vector>

#include "platform/imaging/IEBitmap.h"
#include "platform/imaging/IOParams.h"

namespace IECodec {
struct TBytePiece;
}

class TBitmap;
class TImageEnView;

class TImageEnIO {
 public:
  TImageEnIO() = default;
  explicit TImageEnIO(TIEBitmap* picture) : IEBitmap(picture) {}
  explicit TImageEnIO(TBitmap* bitmap) : Bitmap(bitmap) {}

  void AttachedIEBitmap(TIEBitmap* picture) { IEBitmap = picture; Bitmap = nullptr; }
  void AttachedBitmap(TBitmap* bitmap) { Bitmap = bitmap; IEBitmap = nullptr; }
  // Reading fills the view's layers (see TImageEnView::IO).
  void AttachedView(TImageEnView* view) { View = view; }

  TIOParams Params;
  // What transparent areas become when the picture is read into a platform bitmap.
  TColor Background = clWhite;
  // While set, an embedded RGB colour profile is applied on reading (pixels end in sRGB).
  bool ColorManagement = false;
  // The pixel layers of the last layered file read with Params.PSD_LoadLayers (bottom first).
  std::vector<TIELayer> Layers;

  // Reading by the file's extension; a file whose bytes plainly belong to another known format is
  // read as that format. Raise EFOpenError when the file cannot be opened and EInvalidGraphic
  // (""<file>" cannot be opened: <reason>"; EPictureTooLarge beyond the free memory) when it cannot
  // be decoded; the attached picture is then unchanged.
  void LoadFromFile(const QString& fileName);
  // Reading by the file's bytes alone.
  void LoadFromFileAuto(const QString& fileName);
  // Only the parameters (size, depth, frame count, metadata); no pixels are decoded.
  void ParamsFromFile(const QString& fileName);
  // Reading from memory; ioUnknown finds the format from the bytes.
  void LoadFromBuffer(const uint8_t* data, size_t size, TIOFileType type = ioUnknown, const QString& name = {});
  void ParamsFromBuffer(const uint8_t* data, size_t size, TIOFileType type = ioUnknown, const QString& name = {});
  // A file read once into memory (EFOpenError as LoadFromFile), then read from those bytes as
  // LoadFromFile and ParamsFromFile read the file.
  static QByteArray ReadFile(const QString& fileName);
  void LoadFromFileBytes(const QByteArray& data, const QString& fileName);
  void ParamsFromFileBytes(const QByteArray& data, const QString& fileName);

  // Writing by the extension, through a temporary file renamed into place. Raises
  // EInvalidGraphic ("Cannot write picture ...") for an extension the pack does not write and
  // EFCreateError when the file cannot be written. The parameters then show what was written
  // (depth, palette).
  void SaveToFile(const QString& fileName);
  // The bytes of a file of this type (PNM kind and JPEG 2000 form from the extension given).
  QByteArray SaveToBuffer(const QString& extensionOrFileName);

  // Writes the EXIF (and, for JPEG, the IPTC) parameters into an existing JPEG or TIFF file in
  // place; other files are left alone.
  void InjectMetadata(const QString& fileName, bool exif, bool iptc);

 private:
  std::vector<IECodec::TBytePiece> SavePieces(const QString& extensionOrFileName);
  void Decode(const uint8_t* data, size_t size, TIOFileType type, bool paramsOnly, const QString& name);
  TIEBitmap* IEBitmap = nullptr;
  TBitmap* Bitmap = nullptr;
  TImageEnView* View = nullptr;
};
