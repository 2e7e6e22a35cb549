#pragma once
// The loader of the thumbnails browser: what it does with the thumbnail cache for one thumb.
#include <cstdint>

#include "KG_Comps/Thumb.h"

class TThumbsBrowser;

class TThumbsLoader {
 public:
  explicit TThumbsLoader(TThumbsBrowser* browser) : Browser(browser) {}

  TThumbsBrowser* Browser;

  // Finds the thumb's record by its key (without case) and leaves it current for the read and
  // write of the same step. Rec is the record number, -1 when there is none.
  CacheRecordStatus LookUpCache(const TThumbEx& Thumb, int64_t& Rec);
};
