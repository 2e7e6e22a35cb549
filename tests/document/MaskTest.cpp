/*
 * Tests the selection mask, which holds one selection in three forms: Cells, indexed [x][y] with 1
 * for selected; the 8-bit MaskBitmap, where 255 means unselected; and Bounds, an inclusive
 * rectangle. A typical test sizes the global G_Mask, hands it a prepared picture through
 * SetMaskBitmap, reshapes the selection and compares Bounds or single cells. Loading from picture
 * files and the ring of selection undo files are covered at the end.
 */
#include <gtest/gtest.h>

#include <QtCore/QFile>
#include <QtGui/QImage>

#include "DocumentFixture.h"
#include "document/KavroMask.h"
#include "document/Kavro_Editor_ImageProcessing.h"
#include "document/Kavro_Editor_TempFiles.h"
#include "document/Kavro_Editor_Undo.h"
#include "base/Globals.h"
#include "platform/vcl/Bitmap.h"
#include "platform/vcl/SysUtils.h"

namespace {

// A white mask picture of w x h with the inclusive rectangle set to Value.
void MaskPicture(TBitmap& b, int w, int h, TRect selected, uint8_t value = 0) {
  ImgProc_InitGrey8(b, w, h);
  // Both loops run up to and including Right and Bottom, so Rect(2, 3, 4, 3) gives three pixels in
  // one row.
  for (int y = selected.Top; y <= selected.Bottom; ++y)
    for (int x = selected.Left; x <= selected.Right; ++x) b.ScanLine(y)[x] = value;
}

std::vector<int> BoundsOf(const TKavroMask& m) {
  return {m.Bounds.Left, m.Bounds.Top, m.Bounds.Right, m.Bounds.Bottom};
}

}  // namespace

using Mask = DocumentTest;

TEST_F(Mask, BoundsOfNewEmptyAndFilledMasks) {
  TKavroMask& m = *G_Mask;
  // With inclusive edges an empty mask needs Right and Bottom below Left and Top; 0, 0, 0, 0 would
  // be one selected pixel.
  EXPECT_EQ(BoundsOf(m), (std::vector<int>{0, 0, -1, -1}));
  EXPECT_FALSE(m.Active);
  m.SetSize(10, 8, false, true, true);
  EXPECT_TRUE(m.Active);
  // Nothing selected: the scan gives the inverted rectangle.
  m.FillCells(*m.MaskBitmap);
  // For 10 x 8 that is last column, last row, 0, 0. An empty selection can therefore look
  // different from the 0, 0, -1, -1 of a new or cleared mask, and code testing for emptiness has
  // to accept both.
  EXPECT_EQ(BoundsOf(m), (std::vector<int>{9, 7, 0, 0}));
  // Any value but 255 selects.
  TBitmap picture;
  MaskPicture(picture, 10, 8, Rect(2, 3, 4, 3), 128);
  // ScanLine takes the row first and Cells the column first: this pixel is Cells[7][6]. It
  // stretches Bounds to (7, 6) without selecting what lies between, such as Cells[5][3].
  picture.ScanLine(6)[7] = 0;
  int changes = 0;
  m.OnMaskChanged = [&](QObject* sender) {
    EXPECT_EQ(sender, nullptr);
    ++changes;
  };
  m.SetMaskBitmap(&picture, false, true);
  EXPECT_EQ(BoundsOf(m), (std::vector<int>{2, 3, 7, 6}));
  EXPECT_EQ(m.Cells[7][6], 1);
  EXPECT_EQ(m.Cells[5][3], 0);
  EXPECT_EQ(changes, 1);
  // The mask file is written when it does not exist yet.
  EXPECT_TRUE(Mask_TempFileExists());
  m.Clear();
  EXPECT_EQ(BoundsOf(m), (std::vector<int>{0, 0, -1, -1}));
  EXPECT_EQ(m.Cells[7][6], 0);
  // Empty pictures are ignored.
  TBitmap empty;
  m.SetMaskBitmap(&empty, true, true);
  m.SetMaskBitmap(nullptr, true, true);
  // Still the one change from the first picture: neither Clear nor the two ignored pictures raised
  // the event.
  EXPECT_EQ(changes, 1);
}

