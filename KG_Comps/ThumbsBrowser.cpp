#include "KG_Comps/ThumbsBrowser.h"

#include "KG_Comps/ThumbsBrowser_Const.h"
#include "KG_Comps/Thumbsbrowser_utils.h"

TThumbsBrowser::TThumbsBrowser(QWidget* parent) : QWidget(parent) {}

TThumbsBrowser::~TThumbsBrowser() = default;

bool TThumbsBrowser::IsBrowsableExtension(const QString& Ext) const {
  if (ThumbsUtils_InList(Ext, ThumbsBrowser_BrowsableExtensions)) return true;
  for (const TTB_Browser_FileFormat& f : CustomFormats)
    if (QString::compare(f.Extension, Ext, Qt::CaseInsensitive) == 0) return true;
  return false;
}

bool TThumbsBrowser::IsWritableExtension(const QString& Ext) const {
  return ThumbsUtils_InList(Ext, ThumbsBrowser_WritableExtensions);
}
