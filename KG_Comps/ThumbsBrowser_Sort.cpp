// The thumbnails browser's sort orders, extension filter and host search.
#include <algorithm>

#include "KG_Comps/Thumb.h"
#include "KG_Comps/ThumbsBrowser.h"
#include "KG_Comps/ThumbsLoader.h"
#include "KG_Comps/Thumbsbrowser_utils.h"

namespace {

// Case-insensitive comparison with ASCII letters folded, the rest by code.
int32_t CompareText(const QString& A, const QString& B) {
  // Letters fold to upper case, so an underscore sorts after them. When the common part is equal
  // the shorter text comes first: "ab" against "ABC" gives 2 - 3 = -1.
  const qsizetype n = std::min(A.size(), B.size());
  for (qsizetype i = 0; i < n; ++i) {
    char16_t a = A[i].unicode(), b = B[i].unicode();
    if (a >= u'a' && a <= u'z') a = char16_t(a - 32);
    if (b >= u'a' && b <= u'z') b = char16_t(b - 32);
    if (a != b) return int32_t(a) - int32_t(b);
  }
  return int32_t(A.size() - B.size());
}

// Whether the pair (x, y), x before y, is out of the order.
bool OutOfOrder(const TThumbEx& x, const TThumbEx& y, TTB_Browser_SortType Order) {
  switch (Order) {
    case stNameA: return CompareText(x.Name, y.Name) > 0;
    case stNameD: return CompareText(x.Name, y.Name) < 0;
    // Dates are compared as they are and text through a sign. In both, equal values answer false,
    // and SortThumbs relies on that to keep equal thumbs in place.
    case stDateA: return y.FileDate < x.FileDate;
    case stDateD: return y.FileDate > x.FileDate;
    case stEXIFDateA: return y.ExifDate < x.ExifDate;
    case stEXIFDateD: return y.ExifDate > x.ExifDate;
    case stSizeA: return int32_t(x.FileSize) > int32_t(y.FileSize);
    case stSizeD: return int32_t(x.FileSize) < int32_t(y.FileSize);
    case stFolderA: return CompareText(x.Folder, y.Folder) > 0;
    case stFolderD: return CompareText(x.Folder, y.Folder) < 0;
    case stFileTypeA: return CompareText(x.Extension, y.Extension) > 0;
    case stFileTypeD: return CompareText(x.Extension, y.Extension) < 0;
    case stNameNaturalA: return ThumbsUtils_NaturalCompare(x.Name, y.Name, true) > 0;
    case stNameNaturalD: return ThumbsUtils_NaturalCompare(x.Name, y.Name, true) < 0;
    case stFolderNaturalA: return ThumbsUtils_NaturalCompare(x.Folder, y.Folder, false) > 0;
    case stFolderNaturalD: return ThumbsUtils_NaturalCompare(x.Folder, y.Folder, false) < 0;
  }
  // A value that matches none of the cases finds no pair out of order, so the list stays as it
  // was.
  return false;
}

}  // namespace

void TThumbsBrowser::SetSortType(TTB_Browser_SortType Value) {
  FSortType = Value;
  Resort();
}

void TThumbsBrowser::Resort() {
  SortAndFilter(FSortType);
  UpdateView(true);
}

// During a load nothing is sorted here: only SortRequest is raised on the loader, and Order itself
// is not kept. SetSortType has stored its value in FSortType before coming here.
void TThumbsBrowser::SortAndFilter(TTB_Browser_SortType Order) {
  if (IsLoading()) {
    Loader->SortRequest = true;
    return;
  }
  StopLoading();
  SortThumbs(Order);
  // The sort rearranges AllThumbs alone. Filtering again carries the new order into ShownThumbs
  // and finds the current thumb's new index, which the scroll below uses.
  ApplyFilter(FFilter);
  if (!SelectedThumbs.empty() && CurrentIndex >= 0) ScrollToThumb(CurrentIndex, false);
  else UpdateView(true);
}

void TThumbsBrowser::SortThumbs(TTB_Browser_SortType Order) {
  // Exchanges only on a strict out-of-order result, so equal thumbs keep their order; a pass
  // without an exchange leaves nothing for the passes after it.
  const size_t n = AllThumbs.size();
  // Sizes 3, 1, 2 in ascending order become 1, 2, 3 in the first pass; the second pass exchanges
  // nothing and ends the loop.
  for (size_t pass = 0; pass < n; ++pass) {
    bool exchanged = false;
    for (size_t i = 0; i + 1 < n; ++i) {
      if (OutOfOrder(*AllThumbs[i], *AllThumbs[i + 1], Order)) {
        std::swap(AllThumbs[i], AllThumbs[i + 1]);
        exchanged = true;
      }
    }
    if (!exchanged) break;
  }
}

void TThumbsBrowser::SetFilter(const QString& Value) {
  FFilter = Value;
  ApplyFilter(Value);
  if (!SelectedThumbs.empty() && CurrentIndex >= 0) ScrollToThumb(CurrentIndex, false);
  else UpdateView(true);
}

// Rebuilds the shown list from AllThumbs, asking Passes about each thumb. The current thumb is
// remembered by pointer, because its index means nothing once the list is cleared.
void TThumbsBrowser::RebuildShown(const std::function<bool(TThumbEx*)>& Passes) {
  TThumbEx* current = GetShownThumb(CurrentIndex);
  ShownThumbs.clear();
  const bool lock = UpdateLock;
  // UpdateView and RedrawThumb return at once under this lock, so the half-built list is not
  // drawn.
  UpdateLock = true;
  struct TRestore {
    TThumbsBrowser& b;
    TThumbEx* current;
    bool lock;
    // Runs on leaving the function, also when Passes throws, so the lock gets its earlier value
    // back and CurrentIndex is looked up in the new list.
    ~TRestore() {
      b.UpdateLock = lock;
      b.CurrentIndex = b.ShownIndexOf(current);
    }
  } restore{*this, current, lock};
  for (TThumbEx* t : AllThumbs) {
    if (Passes(t)) {
      t->SetShown(true);
    } else {
      t->SetShown(false);
      // A thumb that is filtered out must not stay in the selection, where the user could not see
      // it.
      if (t->Selected) t->SetSelected(false);
    }
  }
}

void TThumbsBrowser::ApplyFilter(const QString& Pattern) {
  if (Pattern == QLatin1String("*.*")) {
    // Every thumb again, without touching the thumbs' own marks.
    TThumbEx* current = GetShownThumb(CurrentIndex);
    ShownThumbs = AllThumbs;
    CurrentIndex = ShownIndexOf(current);
    return;
  }
  RebuildShown([&Pattern](TThumbEx* t) { return ThumbsUtils_FilterMatchesExt(t->Extension, Pattern); });
}

void TThumbsBrowser::ApplySearch() {
  if (!OnItemSearchCompare) return;
  RebuildShown([this](TThumbEx* t) {
    // A handler that leaves the result alone hides the thumb.
    bool result = false;
    OnItemSearchCompare(t, ShownIndexOf(t), result);
    return result;
  });
  UpdateView(true);
}
