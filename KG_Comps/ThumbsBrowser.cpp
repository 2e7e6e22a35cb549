#include "KG_Comps/ThumbsBrowser.h"

#include <QtCore/QDir>

#include "KG_Comps/ThumbsBrowser_Const.h"
#include "KG_Comps/ThumbsCacheDB.h"
#include "KG_Comps/Thumbsbrowser_utils.h"
#include "document/base/Utils.h"
#include "platform/vcl/FileNames.h"

TThumbsBrowser::TThumbsBrowser(QWidget* parent) : QWidget(parent), FDBLocation(IncludeBackslash(QDir::homePath())) {}

TThumbsBrowser::~TThumbsBrowser() { FreeCacheObjects(); }

bool TThumbsBrowser::IsBrowsableExtension(const QString& Ext) const {
  if (ThumbsUtils_InList(Ext, ThumbsBrowser_BrowsableExtensions)) return true;
  for (const TTB_Browser_FileFormat& f : CustomFormats)
    if (QString::compare(f.Extension, Ext, Qt::CaseInsensitive) == 0) return true;
  return false;
}

bool TThumbsBrowser::IsWritableExtension(const QString& Ext) const {
  return ThumbsUtils_InList(Ext, ThumbsBrowser_WritableExtensions);
}

bool TThumbsBrowser::IsBrowsedFolder(const QString& FileName) const {
  const QString folder = IncludeBackslash(ExtractFilePath(FileName));
  for (int i = 0; i < FolderList.Count(); ++i)
    if (QString::compare(IncludeBackslash(FolderList.Strings(i)), folder, Qt::CaseInsensitive) == 0) return true;
  return false;
}

void TThumbsBrowser::Loaded() {
  Loading = false;
  CreateCacheObjects();
  ApplyCacheActive();
}
