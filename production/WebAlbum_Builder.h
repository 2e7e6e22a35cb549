#pragma once
// The album build: turns the album project into a folder of pages, scripts, pictures and
// thumbnails. The album window owns one, wires its callbacks and starts CreateWebAlbum; the page,
// script and picture-page writers are defined in WebAlbum_Pages.cpp, WebAlbum_Scripts.cpp and
// WebAlbum_PicturePages.cpp, the picture operations in WebAlbum_PictureOps.cpp.
#include <QtCore/QString>
#include <cstdint>
#include <functional>

#include "production/WebAlbum_Project.h"

class TBitmap;
class TextFile;


class TWebAlbumBuilder : public TWebAlbumProject {
 public:
  TWebAlbumBuilder();

  // Folders the build reads: the template ("Web_Repository/") and the staging folder of edited
  // memo texts (the instance's temporary folder).
  QString TemplateFolder;
  QString StagingFolder;
  // The credit shown in the pages.
  QString CreditText;
  QString CreditLink;

  bool Building = false;
  bool AbortRequested = false;
  // Sources the last build could not find; their entries stay to be built.
  QStringList MissingSources;
  // Raised when Building changes (wizard buttons, folder tree).
  std::function<void()> OnBuildStateChanged;
  // The progress bar: Position of 0..Max; (0, 0) resets it.
  std::function<void(int32_t Position, int32_t Max)> OnProgress;

  void CreateWebAlbum();

  // Build steps.
  void PreparePictureItems(TWebPicList& BuildList) const;
  void PrepareAudioItems(TWebAudioList& BuildAudio) const;
  void ProcessAlbumPictures(TWebPicList& BuildList);
  void MakeAlbumThumbnails(TWebPicList& BuildList);
  // Entry may be null (the presentation picture: no quick fix, no "_or" copy).
  void MakeAlbumPicture(const TWebPicItem* Entry, const QString& SourceFile, int32_t MaxWidth, int32_t MaxHeight,
                        Byte Rotation, bool Frame, TBitmap& Picture, bool& Ok, int32_t& Width,
                        int32_t& Height) const;
  void MakeThumbnail(const TWebPicItem& Entry, bool Frame, Byte Rotation, int32_t BoxWidth, int32_t BoxHeight,
                     const QString& Source, TBitmap& Picture, bool& Ok) const;
  void WriteNavigatorImages();
  void TintNavigatorImage(const QString& FileName);
  void CopyAudioFiles(const TWebAudioList& BuildAudio);

  // Picture operations.
  void DrawPictureFrame(TBitmap& Picture, int32_t W, int32_t H) const;
  void DrawGradientMat(TBitmap& Picture, int32_t W, int32_t H) const;
  static void FillLinearGradient(TBitmap& Bitmap, const TRect& R, TPoint P1, TPoint P2, TColor Color1,
                                 TColor Color2);
  static void AddPictureShadow(TBitmap& Picture, TColor BackColor);
  static void ApplyQuickFix(TBitmap& Picture);
  static void RotateByCode(TBitmap& Picture, Byte Code);
  static void LoadSourcePicture(TBitmap& Picture, const QString& FileName);

  // Pages.
  void WriteIndexPage();
  void WriteMenuPage(const TWebPicList& BuildList);
  void WritePresentationPage();
  void WriteStyleSheet();
  void WriteMemoFramePage(const QString& FileName, const TWebPicList& BuildList);
  // Scripts.
  void WritePicDataScript(const TWebPicList& BuildList);
  void WriteAudioScript(const TWebAudioList& BuildAudio);
  void WriteSlideShowScript();
  // Picture and memo pages.
  void WriteOriginalPage(const QString& PageFile, const QString& Link, int32_t Index, const TWebPicList& BuildList);
  void WriteMemoPage(const QString& MemoFile, const QString& PageFile);
  void WriteEmptyMemoPage(const QString& PageFile);
  int32_t FindPictureByMemo(const QString& PageFile) const;

  // Surfaces that take the texture as background (TextureMode).
  bool TextureOnMenu() const;
  bool TextureOnViewer() const;
  bool TextureOnPages() const;
  QString TextureName() const;

 private:
  void ResetBuildState();
  void PumpMessages();
  void WriteBodyLine(TextFile& F, const QString& Prefix, bool WithTexture, bool Quoted);
  void WriteExifBlock(TextFile& F, const QString& SourceFile);
  void SavePicture(const TBitmap& Picture, const QString& FileName, int32_t Quality, const TWebPicItem& Entry) const;
  QString PictureLink(const TWebPicItem& Entry) const;
  // Replaces an existing target without asking (the file-copy component, overwrite question off).
  static bool CopyFileQuietly(const QString& Source, const QString& Target);
};
