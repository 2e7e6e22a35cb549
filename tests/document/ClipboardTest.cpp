/*
 * Copies, cuts, pastes and fills over a 40 x 30 background whose blue is the column and green the
 * row, so a copied pixel shows where it came from. Copies land in slot -1 of G_ObjectContainer,
 * where Current reads them and Objects_PasteAsLayer takes them for a new layer. The fourth byte of
 * a pixel and the value of a mask cell share one sense: 0 is opaque or fully selected, 255 is
 * transparent or unselected. Work areas end before their right and bottom edges, while selection
 * bounds include theirs.
 */
#include <gtest/gtest.h>

#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>
#include <QtGui/QImage>
#include <cstring>
#include <memory>

#include "DocumentFixture.h"
#include "KG_Lib/Kavro_Editor_GradientsTypes.h"
#include "KG_Lib/Mypix.h"
#include "document/GlobalHelpers.h"
#include "document/KavroMask.h"
#include "document/KavroObject.h"
#include "document/KavroObject_Container.h"
#include "document/Kavro_Editor_Clipboard.h"
#include "document/Kavro_Editor_Layers.h"
#include "document/Kavro_Editor_Notifications.h"
#include "document/Kavro_Editor_Project_Types.h"
#include "document/Kavro_Editor_WorkArea.h"
#include "document/Kavro_Output.h"
#include "document/Kavro_Textures_Shell.h"
#include "platform/vcl/Bitmap.h"
#include "platform/win/Dialogs.h"

namespace {

constexpr int W = 40, H = 30;

// The pointer is good only until the bitmap is resized or freed; its bytes run blue, green, red
// and, at 32 bits, transparency.
uint8_t* Px(TBitmap& b, int x, int y) { return b.ScanLine(y) + x * (b.BitsPerPixel() / 8); }

class ClipboardFills : public DocumentTest {
 protected:
  void SetUp() override {
    DocumentTest::SetUp();
    G_Pixlib.reset(Tmypix::Create(true));
    G_ObjectContainer = std::make_unique<TKavroObject_Container>();
    TBitmap& bg = *G_Output->Background;
    bg.SetPixelFormat(pf24bit);
    bg.SetSize(W, H);
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x) {
        uint8_t* p = Px(bg, x, y);
        p[0] = uint8_t(x);
        p[1] = uint8_t(y);
        p[2] = 100;
      }
    G_WorkArea = TWorkArea{0, 0, W, H};
    // The mask needs the size of the canvas, as Select writes to it at canvas coordinates.
    G_Mask->InitBitmap(W, H);
    SavedMode = G_EditMode;
    SavedAmount = G_PaintAmount;
    SavedColor = G_PaintColor;
  }
  void TearDown() override {
    G_EditMode = SavedMode;
    G_PaintAmount = SavedAmount;
    G_PaintColor = SavedColor;
    G_WorkMask = TKavroWorkMask{};
    G_WorkArea = TWorkArea{};
    G_ObjectContainer.reset();
    G_Pixlib.reset();
    DocumentTest::TearDown();
  }

  // The inclusive rectangle selected with one mask value, and the mask active.
  static void Select(int l, int t, int r, int b, uint8_t value = 0) {
    // Only cells inside the rectangle are written; the rest of the mask stays as it was. A test
    // may then change single cells for soft edges or holes, and the bounds do not follow.
    for (int y = t; y <= b; ++y)
      for (int x = l; x <= r; ++x) G_Mask->MaskBitmap->ScanLine(y)[x] = value;
    G_Mask->Bounds = TInclusiveRect::FromEdges(l, t, r, b);
    G_Mask->Active = true;
  }

  // A grey image layer at (x, y), which may lie partly or wholly off the canvas (a moved layer).
  static int AddLayer(int w, int h, int x, int y, uint8_t alpha = 0) {
    TBitmap picture(w, h, pf32bit);
    for (int j = 0; j < h; ++j)
      for (int i = 0; i < w; ++i) {
        uint8_t* p = Px(picture, i, j);
        p[0] = p[1] = p[2] = 50;
        p[3] = alpha;
      }
    // obj points at the local picture, so it must not be used after this function returns.
    TKavroObject obj;
    obj.Name = QStringLiteral("L");
    obj.Bitmap = &picture;
    const int index = Layers_AddImageLayer(obj, true, -1);
    G_Output->ImgLayer(index)->X = x;
    G_Output->ImgLayer(index)->Y = y;
    return index;
  }

