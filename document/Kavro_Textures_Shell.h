#pragma once
// The texture library: every sub-folder of the textures root is a category, every picture file in
// it a texture. The shell lists both, loads the selected texture and prepares from it a tile
// scaled and shifted by the user's settings, which the fills and the paint brush lay over an area.
// Also the three program-wide settings of the brush pattern.
#include <QtCore/QString>
#include <cstdint>
#include <functional>
#include <memory>

#include "platform/vcl/Types.h"

class TBitmap;
class TIEBitmap;
class TImageEnIO;
class TStringList;

// One of the four flags is set per call.
using TTexturesChangedEvent =
    std::function<void(bool CategoriesListed, bool FilesListed, bool SettingsChanged, bool TextureSelected)>;

class TKavro_Textures_Shell {
 public:
  // Scans G_LastFolder_Texture and selects the first texture of the first category (or of the
  // folder itself when it has no categories).
  TKavro_Textures_Shell();
  virtual ~TKavro_Textures_Shell();
  TKavro_Textures_Shell(const TKavro_Textures_Shell&) = delete;
  TKavro_Textures_Shell& operator=(const TKavro_Textures_Shell&) = delete;

  // Tile matches the current texture, scale and shift.
  bool TileValid = false;
  std::unique_ptr<TBitmap> Tile;  // 24 bits
  std::unique_ptr<TIEBitmap> Source;
  // Both with a trailing separator; CategoriesRoot is empty when unusable.
  QString CategoriesRoot;
  QString CurrentFolder;
  std::unique_ptr<TStringList> Categories;    // names of the sub-folders
  std::unique_ptr<TStringList> TextureFiles;  // full names
  int32_t CurrentTexture = -1;
  int32_t CurrentCategory = -1;
  QString LastTextureFile;
  // Per cent of the tile size; the tile wraps around.
  int32_t ShiftX = 0;
  int32_t ShiftY = 0;
  int32_t Scale = 100;  // per cent of the texture
  int32_t BlendMode = 0;
  bool Inverted = false;
  bool Colored = false;
  TColor Color = 0;
  TTexturesChangedEvent OnTexturesChanged1;
  TTexturesChangedEvent OnTexturesChanged2;
  TTexturesChangedEvent OnTexturesChanged3;

  // Section "Textures". The shift is written but never read: a texture starts unshifted.
  void LoadSettings();
  void SaveSettings() const;

  void SetCategoriesRoot(const QString& Folder);
  void ListCategories();
  // Selects the folder's category.
  void OpenFolder(const QString& Folder);
  void ListTextures();
  // -1 or any index outside the list: no texture and a blank tile. A texture file that cannot be
  // read also gives the blank tile; its error goes to the error log and the user.
  void SelectTexture(int32_t Index);
  void SelectCategoryByName(const QString& Name, bool SelectFirst);
  void SelectCategory(int32_t Index, bool SelectFirst);
  // Switches to the file's category first when needed; a file not found changes nothing.
  void SelectTextureFile(const QString& FileName);
  // Saves Bitmap through IO (nothing without IO), then selects the new file.
  void AddTextureFile(TBitmap& Bitmap, const QString& FileName, TImageEnIO* IO);

  // The prepared tile (owned by the shell).
  TBitmap& GetTile();
  int32_t TextureWidth() const;
  int32_t TextureHeight() const;

  // Every setter reports (settings changed), changed value or not.
  void SetScale(int32_t Value);
  void SetShiftX(int32_t Value);
  void SetShiftY(int32_t Value);
  void SetBlendMode(int32_t Value);
  void SetInverted(bool Value);
  void SetColored(bool Value);
  void SetColor(TColor Value);

 protected:
  void OpenFolder(const QString& Folder, bool SelectCategory);
  void LoadCurrentTexture();
  void BlankTile();
  void PrepareTile();
  void Changed(bool CategoriesListed, bool FilesListed, bool SettingsChanged, bool TextureSelected) const;
};

// Folder with a trailing separator; an empty text stays empty.
QString Texture_IncludeBackslash(const QString& Folder);

// Created by CreateGlobalHelpers, freed by FreeGlobalHelpers.
extern std::unique_ptr<TKavro_Textures_Shell> G_TexturesShell;

// After the program wrote the picture file FileName into a folder that the shell listed with
// PreviousCount files: lists the folder again when it changed, then selects the file.
void Textures_FileAdded(const QString& FileName, int32_t PreviousCount);

// Bitmap becomes a copy of the current tile, inverted and tinted with the shell's colour on
// request; G_TextureWidth and G_TextureHeight take its size.
void Textures_PrepareFillTexture(TBitmap& Bitmap, bool Invert, bool Colourise);
extern int32_t G_TextureWidth;
extern int32_t G_TextureHeight;

// The brush pattern's settings (section "Patterns"); the pattern picture is G_InitialPatternFile.
extern int32_t G_PatternScale;  // per cent
extern bool G_PatternAdaptToBrush;
extern bool G_PatternInverted;
void Patterns_LoadSettings();
void Patterns_SaveSettings();
