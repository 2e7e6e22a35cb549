/*
 * Checks the work area, a rectangle in picture pixels kept in G_WorkArea, and several smaller
 * editor services: palette flags, the new version question, preview pictures and the quick browse
 * window. No real window opens for the questions: the tests put functions into G_EditorQueries
 * that inspect the proposed values, change them in place and return true to accept or false to
 * cancel. An accepted answer alters the area and calls back, while a cancelled or refused one must
 * do neither. Many of the settings are globals, so several tests put them back at the end.
 */
#include <gtest/gtest.h>

#include "DocumentFixture.h"
#include "base/Globals.h"
#include "base/RegistrySettings.h"
#include "base/VersionCheck.h"
#include "document/EditorQueries.h"
#include "document/Kavro_Editor_Layers.h"
#include "document/Kavro_Editor_Project_Types.h"
#include "document/Kavro_Editor_ViewCoords.h"
#include "document/Kavro_Editor_WorkArea.h"
#include "document/Kavro_Output.h"
#include "platform/vcl/Bitmap.h"
#include "platform/win/Dialogs.h"

namespace {

// Starts each test with a 100 x 100 picture and a work area 50 wide and 60 high at (10, 20). The
// base SetUp must run first, as it provides the output whose background is sized here. Zoom 1 is
// needed by the hit test, whose reach depends on it.
class WorkAreaTest : public DocumentTest {
 protected:
  void SetUp() override {
    DocumentTest::SetUp();
    G_Output->Background->SetPixelFormat(pf24bit);
    G_Output->Background->SetSize(100, 100);
    G_WorkArea = {10, 20, 60, 80};
    View_Zoom = 1;
  }
  void TearDown() override {
    View_Zoom = 0;
    DocumentTest::TearDown();
  }
};

bool SameArea(const TWorkArea& a, int l, int t, int r, int b) {
  return a.WorkArea_Left == l && a.WorkArea_Top == t && a.WorkArea_Right == r && a.WorkArea_Bottom == b;
}

}  // namespace

// The arguments are left, top, width and height, but the area stores its right and bottom edges.
// Clipping cuts the part outside instead of moving the area: -10 + 50 = 40 stays the right edge
// while the left becomes 0, and 70 + 50 = 120 is cut to 100. The callback may be null.
TEST_F(WorkAreaTest, SetClipsToTheCanvasAndCallsBack) {
  int calls = 0;
  WorkArea_Set(-10, -10, 50, 50, [&](QObject* s) { calls += s == nullptr; });
  EXPECT_TRUE(SameArea(G_WorkArea, 0, 0, 40, 40));
  WorkArea_Set(70, 90, 50, 50, nullptr);
  EXPECT_TRUE(SameArea(G_WorkArea, 70, 90, 100, 100));
  EXPECT_EQ(calls, 1);
}

TEST_F(WorkAreaTest, AskedSizeKeepsTheCentre) {
  int asked = 0;
  G_EditorQueries.TwoValues = [&](TInputQueryOptions& w, TInputQueryOptions& h, bool Link, double) {
    EXPECT_EQ(w.Caption, QStringLiteral("Set Work Area Size"));
    EXPECT_EQ(w.Prompt, QStringLiteral("Width: (pixels)"));
    EXPECT_FALSE(Link);
    if (++asked == 1) {
      // The question opens with the present size, 60 - 10 and 80 - 20, and the canvas size as the
      // upper limit.
      EXPECT_EQ(w.Value, 50);
      EXPECT_EQ(h.Value, 60);
      EXPECT_EQ(w.MaxValue, 100);
      EXPECT_EQ(h.MaxValue, 100);
      w.Value = 20;
      h.Value = 31;
    } else {
      w.Value = h.Value = 0;
    }
    return true;
  };
  WorkArea_AskSize(nullptr);
  // (50 - 20) div 2 = 15, (60 - 31) div 2 = 14.
  EXPECT_TRUE(SameArea(G_WorkArea, 25, 34, 45, 65));
  WorkArea_AskSize(nullptr);
  // Size 0 is accepted and leaves an empty area at the old centre: 25 + 20 div 2 = 35 and 34 + 31
  // div 2 = 49.
  EXPECT_TRUE(SameArea(G_WorkArea, 35, 49, 35, 49));
  G_EditorQueries.TwoValues = [](TInputQueryOptions& w, TInputQueryOptions&, bool, double) {
    // The value is changed before the cancel, so an area that stays put shows that the return
    // value is looked at first.
    w.Value = 1;
    return false;
  };
  WorkArea_AskSize([](QObject*) { ADD_FAILURE() << "called back on cancel"; });
  EXPECT_TRUE(SameArea(G_WorkArea, 35, 49, 35, 49));
}

