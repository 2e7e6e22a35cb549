#pragma once
// The row loop shared by the editor's operations (included by their sources only).
#include "KG_Lib/BitmapEditor.h"
#include "platform/vcl/Bitmap.h"
#include "platform/vcl/RowBands.h"

template <class Body>
void BE_ForEachRow(Tbitmapeditor& editor, const TbeOpFrame& f, bool guarded, Body&& body) {
  TbeProgressScope done(editor);
  auto loop = [&] {
    // Rows in bands on several threads, unless someone follows the progress row by row. A body
    // changes its own row only.
    if (!editor.OnProgress) {
      BE_ParallelRows(f.Y0, f.Y1, int64_t(f.X1 - f.X0 + 1) * f.BytesPerPixel * 4, [&](int32_t y0, int32_t y1) {
        for (int32_t y = y0; y <= y1; ++y) body(y, f.Bitmap->ScanLine(y));
      });
      return;
    }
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
