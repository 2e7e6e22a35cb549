#pragma once
// The album project in memory (picture list and settings) with its project file (".wpf"): a
// text file of one value a line. The album window edits it; the build reads it.
#include <QtCore/QString>
#include <cstdint>

#include "platform/vcl/SysUtils.h"
#include "production/WebAlbum_Types.h"

// A project file that ends early or holds text where a number belongs.
KG_DECLARE_ERROR(EWebProjectError, EKavroError)

class TWebAlbumProject {
 public:
  TWebAlbumProject();
  virtual ~TWebAlbumProject() = default;

  TWebPicList PicList;
  TAllSettings Settings;

  void SetDefaults();
  // Written to a temporary name and renamed into place; EFCreateError when that fails.
  void SaveWebProject(const QString& FileName) const;
  // False, changing nothing, when the first line is not "Web Project Format". A damaged file
  // raises EWebProjectError (EFOpenError when it cannot be read) and changes nothing either.
  bool LoadWebProject(const QString& FileName);
  void SaveProjectInAlbumFolder() const;
  QString ProjectFileInAlbumFolder() const;

  // Status 3: no entry has SourceFile = FileName; 2: the first such entry (Index) is unchanged;
  // 1: it changed since it was imported.
  void FindPicture(const QString& FileName, Byte& Status, int32_t& Index) const;
  static bool IsUnchanged(const TWebPicItem& Item, const QString& FileName);
  void InvalidateAll();
  static void SortByTitle(TWebPicList& List);
  // Every field but the names and boxes that a build computes anew.
  static TWebPicList CopyPicList(const TWebPicList& List);
};
