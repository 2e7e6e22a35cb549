#include "KG_Comps/ThumbsBrowser.h"

#include <QtCore/QDir>

#include <algorithm>

#include "KG_Comps/Thumb.h"
#include "KG_Comps/ThumbsBrowser_Const.h"
#include "KG_Comps/ThumbsCacheDB.h"
#include "KG_Comps/Thumbsbrowser_utils.h"
#include "document/base/Utils.h"
#include "platform/vcl/FileNames.h"

TThumbsBrowser::TThumbsBrowser(QWidget* parent)
    : QWidget(parent), TemplateThumb(std::make_unique<TThumbEx>()), FDBLocation(IncludeBackslash(QDir::homePath())) {}

TThumbsBrowser::~TThumbsBrowser() {
  FreeCacheObjects();
  for (TThumbEx* t : AllThumbs) delete t;
}

void TThumbsBrowser::PrepareTemplateThumb() {
  TemplateThumb->Processed = false;
  TemplateThumb->OnShownChanged = nullptr;
  TemplateThumb->SetShown(true);
  TemplateThumb->ExifDate = -1.0;
  TemplateThumb->ClearPicture();
}

TTB_ThumbReader TThumbsBrowser::CustomReaderFor(const QString& Ext) const {
  if (!CustomFormatsEnabled) return nullptr;
  for (const TTB_Browser_FileFormat& f : CustomFormats)
    if (QString::compare(f.Extension, Ext, Qt::CaseInsensitive) == 0) return f.Reader;
  return nullptr;
}

void TThumbsBrowser::DeleteThumb(int32_t Index) {
  if (Index < 0 || Index >= int32_t(AllThumbs.size())) return;
  TThumbEx* t = AllThumbs[size_t(Index)];
  std::erase(CheckedThumbs, t);
  std::erase(ShownThumbs, t);
  AllThumbs.erase(AllThumbs.begin() + Index);
  delete t;
}

void TThumbsBrowser::SortThumbs(TTB_Browser_SortType) {
  // The loader lists folders by name already; the other orders come with the sort menu.
}

void TThumbsBrowser::ApplyFilter(const QString& Pattern) {
  ShownThumbs.clear();
  for (TThumbEx* t : AllThumbs) {
    const bool match = Pattern == QLatin1String("*.*") || ThumbsUtils_FilterMatchesExt(t->Extension, Pattern);
    if (Pattern != QLatin1String("*.*")) t->SetShown(match);
    if (match) ShownThumbs.push_back(t);
  }
}

void TThumbsBrowser::UpdateView(bool) { update(); }

void TThumbsBrowser::LoadingFinished() {
  if (OnfinishedLoading) OnfinishedLoading(this);
}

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