TEST_F(Mask, SetSizeKeepsOldCellsAndAddsUnselectedOnes) {
  TKavroMask& m = *G_Mask;
  m.SetSize(4, 4, false, true, true);
  m.Cells[3][3] = 1;
  // Growing from 4 x 4 to 6 x 5 adds two columns and one row; the outer vector holds the columns.
  m.SetSize(6, 5, false, false, true);
  EXPECT_EQ(m.Cells.size(), 6u);
  EXPECT_EQ(m.Cells[0].size(), 5u);
  EXPECT_EQ(m.Cells[3][3], 1);
  EXPECT_EQ(m.Cells[5][4], 0);
}

TEST_F(Mask, MoveKeepsTheWholeSelection) {
  TKavroMask& m = *G_Mask;
  m.SetSize(30, 20, true, true, true);
  TBitmap picture;
  MaskPicture(picture, 30, 20, Rect(10, 5, 19, 9));
  m.SetMaskBitmap(&picture, true, true);
  m.MoveSelectionTo(0, 0);
  EXPECT_EQ(BoundsOf(m), (std::vector<int>{0, 0, 9, 4}));
  int selected = 0;
  for (const auto& column : m.Cells)
    for (uint8_t c : column) selected += c;
  // 10 columns by 5 rows: no cell is lost or doubled, although the old and new places touch the
  // same grid.
  EXPECT_EQ(selected, 50);
}

TEST_F(Mask, ResizeKeepsTheCentreAndRoundsToEven) {
  TKavroMask& m = *G_Mask;
  m.SetSize(30, 20, true, true, true);
  TBitmap picture;
  MaskPicture(picture, 30, 20, Rect(10, 5, 19, 9));
  m.SetMaskBitmap(&picture, true, true);
  // 10 x 0.5 = 5 and 5 x 0.5 = 2.5, which rounds to 2.
  m.ResizeSelectionPercent(50, 50, 5);
  // Left is 10 + (10 - 5) div 2 = 12 and top is 5 + (5 - 2) div 2 = 6, which gives 12 to 16 and 6
  // to 7.
  EXPECT_EQ(BoundsOf(m), (std::vector<int>{12, 6, 16, 7}));
  // Sizes here are pixels, not percent. The top becomes 6 + (2 - 8) div 2 = 3, so the rows run
  // from 3 to 10.
  m.ResizeSelection(10, 8, 5);
  // (5 - 10) div 2 rounds toward zero: -2.
  EXPECT_EQ(BoundsOf(m), (std::vector<int>{10, 3, 19, 10}));
}

TEST_F(Mask, RotateTurnsAboutTheSelectionsCentre) {
  TKavroMask& m = *G_Mask;
  m.SetSize(30, 30, true, true, true);
  TBitmap picture;
  MaskPicture(picture, 30, 30, Rect(10, 5, 19, 8));
  m.SetMaskBitmap(&picture, true, true);
  m.RotateSelection(90);
  // 10 x 4 becomes 4 x 10 about the same centre: left 10 + 3 = 13, top 5 - 3 = 2.
  EXPECT_EQ(BoundsOf(m), (std::vector<int>{13, 2, 16, 11}));
  // A free angle grows the part; its corners stay unselected, its centre selected.
  m.RotateSelection(45);
  EXPECT_EQ(m.Cells[15][7], 1);
  EXPECT_LT(m.Bounds.Left, 13);
  EXPECT_GT(m.Bounds.Right, 16);
}

TEST_F(Mask, InvertSwapsSelectedAndUnselected) {
  TKavroMask& m = *G_Mask;
  m.SetSize(6, 6, true, true, true);
  TBitmap picture;
  MaskPicture(picture, 6, 6, Rect(0, 0, 5, 5));
  // The one unselected pixel, which must be the only selected one after Invert.
  picture.ScanLine(2)[3] = 255;
  m.SetMaskBitmap(&picture, true, true);
  m.Invert();
  EXPECT_EQ(BoundsOf(m), (std::vector<int>{3, 2, 3, 2}));
  EXPECT_EQ(m.MaskBitmap->ScanLine(2)[3], 0);
  EXPECT_EQ(m.MaskBitmap->ScanLine(0)[0], 255);
}

