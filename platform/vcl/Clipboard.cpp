/*
 * Puts bytes and pictures on the Qt clipboard and reads them back; without a GUI application the
 * setters do nothing and the queries return false.
 */
#include "platform/vcl/Clipboard.h"

#include <QtCore/QMimeData>
#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>
#include <QtGui/QImage>

#include "platform/vcl/Bitmap.h"

namespace {
// Without a GUI application there is no clipboard to talk to.
QClipboard* SystemClipboard() {
  // The cast also gives null when there is no application object at all, so one test covers both
  // cases.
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
  // Clipboard_HasFormat has just found both the clipboard and its data, so neither pointer is
  // tested again.
  data = QGuiApplication::clipboard()->mimeData()->data(mimeType);
  return true;
}

void Clipboard_SetBitmap(const TBitmap& bitmap) {
  QClipboard* clipboard = SystemClipboard();
  if (clipboard) clipboard->setImage(BitmapToQImage(bitmap));
}

bool Clipboard_HasBitmap() {
  QClipboard* clipboard = SystemClipboard();
  const QMimeData* mime = clipboard ? clipboard->mimeData() : nullptr;
  return mime && mime->hasImage();
}

bool Clipboard_GetBitmap(TBitmap& bitmap) {
  if (!Clipboard_HasBitmap()) return false;
  const QImage image = QGuiApplication::clipboard()->image();
  // Data can be announced as an image and still not convert to one; this check comes before the
  // bitmap is touched.
  if (image.isNull() || image.width() < 1 || image.height() < 1) return false;
  QImageToBitmap(image, bitmap);
  bitmap.SetPixelFormat(pf24bit);
  return true;
}
