/*
 * Keeps a list of colours, lays them out as square cells and reads and writes them as text. Each
 * paint runs LayoutCells, which renders the cells into FBuffer and records cell size, direction,
 * counts and offsets; DrawActiveCell and the mouse handler rely on those numbers to turn an index
 * into a place and back. The setters only change data and request a repaint, so the layout values
 * follow at the next paint or direct LayoutCells call.
 */
#include "KG_Comps/PaletteGrid.h"

#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <cmath>

#include "platform/vcl/FileRoad.h"
#include "platform/vcl/Numeric.h"
#include "platform/vcl/StrConv.h"
#include "platform/vcl/Streams.h"
#include "platform/vcl/SysUtils.h"
#include "platform/vcl/SystemColors.h"

namespace {
// A palette file longer than this cannot hold PaletteGrid_MaxColors short lines.
constexpr qint64 kMaxPaletteFileBytes = 4 << 20;

// Each channel is padded to two hex digits, so RGB(127, 127, 127) gives "#7F7F7F".
QString ColorText(TColor c) {
  return QStringLiteral("#%1%2%3")
      .arg(GetRValue(c), 2, 16, QLatin1Char('0'))
      .arg(GetGValue(c), 2, 16, QLatin1Char('0'))
      .arg(GetBValue(c), 2, 16, QLatin1Char('0'))
      .toUpper();
}
}  // namespace

tcolorarray PaletteGrid_ParsePalette(const QByteArray& bytes) {
  tcolorarray colors;
  qsizetype start = 0;
  const qsizetype n = bytes.size();
  // Lines as the string list splits them: CR, LF or CR LF; a final line break adds no line.
  while (start < n) {
    qsizetype end = start;
    while (end < n && bytes[end] != '\r' && bytes[end] != '\n') ++end;
    // Checked before the line is converted: the 65536th colour is still accepted, the next line
    // raises.
    if (int32_t(colors.size()) >= PaletteGrid_MaxColors)
      throw EConvertError(QStringLiteral("The palette file has more than %1 colours").arg(PaletteGrid_MaxColors));
    colors.push_back(StrToInt(QString::fromLatin1(bytes.constData() + start, end - start)));
    // Steps onto the LF of a CR LF pair, so the pair counts as one break and not as an extra empty
    // line.
    if (end < n && bytes[end] == '\r' && end + 1 < n && bytes[end + 1] == '\n') ++end;
    start = end + 1;
  }
  return colors;
}

// The parser reads this output back to the same list, since the last CR LF adds no line.
QByteArray PaletteGrid_FormatPalette(const tcolorarray& colors) {
  QByteArray out;
  for (TColor c : colors) out += QByteArray::number(c) + "\r\n";
  return out;
}

TPaletteGrid::TPaletteGrid(QWidget* parent) : QWidget(parent), FBackColor(clBtnFace), FColor(clBtnFace) {
  resize(100, 100);
  // Qt does not clear the background with this attribute, so paintEvent has to cover the whole
  // widget itself.
  setAttribute(Qt::WA_OpaquePaintEvent);
  SetCurrentColor(RGB(127, 127, 127));
}

void TPaletteGrid::SetDrawCellColor(TColor value) {
  FDrawCellColor = value;
  update();
}

void TPaletteGrid::SetActiveCellColor(TColor value) {
  FActiveCellColor = value;
  update();
}

void TPaletteGrid::SetBackColor(TColor value) {
  FBackColor = value;
  update();
}

void TPaletteGrid::SetBlankcolor(TColor value) {
  FBlankcolor = value;
  update();
}

void TPaletteGrid::SetColor(TColor value) {
  FColor = value;
  update();
}

// Shrinking leaves SelectedIndex as it is; code that uses the index therefore checks it against
// the current length.
void TPaletteGrid::SetNumberOfColors(int32_t value) {
  if (value < 0) return;
  Colors.resize(size_t(value), FBlankcolor);
  update();
}

void TPaletteGrid::ClearColors() {
  std::fill(Colors.begin(), Colors.end(), FBlankcolor);
  update();
}

