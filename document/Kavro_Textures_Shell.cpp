/*
 * Lists folders of pictures as categories and textures and keeps the selected texture ready as a
 * tile. Control runs from the root folder through a category and its file list to SelectTexture,
 * which loads the file into Source, the unscaled original. Changes of scale or shift just mark the
 * tile as stale; GetTile rebuilds it from Source on demand, so repeated changes do not add up
 * resampling losses. Listeners hear of the steps through Changed. The free routines at the end
 * hand out a tinted copy of the tile and store the brush pattern's settings.
 */
#include "document/Kavro_Textures_Shell.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <algorithm>
#include <exception>

#include "KG_Lib/Mypix.h"
#include "base/FileFormats.h"
#include "base/Globals.h"
#include "base/RegistrySettings.h"
#include "base/Utils.h"
#include "document/GlobalHelpers.h"
#include "document/ImageIO.h"
#include "document/Kavro_Editor_ImageProcessing.h"
#include "platform/imaging/IEBitmap.h"
#include "platform/vcl/Bitmap.h"
#include "platform/vcl/FileRoad.h"
#include "platform/vcl/Numeric.h"
#include "platform/vcl/StringList.h"

std::unique_ptr<TKavro_Textures_Shell> G_TexturesShell;
int32_t G_TextureWidth = 0;
int32_t G_TextureHeight = 0;
int32_t G_PatternScale = 100;
bool G_PatternAdaptToBrush = false;
bool G_PatternInverted = false;

namespace {

const QString TexturesSection = QStringLiteral("Textures");
const QString PatternsSection = QStringLiteral("Patterns");
constexpr int32_t BlankTileSize = 50;
// The resampling filter of the tile (as for quality thumbnails).
constexpr int32_t TileFilter = 6;

QString FolderOf(const QString& FileName) { return Texture_IncludeBackslash(QFileInfo(FileName).path()); }

bool SameFolder(const QString& A, const QString& B) { return Utils_CompareFolders(A, B) == 0; }

// The first match wins when two entries differ in letter case alone.
int32_t IndexOfIgnoringCase(const TStringList& List, const QString& Text) {
  for (int32_t i = 0; i < List.Count(); ++i)
    if (QString::compare(List.Strings(i), Text, Qt::CaseInsensitive) == 0) return i;
  return -1;
}

bool FolderExists(const QString& Folder) { return !Folder.isEmpty() && FileRoad_IsFolder(Folder); }

}  // namespace

QString Texture_IncludeBackslash(const QString& Folder) { return IncludeBackslash(Folder); }

TKavro_Textures_Shell::TKavro_Textures_Shell()
    : Tile(std::make_unique<TBitmap>(0, 0, pf24bit)),
      Source(std::make_unique<TIEBitmap>()),
      Categories(std::make_unique<TStringList>()),
      TextureFiles(std::make_unique<TStringList>()) {
  // No listener can be attached yet, so the events raised during construction reach nobody.
  SetCategoriesRoot(G_LastFolder_Texture);
  if (Categories->Count() > 0) {
    SelectCategory(0, true);
  } else {
    // Opening the folder itself moves CategoriesRoot up to its parent. If the folder does not
    // exist, the file list stays empty and SelectTexture(0) ends in the blank tile.
    OpenFolder(G_LastFolder_Texture, false);
    SelectTexture(0);
  }
}

TKavro_Textures_Shell::~TKavro_Textures_Shell() = default;

void TKavro_Textures_Shell::Changed(bool CategoriesListed, bool FilesListed, bool SettingsChanged,
                                    bool TextureSelected) const {
  for (const TTexturesChangedEvent* e : {&OnTexturesChanged1, &OnTexturesChanged2, &OnTexturesChanged3})
    if (*e) (*e)(CategoriesListed, FilesListed, SettingsChanged, TextureSelected);
}

// ---- Settings ----

