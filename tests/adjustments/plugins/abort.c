/* Two entries that fail: one blackens part of the picture and then stops as a user would
 * (polling the abort test, else cancelling itself); one runs out of memory in prepare. */
#include "TestPlugin.h"

KGT_PIPL(pipl_abort, KGT_HEAD(4), KGT_KIND_FILTER,
         PIPL_PROP('n', 'a', 'm', 'e', 6), 5, 'A', 'b', 'o', 'r', 't', 0, 0,
         PIPL_PROP('c', 'a', 't', 'g', 7), 6, 'K', 'G', 'T', 'e', 's', 't', 0,
         PIPL_PROP('w', 'x', '8', '6', 10), 'A', 'b', 'o', 'r', 't', 'M', 'a', 'i', 'n', 0, 0, 0);
KGT_PIPL(pipl_fail, KGT_HEAD(4), KGT_KIND_FILTER,
         PIPL_PROP('n', 'a', 'm', 'e', 5), 4, 'F', 'a', 'i', 'l', 0, 0, 0,
         PIPL_PROP('c', 'a', 't', 'g', 7), 6, 'K', 'G', 'T', 'e', 's', 't', 0,
         PIPL_PROP('w', 'x', '8', '6', 9), 'F', 'a', 'i', 'l', 'M', 'a', 'i', 'n', 0, 0, 0, 0);

KGT_CALL_LOG

__attribute__((visibility("default"))) void AbortMain(int16_t selector, FilterRecord* r, intptr_t* data,
                                                      int16_t* result) {
  (void)data;
  kgt_note(selector);
  *result = noErr;
  if (selector != filterSelectorStart) return;
  r->inRect = r->outRect = r->filterRect;
  r->advanceState();
  const int h = r->outRect.bottom - r->outRect.top;
  for (int y = 0; y < h; ++y) memset((unsigned char*)r->outData + y * r->outRowBytes, 0, (size_t)r->outRowBytes);
  /* A new rectangle makes the host write the black one into the picture. */
  r->outRect.bottom = (int16_t)(r->outRect.top + 1);
  r->advanceState();
  if (!r->abortProc()) *result = userCanceledErr;
}

__attribute__((visibility("default"))) void FailMain(int16_t selector, FilterRecord* r, intptr_t* data,
                                                     int16_t* result) {
  (void)r;
  (void)data;
  kgt_note(selector);
  *result = selector == filterSelectorPrepare ? memFullErr : noErr;
}
