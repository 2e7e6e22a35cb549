/*
 * Keeps a selection both as a grey picture and as a grid of cells, and keeps the two in step. A
 * new picture goes through SetMaskBitmap, which stores it, writes the temporary file when needed
 * and has FillCells turn grey values into cells; Changed then recomputes Bounds and fires the
 * event. Resizing, moving and rotating cut the selected box out of the picture, alter it and send
 * the result down the same path. These commands and Clear find the selection through Bounds, so it
 * must be current when they run.
 */
#include "document/KavroMask.h"

#include <QtCore/QFile>
#include <cmath>

#include "base/Globals.h"
#include "document/ImageIO.h"
#include "document/Kavro_Editor_ImageProcessing.h"
#include "platform/vcl/Bitmap.h"
#include "platform/vcl/FileRoad.h"
#include "platform/vcl/SysUtils.h"

std::unique_ptr<TKavroMask> G_Mask;
TKavroWorkMask G_WorkMask;

namespace {

// The name is joined on without a separator, so G_InstanceTempFolder has to end with one.
QString MaskTempFileName() { return G_InstanceTempFolder + QStringLiteral("maskobj.bmp"); }

}  // namespace

bool Mask_TempFileExists() { return FileRoad_Exists(MaskTempFileName()); }

// Starts from an inside-out box so that the first cell found sets all four edges. In a 4 x 3 grid
// the start is (3, 2, 0, 0); cell (1, 2) makes it (1, 2, 1, 2) and cell (2, 0) widens it to (1, 0,
// 2, 2).
void Mask_CellsBounds(const TMaskArray& Cells, int32_t& Left, int32_t& Top, int32_t& Right, int32_t& Bottom) {
  const int32_t columns = int32_t(Cells.size());
  const int32_t rows = columns > 0 ? int32_t(Cells[0].size()) : 0;
  Left = columns - 1;
  Top = rows - 1;
  Right = 0;
  Bottom = 0;
  for (int32_t x = 0; x < columns; ++x) {
    const std::vector<uint8_t>& column = Cells[size_t(x)];
    for (int32_t y = 0; y < int32_t(column.size()); ++y) {
      if (column[size_t(y)] == 0) continue;
      Left = std::min(Left, x);
      Right = std::max(Right, x);
      Top = std::min(Top, y);
      Bottom = std::max(Bottom, y);
    }
  }
}

TKavroMask::TKavroMask() : MaskBitmap(std::make_unique<TBitmap>()) {}

TKavroMask::~TKavroMask() = default;

void TKavroMask::SetSize(int32_t AWidth, int32_t AHeight, bool ClearFirst, bool DoInitBitmap, bool AActive) {
  Width = AWidth;
  Height = AHeight;
  // Clearing comes before the resize because Bounds still describes the old grid.
  if (ClearFirst) Clear();
  Cells.resize(size_t(std::max(0, AWidth)));
  for (std::vector<uint8_t>& column : Cells) column.resize(size_t(std::max(0, AHeight)), 0);
  if (DoInitBitmap) InitBitmap(AWidth, AHeight);
  Active = AActive;
}

void TKavroMask::InitBitmap(int32_t AWidth, int32_t AHeight) { ImgProc_InitGrey8(*MaskBitmap, AWidth, AHeight); }

// Visits only the cells inside Bounds, so cells set outside it stay set. The loops also stop at
// the grid's edge, since SetSize can shrink the grid without adjusting Bounds.
void TKavroMask::Clear() {
  Contour.clear();
  for (int32_t x = std::max(0, Bounds.Left); x <= Bounds.Right && x < int32_t(Cells.size()); ++x) {
    std::vector<uint8_t>& column = Cells[size_t(x)];
    for (int32_t y = std::max(0, Bounds.Top); y <= Bounds.Bottom && y < int32_t(column.size()); ++y)
      column[size_t(y)] = 0;
  }
  Bounds = TInclusiveRect{};
}

void TKavroMask::SaveTemp() { MaskBitmap->SaveToFile(MaskTempFileName()); }

void TKavroMask::UpdateBounds() {
  if (Cells.empty() || Cells[0].empty()) {
    Bounds = TInclusiveRect{};
    return;
  }
  Mask_CellsBounds(Cells, Bounds.Left, Bounds.Top, Bounds.Right, Bounds.Bottom);
}

void TKavroMask::Changed() {
  UpdateBounds();
  if (OnMaskChanged) OnMaskChanged(nullptr);
}

void TKavroMask::FillCells(const TBitmap& Bitmap) {
  const int32_t w = std::min(Width, Bitmap.Width()), h = std::min(Height, Bitmap.Height());
  const int32_t bpp = Bitmap.PixelFormat() == pf8bit ? 1 : (Bitmap.PixelFormat() == pf32bit ? 4 : 3);
  for (int32_t y = 0; y < h && y < int32_t(Cells.empty() ? 0 : Cells[0].size()); ++y) {
    const uint8_t* row = Bitmap.ScanLine(y);
    // Only the first byte of a pixel is tested, and only 255 means unselected: 0 and 254 both give
    // 1.
    for (int32_t x = 0; x < w && x < int32_t(Cells.size()); ++x) Cells[size_t(x)][size_t(y)] = row[x * bpp] != 255;
  }
  Changed();
}