void TKavro_Textures_Shell::LoadSettings() {
  // The present values are passed along as defaults for entries that are not stored.
  Scale = RegReadInteger(TexturesSection, QStringLiteral("Scale"), Scale);
  BlendMode = RegReadInteger(TexturesSection, QStringLiteral("BlendMode"), BlendMode);
  Inverted = RegReadBool(TexturesSection, QStringLiteral("Inverted"), Inverted);
  Colored = RegReadBool(TexturesSection, QStringLiteral("Colored"), Colored);
  Color = TColor(RegReadInteger(TexturesSection, QStringLiteral("Color"), int32_t(Color)));
  // Scale was assigned directly, past SetScale, so the tile has to be marked as stale here.
  TileValid = false;
  Changed(false, false, true, false);
  LastTextureFile = RegReadString(TexturesSection, QStringLiteral("Last_Texture_FileName"), LastTextureFile);
  // The argument is the member itself, passed by reference. This works because the
  // SelectTexture(-1) on the way, when a folder is listed, leaves LastTextureFile alone; it is
  // overwritten only once the file has been found.
  SelectTextureFile(LastTextureFile);
}

void TKavro_Textures_Shell::SaveSettings() const {
  RegWriteInteger(TexturesSection, QStringLiteral("Scale"), Scale);
  RegWriteInteger(TexturesSection, QStringLiteral("BlendMode"), BlendMode);
  RegWriteBool(TexturesSection, QStringLiteral("Inverted"), Inverted);
  RegWriteBool(TexturesSection, QStringLiteral("Colored"), Colored);
  RegWriteInteger(TexturesSection, QStringLiteral("Color"), int32_t(Color));
  // This is the last texture picked from a list, not necessarily the current one: after a
  // deselection the earlier name is still stored.
  RegWriteString(TexturesSection, QStringLiteral("Last_Texture_FileName"), LastTextureFile);
  RegWriteInteger(TexturesSection, QStringLiteral("Shift_X"), ShiftX);
  RegWriteInteger(TexturesSection, QStringLiteral("Shift_Y"), ShiftY);
}

// ---- Categories and files ----

void TKavro_Textures_Shell::SetCategoriesRoot(const QString& Folder) {
  // A rejected path empties the root and the category list but leaves the current folder, its
  // files and the loaded texture as they are.
  if (Utils_IsShortPath(Folder)) {
    CategoriesRoot.clear();
    Categories->Clear();
    return;
  }
  CategoriesRoot = Texture_IncludeBackslash(Folder);
  ListCategories();
}

void TKavro_Textures_Shell::ListCategories() {
  Categories->Clear();
  // A missing root gives an empty list, and the listeners are still told.
  if (FolderExists(CategoriesRoot)) {
    for (const TFolderEntry& e : FileRoad_List(CategoriesRoot, flFolders | flIgnoreCase))
      if (!e.Name.contains(QLatin1Char('.'))) Categories->Add(e.Name);  // no extension
  }
  Changed(true, false, false, false);
}

void TKavro_Textures_Shell::OpenFolder(const QString& Folder) { OpenFolder(Folder, true); }

// With SelectCategory set, the call goes on to SelectCategoryByName, which calls back here with
// false; that second call lists the files and ends the recursion. A folder that does not exist
// changes nothing.
void TKavro_Textures_Shell::OpenFolder(const QString& Folder, bool SelectCategory) {
  const QString folder = Texture_IncludeBackslash(Folder);
  if (!FolderExists(folder)) return;
  CurrentFolder = folder;
  // cleanPath drops the trailing separator, without which fileName() would be empty. For
  // "/tex/Wood/" the root becomes "/tex/" and the category name "Wood".
  const QFileInfo info(QDir::cleanPath(folder));
  SetCategoriesRoot(Texture_IncludeBackslash(info.path()));
  if (SelectCategory) SelectCategoryByName(info.fileName(), false);
  else ListTextures();
}

