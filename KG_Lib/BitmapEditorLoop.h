#pragma once
// The row loop shared by the editor's operations (included by their sources only).
#include "KG_Lib/BitmapEditor.h"
#include "KG_Lib/ColourMemo.h"
#include "platform/vcl/Bitmap.h"
#include "platform/vcl/RowBands.h"

// Body(y0, y1) over the frame's rows: in bands on several threads, unless someone follows the
// progress row by row (then a row at a time). A body changes its own rows only.
template <class Body>
void BE_ForEachBand(Tbitmapeditor& editor, const TbeOpFrame& f, bool guarded, Body&& body) {
  TbeProgressScope done(editor);
  auto loop = [&] {
    if (!editor.OnProgress) {
      BE_ParallelRows(f.Y0, f.Y1, int64_t(f.X1 - f.X0 + 1) * f.BytesPerPixel * 4, body);
      return;
    }
    for (int32_t y = f.Y0; y <= f.Y1; ++y) {
      editor.ReportRowProgress(y, f.Y0, f.Y1);
      body(y, y);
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

template <class Body>
void BE_ForEachRow(Tbitmapeditor& editor, const TbeOpFrame& f, bool guarded, Body&& body) {
  BE_ForEachBand(editor, f, guarded, [&](int32_t y0, int32_t y1) {
    for (int32_t y = y0; y <= y1; ++y) body(y, f.Bitmap->ScanLine(y));
  });
}

// Body(p) for every pixel of the frame, for bodies whose new colour bytes (B, G, R) depend on
// those bytes alone: each band remembers the results by colour.
template <class Body>
void BE_ForEachPixelByColour(Tbitmapeditor& editor, const TbeOpFrame& f, bool guarded, Body&& body) {
  BE_ForEachBand(editor, f, guarded, [&](int32_t y0, int32_t y1) {
    TColourMemo memo(int64_t(y1 - y0 + 1) * (f.X1 - f.X0 + 1));
    for (int32_t y = y0; y <= y1; ++y) {
      uint8_t* row = f.Bitmap->ScanLine(y);
      for (uint8_t* p = row + f.X0 * f.BytesPerPixel; p <= row + f.X1 * f.BytesPerPixel; p += f.BytesPerPixel)
        memo.Apply(p, body);
    }
  });
}
