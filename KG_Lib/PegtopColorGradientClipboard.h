#pragma once
// Gradients on the clipboard: the bytes of a ".gdt" gradient stream under a private MIME type.
class TPegtopCustomColorGradient;

extern const char* const GradientClipboard_MimeType;

void GradientClipboard_Copy(const TPegtopCustomColorGradient& gradient);
bool GradientClipboard_CanPaste();
// False when the clipboard holds no gradient; a damaged one raises EStreamError and changes nothing.
bool GradientClipboard_Paste(TPegtopCustomColorGradient& gradient);