  static TKavroObject Current() {
    TKavroObject obj;
    G_ObjectContainer->GetObject(-1, true, obj);
    return obj;
  }

  static int ZeroMessages() {
    // The log runs on through a test, so a caller that expects one more message compares with an
    // earlier count.
    int n = 0;
    for (const TDialogRequest& r : DialogLog())
      n += r.Text == QStringLiteral("One dimension of the selection to be copied is zero");
    return n;
  }

  int SavedMode = 0, SavedAmount = 0;
  TColor SavedColor = 0;
};

}  // namespace

// ---- Copy ----

TEST_F(ClipboardFills, CopyWithoutSelectionTakesTheWorkAreaOpaque) {
  // The right and bottom edges lie outside: 25 - 5 = 20 columns and 20 - 4 = 16 rows.
  G_WorkArea = TWorkArea{5, 4, 25, 20};
  Selection_CopyToObject(*G_Output->Background, -1);
  const TKavroObject obj = Current();
  ASSERT_TRUE(G_ObjectContainer->HasCurrent);
  EXPECT_EQ(obj.Name, G_CurrentProject->LayerFromCopyName());
  EXPECT_EQ(obj.X, 5);
  EXPECT_EQ(obj.Y, 4);
  ASSERT_EQ(obj.Bitmap->Width(), 20);
  ASSERT_EQ(obj.Bitmap->Height(), 16);
  ASSERT_EQ(obj.Bitmap->PixelFormat(), pf32bit);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 20; ++x) {
      const uint8_t* p = Px(*obj.Bitmap, x, y);
      ASSERT_EQ(p[0], 5 + x);
      ASSERT_EQ(p[1], 4 + y);
      ASSERT_EQ(p[3], 0) << x << "," << y;
    }
  const QImage clip = QGuiApplication::clipboard()->image();
  EXPECT_EQ(clip.size(), QSize(20, 16));
  // Pixel (3, 2) of the copy is canvas (8, 6), whose blue is its column, 8.
  EXPECT_EQ(qBlue(clip.pixel(3, 2)), 8);
}

TEST_F(ClipboardFills, CopyTakesTheSelectionAsTransparency) {
  Select(10, 10, 19, 14);
  G_Mask->MaskBitmap->ScanLine(12)[19] = 128;  // a soft edge
  G_Mask->MaskBitmap->ScanLine(10)[10] = 255;  // a hole in the bounds
  Selection_CopyToObject(*G_Output->Background, -1);
  const TKavroObject obj = Current();
  EXPECT_EQ(obj.X, 10);
  EXPECT_EQ(obj.Y, 10);
  ASSERT_EQ(obj.Bitmap->Width(), 10);
  ASSERT_EQ(obj.Bitmap->Height(), 5);
  // Object pixel (9, 2) is canvas (19, 12), the soft edge, and (0, 0) is canvas (10, 10), the
  // hole; mask values pass over unchanged as transparency.
  EXPECT_EQ(Px(*obj.Bitmap, 9, 2)[3], 128);
  EXPECT_EQ(Px(*obj.Bitmap, 0, 0)[3], 255);
  EXPECT_EQ(Px(*obj.Bitmap, 4, 4)[3], 0);
  EXPECT_EQ(Px(*obj.Bitmap, 4, 4)[0], 14);
}

TEST_F(ClipboardFills, EmptyOrOffCanvasSelectionCopiesNothing) {
  ScopedDialogAnswerer answer(mrOk);
  struct Case {
    TInclusiveRect bounds;
    const char* what;
  };
  // Clipped to the 40 x 30 canvas, these bounds leave no pixel: the second starts at column 50,
  // the third ends at column -1.
  for (const Case& c :
       {Case{TInclusiveRect{}, "empty"}, Case{TInclusiveRect::FromEdges(50, 40, 60, 50), "off the canvas"},
        Case{TInclusiveRect::FromEdges(-20, -10, -1, -1), "before the canvas"}}) {
    // The bounds are set directly, because Select would write mask cells outside the bitmap for
    // the last two.
    G_Mask->Bounds = c.bounds;
    G_Mask->Active = true;
    const int before = ZeroMessages();
    // With a cut, the undo position also shows that an empty selection changes nothing.
    Selection_CutToObject(*G_Output->Background, -1);
    EXPECT_EQ(ZeroMessages(), before + 1) << c.what;
    EXPECT_FALSE(G_ObjectContainer->HasCurrent) << c.what;
    EXPECT_EQ(G_CurrentProject->UndoPosition, 0) << c.what;
  }
}

