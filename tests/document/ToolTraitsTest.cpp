// The table of tool traits against the tool lists of the canvas, drag-engine, cursor, palette and
// tool-selection rules: for each trait, the ids that have it, written out as those rules give them.
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>

#include "document/Kavro_Editor_Tool_Ids.h"

namespace {

using Ids = std::set<int>;

Ids Range(int First, int Last, Ids More = {}) {
  for (int i = First; i <= Last; ++i) More.insert(i);
  return More;
}

Ids AllBut(const Ids& Left) {
  Ids all;
  for (int i = 0; i < ToolIdCount; ++i)
    if (!Left.count(i)) all.insert(i);
  return all;
}

Ids Having(const std::function<bool(const TToolTraits&)>& Has) {
  Ids ids;
  for (int i = 0; i < ToolIdCount; ++i)
    if (Has(Tool_Traits(ToolId(i)))) ids.insert(i);
  return ids;
}

std::string Text(const Ids& V) {
  std::string s;
  for (int i : V) s += std::to_string(i) + " ";
  return s;
}

const Ids Outlines = Range(10, 17, Range(20, 27, {7, 8}));

TEST(ToolTraits, EachTraitBelongsToTheToolsTheRulesList) {
  struct Rule {
    const char* What;
    std::function<bool(const TToolTraits&)> Has;
    Ids Expected;
  };
  const Rule rules[] = {
      {"selection tools", [](auto& t) { return t.Selection; }, Range(5, 17)},
      {"stroke tools", [](auto& t) { return t.Stroke; }, {3, 30, 31, 32}},
      {"outline tools", [](auto& t) { return t.Shape != ToolShape::None; }, Outlines},
      {"outlines that end as a selection", [](auto& t) { return t.Shape != ToolShape::None && t.Selection; },
       Range(10, 17, {7, 8})},
      {"layer tools", [](auto& t) { return t.Layer; }, {2, 36, 37}},
      {"display picture", [](auto& t) { return t.Display; }, AllBut({0, 1, 2, 18, 19, 36, 37})},
      {"grid snapping", [](auto& t) { return t.SnapsToGrid; }, AllBut({5, 6, 28, 29})},
      {"undo step at the press", [](auto& t) { return t.UndoAtPress; }, Range(20, 37, {2, 3})},
      {"selection undo at the press", [](auto& t) { return t.SelectionUndo; }, {4, 5, 6, 9}},
      {"drag engine", [](auto& t) { return t.DragTimer; }, [] { Ids v = Outlines; v.insert({1, 2, 4, 9, 33, 34, 36, 37}); return v; }()},
      {"auto-scroll", [](auto& t) { return t.AutoScroll; }, AllBut({2, 4, 9, 10, 20, 33, 36, 37})},
      {"click sequences", [](auto& t) { return t.ClickSequence; }, {8, 17, 27}},
      {"pixel magnifier", [](auto& t) { return t.Magnifier; }, {5, 6, 18, 28, 29}},
      {"painting mode", [](auto& t) { return t.PaintMode; }, Range(20, 30)},
      {"brush-size circle", [](auto& t) { return t.Circle == ToolCircle::BrushSize; }, {3, 9, 30, 31, 32}},
      {"deformer circle", [](auto& t) { return t.Circle == ToolCircle::DeformRadius; }, {34}},
      {"pen-size circle", [](auto& t) { return t.Circle == ToolCircle::PenSize; }, Range(10, 17, Range(20, 27, {8}))},
      {"\"Filled\" enabled", [](auto& t) { return ToolShape_Fillable(t.Shape); }, Range(13, 16, Range(23, 26, {8}))},
      {"polygon sides", [](auto& t) { return t.Shape == ToolShape::RegularPolygon; }, {16, 26}},
      {"square with Shift", [](auto& t) { return ToolShape_KeepsSquare(t.Shape); }, {13, 14, 15, 23, 24, 25}},
      {"level line with Shift", [](auto& t) { return ToolShape_KeepsAxis(t.Shape); }, {11, 12, 16, 21, 22, 26}},
      {"\"Drawing_Selections\" options", [](auto& t) { return t.Options == ToolOptions::Selections; }, Range(10, 17, {7, 8})},
      {"\"Drawing_Tools\" options", [](auto& t) { return t.Options == ToolOptions::Drawing; }, Range(20, 27)},
      {"needs a layer above the background", [](auto& t) { return t.Needs == ToolNeeds::LayerAboveBackground; }, {3}},
      {"needs a layer without editable alpha", [](auto& t) { return t.Needs == ToolNeeds::LayerWithoutEditableAlpha; }, {33, 34}},
      {"erase page", [](auto& t) { return t.Page == ToolPage::EraseLayer; }, {3}},
      {"wand page", [](auto& t) { return t.Page == ToolPage::MagicWand; }, {5, 6}},
      {"drawing page", [](auto& t) { return t.Page == ToolPage::GeometricDrawing; }, Outlines},
      {"paint-brush page", [](auto& t) { return t.Page == ToolPage::PaintBrush; }, {9, 30}},
      {"fill page", [](auto& t) { return t.Page == ToolPage::FillReplace; }, {28, 29}},
      {"history page", [](auto& t) { return t.Page == ToolPage::History; }, {31}},
      {"clone page", [](auto& t) { return t.Page == ToolPage::Clone; }, {32}},
      {"stamp page", [](auto& t) { return t.Page == ToolPage::ObjectStamp; }, {33}},
      {"deformer page", [](auto& t) { return t.Page == ToolPage::Deform; }, {34}},
      {"information page", [](auto& t) { return t.Page == ToolPage::Info; }, {0, 1, 2, 4, 18, 19, 35, 36, 37}},
      {"cross cursor", [](auto& t) { return t.Cursor == ToolCursor::Cross; }, Outlines},
      {"geometric selections' drop-down", [](auto& t) { return t.MenuItem >= 0; }, Range(10, 17)},
  };
  for (const Rule& r : rules) {
    const Ids got = Having(r.Has);
    EXPECT_EQ(Text(got), Text(r.Expected)) << r.What;
  }
}

TEST(ToolTraits, CursorsButtonsAndDropDownItemsFollowTheirTables) {
  struct Row {
    int Id;
    ToolCursor Cursor;
    int CursorId;  // for the custom cursors
    const char* Button;
  };
  using K = ToolCursor;
  const Row rows[] = {
      {0, K::Arrow, 0, "speedbutton_none"},
      {1, K::WorkArea, 0, "speedbutton_CropMode"},
      {2, K::MoveLayer, 0, "speedbutton_movelayer"},
      {3, K::CustomOrCross, 7, "speedbutton_EraseLayer"},
      {4, K::HandPoint, 0, "speedbutton_MoveSelection"},
      {5, K::Custom, 32, "speedbutton_SelectbyColor"},
      {6, K::Custom, 13, "speedbutton_SelectbyMagicWand"},
      {7, K::Cross, 0, "Speedbutton_SelectbyLasso"},
      {8, K::Cross, 0, "Speedbutton_SelectbyPolygon"},
      {9, K::CustomOrCross, 33, "speedbutton_SelectbyPainting"},
      {13, K::Cross, 0, "SpeedButton_GeomSelections"},
      {18, K::Custom, 10, "speedbutton_pickColor"},
      {19, K::Custom, 14, "speedbutton_Text"},
      {20, K::Cross, 0, "speedbutton_pencil"},
      {21, K::Cross, 0, "speedbutton_Line"},
      {22, K::Cross, 0, "Speedbutton_Arrow"},
      {23, K::Cross, 0, "speedbutton_Ellipse"},
      {24, K::Cross, 0, "speedbutton_Rect"},
      {25, K::Cross, 0, "SpeedButton_RoundRect"},
      {26, K::Cross, 0, "speedbutton_RegularPolygon"},
      {27, K::Cross, 0, "speedbutton_Bezier"},
      {28, K::Custom, 8, "speedbutton_Fill"},
      {29, K::Custom, 43, "speedbutton_Replace"},
      {30, K::PaintBrush, 0, "speedbutton_Paint"},
      {31, K::CustomOrCross, 44, "speedbutton_HistoryBrush"},
      {32, K::CustomOrCross, 12, "speedbutton_Clone"},
      {33, K::CustomOrCross, 45, "speedbutton_ObjectStamp"},
      {34, K::CustomOrCross, 11, "speedbutton_Deform"},
      {35, K::Unchanged, 0, nullptr},
      {36, K::RotateLayer, 0, "speedbutton_movelayer"},
      {37, K::TransformLayer, 0, "speedbutton_movelayer"},
  };
  for (const Row& r : rows) {
    const TToolTraits& t = Tool_Traits(ToolId(r.Id));
    EXPECT_EQ(int(t.Id), r.Id);
    EXPECT_EQ(t.Cursor, r.Cursor) << "tool " << r.Id;
    if (r.Cursor == K::Custom || r.Cursor == K::CustomOrCross) {
      EXPECT_EQ(t.CursorId, r.CursorId) << "tool " << r.Id;
    }
    EXPECT_EQ(std::string(t.Button ? t.Button : "-"), std::string(r.Button ? r.Button : "-")) << "tool " << r.Id;
  }
  // Each outline selection is its drawing tool less 10, and the drop-down lists them in id order.
  for (int id = 10; id <= 17; ++id) {
    EXPECT_EQ(Tool_Traits(ToolId(id)).MenuItem, id - 10);
    EXPECT_EQ(Tool_Traits(ToolId(id)).Shape, Tool_Traits(ToolId(id + 10)).Shape) << "tool " << id;
  }
}

// An environment file may hold any byte as the tool; one that names no tool ties nothing to it.
TEST(ToolTraits, AByteThatNamesNoToolActsAsNoTool) {
  const ToolId stray = ToolId_FromByte(44);
  EXPECT_EQ(ToolId_ToByte(stray), 44);
  const TToolTraits& t = Tool_Traits(stray);
  EXPECT_FALSE(t.Selection || t.Stroke || t.Layer || t.UndoAtPress || t.DragTimer || t.Magnifier || t.PaintMode);
  EXPECT_EQ(t.Shape, ToolShape::None);
  EXPECT_EQ(t.Circle, ToolCircle::None);
  EXPECT_EQ(t.Page, ToolPage::Info);
  EXPECT_EQ(t.Cursor, ToolCursor::Unchanged);
  EXPECT_EQ(t.Button, nullptr);
}

}  // namespace
