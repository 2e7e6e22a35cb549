#pragma once
// The system clipboard for private formats: bytes under a MIME type.
#include <QtCore/QByteArray>
#include <QtCore/QString>

// Replaces the clipboard's contents with Data under MimeType.
void Clipboard_SetData(const QString& mimeType, const QByteArray& data);
bool Clipboard_HasFormat(const QString& mimeType);
// False (and Data left alone) when the clipboard holds nothing under MimeType.
bool Clipboard_GetData(const QString& mimeType, QByteArray& data);
