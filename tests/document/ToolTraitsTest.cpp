// The rules the tool table keeps for the window and for stored environment files. What each tool
// does on screen (its cursor, options page, "Filled", the buttons that wait for a layer) is
// checked on the started window (tests/mainwindow/ToolButtonsTest.cpp, CanvasToolsTest.cpp).
#include <gtest/gtest.h>

#include "document/Kavro_Editor_Tool_Ids.h"

namespace {

// The geometric selections' drop-down picks a selection outline by its item; each outline draws
// the figure of its drawing tool, so a figure selected and a figure drawn are the same shape.
TEST(ToolTraits, EachOutlineSelectionDrawsItsDrawingToolsFigureAndHasItsDropDownItem) {
  int items = 0;
  for (int i = 0; i < ToolIdCount; ++i) {
    const TToolTraits& t = Tool_Traits(ToolId(i));
    EXPECT_EQ(int(t.Id), i);
    if (t.MenuItem < 0) continue;
    ++items;
    EXPECT_TRUE(t.Selection) << "tool " << i;
    EXPECT_NE(t.Shape, ToolShape::None) << "tool " << i;
    // The drop-down lists them in id order, and the drawing tool of the same figure follows 10 ids later.
    EXPECT_EQ(t.MenuItem, i - int(ToolId::FreeHandSelection)) << "tool " << i;
    const TToolTraits& drawing = Tool_Traits(ToolId(i + 10));
    EXPECT_EQ(drawing.Shape, t.Shape) << "tool " << i;
    EXPECT_FALSE(drawing.Selection) << "tool " << i + 10;
    EXPECT_EQ(drawing.Options, ToolOptions::Drawing) << "tool " << i + 10;
    EXPECT_EQ(t.Options, ToolOptions::Selections) << "tool " << i;
  }
  EXPECT_EQ(items, 8);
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
