#pragma once
// The selection of the current project, held twice: as an 8-bit grey mask picture (255 = not
// selected, any other value selected), which the selection tools draw and which is saved as
// "maskobj.bmp" in the temporary folder, and as cells (1 = selected), which painting, filters and
// fills test. Also the scratch record of the colour-range and magic-wand selections.
#include <QtCore/QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/vcl/InclusiveRect.h"
#include "platform/vcl/Types.h"

class QObject;
class TBitmap;

// Indexed [x][y].
using TMaskArray = std::vector<std::vector<uint8_t>>;
using TMaskContour = std::vector<TPoint>;

class TKavroMask {
 public:
  TKavroMask();
  ~TKavroMask();
  TKavroMask(const TKavroMask&) = delete;
  TKavroMask& operator=(const TKavroMask&) = delete;

  // Cells already present keep their values, new ones are unselected.
  void SetSize(int32_t AWidth, int32_t AHeight, bool ClearFirst, bool DoInitBitmap, bool AActive);
  // An all-white 8-bit grey picture of the size.
  void InitBitmap(int32_t AWidth, int32_t AHeight);
  // Cells inside Bounds to 0 and Bounds to 0, 0, -1, -1; the picture stays, nothing fires.
  void Clear();
  // MaskBitmap to "maskobj.bmp".
  void SaveTemp();
  void UpdateBounds();
  void Changed();
  // Cells from the 8-bit picture where both overlap, then Changed.
  void FillCells(const TBitmap& Bitmap);
  // Nothing for a missing or empty picture.
  void SetMaskBitmap(const TBitmap* Bitmap, bool ASaveTemp, bool AFillCells);
  // The picture's failure to load reaches the caller; the mask is then unchanged.
  void LoadFromFile(const QString& FileName, bool ASaveTemp, bool TakePictureSize);
  void ResizeSelection(int32_t AWidth, int32_t AHeight, int32_t Filter);
  void ResizeSelectionPercent(double PercentX, double PercentY, int32_t Filter);
  void MoveSelectionTo(int32_t X, int32_t Y);
  void RotateSelection(double Angle);
  void Invert();

  bool Active = false;
  std::unique_ptr<TBitmap> MaskBitmap;
  TMaskArray Cells;
  TMaskContour Contour;
  // The selected pixels' box; empty (0, 0, -1, -1) when cleared.
  TInclusiveRect Bounds;
  int32_t Width = 0;
  int32_t Height = 0;
  // Fired with a null sender after the cells or the picture changed.
  std::function<void(QObject* Sender)> OnMaskChanged;

 private:
  // Copies the selected part out of the picture, lets Place transform it and tell where it goes
  // on a blank picture, which becomes the mask.
  void Reshape(const std::function<TPoint(TBitmap& Part)>& Place);
};

struct TKavroWorkMask {
  int32_t OriginX = 0;
  int32_t OriginY = 0;
  // All 0 when cleared.
  TInclusiveRect WorkBounds{0, 0, 0, 0};
  TMaskArray WorkCells;
};

bool Mask_TempFileExists();
// The bounding box of the cells that are not 0: with none it is (W-1, H-1, 0, 0). At least one
// column and one row.
void Mask_CellsBounds(const TMaskArray& Cells, int32_t& Left, int32_t& Top, int32_t& Right, int32_t& Bottom);

extern std::unique_ptr<TKavroMask> G_Mask;
extern TKavroWorkMask G_WorkMask;
