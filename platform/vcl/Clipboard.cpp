#include "platform/vcl/Clipboard.h"

#include <QtCore/QMimeData>
#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>
#include <QtGui/QImage>

#include "platform/vcl/Bitmap.h"

namespace {
// Without a GUI application there is no clipboard to talk to.
QClipboard* SystemClipboard() {
  return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) ? QGuiApplication::clipboard() : nullptr;
}
}  // namespace

void Clipboard_SetData(const QString& mimeType, const QByteArray& data) {
  QClipboard* clipboard = SystemClipboard();
  if (!clipboard) return;
  auto* mime = new QMimeData;
  mime->setData(mimeType, data);
  clipboard->setMimeData(mime);  // the clipboard takes ownership
}

bool Clipboard_HasFormat(const QString& mimeType) {
  QClipboard* clipboard = SystemClipboard();
  const QMimeData* mime = clipboard ? clipboard->mimeData() : nullptr;
  return mime && mime->hasFormat(mimeType);
}

bool Clipboard_GetData(const QString& mimeType, QByteArray& data) {
  if (!Clipboard_HasFormat(mimeType)) return false;
  data = QGuiApplication::clipboard()->mimeData()->data(mimeType);
  return true;
}

void Clipboard_SetBitmap(const TBitmap& bitmap) {
  QClipboard* clipboard = SystemClipboard();
  if (clipboard) clipboard->setImage(BitmapToQImage(bitmap));
}

namespace {
// Programs put pictures on the clipboard under their own image types; Qt's image covers the
// common ones, the rest are decoded from their bytes.
QImage ClipboardImage() {
  QClipboard* clipboard = SystemClipboard();
  const QMimeData* mime = clipboard ? clipboard->mimeData() : nullptr;
  if (!mime) return {};
  if (mime->hasImage()) {
    const QImage image = qvariant_cast<QImage>(mime->imageData());
    if (!image.isNull()) return image;
  }
  for (const QString& format : mime->formats()) {
    if (!format.startsWith(QLatin1String("image/"))) continue;
    const QImage image = QImage::fromData(mime->data(format));
    if (!image.isNull()) return image;
  }
  return {};
}
}  // namespace

bool Clipboard_HasBitmap() {
  QClipboard* clipboard = SystemClipboard();
  const QMimeData* mime = clipboard ? clipboard->mimeData() : nullptr;
  if (!mime) return false;
  if (mime->hasImage()) return true;
  for (const QString& format : mime->formats())
    if (format.startsWith(QLatin1String("image/"))) return true;
  return false;
}

bool Clipboard_GetBitmap(TBitmap& bitmap) {
  const QImage image = ClipboardImage();
  if (image.isNull()) return false;
  TBitmap picture;
  QImageToBitmap(image.convertToFormat(QImage::Format_RGB32), picture, false);
  picture.SetPixelFormat(pf24bit);
  bitmap.Assign(picture);
  return true;
}
