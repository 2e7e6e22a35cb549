/*
 * Carries one gradient through the clipboard as the bytes its own SaveToStream writes, so pasting
 * is an ordinary load from memory.
 */
#include "KG_Lib/PegtopColorGradientClipboard.h"

#include "KG_Lib/PegtopColorGradients.h"
#include "platform/vcl/Clipboard.h"
#include "platform/vcl/Streams.h"

const char* const GradientClipboard_MimeType = "application/x-kavro-color-gradient";

void GradientClipboard_Copy(const TPegtopCustomColorGradient& gradient) {
  TMemoryStream stream;
  gradient.SaveToStream(stream);
  Clipboard_SetData(QString::fromLatin1(GradientClipboard_MimeType),
                    QByteArray(reinterpret_cast<const char*>(stream.Memory()), qsizetype(stream.Size())));
}

bool GradientClipboard_CanPaste() { return Clipboard_HasFormat(QString::fromLatin1(GradientClipboard_MimeType)); }

bool GradientClipboard_Paste(TPegtopCustomColorGradient& gradient) {
  QByteArray bytes;
  if (!Clipboard_GetData(QString::fromLatin1(GradientClipboard_MimeType), bytes)) return false;
  TMemoryStream stream;
  stream.WriteBuffer(bytes.constData(), bytes.size());
  // Writing leaves the position at the end, so the load has to start from 0 again; an exception it
  // raises passes on to the caller.
  stream.SetPosition(0);
  gradient.LoadFromStream(stream, 0);
  return true;
}
