/*
 * Runs the texture shell on small pictures written into a temporary folder tree, where each
 * subfolder of the root is a category. A test makes its folders and files first and the shell
 * after them, since the shell lists the root and picks a first texture as it is constructed. From
 * there a selection, a scale or a shift leads to the tile that GetTile hands out, which is
 * compared byte by byte. The later tests go through the global shell, the stored settings and the
 * pattern globals, which share state beyond a single shell.
 */
#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <vector>

#include "KG_Lib/Mypix.h"
#include "tests/base/SettingsFixture.h"
#include "document/GlobalHelpers.h"
#include "document/Kavro_Editor_Notifications.h"
#include "document/Kavro_Textures_Shell.h"
#include "base/Globals.h"
#include "base/RegistrySettings.h"
#include "platform/vcl/Bitmap.h"
#include "platform/vcl/StringList.h"
#include "platform/win/Dialogs.h"

namespace {

// Pixel (x, y) is (x * 4, y * 8, 100 + Seed): every column and row can be told apart.
void WritePicture(const QString& FileName, int32_t W, int32_t H, int32_t Seed = 0) {
  // The bytes of a pixel lie blue, green, red. The factors just fit the largest picture used here,
  // 64 x 32: the last column gives 63 * 4 = 252 and the last row 31 * 8 = 248, so neither wraps in
  // its byte. A larger picture would repeat values.
  TBitmap b(W, H, pf24bit);
  for (int32_t y = 0; y < H; ++y) {
    uint8_t* p = b.ScanLine(y);
    for (int32_t x = 0; x < W; ++x, p += 3) {
      p[0] = uint8_t(100 + Seed);
      p[1] = uint8_t(y * 8);
      p[2] = uint8_t(x * 4);
    }
  }
  b.SaveToFile(FileName);
}

// Expects the blank tile at scale 100, 50 x 50 white pixels; a row is 50 pixels of 3 bytes, hence
// the 150. A blank tile at another scale fails on its size.
bool IsBlankTile(TBitmap& Tile) {
  if (Tile.Width() != 50 || Tile.Height() != 50) return false;
  for (int32_t y = 0; y < 50; ++y)
    for (int32_t x = 0; x < 150; ++x)
      if (Tile.ScanLine(y)[x] != 255) return false;
  return true;
}

// The four flags of one notification, in the order of the handler's arguments.
struct TEvent {
  bool Categories, Files, Settings, Texture;
};

class TexturesShell : public SettingsTest {
 protected:
  void SetUp() override {
    SettingsTest::SetUp();
    G_Pixlib.reset(Tmypix::Create(true));
    Root = Tmp.File(QStringLiteral("textures")) + QLatin1Char('/');
    QDir().mkpath(Root);
    // The shell takes its root from this global. The slash at the end matters, because the tests
    // join paths by plain concatenation and compare CurrentFolder with the result.
    G_LastFolder_Texture = Root;
  }
  void TearDown() override {
    // The global shell goes before the picture library it was created after, and both go before
    // the base fixture is torn down. Tests that never made a global shell reset an empty pointer
    // here, which does nothing.
    G_TexturesShell.reset();
    G_Pixlib.reset();
    G_LastFolder_Texture.clear();
    SettingsTest::TearDown();
  }
  QString MakeCategory(const QString& Name) {
    QDir().mkpath(Root + Name);
    return Root + Name + QLatin1Char('/');
  }
  QString Root;
};

TEST_F(TexturesShell, TileIsScaledAndShiftedWithWrapAround) {
  const QString stone = MakeCategory(QStringLiteral("Stone"));
  WritePicture(stone + "a.bmp", 64, 32);
  TKavro_Textures_Shell shell;
  ASSERT_EQ(shell.CurrentTexture, 0);
  EXPECT_EQ(shell.TextureWidth(), 64);

  shell.SetScale(50);
  TBitmap plain;
  // A copy rather than the reference, because this unshifted tile is what the tiles after the
  // later shifts are compared with.
  plain.Assign(shell.GetTile());
  ASSERT_EQ(plain.Width(), 32);
  ASSERT_EQ(plain.Height(), 16);

  shell.SetShiftX(25);  // 8 of 32 pixels
  TBitmap& shifted = shell.GetTile();
  ASSERT_EQ(shifted.Width(), 32);
  for (int32_t y = 0; y < 16; ++y)
    for (int32_t x = 0; x < 32; ++x)
      for (int32_t c = 0; c < 3; ++c)
        ASSERT_EQ(shifted.ScanLine(y)[x * 3 + c], plain.ScanLine(y)[((x + 8) % 32) * 3 + c]) << x << "," << y;

  // A shift below zero wraps the other way instead of leaving a strip unshifted.
  shell.SetShiftX(-25);
  shell.SetShiftY(50);
  // Minus 25 percent of 32 columns is -8, and (x + 24) % 32 is x - 8 wrapped into the tile: column
  // 0 now shows column 24 of the plain tile.
  TBitmap& back = shell.GetTile();
  for (int32_t y = 0; y < 16; ++y)
    for (int32_t x = 0; x < 32; ++x)
      ASSERT_EQ(back.ScanLine(y)[x * 3 + 2], plain.ScanLine((y + 8) % 16)[((x + 24) % 32) * 3 + 2]) << x << "," << y;

  // A scale that would make the tile vanish keeps one pixel.
  shell.SetScale(0);
  EXPECT_EQ(shell.GetTile().Width(), 1);
  EXPECT_EQ(shell.GetTile().Height(), 1);
}

TEST_F(TexturesShell, AtScale100TheTileIsTheTextureItself) {
  // Red and blue stripes of 3 columns: any resampling blends their edges.
  const QString stone = MakeCategory(QStringLiteral("Stone"));
  TBitmap stripes(30, 30, pf24bit);
  for (int32_t y = 0; y < 30; ++y)
    for (int32_t x = 0; x < 30; ++x) {
      uint8_t* p = stripes.ScanLine(y) + x * 3;
      const bool red = (x / 3) % 2 == 0;
      p[0] = red ? 0 : 255;
      p[1] = 0;
      p[2] = red ? 255 : 0;
    }
  stripes.SaveToFile(stone + "s.bmp");
  TKavro_Textures_Shell shell;
  shell.SetScale(100);
  TBitmap& tile = shell.GetTile();
  ASSERT_EQ(tile.Width(), 30);
  ASSERT_EQ(tile.Height(), 30);
  // Here x counts bytes, 30 pixels of 3 each, so the message divides it by 3 to name the column.
  for (int32_t y = 0; y < 30; ++y)
    for (int32_t x = 0; x < 90; ++x) ASSERT_EQ(tile.ScanLine(y)[x], stripes.ScanLine(y)[x]) << x / 3 << "," << y;
}

TEST_F(TexturesShell, CategoriesAndSelectingAFileOfAnotherCategory) {
  const QString a = MakeCategory(QStringLiteral("Bricks")), b = MakeCategory(QStringLiteral("Wood"));
  MakeCategory(QStringLiteral("with.ext"));  // a name with an extension is no category
  WritePicture(a + "b1.bmp", 8, 8);
  WritePicture(a + "b2.bmp", 8, 8);
  WritePicture(b + "w1.bmp", 8, 8, 1);
  WritePicture(b + "w2.bmp", 12, 10, 2);
  QFile(b + "notes.txt").open(QIODevice::WriteOnly);

  TKavro_Textures_Shell shell;
  ASSERT_EQ(shell.Categories->Count(), 2);
  EXPECT_EQ(shell.Categories->Strings(0), "Bricks");
  EXPECT_EQ(shell.CurrentCategory, 0);
  EXPECT_EQ(shell.CurrentFolder, a);
  EXPECT_EQ(shell.CurrentTexture, 0);
  EXPECT_EQ(shell.LastTextureFile, a + "b1.bmp");

  std::vector<TEvent> events;
  // Attached after the constructor has made its own first selection, so only the notifications of
  // the calls below are collected.
  shell.OnTexturesChanged2 = [&](bool c, bool f, bool s, bool t) { events.push_back({c, f, s, t}); };
  shell.SelectTextureFile(b + "w2.bmp");
  EXPECT_EQ(shell.CurrentCategory, 1);
  EXPECT_EQ(shell.CurrentFolder, b);
  ASSERT_EQ(shell.TextureFiles->Count(), 2);  // the text file is no picture
  EXPECT_EQ(shell.CurrentTexture, 1);
  EXPECT_EQ(shell.TextureWidth(), 12);
  ASSERT_FALSE(events.empty());
  // Each notification reports a single kind of change. A selection that moves to another category
  // therefore arrives as several calls, and the one about the texture comes last.
  for (const TEvent& e : events) EXPECT_EQ(int(e.Categories) + e.Files + e.Settings + e.Texture, 1);
  EXPECT_TRUE(events.back().Texture);

  // Unknown names and indexes change nothing.
  shell.SelectCategoryByName(QStringLiteral("Marble"), true);
  shell.SelectCategory(7, true);
  shell.OpenFolder(Root + "missing/");
  EXPECT_EQ(shell.CurrentFolder, b);
  EXPECT_EQ(shell.CurrentTexture, 1);

  // An index past the end: no texture, the white blank tile.
  shell.SelectTexture(2);
  EXPECT_EQ(shell.CurrentTexture, -1);
  EXPECT_TRUE(IsBlankTile(shell.GetTile()));
  // Scaling afterwards keeps it blank rather than bringing back the previous texture.
  shell.SetScale(200);
  TBitmap& t = shell.GetTile();
  // The blank tile is scaled like a texture: 200 percent of 50 is 100.
  EXPECT_EQ(t.Width(), 100);
  EXPECT_EQ(t.ScanLine(10)[5], 255);
}

TEST_F(TexturesShell, RootWithoutCategoriesIsOpenedItself) {
  WritePicture(Root + "only.bmp", 6, 6);
  TKavro_Textures_Shell shell;
  EXPECT_EQ(shell.CurrentFolder, Root);
  EXPECT_EQ(shell.CurrentTexture, 0);
  EXPECT_EQ(shell.LastTextureFile, Root + "only.bmp");
  EXPECT_EQ(shell.TextureWidth(), 6);
}

TEST_F(TexturesShell, SettingsRoundTripAndSelectingResetsTheShift) {
  const QString a = MakeCategory(QStringLiteral("A")), b = MakeCategory(QStringLiteral("B"));
  WritePicture(a + "1.bmp", 8, 8);
  WritePicture(b + "2.bmp", 8, 8);
  {
    TKavro_Textures_Shell shell;
    // The file is selected before the shifts are set, because selecting a texture puts both shifts
    // back to 0; the other way round there would be no 40 to save.
    shell.SelectTextureFile(b + "2.bmp");
    shell.SetScale(70);
    shell.SetBlendMode(3);
    shell.SetInverted(true);
    shell.SetColored(true);
    shell.SetColor(0x123456);
    shell.SetShiftX(40);
    shell.SetShiftY(10);
    shell.SaveSettings();
  }
  EXPECT_EQ(RegReadInteger("Textures", "Shift_X", 0), 40);
  TKavro_Textures_Shell shell;
  // The new shell starts in the first category again; only LoadSettings moves it to the saved file
  // in B.
  EXPECT_EQ(shell.CurrentFolder, a);
  shell.LoadSettings();
  EXPECT_EQ(shell.Scale, 70);
  EXPECT_EQ(shell.BlendMode, 3);
  EXPECT_TRUE(shell.Inverted);
  EXPECT_TRUE(shell.Colored);
  EXPECT_EQ(shell.Color, 0x123456);
  EXPECT_EQ(shell.CurrentFolder, b);
  EXPECT_EQ(shell.LastTextureFile, b + "2.bmp");
  // The 40 was stored, as the registry check shows, yet loading ends with 0: it selects the saved
  // texture, and that resets the shift.
  EXPECT_EQ(shell.ShiftX, 0);
  EXPECT_EQ(shell.ShiftY, 0);
}

TEST_F(TexturesShell, DamagedOrVanishedTextureGivesTheBlankTile) {
  const QString a = MakeCategory(QStringLiteral("A"));
  WritePicture(a + "1.bmp", 8, 8);
  WritePicture(a + "3.bmp", 8, 8);
  {
    QFile bad(a + "2.png");
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    // The bytes begin with the PNG signature, so the file looks like a picture by name and by
    // start, but holds no image data.
    bad.write("\x89PNG\r\n\x1a\n but then nothing a reader could use");
  }
  const QByteArray before = [&] {
    QFile f(a + "2.png");
    f.open(QIODevice::ReadOnly);
    return f.readAll();
  }();
  TKavro_Textures_Shell shell;
  ScopedDialogAnswerer answer(mrOk);
  // The files are listed by name, so index 1 is the damaged 2.png and index 2 is 3.bmp.
  shell.SelectTexture(1);
  // The index stays on the damaged file although its tile is blank, unlike an index past the end,
  // which gives -1.
  EXPECT_EQ(shell.CurrentTexture, 1);
  EXPECT_TRUE(IsBlankTile(shell.GetTile()));
  ASSERT_EQ(DialogLog().size(), 1u);
  EXPECT_TRUE(DialogLog()[0].Text.contains("2.png")) << DialogLog()[0].Text.toStdString();
  QFile f(a + "2.png");
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  // Failing to read a texture must leave the user's file as it was, byte for byte.
  EXPECT_EQ(f.readAll(), before);

  // Removed after the folder was listed: blank, and nothing to tell.
  ClearDialogLog();
  ASSERT_TRUE(QFile::remove(a + "3.bmp"));
  shell.SelectTexture(2);
  EXPECT_TRUE(IsBlankTile(shell.GetTile()));
  EXPECT_TRUE(DialogLog().empty());
}

TEST_F(TexturesShell, FileAddedRelistsTheFolderAndSelectsTheFile) {
  const QString a = MakeCategory(QStringLiteral("A"));
  WritePicture(a + "1.bmp", 8, 8);
  G_TexturesShell = std::make_unique<TKavro_Textures_Shell>();
  WritePicture(a + "0.bmp", 5, 5);
  Textures_FileAdded(a + "0.bmp", 1);
  ASSERT_EQ(G_TexturesShell->TextureFiles->Count(), 2);
  // The new name sorts before 1.bmp and takes index 0, which was the current index already. Only
  // the width, 5 instead of 8, proves that the new picture was loaded.
  EXPECT_EQ(G_TexturesShell->CurrentTexture, 0);
  EXPECT_EQ(G_TexturesShell->TextureWidth(), 5);
}

TEST_F(TexturesShell, FillTextureInvertedAndTheTexturePaintingMode) {
  const QString a = MakeCategory(QStringLiteral("A"));
  WritePicture(a + "1.bmp", 10, 4);
  G_TexturesShell = std::make_unique<TKavro_Textures_Shell>();
  TBitmap fill;
  // The two flags ask for inversion and for tinting; the shell's own Inverted and Colored are left
  // alone.
  Textures_PrepareFillTexture(fill, true, false);
  ASSERT_EQ(G_TextureWidth, 10);
  ASSERT_EQ(G_TextureHeight, 4);
  TBitmap& tile = G_TexturesShell->GetTile();
  for (int32_t y = 0; y < 4; ++y)
    for (int32_t i = 0; i < 30; ++i) ASSERT_EQ(fill.ScanLine(y)[i], 255 - tile.ScanLine(y)[i]);

  // Tinting keeps the size and changes the colours; the shell's tile itself stays as it was.
  G_TexturesShell->SetColor(0x0000FF);
  Textures_PrepareFillTexture(fill, false, true);
  EXPECT_EQ(fill.Width(), 10);
  EXPECT_NE(fill.ScanLine(1)[0], tile.ScanLine(1)[0]);
  // WritePicture gave every pixel the blue byte 100, so that is what the untouched tile must still
  // hold.
  EXPECT_EQ(tile.ScanLine(1)[0], 100);

  // Mode 1 blends the texture pixel through the shell's blend mode (0, Normal).
  int32_t r, g, b;
  // The argument before the mode weighs the two colours: 100 gives the first triple, 0 the second.
  // The second triple goes in with its bytes the other way round, so 200, 150, 100 comes back as
  // 100, 150, 200.
  Editor_ApplyToolToPixel(r, g, b, 10, 20, 30, 200, 150, 100, 100, 1);
  EXPECT_EQ((std::vector<int32_t>{r, g, b}), (std::vector<int32_t>{10, 20, 30}));
  Editor_ApplyToolToPixel(r, g, b, 10, 20, 30, 200, 150, 100, 0, 1);
  EXPECT_EQ((std::vector<int32_t>{r, g, b}), (std::vector<int32_t>{100, 150, 200}));
}

TEST_F(TexturesShell, PatternSettings) {
  Patterns_LoadSettings();
  // With nothing stored yet, loading gives the defaults.
  EXPECT_EQ(G_PatternScale, 100);
  EXPECT_FALSE(G_PatternAdaptToBrush);
  EXPECT_FALSE(G_PatternInverted);
  G_PatternScale = 40;
  G_PatternAdaptToBrush = true;
  G_PatternInverted = true;
  Patterns_SaveSettings();
  // Overwritten before loading, so that the values checked below can only come from the stored
  // settings.
  G_PatternScale = 100;
  G_PatternAdaptToBrush = G_PatternInverted = false;
  Patterns_LoadSettings();
  EXPECT_EQ(G_PatternScale, 40);
  EXPECT_TRUE(G_PatternAdaptToBrush);
  EXPECT_TRUE(G_PatternInverted);
  // These globals outlive the test, so the defaults are put back for the tests that follow.
  G_PatternScale = 100;
  G_PatternAdaptToBrush = G_PatternInverted = false;
}

TEST_F(TexturesShell, GlobalHelpersReadAndWriteTheSettings) {
  RegWriteInteger("Textures", "Scale", 80);
  RegWriteInteger("Patterns", "Scale", 60);
  CreateGlobalHelpers();
  ASSERT_TRUE(G_TexturesShell);
  EXPECT_EQ(G_TexturesShell->Scale, 80);
  EXPECT_EQ(G_PatternScale, 60);
  G_TexturesShell->SetScale(90);
  G_PatternScale = 30;
  // Freeing writes the current values back before the shell goes, so both changes made above are
  // found in the registry.
  FreeGlobalHelpers();
  EXPECT_FALSE(G_TexturesShell);
  EXPECT_EQ(RegReadInteger("Textures", "Scale", 0), 90);
  EXPECT_EQ(RegReadInteger("Patterns", "Scale", 0), 30);
  G_PatternScale = 100;
}

}  // namespace