TEST_F(Mask, ReshapingAnEmptySelectionLeavesItBlank) {
  TKavroMask& m = *G_Mask;
  m.SetSize(5, 5, true, true, true);
  m.FillCells(*m.MaskBitmap);
  m.MoveSelectionTo(1, 1);
  // Checks the bitmap itself, since a move with inverted bounds could write stray pixels that
  // Bounds would not show.
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 5; ++x) ASSERT_EQ(m.MaskBitmap->ScanLine(y)[x], 255);
}

TEST_F(Mask, LoadFromFileTakesTheSizeOrCentresSmallerPictures) {
  TKavroMask& m = *G_Mask;
  TBitmap small(4, 2, pf24bit);
  small.Canvas().Brush.Color = clBlack;
  small.Canvas().FillRect(Rect(0, 0, 4, 2));
  const QString file = Temp.File(QStringLiteral("sel.bmp"));
  small.SaveToFile(file);

  m.SetSize(10, 6, true, true, false);
  m.LoadFromFile(file, false, false);
  EXPECT_EQ(m.MaskBitmap->Width(), 10);
  // The 4 x 2 picture is centred in 10 x 6: left (10 - 4) / 2 = 3, top (6 - 2) / 2 = 2.
  EXPECT_EQ(BoundsOf(m), (std::vector<int>{3, 2, 6, 3}));

  // With the last argument true the mask takes the picture's size instead of keeping its own.
  m.LoadFromFile(file, true, true);
  EXPECT_EQ(m.Width, 4);
  EXPECT_EQ(m.Height, 2);
  EXPECT_EQ(m.MaskBitmap->PixelFormat(), pf8bit);
  EXPECT_EQ(BoundsOf(m), (std::vector<int>{0, 0, 3, 1}));

  // A larger picture is stretched to the mask.
  TBitmap large(20, 12, pf24bit);
  large.Canvas().Brush.Color = clBlack;
  large.Canvas().FillRect(Rect(0, 0, 20, 12));
  large.SaveToFile(file);
  m.SetSize(10, 6, true, true, false);
  m.LoadFromFile(file, false, false);
  EXPECT_EQ(BoundsOf(m), (std::vector<int>{0, 0, 9, 5}));

  // Other picture kinds load too.
  const QString png = Temp.File(QStringLiteral("sel.png"));
  ASSERT_TRUE(BitmapToQImage(small).save(png));
  m.LoadFromFile(png, false, true);
  EXPECT_EQ(m.Width, 4);
  EXPECT_EQ(BoundsOf(m), (std::vector<int>{0, 0, 3, 1}));
  // Back to 10 x 6, so that a failed load which still changed the size would show.
  m.SetSize(10, 6, true, true, false);

  // A file no loader reads changes nothing.
  QFile bad(Temp.File(QStringLiteral("bad.bmp")));
  ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
  bad.write("not a picture");
  bad.close();
  EXPECT_THROW(m.LoadFromFile(bad.fileName(), false, true), EKavroError);
  EXPECT_EQ(m.Width, 10);
}

TEST_F(Mask, SelectionUndoRingHoldsTwentyFiles) {
  SelUndo_ResetRing();
  SelUndo_SaveMask();  // no selection made yet: nothing written
  EXPECT_EQ(G_SelUndoPosition, 0);
  G_Mask->SetSize(3, 3, true, true, true);
  G_Mask->SaveTemp();
  for (int i = 0; i < 21; ++i) SelUndo_SaveMask();
  // Twenty saves fill positions 1 to 20; the 21st wraps to 1, so a file numbered 21 never appears.
  EXPECT_EQ(G_SelUndoPosition, 1);
  EXPECT_TRUE(QFile::exists(TempFile_UndoMaskName(20)));
  EXPECT_FALSE(QFile::exists(TempFile_UndoMaskName(21)));
}