void TKavro_Textures_Shell::ListTextures() {
  Utils_ListFilesWithExtensions(*TextureFiles, CurrentFolder, QStringLiteral("*.*"), 1,
                                FileFormats_Extensions(TFileFormat::AllReadable));
  Changed(false, true, false, false);
  // An index into the former list means nothing in the new one, so the selection is dropped.
  // Callers that want a texture must select it after listing.
  SelectTexture(-1);
}

void TKavro_Textures_Shell::SelectCategoryByName(const QString& Name, bool SelectFirst) {
  const int32_t i = IndexOfIgnoringCase(*Categories, Name);
  if (i < 0) return;
  // Set before OpenFolder, so that listeners called during the listing already see the new
  // category. OpenFolder also lists the categories again, which is why the path is put together
  // before it runs.
  CurrentCategory = i;
  // The listed name, not the asked one: the file system tells letter case apart.
  OpenFolder(CategoriesRoot + Categories->Strings(i) + QLatin1Char('/'), false);
  if (SelectFirst) SelectTexture(0);
}

void TKavro_Textures_Shell::SelectCategory(int32_t Index, bool SelectFirst) {
  if (Index >= 0 && Index < Categories->Count()) SelectCategoryByName(Categories->Strings(Index), SelectFirst);
}

void TKavro_Textures_Shell::SelectTextureFile(const QString& FileName) {
  if (FileName.isEmpty()) return;
  const QString folder = FolderOf(FileName);
  if (!SameFolder(folder, CurrentFolder)) OpenFolder(folder, true);
  int32_t i = IndexOfIgnoringCase(*TextureFiles, FileName);
  // The file may exist without being listed: it may have just been written, or its folder may be
  // no category, such as one with a dot in its name, for which OpenFolder sets CurrentFolder but
  // lists no files. One fresh listing covers both cases.
  if (i < 0 && QFileInfo(FileName).isFile()) {
    ListTextures();
    i = IndexOfIgnoringCase(*TextureFiles, FileName);
  }
  if (i >= 0) SelectTexture(i);
}

void TKavro_Textures_Shell::AddTextureFile(TBitmap& Bitmap, const QString& FileName, TImageEnIO* IO) {
  if (!IO) return;
  ImgIO_SaveThroughIO(Bitmap, FileName, *IO, false, true);
  // Lists the folder again even if it is already open, so that the new file gets an index.
  OpenFolder(FolderOf(FileName));
  SelectTextureFile(FileName);
}

// ---- The texture and its tile ----

void TKavro_Textures_Shell::SelectTexture(int32_t Index) {
  // LastTextureFile keeps its value in this branch. A listed file that fails to load takes the
  // other one: it keeps its index and becomes the last file, though the tile is blank.
  if (Index < 0 || Index >= TextureFiles->Count()) {
    CurrentTexture = -1;
    BlankTile();
  } else {
    CurrentTexture = Index;
    LastTextureFile = TextureFiles->Strings(Index);
    LoadCurrentTexture();
  }
  Changed(false, false, false, true);
}

void TKavro_Textures_Shell::LoadCurrentTexture() {
  ShiftX = 0;
  ShiftY = 0;
  const QString file = TextureFiles->Strings(CurrentTexture);
  if (!QFileInfo(file).isFile()) {
    BlankTile();
    return;
  }
  // Loading goes into a local bitmap, so a failure halfway leaves no partial picture in Source or
  // Tile.
  TBitmap picture;
  try {
    ImgIO_LoadPicture(picture, file, QString());
  } catch (const std::exception& e) {
    // A damaged texture behaves as a missing one; the user hears which file it was.
    BlankTile();
    Globals_LogException(nullptr, e);
    return;
  }
  picture.SetPixelFormat(pf24bit);
  // Source must be filled before the swap, after which the local bitmap holds the old tile.
  Source->Assign(picture);
  Tile->Swap(picture);
  // Tile now holds the picture at its own size, which is right only at a scale of 100, so it still
  // has to be prepared.
  TileValid = false;
}

