#pragma once
// The row loop shared by the editor's operations (included by their sources only).
#include "KG_Lib/BitmapEditor.h"
#include "platform/vcl/Bitmap.h"

template <class Body>
void BE_ForEachRow(Tbitmapeditor& editor, const TbeOpFrame& f, bool guarded, Body&& body) {
  TbeProgressScope done(editor);
  auto loop = [&] {
    for (int32_t y = f.Y0; y <= f.Y1; ++y) {
      editor.ReportRowProgress(y, f.Y0, f.Y1);
      body(y, f.Bitmap->ScanLine(y));
    }
  };
  if (!guarded) {
    loop();
    return;
  }
  try {
    loop();
  } catch (...) {
    // A guarded operation stops silently; the rows already processed keep their new values.
  }
}