void TPaletteGrid::SetCurrentColor(TColor color) {
  CurrentColor = color;
  CurrentColorText = ColorText(color);
}

// Without a valid selection just the current colour changes and no cell is written.
void TPaletteGrid::SetSelectedCellColor(TColor color) {
  SetCurrentColor(color);
  if (SelectedIndex >= 0 && SelectedIndex < NumberOfColors()) Colors[size_t(SelectedIndex)] = color;
  update();
}

void TPaletteGrid::SelectCell(int32_t index) {
  // -1 means no selection and is also the result for an empty list; the current colour then stays.
  SelectedIndex = EnsureRange(index, -1, NumberOfColors() - 1);
  if (SelectedIndex >= 0) SetCurrentColor(Colors[size_t(SelectedIndex)]);
  update();
}

void TPaletteGrid::SetCellColor(int32_t index, TColor color, bool repaintNow) {
  if (index < 0 || index >= NumberOfColors()) return;
  Colors[size_t(index)] = color;
  if (repaintNow) update();
}

void TPaletteGrid::AddColor(TColor color) {
  Colors.push_back(color);
  update();
}

void TPaletteGrid::AssignColors(const tcolorarray& source) {
  Colors = source;
  update();
}

void TPaletteGrid::SaveToFile(const QString& fileName) const {
  const QByteArray bytes = PaletteGrid_FormatPalette(Colors);
  QString error;
  if (!WriteFileAtomic(fileName, bytes.constData(), bytes.size(), &error)) throw EFCreateError(error);
}

void TPaletteGrid::LoadFromFile(const QString& fileName) {
  if (!FileRoad_Exists(fileName)) return;
  QFile f(fileName);
  if (QString why; !OpenRegularFileToRead(f, &why))
    throw EFOpenError(QStringLiteral("Cannot open file \"") + FileName_Shown(fileName) + QStringLiteral("\". ") + why);
  // The size is checked before readAll, so an oversized file is never loaded into memory.
  if (f.size() > kMaxPaletteFileBytes)
    throw EConvertError(QStringLiteral("The palette file \"") + fileName + QStringLiteral("\" is too large"));
  // Read fully before anything changes, so a bad file leaves the grid as it was.
  Colors = PaletteGrid_ParsePalette(f.readAll());
  update();
}

// Finds a cell size at which all cells fit, then draws them into FBuffer. For 10 colours in 100 x
// 100 the first guess is 32: 3 cells along need 4 lines, and 4 * 32 exceeds 100. The next size is
// 100 / 4 = 25, with 4 along and 3 lines, which fits. A square control is column-major, so this
// gives 3 across, 4 down and an x offset of 12.
void TPaletteGrid::LayoutCells() {
  const int32_t W = width(), H = height();
  const int32_t N = NumberOfColors();
  if (N == 0 || W <= 0 || H <= 0) return;
  FBuffer = QImage(W, H, QImage::Format_RGB32);
  FBuffer.fill(TColorToQColor(FColor));

  FRowMajor = W > H;
  // Along: the side cells are placed along (a row's width or a column's height); Across: the other.
  const int32_t along = FRowMajor ? W : H, across = FRowMajor ? H : W;
  // The side of a square whose N copies would have the control's area; rounding to whole cells can
  // make it too large.
  int32_t S = std::max<int32_t>(2, int32_t(Round(std::sqrt(double(int64_t(W) * H) / N))));
  int32_t first = 0, lines = 0;
  for (;;) {
    first = std::max<int32_t>(1, std::min<int32_t>(N, along / S));
    if (along < S) first = 1;
    // Division rounded up, so a partly filled last line counts.
    lines = (N + first - 1) / first;
    if (int64_t(lines) * S <= across) break;
    // Cells of one pixel that still do not fit: stop here and show what fits.
    if (S <= 1) break;
    // The largest size that puts one more cell along the line; a single line shrinks to the height
    // across instead. S falls on each pass, so the loop ends.
    S = lines > 1 ? std::max<int32_t>(1, along / (first + 1)) : std::max<int32_t>(1, across);
  }
  FCellSize = S;
  FAcross = FRowMajor ? first : lines;
  FDown = FRowMajor ? lines : first;

  QPainter p(&FBuffer);
  const QColor line = TColorToQColor(FColor);
  for (int32_t i = 0; i < N; ++i) {
    const int32_t a = i % first, b = i / first;  // place along, line index
    const int32_t x = (FRowMajor ? a : b) * S, y = (FRowMajor ? b : a) * S;
    // Cells are drawn line by line, so once one starts past the edge the later ones do too.
    if (x >= W || y >= H) break;
    p.fillRect(x, y, S, S, TColorToQColor(Colors[size_t(i)]));
    p.setPen(line);
    // drawRect outlines one pixel beyond the given size, hence S - 1. A one-pixel cell gets no
    // outline, as that would hide its colour.
    if (S > 1) p.drawRect(x, y, S - 1, S - 1);
  }
  p.end();

  FOffsetX = std::max<int32_t>(0, (W - FAcross * S) / 2);
  if (int64_t(FOffsetX) + int64_t(FAcross) * S > W) FOffsetX = 0;
  FOffsetY = std::max<int32_t>(0, (H - FDown * S) / 2);
  if (int64_t(FOffsetY) + int64_t(FDown) * S > H) FOffsetY = 0;
}