// ---- Cut ----

TEST_F(ClipboardFills, CutClearsTheLayerThroughTheSelection) {
  const int layer = AddLayer(20, 20, 3, 2);
  // The cut clears the current layer, even though the background is the picture passed in.
  G_CurrentProject->CurrentImgLayerIndex = layer;
  Select(5, 5, 9, 9);
  G_Mask->MaskBitmap->ScanLine(5)[9] = 128;
  G_Mask->MaskBitmap->ScanLine(6)[9] = 255;
  const int undoBefore = G_CurrentProject->UndoPosition;
  Selection_CutToObject(*G_Output->Background, -1);
  EXPECT_NE(G_CurrentProject->UndoPosition, undoBefore);
  EXPECT_EQ(G_CurrentProject->UndoRecords[G_CurrentProject->UndoPosition].LayerIndex, layer);
  TBitmap after;
  Layers_LoadBitmap(false, layer, after);
  // Canvas (x, y) lies at layer (x - 3, y - 2).
  EXPECT_EQ(Px(after, 5 - 3, 5 - 2)[3], 255);  // fully selected
  EXPECT_EQ(Px(after, 9 - 3, 5 - 2)[3], 127);  // 255 - 128 x 255 div 255
  EXPECT_EQ(Px(after, 9 - 3, 6 - 2)[3], 0);    // unselected
  EXPECT_EQ(Px(after, 4 - 3, 5 - 2)[3], 0);    // outside the selection
  EXPECT_EQ(Px(after, 5 - 3, 5 - 2)[0], 50);   // colours stay
  // The background is left alone.
  EXPECT_EQ(Px(*G_Output->Background, 6, 6)[2], 100);
}

TEST_F(ClipboardFills, CutFromTheBackgroundLeavesWhite) {
  // Index 0 stands for the background, which holds no transparency, so the cut part turns white
  // instead.
  G_CurrentProject->CurrentImgLayerIndex = 0;
  Select(2, 2, 6, 6);
  G_Mask->MaskBitmap->ScanLine(2)[6] = 128;
  Selection_CutToObject(*G_Output->Background, -1);
  TBitmap& bg = *G_Output->Background;
  const uint8_t* full = Px(bg, 3, 3);
  EXPECT_EQ(full[0], 255);
  EXPECT_EQ(full[1], 255);
  EXPECT_EQ(full[2], 255);
  // Mask 128 keeps 128 parts of the old red 100 and adds 127 parts of white: 45185 div 255 = 177.
  EXPECT_EQ(Px(bg, 6, 2)[2], (100 * 128 + 255 * 127) / 255);
  EXPECT_EQ(Px(bg, 7, 3)[0], 7);  // outside
  // The object keeps the pixels as they were before the cut.
  EXPECT_EQ(Px(*Current().Bitmap, 1, 1)[0], 3);
  EXPECT_EQ(G_CurrentProject->UndoRecords[G_CurrentProject->UndoPosition].LayerIndex, 0);
}

// ---- Copy special ----

TEST_F(ClipboardFills, CopyOfALayerTakesOnlyThePartInsideTheWorkArea) {
  // Of the layer's columns at canvas -4 to 5 only 0 to 5 remain, and of its rows 25 to 34 only 25
  // to 29, so the copy is 6 x 5 and its last pixel is the layer's (9, 4).
  const int layer = AddLayer(10, 10, -4, 25, 60);
  Selection_CopyCurrentImageLayer(layer, -1);
  const TKavroObject obj = Current();
  EXPECT_EQ(obj.Name, QStringLiteral("Copied Op"));
  EXPECT_EQ(obj.X, 0);
  EXPECT_EQ(obj.Y, 25);
  ASSERT_EQ(obj.Bitmap->Width(), 6);
  ASSERT_EQ(obj.Bitmap->Height(), 5);
  EXPECT_EQ(Px(*obj.Bitmap, 5, 4)[0], 50);
  EXPECT_EQ(Px(*obj.Bitmap, 5, 4)[3], 60);  // its own transparency without a selection
}