void TKavro_Textures_Shell::BlankTile() {
  Tile->SetPixelFormat(pf24bit);
  Tile->SetSize(BlankTileSize, BlankTileSize);
  Tile->Canvas().Brush.Color = clWhite;
  Tile->Canvas().FillRect(TRect{0, 0, BlankTileSize, BlankTileSize});
  // The source follows, so a later scale or shift cannot bring back the previous texture.
  Source->Assign(*Tile);
  // Plain white looks the same scaled or shifted, so the blank tile counts as ready at its fixed
  // size.
  TileValid = true;
}

// Scaling comes before shifting because the shift is a percentage of the scaled size. A texture
// 200 wide at scale 30 gives a tile 60 wide; one 3 wide at scale 10 rounds to 0 and is raised to
// 1.
void TKavro_Textures_Shell::PrepareTile() {
  if (TileValid) return;
  TBitmap tile;
  Source->CopyToBitmap(tile);
  tile.SetPixelFormat(pf24bit);
  // Each side at least 1: a tiny scale or a wrong stored value must not leave an empty tile,
  // which the fills divide by.
  const int32_t w = std::max<int32_t>(1, int32_t(Round(double(Source->Width()) * Scale / 100))),
                h = std::max<int32_t>(1, int32_t(Round(double(Source->Height()) * Scale / 100)));
  // At its own size the tile is the texture itself: a resampling pass would blend its edges.
  if (w != tile.Width() || h != tile.Height()) ImgProc_Resize(tile, w, h, TileFilter);
  if ((ShiftX != 0 || ShiftY != 0) && !tile.Empty()) {
    const int32_t tw = tile.Width(), th = tile.Height();
    // The shift as the offset of a copy drawn onto the tile, brought into -size..0 so that the
    // copies at +size close every gap (also for shifts outside 0..100 per cent).
    int32_t dx = -int32_t(Round(double(tw) * ShiftX / 100)) % tw;
    // The C++ remainder keeps the sign of the dividend. With a size of 8, a shift of 25 per cent
    // gives -2, 125 per cent gives -10 % 8 = -2, and -25 per cent gives 2, which the lines below
    // turn into -6.
    int32_t dy = -int32_t(Round(double(th) * ShiftY / 100)) % th;
    if (dx > 0) dx -= tw;
    if (dy > 0) dy -= th;
    // Pixels wrap around, so later rows and columns still read places that were already
    // overwritten; the source has to be a separate copy.
    TBitmap copy;
    copy.Assign(tile);
    // The offsets are never positive here, so y - dy and x - dx cannot be negative and the
    // remainder is a valid index. With dx = -2 and a width of 8, column 0 takes column 2 and
    // column 7 takes column 1: the picture moves left.
    for (int32_t y = 0; y < th; ++y) {
      const uint8_t* s = copy.ScanLine((y - dy) % th);
      uint8_t* d = tile.ScanLine(y);
      for (int32_t x = 0; x < tw; ++x) std::copy_n(s + size_t((x - dx) % tw) * 3, 3, d + size_t(x) * 3);
    }
  }
  Tile->Swap(tile);
  TileValid = true;
}

// Hands out the shell's own bitmap. A later change of texture, scale or shift rewrites its pixels,
// so a caller that needs them longer must copy them.
TBitmap& TKavro_Textures_Shell::GetTile() {
  PrepareTile();
  return *Tile;
}

// These give the size of the loaded texture, not of the tile: at scale 50 a texture 200 wide still
// reports 200.
int32_t TKavro_Textures_Shell::TextureWidth() const { return Source->Width(); }
int32_t TKavro_Textures_Shell::TextureHeight() const { return Source->Height(); }

// ---- Setters ----

void TKavro_Textures_Shell::SetScale(int32_t Value) {
  // An unchanged value keeps the prepared tile and so saves a rebuild.
  if (Value != Scale) {
    Scale = Value;
    TileValid = false;
  }
  Changed(false, false, true, false);
}

void TKavro_Textures_Shell::SetShiftX(int32_t Value) {
  if (Value != ShiftX) {
    ShiftX = Value;
    TileValid = false;
  }
  Changed(false, false, true, false);
}