void TKavroMask::SetMaskBitmap(const TBitmap* Bitmap, bool ASaveTemp, bool AFillCells) {
  if (!Bitmap || Bitmap->Empty()) return;
  // Invert passes the mask's own picture, which needs no copy.
  if (Bitmap != MaskBitmap.get()) MaskBitmap->Assign(*Bitmap);
  if (ASaveTemp || !Mask_TempFileExists()) SaveTemp();
  if (AFillCells) FillCells(*MaskBitmap);
  else Changed();
}

void TKavroMask::LoadFromFile(const QString& FileName, bool ASaveTemp, bool TakePictureSize) {
  TBitmap picture;
  try {
    picture.LoadFromFile(FileName);
  } catch (const EKavroError&) {
    ImgIO_LoadPicture(picture, FileName, QString());
  }
  if (picture.PixelFormat() != pf8bit) {
    picture.SetPixelFormat(pf24bit);
    ImgProc_ToGrey8(picture);
  }
  if (TakePictureSize) {
    // Neither clearing nor a blank picture is needed here: SetMaskBitmap replaces the picture and
    // refills the grid, which now has the picture's size.
    SetSize(picture.Width(), picture.Height(), false, false, Active);
    SetMaskBitmap(&picture, ASaveTemp, true);
    return;
  }
  if (picture.Width() > Width || picture.Height() > Height) ImgProc_Resize(picture, Width, Height, 5);
  TBitmap fitted;
  ImgProc_InitGrey8(fitted, Width, Height);
  // A smaller picture is centred, not enlarged: 40 x 30 in a 100 x 80 mask lands at (30, 25), and
  // the white margin stays unselected.
  fitted.Canvas().Draw((Width - picture.Width()) / 2, (Height - picture.Height()) / 2, picture);
  SetMaskBitmap(&fitted, ASaveTemp, true);
}

// Place runs before SetMaskBitmap recomputes Bounds, so it can still read the old box. With
// nothing selected it is not called and the blank picture becomes the mask.
void TKavroMask::Reshape(const std::function<TPoint(TBitmap& Part)>& Place) {
  TBitmap blank;
  ImgProc_InitGrey8(blank, MaskBitmap->Width(), MaskBitmap->Height());
  if (Bounds.Right >= Bounds.Left && Bounds.Bottom >= Bounds.Top) {
    TBitmap part;
    part.Assign(*MaskBitmap);
    const TRect box = ExclusiveOf(Bounds);
    ImgProc_Crop(part, box.Left, box.Top, box.Right, box.Bottom);
    const TPoint at = Place(part);
    blank.Canvas().Draw(at.X, at.Y, part);
  }
  SetMaskBitmap(&blank, false, true);
}

void TKavroMask::ResizeSelection(int32_t AWidth, int32_t AHeight, int32_t Filter) {
  Reshape([&](TBitmap& part) {
    const int32_t pw = part.Width(), ph = part.Height();
    ImgProc_Resize(part, AWidth, AHeight, Filter);
    // Keeps the centre in place: a box at Left 10, 20 wide, resized to 30 starts at 10 + (20 - 30)
    // / 2 = 5.
    return TPoint{Bounds.Left + (pw - AWidth) / 2, Bounds.Top + (ph - AHeight) / 2};
  });
}

void TKavroMask::ResizeSelectionPercent(double PercentX, double PercentY, int32_t Filter) {
  const int32_t w = int32_t(std::nearbyint(PercentX * Bounds.Width() / 100));
  const int32_t h = int32_t(std::nearbyint(PercentY * Bounds.Height() / 100));
  ResizeSelection(w, h, Filter);
}

void TKavroMask::MoveSelectionTo(int32_t X, int32_t Y) {
  Reshape([&](TBitmap&) { return TPoint{X, Y}; });
}

void TKavroMask::RotateSelection(double Angle) {
  Reshape([&](TBitmap& part) {
    const int32_t pw = part.Width(), ph = part.Height();
    ImgProc_RotateDegrees(part, Angle, true, int32_t(0xFFFFFFFF), TPoint{pw / 2, ph / 2});
    // The part's size is read again because turning can change it; the old size is needed to keep
    // the centre.
    return TPoint{Bounds.Left + (pw - part.Width()) / 2, Bounds.Top + (ph - part.Height()) / 2};
  });
}

void TKavroMask::Invert() {
  ImgProc_Invert(*MaskBitmap);
  SetMaskBitmap(MaskBitmap.get(), false, true);
}