TEST_F(ClipboardFills, CopyOfALayerKeepsTheMoreTransparentOfMaskAndLayer) {
  const int layer = AddLayer(10, 10, 4, 4, 60);
  Select(6, 6, 9, 9);
  // The larger value wins: max(200, 60) = 200 at this cell, max(30, 60) = 60 at the next one.
  G_Mask->MaskBitmap->ScanLine(6)[6] = 200;
  G_Mask->MaskBitmap->ScanLine(7)[7] = 30;
  Selection_CopyCurrentImageLayer(layer, -1);
  const TKavroObject obj = Current();
  EXPECT_EQ(obj.X, 6);
  EXPECT_EQ(obj.Y, 6);
  ASSERT_EQ(obj.Bitmap->Width(), 4);
  EXPECT_EQ(Px(*obj.Bitmap, 0, 0)[3], 200);
  EXPECT_EQ(Px(*obj.Bitmap, 1, 1)[3], 60);
}

TEST_F(ClipboardFills, CopyOfALayerOffTheCanvasCopiesNothing) {
  ScopedDialogAnswerer answer(mrOk);
  const int layer = AddLayer(10, 10, W + 5, 0);
  Selection_CopyCurrentImageLayer(layer, -1);
  EXPECT_EQ(ZeroMessages(), 1);
  EXPECT_FALSE(G_ObjectContainer->HasCurrent);
}

TEST_F(ClipboardFills, CopyOfALayerReachingPastTheWorkAreaHasNoExtraColumn) {
  // The layer covers columns 2 to 11, so 12 - 2 = 10 are copied; counting the excluded end as well
  // would give 11.
  const int layer = AddLayer(10, 10, 2, 2);
  Selection_CopyCurrentImageLayer(layer, -1);
  const TKavroObject obj = Current();
  EXPECT_EQ(obj.Bitmap->Width(), 10);
  EXPECT_EQ(obj.Bitmap->Height(), 10);
}

// ---- Whole layers and paste ----

TEST_F(ClipboardFills, WholeLayersGoToObjectSlots) {
  Layers_CopyToObjectContainer(0, -1);
  TKavroObject bg = Current();
  EXPECT_EQ(bg.Name, G_CurrentProject->BackgroundLayerName() + QStringLiteral("_Copy"));
  EXPECT_EQ(bg.Bitmap->Width(), W);
  // The background is a 24-bit picture without transparency, so its copy has to be given a fourth
  // byte of 0.
  EXPECT_EQ(Px(*bg.Bitmap, 7, 3)[3], 0);
  EXPECT_EQ(Px(*bg.Bitmap, 7, 3)[0], 7);

  const int layer = AddLayer(6, 5, 11, 12, 90);
  Layers_CopyToObjectContainer(layer, -1);
  TKavroObject obj = Current();
  EXPECT_EQ(obj.Name, G_Output->ImgLayer(layer)->Name);
  EXPECT_EQ(obj.X, 11);
  EXPECT_EQ(obj.Y, 12);
  EXPECT_EQ(obj.Bitmap->Width(), 6);
  EXPECT_EQ(Px(*obj.Bitmap, 2, 2)[3], 90);
}

TEST_F(ClipboardFills, PasteAddsTheObjectAsTheCurrentTopLayer) {
  Select(10, 8, 14, 12);
  Selection_CopyToObject(*G_Output->Background, -1);
  // -5 is no layer number, so the checks below show that the call wrote the index.
  int index = -5;
  ASSERT_TRUE(Objects_PasteAsLayer(-1, index));
  // Layer numbers start at 1, so the number of the topmost layer equals the count.
  EXPECT_EQ(index, G_Output->ImgLayerCount());
  EXPECT_EQ(G_CurrentProject->CurrentImgLayerIndex, index);
  const TKavro_Output_Img_Layer& l = *G_Output->ImgLayer(index);
  EXPECT_EQ(l.X, 10);
  EXPECT_EQ(l.Y, 8);
  EXPECT_EQ(l.GetWidth(), 5);
  EXPECT_FALSE(l.AlphaEditable);
}

