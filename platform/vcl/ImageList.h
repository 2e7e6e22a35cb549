#pragma once
// A list of same-sized pictures drawn by index, as the class library's image list.
#include <QtGui/QPixmap>
#include <cstdint>
#include <vector>

class QPainter;

class TImageList {
 public:
  explicit TImageList(int32_t width = 16, int32_t height = 16) : Width(width), Height(height) {}

  int32_t Width;
  int32_t Height;

  int32_t Count() const { return int32_t(Images.size()); }
  // Appends a picture (scaled to the list's size when it differs); returns its index.
  int32_t Add(const QPixmap& picture);
  void Clear() { Images.clear(); }
  QPixmap GetPicture(int32_t index) const;
  // Draws picture Index with its top-left corner at (X, Y); greyed when not Enabled. An index the
  // list does not hold draws nothing.
  void Draw(QPainter& painter, int32_t X, int32_t Y, int32_t Index, bool Enabled = true) const;

 private:
  std::vector<QPixmap> Images;
};
