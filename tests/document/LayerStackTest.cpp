/*
 * Tests the output document's layer stack, in which image and text layers are numbered from 1 and
 * image index 0 reaches the background. The plain tests each build their own TKavro_Output, fill
 * it through the helpers or its own add calls, then read back order, change events, hit-test
 * results or the view bitmap. The last test works on the global G_Output and G_CurrentProject from
 * the fixture instead, because it watches the counts and current indexes that the project keeps in
 * step with the stack.
 */
#include <gtest/gtest.h>

#include "DocumentFixture.h"
#include "document/Kavro_Editor_ImageProcessing.h"
#include "document/Kavro_Editor_Project_Types.h"
#include "document/Kavro_Output.h"
#include "platform/vcl/Bitmap.h"
#include "platform/vcl/Streams.h"
#include "platform/vcl/SysUtils.h"

namespace {

// An image layer at (x, y) whose w x h picture has the given fourth byte everywhere.
int AddPictureLayer(TKavro_Output& out, int x, int y, int w, int h, uint8_t alpha, int transparency = 0) {
  const int index = out.AddImgLayer();
  TKavro_Output_Img_Layer& l = *out.ImgLayer(index);
  l.X = x;
  l.Y = y;
  l.Transparency = transparency;
  l.Picture->SetPixelFormat(pf32bit);
  l.Picture->SetSize(w, h);
  // Only byte 3 of each four-byte pixel is set; the colour bytes are not written, so tests should
  // not rely on them.
  for (int row = 0; row < h; ++row)
    for (int col = 0; col < w; ++col) l.Picture->ScanLine(row)[col * 4 + 3] = alpha;
  return index;
}

int AddTextLayer(TKavro_Output& out, int x, int y, int w, int h, int transparency) {
  const int index = out.AddTxtLayer();
  TKavro_Output_Txt_Layer& t = *out.TxtLayer(index);
  t.X = x;
  t.Y = y;
  t.Width = w;
  t.Height = h;
  t.Transparency = transparency;
  return index;
}

}  // namespace

TEST(LayerStack, NewStackHasBackgroundAndPlaceholderOnly) {
  TKavro_Output out;
  out.Background->SetSize(64, 48);
  EXPECT_EQ(out.ImgLayerCount(), 0);
  EXPECT_EQ(out.TxtLayerCount(), 0);
  // Index 0 is no stack entry: its layer points at Background and reports that size, while the
  // count stays 0.
  EXPECT_EQ(out.ImgLayer(0)->Bitmap, out.Background.get());
  EXPECT_EQ(out.ImgLayer(0)->GetWidth(), 64);
  EXPECT_EQ(out.ImgLayer(0)->GetHeight(), 48);
  EXPECT_NE(out.TxtLayer(0), nullptr);
  EXPECT_THROW(out.ImgLayer(1), EAssertionFailed);
  EXPECT_THROW(out.TxtLayer(1), EAssertionFailed);
}

