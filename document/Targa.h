#pragma once
// The program's own TGA picture class: writes uncompressed 24-bit true-colour TGA files, rows
// bottom-up. Pictures are read through the imaging IO layer instead.
#include <QtCore/QString>
#include <functional>
#include <memory>

class TBitmap;
class TStream;

class TTarga {
 public:
  TTarga();
  ~TTarga();
  TTarga(const TTarga&) = delete;
  TTarga& operator=(const TTarga&) = delete;

  // The picture, always 32 bits per pixel (blue, green, red, a fourth byte).
  TBitmap& Image() { return *ImageBitmap; }
  // Takes a copy of Bitmap as the picture, set to 32 bits per pixel (no colour changes).
  void AssignImage(const TBitmap& Bitmap);
  // The transparency picture: takes a copy of Bitmap when it differs from the one held (nullptr
  // clears it), then fires OnChange.
  void SetAlphaBitmap(const TBitmap* Bitmap);
  const TBitmap& AlphaBitmap() const { return *Alpha; }

  // The 18-byte header, then the rows from the bottom up, three bytes a pixel.
  void SaveToStream(TStream& Stream);
  // Through a temporary file renamed into place; stream errors reach the caller.
  void SaveToFile(const QString& FileName);

  std::function<void(TTarga* Sender)> OnChange;

 private:
  std::unique_ptr<TBitmap> ImageBitmap;
  std::unique_ptr<TBitmap> Alpha;
};