TEST_F(WorkAreaTest, AskedMarginsGiveTheArea) {
  // The margins are asked as left, right, top, bottom, an order that differs from the area's
  // fields. The right and bottom ones count from the far edge of the picture: 100 - 60 = 40 going
  // in, and 100 - 5 = 95 coming back.
  G_EditorQueries.FourValues = [](TInputQueryOptions& l, TInputQueryOptions& r, TInputQueryOptions& t,
                                  TInputQueryOptions& b) {
    EXPECT_EQ(l.Caption, QStringLiteral("Set Work Area Margins"));
    EXPECT_EQ(l.Value, 10);  // left
    EXPECT_EQ(r.Value, 40);  // right margin
    EXPECT_EQ(t.Value, 20);  // top
    EXPECT_EQ(b.Value, 20);  // bottom margin
    r.Value = 5;
    b.Value = 0;
    return true;
  };
  WorkArea_AskMargins(nullptr);
  EXPECT_TRUE(SameArea(G_WorkArea, 10, 20, 95, 100));
}

TEST_F(WorkAreaTest, MarginsWiderThanThePictureAreRefusedAndTheAreaStays) {
  G_EditorQueries.FourValues = [](TInputQueryOptions& l, TInputQueryOptions& r, TInputQueryOptions&,
                                  TInputQueryOptions&) {
    // Taken as they are, these would put the left edge at 70 and the right at 100 - 80 = 20.
    l.Value = 70;
    r.Value = 80;  // 70 + 80 > 100
    return true;
  };
  QString said;
  // Answers the error message in place of a user and keeps its text; it must exist before the call
  // that shows the message.
  ScopedDialogAnswerer error([&](const TDialogRequest& r) {
    said = r.Text;
    TDialogAnswer ok;
    ok.Result = mrOk;
    return ok;
  });
  int calls = 0;
  WorkArea_AskMargins([&](QObject*) { ++calls; });
  EXPECT_TRUE(SameArea(G_WorkArea, 10, 20, 60, 80));
  EXPECT_EQ(calls, 0);
  EXPECT_FALSE(said.isEmpty()) << "the refusal is said";
}

// With no window to ask, every question is answered as a cancel: nothing changes.
TEST_F(WorkAreaTest, UnansweredQuestionsChangeNothing) {
  int calls = 0;
  WorkArea_AskSize([&](QObject*) { ++calls; });
  WorkArea_AskMargins([&](QObject*) { ++calls; });
  EXPECT_TRUE(SameArea(G_WorkArea, 10, 20, 60, 80));
  EXPECT_EQ(calls, 0);
  G_NewVersionFound = true;
  G_LatestVersion = 700;
  EXPECT_EQ(Editor_AskNewVersion(), 658);  // asked again another time
  G_NewVersionFound = false;
  G_LatestVersion = 658;
}

