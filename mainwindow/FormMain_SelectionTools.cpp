// What the canvas's selection tools make of what the user drew: a shape picture merged into the
// selection in the mode of the selection-mode box, and the selected cells turned into the mask.
#include <algorithm>

#include "document/KavroMask.h"
#include "document/Kavro_Editor_Functions.h"
#include "document/Kavro_Editor_ImageProcessing.h"
#include "document/Kavro_Editor_Project_Types.h"
#include "document/Kavro_Editor_Undo.h"
#include "document/GlobalHelpers.h"
#include "document/Kavro_Output.h"
#include "mainwindow/FormMain.h"
#include "mainwindow/ShapeTools.h"
#include "platform/vcl/Bitmap.h"
#include "platform/vcl/Streams.h"

// Turns what was drawn into the selection mask, where 0 marks a selected pixel and 255 an
// unselected one. Cells go through PrepareCellsForMode, which clears or keeps the grid, and
// CellsToMask, which writes the marked cells into a copy of the mask. A drawn shape goes through
// CombineSelection, which reads it from G_MemStream1 and merges it pixel by pixel. Both paths end
// by handing the result to SetMaskBitmap, setting Active and refreshing the commands.
void TFormMain_Kavro::ClearMaskCells() {
  if (!G_Mask || !G_CurrentProject) return;
  for (size_t x = 0; x < G_Mask->Cells.size() && x < size_t(G_CurrentProject->CanvasWidth); ++x)
    std::fill_n(G_Mask->Cells[x].begin(), std::min(G_Mask->Cells[x].size(), size_t(G_CurrentProject->CanvasHeight)), uint8_t(0));
}

void TFormMain_Kavro::PrepareCellsForMode(int32_t Mode) {
  // Modes 1 and 3 keep the cells marked earlier, so new ones join them.
  if (Mode != 1 && Mode != 3) ClearMaskCells();
}

void TFormMain_Kavro::SetWorkAreaCells() {
  if (!G_Mask) return;
  const TWorkArea& a = G_WorkArea;
  // Right and Bottom are exclusive and the area is clipped to the grid: Left -5 and Right 3 mark
  // columns 0, 1 and 2.
  for (int32_t x = std::max(0, a.WorkArea_Left); x < a.WorkArea_Right && size_t(x) < G_Mask->Cells.size(); ++x)
    for (int32_t y = std::max(0, a.WorkArea_Top); y < a.WorkArea_Bottom && size_t(y) < G_Mask->Cells[size_t(x)].size(); ++y)
      G_Mask->Cells[size_t(x)][size_t(y)] = 1;
}

void TFormMain_Kavro::CellsToMask(int32_t Mode) {
  if (!G_Mask || !G_Output || !G_Output->Background) return;
  // A selection made in this session counts even before its file is written.
  const bool made = Mask_TempFileExists() || G_Mask->Active;
  if (!made && Mode == 2) return;
  if (!made && Mode == 1) Mode = 0;
  const int32_t W = G_Output->Background->Width(), H = G_Output->Background->Height();
  if (Mode == 0 || !G_Mask->MaskBitmap) G_Mask->InitBitmap(W, H);
  TBitmap picture;
  picture.Assign(*G_Mask->MaskBitmap);
  // The loops below write up to W by H, so the copy must have that size.
  if (picture.Width() != W || picture.Height() != H) picture.SetSize(W, H);
  for (int32_t x = 0; x < W && size_t(x) < G_Mask->Cells.size(); ++x)
    for (int32_t y = 0; y < H && size_t(y) < G_Mask->Cells[size_t(x)].size(); ++y)
      if (G_Mask->Cells[size_t(x)][size_t(y)] == 1) picture.ScanLine(y)[x] = Mode == 2 ? 255 : 0;
  G_Mask->SetMaskBitmap(&picture, false, Mode != 0);
  G_Mask->Active = true;
  UpdateSelectionCommands();
}

void TFormMain_Kavro::CombineSelection(int32_t Mode) {
  if (!G_Mask || !G_Output || !G_Output->Background || !G_MemStream1) return;
  const bool made = (Mask_TempFileExists() || G_Mask->Active) && G_Mask->MaskBitmap && !G_Mask->MaskBitmap->Empty();
  if (!made && (Mode == 2 || Mode == 4)) return;
  if (!made) Mode = 0;
  // Saved before the mask is replaced, and after the early returns, so a refused call adds no undo
  // step.
  SelUndo_SaveMask();
  const int32_t W = G_Output->Background->Width(), H = G_Output->Background->Height();
  TBitmap base;
  if (Mode == 0)
    ImgProc_InitGrey8(base, W, H);
  else
    base.Assign(*G_Mask->MaskBitmap);
  TBitmap shape;
  G_MemStream1->SetPosition(0);
  shape.LoadFromStream(*G_MemStream1);
  G_MemStream1->Clear();
  shape.SetPixelFormat(pf24bit);
  // The smallest size bounds the loops; a smaller shape or mask would otherwise be read or written
  // past its rows.
  const int32_t w = std::min({W, base.Width(), shape.Width()}), h = std::min({H, base.Height(), shape.Height()});
  for (int32_t y = 0; y < h; ++y) {
    uint8_t* a = base.ScanLine(y);
    const uint8_t* b = shape.ScanLine(y);
    // Byte 2 of a 24-bit pixel is red, as the bytes run blue, green, red: x = 4 reads byte 14.
    for (int32_t x = 0; x < w; ++x) a[x] = Selection_CombinePixel(Mode, a[x], b[size_t(x) * 3 + 2]);
  }
  G_Mask->SetMaskBitmap(&base, false, true);
  G_Mask->Active = true;
  UpdateSelectionCommands();
}
