/*
 * Holds the fixed traits of every tool in one constant table and hands out a tool's row by its id.
 * The id's number is the index into the table, which a compile-time check enforces, so the lookup
 * needs no search. Numbers beyond the table get a neutral row, and callers therefore always
 * receive a valid reference. Nothing here changes at run time; what a tool does differently from
 * another is decided by whoever reads its row.
 */
#include "document/Kavro_Editor_Tool_Ids.h"

namespace {

// Short names that keep the table's columns narrow. The rows are filled by position, so a field
// added to or moved within TToolTraits shifts the columns after it, and two flags swapped by
// mistake still compile. Read by the column list below, the Fill row says: no selection, stroke or
// layer tool, no shape, display on, no snapping, undo at the press, no selection undo, no drag
// timer, auto-scroll on, no click sequence, magnifier and painting mode on. A drop-down item of -1
// means none; the eight geometric selections share one button and differ by items 0 to 7.
constexpr bool Y = true, N = false;
using S = ToolShape;
using C = ToolCircle;
using P = ToolPage;
using O = ToolOptions;
using R = ToolNeeds;
using K = ToolCursor;

// clang-format off
// Columns: id, button, drop-down item,
//   selection, stroke, layer, shape, display, snaps, undo at press, selection undo, drag timer, auto-scroll,
//   click sequence, magnifier, painting mode, circle, options page, drawing options, needs, cursor, cursor id.
constexpr TToolTraits Rows[ToolIdCount] = {
  {ToolId::None, "speedbutton_none", -1,                           N, N, N, S::None,           N, Y, N, N, N, Y, N, N, N, C::None,         P::Info,             O::None,       R::Nothing, K::Arrow, 0},
  {ToolId::Crop, "speedbutton_CropMode", -1,                       N, N, N, S::None,           N, Y, N, N, Y, Y, N, N, N, C::None,         P::Info,             O::None,       R::Nothing, K::WorkArea, 0},
  {ToolId::MoveLayer, "speedbutton_movelayer", -1,                 N, N, Y, S::None,           N, Y, Y, N, Y, N, N, N, N, C::None,         P::Info,             O::None,       R::Nothing, K::MoveLayer, 0},
  {ToolId::EraseLayer, "speedbutton_EraseLayer", -1,               N, Y, N, S::None,           Y, Y, Y, N, N, Y, N, N, N, C::BrushSize,    P::EraseLayer,       O::None,       R::LayerAboveBackground, K::CustomOrCross, 7},
  {ToolId::MoveSelection, "speedbutton_MoveSelection", -1,         N, N, N, S::None,           Y, Y, N, Y, Y, N, N, N, N, C::None,         P::Info,             O::None,       R::Nothing, K::HandPoint, 0},
  {ToolId::SelectByColor, "speedbutton_SelectbyColor", -1,         Y, N, N, S::None,           Y, N, N, Y, N, Y, N, Y, N, C::None,         P::MagicWand,        O::None,       R::Nothing, K::Custom, 32},
  {ToolId::MagicWand, "speedbutton_SelectbyMagicWand", -1,         Y, N, N, S::None,           Y, N, N, Y, N, Y, N, Y, N, C::None,         P::MagicWand,        O::None,       R::Nothing, K::Custom, 13},
  {ToolId::Lasso, "Speedbutton_SelectbyLasso", -1,                 Y, N, N, S::FreeHand,       Y, Y, N, N, Y, Y, N, N, N, C::None,         P::GeometricDrawing, O::Selections, R::Nothing, K::Cross, 0},
  {ToolId::PolygonLasso, "Speedbutton_SelectbyPolygon", -1,        Y, N, N, S::Polygon,        Y, Y, N, N, Y, Y, Y, N, N, C::PenSize,      P::GeometricDrawing, O::Selections, R::Nothing, K::Cross, 0},
  {ToolId::SelectByPainting, "speedbutton_SelectbyPainting", -1,   Y, N, N, S::None,           Y, Y, N, Y, Y, N, N, N, N, C::BrushSize,    P::PaintBrush,       O::None,       R::Nothing, K::CustomOrCross, 33},
  {ToolId::FreeHandSelection, "SpeedButton_GeomSelections", 0,     Y, N, N, S::FreeHand,       Y, Y, N, N, Y, N, N, N, N, C::PenSize,      P::GeometricDrawing, O::Selections, R::Nothing, K::Cross, 0},
  {ToolId::LineSelection, "SpeedButton_GeomSelections", 1,         Y, N, N, S::Line,           Y, Y, N, N, Y, Y, N, N, N, C::PenSize,      P::GeometricDrawing, O::Selections, R::Nothing, K::Cross, 0},
  {ToolId::ArrowSelection, "SpeedButton_GeomSelections", 2,        Y, N, N, S::Arrow,          Y, Y, N, N, Y, Y, N, N, N, C::PenSize,      P::GeometricDrawing, O::Selections, R::Nothing, K::Cross, 0},
  {ToolId::EllipseSelection, "SpeedButton_GeomSelections", 3,      Y, N, N, S::Ellipse,        Y, Y, N, N, Y, Y, N, N, N, C::PenSize,      P::GeometricDrawing, O::Selections, R::Nothing, K::Cross, 0},
  {ToolId::RectangleSelection, "SpeedButton_GeomSelections", 4,    Y, N, N, S::Rectangle,      Y, Y, N, N, Y, Y, N, N, N, C::PenSize,      P::GeometricDrawing, O::Selections, R::Nothing, K::Cross, 0},
  {ToolId::RoundRectSelection, "SpeedButton_GeomSelections", 5,    Y, N, N, S::RoundRect,      Y, Y, N, N, Y, Y, N, N, N, C::PenSize,      P::GeometricDrawing, O::Selections, R::Nothing, K::Cross, 0},
  {ToolId::RegularPolygonSelection, "SpeedButton_GeomSelections", 6, Y, N, N, S::RegularPolygon, Y, Y, N, N, Y, Y, N, N, N, C::PenSize,    P::GeometricDrawing, O::Selections, R::Nothing, K::Cross, 0},
  {ToolId::BezierSelection, "SpeedButton_GeomSelections", 7,       Y, N, N, S::Bezier,         Y, Y, N, N, Y, Y, Y, N, N, C::PenSize,      P::GeometricDrawing, O::Selections, R::Nothing, K::Cross, 0},
  {ToolId::PickColor, "speedbutton_pickColor", -1,                 N, N, N, S::None,           N, Y, N, N, N, Y, N, Y, N, C::None,         P::Info,             O::None,       R::Nothing, K::Custom, 10},
  {ToolId::Text, "speedbutton_Text", -1,                           N, N, N, S::None,           N, Y, N, N, N, Y, N, N, N, C::None,         P::Info,             O::None,       R::Nothing, K::Custom, 14},
  {ToolId::Pencil, "speedbutton_pencil", -1,                       N, N, N, S::FreeHand,       Y, Y, Y, N, Y, N, N, N, Y, C::PenSize,      P::GeometricDrawing, O::Drawing,    R::Nothing, K::Cross, 0},
  {ToolId::Line, "speedbutton_Line", -1,                           N, N, N, S::Line,           Y, Y, Y, N, Y, Y, N, N, Y, C::PenSize,      P::GeometricDrawing, O::Drawing,    R::Nothing, K::Cross, 0},
  {ToolId::Arrow, "Speedbutton_Arrow", -1,                         N, N, N, S::Arrow,          Y, Y, Y, N, Y, Y, N, N, Y, C::PenSize,      P::GeometricDrawing, O::Drawing,    R::Nothing, K::Cross, 0},
  {ToolId::Ellipse, "speedbutton_Ellipse", -1,                     N, N, N, S::Ellipse,        Y, Y, Y, N, Y, Y, N, N, Y, C::PenSize,      P::GeometricDrawing, O::Drawing,    R::Nothing, K::Cross, 0},
  {ToolId::Rectangle, "speedbutton_Rect", -1,                      N, N, N, S::Rectangle,      Y, Y, Y, N, Y, Y, N, N, Y, C::PenSize,      P::GeometricDrawing, O::Drawing,    R::Nothing, K::Cross, 0},
  {ToolId::RoundRect, "SpeedButton_RoundRect", -1,                 N, N, N, S::RoundRect,      Y, Y, Y, N, Y, Y, N, N, Y, C::PenSize,      P::GeometricDrawing, O::Drawing,    R::Nothing, K::Cross, 0},
  {ToolId::RegularPolygon, "speedbutton_RegularPolygon", -1,       N, N, N, S::RegularPolygon, Y, Y, Y, N, Y, Y, N, N, Y, C::PenSize,      P::GeometricDrawing, O::Drawing,    R::Nothing, K::Cross, 0},
  {ToolId::Bezier, "speedbutton_Bezier", -1,                       N, N, N, S::Bezier,         Y, Y, Y, N, Y, Y, Y, N, Y, C::PenSize,      P::GeometricDrawing, O::Drawing,    R::Nothing, K::Cross, 0},
  {ToolId::Fill, "speedbutton_Fill", -1,                           N, N, N, S::None,           Y, N, Y, N, N, Y, N, Y, Y, C::None,         P::FillReplace,      O::None,       R::Nothing, K::Custom, 8},
  {ToolId::ReplaceColor, "speedbutton_Replace", -1,                N, N, N, S::None,           Y, N, Y, N, N, Y, N, Y, Y, C::None,         P::FillReplace,      O::None,       R::Nothing, K::Custom, 43},
  {ToolId::PaintBrush, "speedbutton_Paint", -1,                    N, Y, N, S::None,           Y, Y, Y, N, N, Y, N, N, Y, C::BrushSize,    P::PaintBrush,       O::None,       R::Nothing, K::PaintBrush, 0},
  {ToolId::HistoryBrush, "speedbutton_HistoryBrush", -1,           N, Y, N, S::None,           Y, Y, Y, N, N, Y, N, N, N, C::BrushSize,    P::History,          O::None,       R::Nothing, K::CustomOrCross, 44},
  {ToolId::CloneBrush, "speedbutton_Clone", -1,                    N, Y, N, S::None,           Y, Y, Y, N, N, Y, N, N, N, C::BrushSize,    P::Clone,            O::None,       R::Nothing, K::CustomOrCross, 12},
  {ToolId::ObjectStamp, "speedbutton_ObjectStamp", -1,             N, N, N, S::None,           Y, Y, Y, N, Y, N, N, N, N, C::None,         P::ObjectStamp,      O::None,       R::LayerWithoutEditableAlpha, K::CustomOrCross, 45},
  {ToolId::Deformer, "speedbutton_Deform", -1,                     N, N, N, S::None,           Y, Y, Y, N, Y, Y, N, N, N, C::DeformRadius, P::Deform,           O::None,       R::LayerWithoutEditableAlpha, K::CustomOrCross, 11},
  {ToolId::Unused, nullptr, -1,                                    N, N, N, S::None,           Y, Y, Y, N, N, Y, N, N, N, C::None,         P::Info,             O::None,       R::Nothing, K::Unchanged, 0},
  {ToolId::RotateLayer, "speedbutton_movelayer", -1,               N, N, Y, S::None,           N, Y, Y, N, Y, N, N, N, N, C::None,         P::Info,             O::None,       R::Nothing, K::RotateLayer, 0},
  {ToolId::TransformLayer, "speedbutton_movelayer", -1,            N, N, Y, S::None,           N, Y, Y, N, Y, N, N, N, N, C::None,         P::Info,             O::None,       R::Nothing, K::TransformLayer, 0},
};

// A number no tool has (an environment file keeps any byte): nothing is tied to it.
constexpr TToolTraits NoTool =
  {ToolId::Unused, nullptr, -1,                                    N, N, N, S::None,           Y, Y, N, N, N, Y, N, N, N, C::None,         P::Info,             O::None,       R::Nothing, K::Unchanged, 0};
// clang-format on

constexpr bool RowsInOrder() {
  // Compares each row's own id with its place. If the Pencil row were put before the Text row,
  // both would sit at the wrong index; if a row in the middle were left out, every later one would
  // move up by one. The loop stops at the first mismatch. Without the test such a table would
  // still compile and quietly give one tool the traits of another.
  for (int32_t i = 0; i < ToolIdCount; ++i)
    if (int32_t(Rows[i].Id) != i) return false;
  return true;
}
// Evaluated by the compiler, so a misplaced row stops the build and costs nothing at run time. A
// new tool needs its id and its row at the same position; appending the row to the end is right
// only if its id is the last one too.
static_assert(RowsInOrder(), "each tool's row sits at its id");

}  // namespace

// The reference points to constant data that lives as long as the program, so callers may keep it
// and have nothing to free. Its button name can be null, as in the Unused row and in NoTool, and
// must be tested before use. A button does not always name one tool: moving, rotating and
// transforming a layer share theirs, all with item -1.
const TToolTraits& Tool_Traits(ToolId Id) {
  const int32_t i = ToolId_ToByte(Id);
  // Id 28 gives the Fill row; a number past the table, such as 200, gives NoTool. The Id in the
  // row can thus differ from the one asked for, since NoTool carries ToolId::Unused. It is not the
  // same as the Unused row, though: that one has undo at the press set and NoTool has not.
  return i < ToolIdCount ? Rows[i] : NoTool;
}