// The results are 1 top, 2 bottom, 3 left, 4 right, 9 to 12 the corners top-left, top-right,
// bottom-left and bottom-right, 13 the inside and 0 nothing. The inside is reported only if
// WithInside is set. At zoom 1 an edge is hit from 7 pixels away but not from 8; at zoom 8 from 1
// but not from 2, since the points are in picture pixels and the reach shrinks as the zoom grows.
TEST_F(WorkAreaTest, HitTestFindsCornersBeforeEdges) {
  struct Case {
    float Zoom;
    int WithInside, X, Y, Expected;
  };
  const Case cases[] = {
      {1, 0, 10, 20, 9},  {1, 0, 60, 80, 12}, {1, 0, 60, 20, 10}, {1, 0, 10, 80, 11}, {1, 0, 17, 50, 3},
      {1, 0, 18, 50, 0},  {1, 0, 53, 50, 4},  {1, 0, 35, 27, 1},  {1, 0, 35, 73, 2},  {1, 0, 35, 50, 0},
      {1, 1, 35, 50, 13}, {1, 1, 5, 50, 3},   {1, 1, 95, 50, 0},  {8, 0, 11, 50, 3},  {8, 0, 12, 50, 0},
  };
  for (const Case& c : cases) {
    View_Zoom = c.Zoom;
    EXPECT_EQ(WorkArea_HitTest(c.WithInside, c.X, c.Y), c.Expected) << c.Zoom << " " << c.X << "," << c.Y;
  }
  // A tiny area: the bottom-right corner wins over all others.
  View_Zoom = 1;
  // All four corners are 1 pixel away from (11, 11), so only the order of the tests decides.
  G_WorkArea = {10, 10, 12, 12};
  EXPECT_EQ(WorkArea_HitTest(1, 11, 11), 12);
  // Without a ready project nothing can be hit, even at a point that has just given 12.
  G_CurrentProject->Ready = false;
  EXPECT_EQ(WorkArea_HitTest(1, 11, 11), 0);
  G_CurrentProject->Ready = true;
}

TEST_F(WorkAreaTest, FloatingWindowFlagsRoundTrip) {
  Layout_ReadFloatingWindows();  // missing keys keep every palette visible
  EXPECT_TRUE(G_FloatingWindows_Visible_Tools && G_FloatingWindows_Visible_Layers &&
              G_FloatingWindows_Visible_Histogram && G_FloatingWindows_Visible_Gradients &&
              G_FloatingWindows_Visible_Textures);
  G_FloatingWindows_Visible_Histogram = false;
  Layout_WriteFloatingWindows();
  // The default passed is true, so false can only come from what was stored.
  EXPECT_FALSE(RegReadBool(QStringLiteral("Options_Layout"), QStringLiteral("FloatingWindows_Visible_Histogram"), true));
  // Turned on again in memory only, so that the read has to bring the stored false back.
  G_FloatingWindows_Visible_Histogram = true;
  Layout_ReadFloatingWindows();
  EXPECT_FALSE(G_FloatingWindows_Visible_Histogram);
  G_FloatingWindows_Visible_Histogram = true;
}

TEST_F(WorkAreaTest, NewVersionQuestion) {
  G_NewVersionFound = false;
  EXPECT_EQ(Editor_AskNewVersion(), 658);
  G_NewVersionFound = true;
  G_LatestVersion = 700;
  G_LatestVersionText = QStringLiteral("6.7.0");
  // Sets the answer to the next question and then asks it; a negative index stands for a cancel.
  // The inner function is stored beyond this call, so it takes its own copy of the index.
  const auto choose = [](int index) {
    G_EditorQueries.ChooseOption = [index](int32_t& Index, const QStringList& Choices, const QString& Caption,
                                           const QString& Prompt) {
      EXPECT_EQ(Caption, QStringLiteral("Version Checker"));
      EXPECT_EQ(Prompt, QStringLiteral("A New Version of Kavro Glimmerpane is Available(6.7.0)"));
      EXPECT_EQ(Choices, QStringList({QStringLiteral("No Thanks"), QStringLiteral("Yes, Download It Now!"),
                                      QStringLiteral("Ask me again other time..")}));
      EXPECT_EQ(Index, 1);  // "Yes, Download It Now!" preselected
      if (index < 0) return false;
      Index = index;
      return true;
    };
    return Editor_AskNewVersion();
  };
  // The number returned tells the caller which version has been dealt with: only a plain no gives
  // the new one, 700. Every other outcome gives 658, the same as when there is no new version.
  EXPECT_EQ(choose(0), 700);  // "No Thanks": not offered again
  EXPECT_EQ(choose(1), 658);  // no download page set: nothing opens
  EXPECT_EQ(choose(2), 658);
  EXPECT_EQ(choose(-1), 658);
  G_NewVersionFound = false;
  G_LatestVersion = 658;
}

