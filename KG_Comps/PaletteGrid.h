#pragma once
// A list of colours shown as a grid of square cells that fills the control; a click picks a cell.
// Palette files (.kpl) hold one colour a line as a signed decimal TColor value.
#include <QtCore/QByteArray>
#include <QtWidgets/QWidget>
#include <cstdint>
#include <functional>
#include <vector>

#include "platform/vcl/Types.h"

using tcolorarray = std::vector<TColor>;

// More lines than this make a palette file unreadable: no palette of the program comes near it,
// and the grid could not show them.
constexpr int32_t PaletteGrid_MaxColors = 65536;

// The colours of a palette file's bytes, one a line; raises EConvertError for a line that is no
// integer and for a file of more than PaletteGrid_MaxColors lines.
tcolorarray PaletteGrid_ParsePalette(const QByteArray& bytes);
// The bytes of a palette file: each colour in decimal, lines ended by CR LF.
QByteArray PaletteGrid_FormatPalette(const tcolorarray& colors);

class TPaletteGrid : public QWidget {
  Q_OBJECT
 public:
  explicit TPaletteGrid(QWidget* parent = nullptr);

  // One entry per cell, in cell order; its length is the number of cells.
  tcolorarray Colors;
  TColor CurrentColor = RGB(127, 127, 127);
  QString CurrentColorText;
  int32_t SelectedIndex = -1;

  TColor DrawCellColor() const { return FDrawCellColor; }
  void SetDrawCellColor(TColor value);
  TColor ActiveCellColor() const { return FActiveCellColor; }
  void SetActiveCellColor(TColor value);
  TColor BackColor() const { return FBackColor; }
  void SetBackColor(TColor value);
  TColor Blankcolor() const { return FBlankcolor; }
  void SetBlankcolor(TColor value);
  // The control's own colour: the lines between the cells.
  TColor Color() const { return FColor; }
  void SetColor(TColor value);

  int32_t NumberOfColors() const { return int32_t(Colors.size()); }
  // Negative values are ignored; new cells get Blankcolor, the others keep their colours.
  void SetNumberOfColors(int32_t value);
  void ClearColors();
  void SetCurrentColor(TColor color);
  void SetSelectedCellColor(TColor color);
  void SelectCell(int32_t index);
  void SetCellColor(int32_t index, TColor color, bool repaintNow);
  void AddColor(TColor color);
  void AssignColors(const tcolorarray& source);
  // Written through a temporary name; raises EFCreateError when the file cannot be written.
  void SaveToFile(const QString& fileName) const;
  // A missing file changes nothing; a bad one raises EConvertError (or EFOpenError) and changes nothing.
  void LoadFromFile(const QString& fileName);

  // The layout of the last paint.
  int32_t CellSize() const { return FCellSize; }
  bool RowMajor() const { return FRowMajor; }
  // Cells of the first row (row-major) or number of columns (column-major).
  int32_t CellsAcross() const { return FAcross; }
  // Rows (row-major) or cells of the first column (column-major).
  int32_t CellsDown() const { return FDown; }
  int32_t OffsetX() const { return FOffsetX; }
  int32_t OffsetY() const { return FOffsetY; }
  // Runs the layout as a paint does.
  void LayoutCells();

  std::function<void(QObject* Sender, Qt::MouseButton Button, int32_t X, int32_t Y)> OnMouseDown;
  std::function<void(QObject* Sender, Qt::MouseButton Button, int32_t X, int32_t Y)> OnMouseUp;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void DrawActiveCell(QPainter& painter);

 private:
  TColor FDrawCellColor = clBlack;
  TColor FActiveCellColor = clRed;
  TColor FBackColor;
  TColor FBlankcolor = RGB(127, 127, 127);
  TColor FColor;
  int32_t FCellSize = 0;
  bool FRowMajor = true;
  int32_t FAcross = 0;
  int32_t FDown = 0;
  int32_t FOffsetX = 0;
  int32_t FOffsetY = 0;
  TPoint FLastClick;
  QImage FBuffer;
};