TEST_F(ClipboardFills, PasteFromAnEmptySlotAddsNothing) {
  ScopedDialogAnswerer answer(mrOk);
  // A failed paste reports itself, and the log keeps the earlier messages, so the newest one is
  // read from its end.
  for (int slot : {-1, -2, 0}) {
    int index = -5;
    EXPECT_FALSE(Objects_PasteAsLayer(slot, index)) << slot;
    ASSERT_FALSE(DialogLog().empty());
    EXPECT_EQ(DialogLog().back().Text, QStringLiteral("No Object was found")) << slot;
  }
  EXPECT_EQ(G_Output->ImgLayerCount(), 0);
}

// ---- Fills ----

TEST_F(ClipboardFills, FillsStayInsideTheRectangle) {
  G_PaintColor = 0x0000FF;  // red
  G_PaintBlendMode = 0;
  G_PaintAmount = 100;
  // Without textures the shell's tile is blank white; inverted it is black.
  G_TexturesShell = std::make_unique<TKavro_Textures_Shell>();
  G_TexturesShell->Inverted = true;
  G_TexturesShell->Colored = false;
  G_TexturesShell->BlendMode = 0;
  G_Gradient = std::make_unique<TKavroGradient>();
  for (int mode : {0, 1, 13, 14, 16}) {
    G_EditMode = mode;
    TBitmap picture(12, 10, pf24bit);
    for (int y = 0; y < 10; ++y)
      for (int x = 0; x < 12; ++x) {
        uint8_t* p = Px(picture, x, y);
        // A checker of 0 and 200 makes a stray write show and gives the blur neighbours that
        // differ from the cell itself.
        p[0] = p[1] = p[2] = uint8_t((x + y) % 2 ? 200 : 0);
      }
    TBitmap before;
    before.Assign(picture);
    // The bounds come as left, top, bottom, right, the last two excluded: the fill covers columns
    // 2 to 8 and rows 3 to 7.
    Drawing_FillRect(picture, 2, 3, 8, 9);
    for (int y = 0; y < 10; ++y)
      for (int x = 0; x < 12; ++x) {
        const bool inside = x >= 2 && x < 9 && y >= 3 && y < 8;
        const bool same = std::memcmp(Px(picture, x, y), Px(before, x, y), 3) == 0;
        if (!inside) {
          EXPECT_TRUE(same) << mode << " at " << x << "," << y;
        }
      }
    if (mode == 0) {
      EXPECT_EQ(Px(picture, 4, 4)[2], 255);
      EXPECT_EQ(Px(picture, 4, 4)[0], 0);
    } else if (mode == 1) {
      EXPECT_EQ(Px(picture, 5, 4)[0], 0);
      // (8, 7) is the last cell of the rectangle and held 200 before, so a 0 shows that the fill
      // reaches this corner.
      EXPECT_EQ(Px(picture, 8, 7)[2], 0);
    } else if (mode == 16) {
      // The blur: the eight neighbours of a dark checker cell, four of them light, div 8.
      EXPECT_EQ(Px(picture, 4, 4)[0], 100);
    }
  }
  G_Gradient.reset();
  G_TexturesShell.reset();
}

TEST_F(ClipboardFills, MaskedFillTouchesOnlyMarkedCells) {
  G_PaintColor = 0x00FF00;
  G_PaintBlendMode = 0;
  G_PaintAmount = 100;
  G_EditMode = 0;
  G_WorkMask.OriginX = 3;
  G_WorkMask.OriginY = 2;
  G_WorkMask.WorkCells.assign(4, std::vector<uint8_t>(4, 0));
  // Work cells take the column first: 3 + 1 = 4 across and 2 + 2 = 4 down.
  G_WorkMask.WorkCells[1][2] = 1;  // canvas (4, 4)
  TBitmap picture(10, 10, pf24bit);
  for (int y = 0; y < 10; ++y) std::memset(picture.ScanLine(y), 0, 30);
  Drawing_FillMaskedPixels(picture, 0, 0, true, 10, 10);
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 10; ++x)
      EXPECT_EQ(Px(picture, x, y)[1], x == 4 && y == 4 ? 255 : 0) << x << "," << y;
}