TEST_F(WorkAreaTest, PreviewPicturesOfALayerWithAlpha) {
  const int i = G_Output->AddImgLayer();
  TKavro_Output_Img_Layer& l = *G_Output->ImgLayer(i);
  l.Picture->SetPixelFormat(pf32bit);
  l.Picture->SetSize(40, 20);
  // The left half is fully transparent and the right half opaque, so columns 0 and 39 tell whether
  // the alpha was carried over the right way round.
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 40; ++x) l.Picture->ScanLine(y)[x * 4 + 3] = uint8_t(x < 20 ? 0 : 255);
  l.InMemory = true;
  TBitmap full, fullAlpha, preview, previewAlpha;
  Layers_LoadBitmap(false, i, full);
  // The box is 5 less than the size given each way, 25 - 5 = 20, and the preview keeps the
  // picture's proportions inside it: 40 x 20 becomes 20 x 10. The full picture is changed in place
  // to 24-bit, and its alpha goes into a separate 8-bit picture.
  Editor_SplitPreviewPictures(full, 25, 25, false, fullAlpha, preview, previewAlpha);
  EXPECT_EQ(G_PreviewBoxWidth, 20);
  EXPECT_EQ(G_PreviewBoxHeight, 20);
  EXPECT_EQ(full.PixelFormat(), pf24bit);
  EXPECT_EQ((TSize{full.Width(), full.Height()}), (TSize{40, 20}));
  EXPECT_EQ((TSize{preview.Width(), preview.Height()}), (TSize{20, 10}));
  ASSERT_EQ(fullAlpha.PixelFormat(), pf8bit);
  EXPECT_EQ(fullAlpha.ScanLine(0)[0], 0);
  EXPECT_EQ(fullAlpha.ScanLine(0)[39], 255);
  EXPECT_EQ(previewAlpha.Width(), 20);
  // The background is 24-bit: no alpha pictures are made.
  TBitmap emptyAlpha;
  Layers_LoadBitmap(false, 0, full);
  // A fresh bitmap is passed, as fullAlpha still holds the layer's alpha. The box is 105 - 5 =
  // 100, so the 100 x 100 background keeps its size.
  Editor_SplitPreviewPictures(full, 105, 105, true, emptyAlpha, preview, previewAlpha);
  EXPECT_TRUE(emptyAlpha.Empty());
  EXPECT_EQ((TSize{preview.Width(), preview.Height()}), (TSize{100, 100}));
}

TEST_F(WorkAreaTest, QuickBrowsePlacementFilterAndFolder) {
  // With 1 as the second argument the window moves right by its own width, 100 + 200 = 300. It is
  // then kept on the screen: 900 + 200 is limited to 1000 - 200 = 800, 700 to 800 - 300 = 500, and
  // negative places to 0.
  EXPECT_EQ(Editor_QuickBrowsePlace({100, 50}, 1, {200, 300}, {1000, 800}), (TPoint{300, 50}));
  EXPECT_EQ(Editor_QuickBrowsePlace({900, 700}, 1, {200, 300}, {1000, 800}), (TPoint{800, 500}));
  EXPECT_EQ(Editor_QuickBrowsePlace({-40, -5}, 0, {200, 300}, {1000, 800}), (TPoint{0, 0}));
  TQuickBrowseRequest seen;
  // Catches the request instead of opening a window. It refers to a local, so it is cleared
  // straight after the call.
  Editor_QuickBrowseOpen = [&](const TQuickBrowseRequest& r) { seen = r; };
  Editor_ShowQuickBrowse(nullptr, {1, 2}, 4, true, 0, nullptr, nullptr, nullptr, 65, QStringLiteral("/tmp/grads"));
  Editor_QuickBrowseOpen = nullptr;
  EXPECT_EQ(seen.Filter, QStringLiteral("*.gdt"));
  EXPECT_EQ(seen.ThumbSize, 65);
  // The folder is remembered with a closing slash even if it was given without one.
  EXPECT_EQ(G_LastQuickBrowseFolder, QStringLiteral("/tmp/grads/"));
  EXPECT_EQ(Editor_QuickBrowseFilter(2), QStringLiteral("*.*"));
}
