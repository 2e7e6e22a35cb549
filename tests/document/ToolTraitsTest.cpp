// The rules the tool table keeps for the window and for stored environment files. What each tool
// does on screen (its cursor, options page, "Filled", the buttons that wait for a layer) is
// checked on the started window (tests/mainwindow/ToolButtonsTest.cpp, CanvasToolsTest.cpp).
#include <gtest/gtest.h>

#include <set>
#include <string_view>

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

// The tool bar is made from the table: each button has one owner, with a tip and a place of its
// own; a tool without a place shows down the button of an owner of its own family.
TEST(ToolTraits, EachToolBarButtonHasOneOwnerAndTheToolsSharingItAreOfItsFamily) {
  std::set<int> places;
  for (int i = 0; i < ToolIdCount; ++i) {
    const TToolTraits& t = Tool_Traits(ToolId(i));
    if (t.BarPlace < 0) continue;
    EXPECT_TRUE(places.insert(t.BarPlace).second) << "tool " << i;
    ASSERT_NE(t.Button, nullptr) << "tool " << i;
    EXPECT_NE(t.Hint, nullptr) << "tool " << i;
  }
  ASSERT_FALSE(places.empty());
  EXPECT_EQ(*places.rbegin(), int(places.size()) - 1) << "places run from 0 without gaps";
  for (int i = 0; i < ToolIdCount; ++i) {
    const TToolTraits& t = Tool_Traits(ToolId(i));
    if (!t.Button || t.BarPlace >= 0) continue;
    int owners = 0;
    for (int j = 0; j < ToolIdCount; ++j) {
      const TToolTraits& o = Tool_Traits(ToolId(j));
      if (o.BarPlace < 0 || std::string_view(o.Button) != t.Button) continue;
      ++owners;
      EXPECT_EQ(o.Family, t.Family) << "tool " << i;
    }
    EXPECT_EQ(owners, 1) << "tool " << i;
  }
}

// The family runs the tool's mouse events, so it agrees with what the row says the tool is.
TEST(ToolTraits, AToolsFamilyAgreesWithWhatItDraws) {
  for (int i = 0; i < ToolIdCount; ++i) {
    const TToolTraits& t = Tool_Traits(ToolId(i));
    EXPECT_EQ(t.Shape != ToolShape::None, t.Family == ToolFamily::Outline) << "tool " << i;
    EXPECT_EQ(t.Stroke, t.Family == ToolFamily::Stroke) << "tool " << i;
    EXPECT_EQ(t.Layer, t.Family == ToolFamily::Layer) << "tool " << i;
    if (t.Family == ToolFamily::None) {
      EXPECT_FALSE(t.DragTimer) << "tool " << i;
    }
  }
  EXPECT_EQ(Tool_Traits(ToolId_FromByte(44)).Family, ToolFamily::None);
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