void TKavro_Textures_Shell::SetShiftY(int32_t Value) {
  if (Value != ShiftY) {
    ShiftY = Value;
    TileValid = false;
  }
  Changed(false, false, true, false);
}

void TKavro_Textures_Shell::SetBlendMode(int32_t Value) {
  // Blend mode, inversion and colour are not part of the prepared tile, so this setter and the
  // three after it leave TileValid alone.
  BlendMode = Value;
  Changed(false, false, true, false);
}

void TKavro_Textures_Shell::SetInverted(bool Value) {
  Inverted = Value;
  Changed(false, false, true, false);
}

void TKavro_Textures_Shell::SetColored(bool Value) {
  Colored = Value;
  Changed(false, false, true, false);
}

void TKavro_Textures_Shell::SetColor(TColor Value) {
  Color = Value;
  Changed(false, false, true, false);
}

// ---- Program-wide routines ----

void Textures_FileAdded(const QString& FileName, int32_t PreviousCount) {
  if (!G_TexturesShell) return;
  const QString folder = FolderOf(FileName);
  if (SameFolder(folder, G_TexturesShell->CurrentFolder) && G_TexturesShell->TextureFiles->Count() != PreviousCount)
    G_TexturesShell->OpenFolder(folder);
  // Works even if the folder was not listed again above, since SelectTextureFile renews the list
  // itself when an existing file is missing from it.
  G_TexturesShell->SelectTextureFile(FileName);
}

void Textures_PrepareFillTexture(TBitmap& Bitmap, bool Invert, bool Colourise) {
  // Working on a copy keeps inversion and tint out of the shared tile, so the next call starts
  // from the plain texture. The shell must exist at this point.
  Bitmap.Assign(G_TexturesShell->GetTile());
  const int32_t w = Bitmap.Width(), h = Bitmap.Height();
  if (Invert || Colourise) {
    const Tmypix& pix = *G_Pixlib;
    // Inversion comes first, so the tint is computed from the inverted pixels.
    if (Invert) pix.InvertColors(Bitmap, 0, 0, w, h);
    if (Colourise) {
      // The shell's colour over every pixel in blend mode 22 ("Colorize1") at full strength.
      const TColor c = G_TexturesShell->Color;
      const int32_t cr = GetRValue(c), cg = GetGValue(c), cb = GetBValue(c);
      for (int32_t y = 0; y < h; ++y) {
        uint8_t* p = Bitmap.ScanLine(y);
        for (int32_t x = 0; x < w; ++x, p += 3) {
          int32_t r, g, b;
          // The bytes of a 24-bit pixel lie in the order blue, green, red, so p[2] is passed as
          // red and the results are stored back in reverse.
          pix.BlendPixel(22, 0, cr, cg, cb, p[2], p[1], p[0], r, g, b);
          p[0] = uint8_t(b);
          p[1] = uint8_t(g);
          p[2] = uint8_t(r);
        }
      }
    }
  }
  // The size of the scaled tile, unlike TextureWidth() and TextureHeight().
  G_TextureWidth = w;
  G_TextureHeight = h;
}

// ---- Pattern settings ----

void Patterns_LoadSettings() {
  // As with the textures, the present values serve as defaults; at program start these are 100,
  // false and false.
  G_PatternScale = RegReadInteger(PatternsSection, QStringLiteral("Scale"), G_PatternScale);
  G_PatternAdaptToBrush = RegReadBool(PatternsSection, QStringLiteral("AdaptToBrush"), G_PatternAdaptToBrush);
  G_PatternInverted = RegReadBool(PatternsSection, QStringLiteral("Inverted"), G_PatternInverted);
}

void Patterns_SaveSettings() {
  RegWriteInteger(PatternsSection, QStringLiteral("Scale"), G_PatternScale);
  RegWriteBool(PatternsSection, QStringLiteral("AdaptToBrush"), G_PatternAdaptToBrush);
  RegWriteBool(PatternsSection, QStringLiteral("Inverted"), G_PatternInverted);
}