void TPaletteGrid::paintEvent(QPaintEvent*) {
  LayoutCells();
  QPainter p(this);
  p.fillRect(rect(), TColorToQColor(FBackColor));
  if (NumberOfColors() > 0) p.drawImage(FOffsetX, FOffsetY, FBuffer);
  DrawActiveCell(p);
}

// Inverts the cell order of LayoutCells: the index runs along rows when row-major and down columns
// otherwise. It needs a layout made for the current colours, which paintEvent provides just
// before.
void TPaletteGrid::DrawActiveCell(QPainter& painter) {
  if (SelectedIndex < 0 || SelectedIndex >= NumberOfColors() || FCellSize <= 0) return;
  int32_t col, row;
  if (FRowMajor) {
    col = SelectedIndex % FAcross;
    row = SelectedIndex / FAcross;
  } else {
    col = SelectedIndex / FDown;
    row = SelectedIndex % FDown;
  }
  const int32_t x = col * FCellSize + FOffsetX, y = row * FCellSize + FOffsetY;
  painter.setBrush(Qt::NoBrush);
  painter.setPen(TColorToQColor(FActiveCellColor));
  painter.drawRect(x, y, FCellSize, FCellSize);
}

void TPaletteGrid::mousePressEvent(QMouseEvent* event) {
  const QPoint pt = event->position().toPoint();
  if (OnMouseDown) OnMouseDown(this, event->button(), pt.x(), pt.y());
}

// Selects with whichever button was released, and does so before OnMouseUp, so the handler already
// sees the new index and colour.
void TPaletteGrid::mouseReleaseEvent(QMouseEvent* event) {
  const QPoint pt = event->position().toPoint();
  const int32_t N = NumberOfColors();
  if (N > 0) {
    // A click can arrive before the first paint, when there is no layout yet.
    if (FCellSize <= 0) LayoutCells();
    FLastClick = {pt.x() - FOffsetX, pt.y() - FOffsetY};
    const int32_t S = std::max<int32_t>(1, FCellSize);
    // With 25-pixel cells, 4 down and x offset 12, a release at (60, 30) gives column 48 / 25 = 1
    // and row 1, so index 1 * 4 + 1 = 5.
    const int64_t index = FRowMajor ? int64_t(FLastClick.Y / S) * FAcross + FLastClick.X / S
                                    : int64_t(FLastClick.X / S) * FDown + FLastClick.Y / S;
    // Releases in the margins or past the last cell end on a valid index.
    SelectedIndex = int32_t(std::clamp<int64_t>(index, 0, N - 1));
    SetCurrentColor(Colors[size_t(SelectedIndex)]);
    update();
  }
  if (OnMouseUp) OnMouseUp(this, event->button(), pt.x(), pt.y());
}