TEST(LayerStack, AddInsertMoveDeleteKeepOrderAndFireEvents) {
  TKavro_Output out;
  int imgEvents = 0, txtEvents = 0;
  out.OnImgLayersChanged = [&](TKavro_Output*) { ++imgEvents; };
  out.OnTxtLayersChanged = [&](TKavro_Output*) { ++txtEvents; };
  for (const char* name : {"a", "b", "c"}) out.ImgLayer(out.AddImgLayer())->Name = QString::fromLatin1(name);
  EXPECT_EQ(imgEvents, 3);

  // Nothing goes below the background.
  EXPECT_EQ(out.InsertImgLayer(0), 1);
  // The request for 0 was raised to 1, so the order is now ins, a, b, c.
  out.ImgLayer(1)->Name = QStringLiteral("ins");
  // Beyond the end the layer is dropped, but the event still fires.
  EXPECT_EQ(out.InsertImgLayer(9), -1);
  // Three adds and two inserts, the dropped one included.
  EXPECT_EQ(imgEvents, 5);
  EXPECT_EQ(out.ImgLayerCount(), 4);

  // The target is the position after the move: "ins" leaves 1 and ends up last of four.
  out.MoveImgLayer(1, 4);
  QStringList names;
  for (int i = 1; i <= out.ImgLayerCount(); ++i) names << out.ImgLayer(i)->Name;
  EXPECT_EQ(names, (QStringList{"a", "b", "c", "ins"}));

  out.DeleteImgLayer(2);
  names.clear();
  for (int i = 1; i <= out.ImgLayerCount(); ++i) names << out.ImgLayer(i)->Name;
  EXPECT_EQ(names, (QStringList{"a", "c", "ins"}));
  // Five so far, plus one for the move and one for the delete.
  EXPECT_EQ(imgEvents, 7);

  out.TxtLayer(out.AddTxtLayer())->Text = QStringLiteral("one");
  out.TxtLayer(out.AddTxtLayer())->Text = QStringLiteral("two");
  // Puts "two" before "one", so deleting index 1 must leave "one".
  out.MoveTxtLayer(2, 1);
  EXPECT_EQ(out.TxtLayer(1)->Text, QStringLiteral("two"));
  out.DeleteTxtLayer(1);
  EXPECT_EQ(out.TxtLayer(1)->Text, QStringLiteral("one"));
  // Two adds, one move and one delete; setting Text raises no event.
  EXPECT_EQ(txtEvents, 4);
  // Three image layers remain, so 7 is out of range. Unlike an insert beyond the end, a move there
  // throws.
  EXPECT_THROW(out.MoveImgLayer(1, 7), EListError);
}

TEST(LayerStack, AssignCopiesPictureAndPropertiesButNotCacheFlags) {
  TKavro_Output out;
  const int i = AddPictureLayer(out, 3, 4, 5, 6, 0, 30);
  TKavro_Output_Img_Layer& src = *out.ImgLayer(i);
  src.Name = QStringLiteral("src");
  // All three flags are set so that the copy shows which survive: InMemory does, the other two are
  // reset.
  src.Composited = src.Rendered = src.InMemory = true;
  src.ThumbStream->WriteValue<int32_t>(1234);
  TKavro_Output_Img_Layer copy;
  copy.Assign(src);
  EXPECT_EQ(copy.Name, QStringLiteral("src"));
  EXPECT_EQ(copy.X, 3);
  EXPECT_EQ(copy.Transparency, 30);
  EXPECT_EQ(copy.StoredWidth, 0);  // Source has no bitmap attached: its stored size
  EXPECT_TRUE(copy.InMemory);
  EXPECT_FALSE(copy.Composited);
  EXPECT_FALSE(copy.Rendered);
  EXPECT_EQ(copy.Picture->Width(), 5);
  // The four bytes of the int32 written above: the stream's content is copied.
  EXPECT_EQ(copy.ThumbStream->Size(), 4);
  EXPECT_EQ(copy.Bitmap, nullptr);
}

TEST(LayerStack, HitTestFindsOpaquePixelsOnly) {
  TKavro_Output out;
  int index = -1, kind = -1;
  out.LayerAt({15, 15}, index, kind);
  EXPECT_EQ(kind, 2);  // no layers at all
  AddPictureLayer(out, 10, 10, 20, 20, ALPHA_OPAQUE);
  out.LayerAt({15, 15}, index, kind);
  EXPECT_EQ(index, 1);
  EXPECT_EQ(kind, 0);
  out.LayerAt({5, 5}, index, kind);
  EXPECT_EQ(index, 0);
  EXPECT_EQ(kind, 2);
  // The layer starts at (10, 10), so document point (15, 15) is picture pixel (5, 5), whose fourth
  // byte is cleared here. Its neighbour (16, 15) stays opaque and still hits.
  out.ImgLayer(1)->Picture->ScanLine(5)[5 * 4 + 3] = ALPHA_TRANSPARENT;
  out.LayerAt({15, 15}, index, kind);
  EXPECT_EQ(kind, 2);
  out.LayerAt({16, 15}, index, kind);
  EXPECT_EQ(kind, 0);
}

