#pragma once
// The system clipboard: private formats as bytes under a MIME type, and pictures.
#include <QtCore/QByteArray>
#include <QtCore/QString>

class TBitmap;

// Replaces the clipboard's contents with Data under MimeType.
void Clipboard_SetData(const QString& mimeType, const QByteArray& data);
bool Clipboard_HasFormat(const QString& mimeType);
// False (and Data left alone) when the clipboard holds nothing under MimeType.
bool Clipboard_GetData(const QString& mimeType, QByteArray& data);
// Replaces the clipboard's contents with the picture's colours.
void Clipboard_SetBitmap(const TBitmap& bitmap);
bool Clipboard_HasBitmap();
// The clipboard's picture as 24 bits; false (Bitmap left alone) when it holds none.
bool Clipboard_GetBitmap(TBitmap& bitmap);
