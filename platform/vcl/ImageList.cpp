/*
 * Pictures are brought to the list's size as they are added, so lookup and drawing only have to
 * check the index.
 */
#include "platform/vcl/ImageList.h"

#include <QtGui/QPainter>
#include <QtWidgets/QApplication>
#include <QtWidgets/QStyle>
#include <QtWidgets/QStyleOption>

int32_t TImageList::Add(const QPixmap& picture) {
  if (picture.width() != Width || picture.height() != Height)
    Images.push_back(picture.scaled(Width, Height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
  else
    Images.push_back(picture);
  return Count() - 1;
}

// An index outside the list gives a null pixmap.
QPixmap TImageList::GetPicture(int32_t index) const {
  return index >= 0 && index < Count() ? Images[size_t(index)] : QPixmap();
}

void TImageList::Draw(QPainter& painter, int32_t X, int32_t Y, int32_t Index, bool Enabled) const {
  if (Index < 0 || Index >= Count()) return;
  const QPixmap& pm = Images[size_t(Index)];
  if (Enabled) {
    painter.drawPixmap(X, Y, pm);
    return;
  }
  // The style makes the greyed picture from the application's palette at each call; nothing is
  // kept here.
  QStyleOption opt;
  opt.palette = QApplication::palette();
  painter.drawPixmap(X, Y, QApplication::style()->generatedIconPixmap(QIcon::Disabled, pm, &opt));
}