TEST(LayerStack, HitTestPrefersTheVisibleUpperLayer) {
  struct Case {
    // In percent: 0 is fully visible, 100 is never hit.
    int textTransparency;
    int imageTransparency;
    // The kind LayerAt reports: 0 for an image layer, 1 for text, 2 when no layer is hit.
    int expectedKind;
  };
  // Image 1 scores 1/2 x (w + 3) and text 1 scores 2/2 x (w + 3): any visible text wins; a fully
  // transparent one is never hit.
  for (const Case c : {Case{0, 0, 1}, Case{99, 0, 1}, Case{100, 0, 0}, Case{100, 100, 2}}) {
    // A new stack for each case keeps both layers at index 1. For {99, 0} the text scores 1 x 3.01
    // against 1/2 x 4 = 2 for the image.
    TKavro_Output out;
    AddPictureLayer(out, 0, 0, 10, 10, ALPHA_OPAQUE, c.imageTransparency);
    AddTextLayer(out, 0, 0, 10, 10, c.textTransparency);
    int index = -1, kind = -1;
    out.LayerAt({5, 5}, index, kind);
    EXPECT_EQ(kind, c.expectedKind) << c.textTransparency << " " << c.imageTransparency;
  }
  // Of two image layers the upper wins; a half transparent upper one still wins over an opaque
  // lower one (2/2 x 3.5 > 1/2 x 4).
  TKavro_Output out;
  AddPictureLayer(out, 0, 0, 10, 10, ALPHA_OPAQUE);
  AddPictureLayer(out, 0, 0, 10, 10, ALPHA_OPAQUE, 50);
  int index = -1, kind = -1;
  out.LayerAt({5, 5}, index, kind);
  EXPECT_EQ(index, 2);
}

TEST(LayerStack, ResetViewBitmapFillsWithTheColour) {
  TKavro_Output out;
  out.ResetViewBitmap(4, 3, clRed);
  EXPECT_EQ(out.View->PixelFormat(), pf24bit);
  // (3, 2) is the last pixel of a 4 x 3 picture, so the fill has to reach the far corner.
  EXPECT_EQ(out.View->PixelColor(3, 2), clRed);
  out.ResetViewBitmap(0, 0, clRed);
  EXPECT_TRUE(out.View->Empty());
  EXPECT_EQ(out.View->PixelFormat(), pf24bit);
}

using ProjectCounts = DocumentTest;

TEST_F(ProjectCounts, FollowTheStackUnlessLoading) {
  TKavro_Output& out = *G_Output;
  for (int i = 0; i < 4; ++i) out.AddImgLayer();
  EXPECT_EQ(G_CurrentProject->ImgLayerCount, 4);
  G_CurrentProject->CurrentImgLayerIndex = 3;
  out.DeleteImgLayer(4);
  out.DeleteImgLayer(3);
  EXPECT_EQ(G_CurrentProject->ImgLayerCount, 2);
  // Index 3 was current; with two layers left it is pulled back to the last one.
  EXPECT_EQ(G_CurrentProject->CurrentImgLayerIndex, 2);
  out.AddTxtLayer();
  EXPECT_EQ(G_CurrentProject->TxtLayerCount, 1);
  // The first text layer added becomes the current one.
  EXPECT_EQ(G_CurrentProject->CurrentTxtLayerIndex, 1);
  // While Loading is set the project's counts stand still: the stack goes to three image layers
  // and no text layer, yet the project keeps 2 and 1.
  G_CurrentProject->Loading = true;
  out.AddImgLayer();
  out.DeleteTxtLayer(1);
  EXPECT_EQ(G_CurrentProject->ImgLayerCount, 2);
  EXPECT_EQ(G_CurrentProject->TxtLayerCount, 1);
}
