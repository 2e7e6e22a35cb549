#pragma once
// The canvas tools by name, and one table of what each tool is: its family, what it draws on, how
// a drag runs, which option page and cursor it shows. Code asks the table instead of comparing
// ids, so a tool's behaviour is decided in one row. The numbers are the ones stored in project
// environment files; they cross that boundary through ToolId_FromByte and ToolId_ToByte only.
#include <cstdint>

enum class ToolId : uint8_t {
  None = 0,
  Crop = 1,
  MoveLayer = 2,
  EraseLayer = 3,
  MoveSelection = 4,
  SelectByColor = 5,
  MagicWand = 6,
  Lasso = 7,
  PolygonLasso = 8,
  SelectByPainting = 9,
  FreeHandSelection = 10,
  LineSelection = 11,
  ArrowSelection = 12,
  EllipseSelection = 13,
  RectangleSelection = 14,
  RoundRectSelection = 15,
  RegularPolygonSelection = 16,
  BezierSelection = 17,
  PickColor = 18,
  Text = 19,
  Pencil = 20,
  Line = 21,
  Arrow = 22,
  Ellipse = 23,
  Rectangle = 24,
  RoundRect = 25,
  RegularPolygon = 26,
  Bezier = 27,
  Fill = 28,
  ReplaceColor = 29,
  PaintBrush = 30,
  HistoryBrush = 31,
  CloneBrush = 32,
  ObjectStamp = 33,
  Deformer = 34,
  Unused = 35,
  RotateLayer = 36,
  TransformLayer = 37,
};
constexpr int32_t ToolIdCount = 38;

// The stored byte as it is: a number no tool has stays what it is and acts as no tool.
constexpr ToolId ToolId_FromByte(uint8_t Value) { return ToolId(Value); }
constexpr uint8_t ToolId_ToByte(ToolId Id) { return uint8_t(Id); }

// The family a tool belongs to: the tools of one family share their mouse events (the window's
// unit of the family runs them) and their options.
enum class ToolFamily : uint8_t { None, WorkArea, Layer, Selection, Outline, Fill, Stroke, Stamp, PickColor, Text };

// The figure an outline tool draws (a selection outline and its drawing tool draw the same one).
enum class ToolShape : uint8_t { None, FreeHand, Polygon, Line, Arrow, Ellipse, Rectangle, RoundRect, RegularPolygon, Bezier };

// The circle that follows the pointer, and the control that gives its radius.
enum class ToolCircle : uint8_t { None, BrushSize, DeformRadius, PenSize };

// The page of the Tools palette that holds the tool's options.
enum class ToolPage : uint8_t { Info, EraseLayer, MagicWand, GeometricDrawing, PaintBrush, FillReplace, History, Clone, ObjectStamp, Deform };

// The settings section in which a tool group keeps its drawing options.
enum class ToolOptions : uint8_t { None, Selections, Drawing };

// The canvas cursor: a fixed one, a custom cursor (CursorId), or one that depends on the state.
enum class ToolCursor : uint8_t {
  Unchanged,
  Arrow,
  Cross,
  HandPoint,
  Custom,         // CursorId
  CustomOrCross,  // CursorId, the cross with the paint brush's precise cursors
  WorkArea,       // by the part of the work area under the pointer
  MoveLayer,      // by layer mode and resize handle
  RotateLayer,    // on the rotation handle
  TransformLayer, // on a corner
  PaintBrush,     // by the painting mode
};

// What the tool needs of the current image layer for its button to be enabled.
enum class ToolNeeds : uint8_t { Nothing, LayerAboveBackground, LayerWithoutEditableAlpha };

// One tool's row; a row names only what differs from these defaults.
struct TToolTraits {
  ToolId Id = ToolId::None;
  ToolFamily Family = ToolFamily::None;
  const char* Button = nullptr;       // the tool-bar button shown down while the tool is current; nullptr: none
  const char* Hint = nullptr;         // the button's tip, for the tool that owns the button
  int8_t BarPlace = -1;               // the owned button's place on the tool bar, in order; -1: none of its own
  bool BarGroupEnds = false;          // a line follows the button, the next group starts on a row of its own
  int8_t MenuItem = -1;               // item of the geometric selections' drop-down; -1: none
  bool Selection = false;             // makes or changes the selection from a picture of the composition
  bool Stroke = false;                // painted by the stroke thread
  bool Layer = false;                 // moves, turns or bends the current layer; commits on release
  ToolShape Shape = ToolShape::None;  // outline tools
  bool Display = false;               // draws on the display picture prepared at the press
  bool SnapsToGrid = true;            // its press and release points snap to the grid
  bool UndoAtPress = false;           // may take an undo step at the first press
  bool SelectionUndo = false;         // stores the selection for undo at the press
  bool DragTimer = false;             // driven by the drag engine (the layer turn and bend only from a handle)
  bool AutoScroll = true;             // the view scrolls when the pointer nears its edge during a drag
  bool ClickSequence = false;         // one shape takes several presses
  bool Magnifier = false;             // samples colours: the pixel magnifier follows the pointer
  bool PaintMode = false;             // paints with the side panel's painting mode
  ToolCircle Circle = ToolCircle::None;
  ToolPage Page = ToolPage::Info;
  ToolOptions Options = ToolOptions::None;
  ToolNeeds Needs = ToolNeeds::Nothing;
  ToolCursor Cursor = ToolCursor::Unchanged;
  int8_t CursorId = 0;  // for Custom and CustomOrCross
};

// The row of Id; a number no tool has gets a row that does nothing.
const TToolTraits& Tool_Traits(ToolId Id);

// Outlines that the Shift key turns into squares and circles.
constexpr bool ToolShape_KeepsSquare(ToolShape S) {
  return S == ToolShape::Ellipse || S == ToolShape::Rectangle || S == ToolShape::RoundRect;
}
// Outlines that the Shift key keeps horizontal or vertical.
constexpr bool ToolShape_KeepsAxis(ToolShape S) {
  return S == ToolShape::Line || S == ToolShape::Arrow || S == ToolShape::RegularPolygon;
}
// Outlines that may be filled (the "Filled" option).
constexpr bool ToolShape_Fillable(ToolShape S) {
  return S == ToolShape::Polygon || S == ToolShape::Ellipse || S == ToolShape::Rectangle || S == ToolShape::RoundRect ||
         S == ToolShape::RegularPolygon;
}
