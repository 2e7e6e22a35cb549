/* Inverts red, green and blue, asking for the whole picture at once. It leaves the rounding
 * mode changed on purpose: the host must put it back. A second entry serves the buffer tests:
 * it asks for the rectangle, planes and rate a test sets, and keeps what it was given. */
#include <fenv.h>

#include "TestPlugin.h"

KGT_PIPL(pipl_invert, KGT_HEAD(4), KGT_KIND_FILTER,
         PIPL_PROP('n', 'a', 'm', 'e', 7), 6, 'I', 'n', 'v', 'e', 'r', 't', 0,
         PIPL_PROP('c', 'a', 't', 'g', 7), 6, 'K', 'G', 'T', 'e', 's', 't', 0,
         PIPL_PROP('w', 'x', '8', '6', 11), 'I', 'n', 'v', 'e', 'r', 't', 'M', 'a', 'i', 'n', 0, 0);

KGT_CALL_LOG

__attribute__((visibility("default"))) void InvertMain(int16_t selector, FilterRecord* r, intptr_t* data,
                                                       int16_t* result) {
  (void)data;
  kgt_note(selector);
  *result = noErr;
  if (selector == filterSelectorStart) {
    r->inRect = r->outRect = r->filterRect;
    r->inLoPlane = r->outLoPlane = 0;
    r->inHiPlane = r->outHiPlane = 2;
  } else if (selector == filterSelectorContinue) {
    const int h = r->outRect.bottom - r->outRect.top, w = r->outRect.right - r->outRect.left;
    for (int y = 0; y < h; ++y) {
      const unsigned char* in = (const unsigned char*)r->inData + y * r->inRowBytes;
      unsigned char* out = (unsigned char*)r->outData + y * r->outRowBytes;
      for (int x = 0; x < w * 3; ++x) out[x] = (unsigned char)(255 - in[x]);
    }
    PSRect16 none = {0, 0, 0, 0};
    r->inRect = r->outRect = none;
    fesetround(FE_UPWARD);
  }
}

/* The probe. */
__attribute__((visibility("default"))) PSRect16 probe_rect;
__attribute__((visibility("default"))) int16_t probe_lo, probe_hi;
__attribute__((visibility("default"))) PSFixed probe_rate;
__attribute__((visibility("default"))) int32_t probe_row_bytes, probe_column_bytes;
__attribute__((visibility("default"))) unsigned char probe_bytes[64];
__attribute__((visibility("default"))) void* probe_data[2];

__attribute__((visibility("default"))) void ProbeMain(int16_t selector, FilterRecord* r, intptr_t* data,
                                                      int16_t* result) {
  (void)data;
  *result = noErr;
  if (selector == filterSelectorStart) {
    PSRect16 none = {0, 0, 0, 0};
    r->outRect = none;
    r->inRect = probe_rect;
    r->inLoPlane = probe_lo;
    r->inHiPlane = probe_hi;
    r->inputRate = probe_rate;
    r->advanceState();
    probe_data[0] = r->inData;
    probe_row_bytes = r->inRowBytes;
    probe_column_bytes = r->inColumnBytes;
    if (r->inData) memcpy(probe_bytes, r->inData, sizeof probe_bytes < (size_t)r->inRowBytes ? sizeof probe_bytes : (size_t)r->inRowBytes);
    /* The same rectangle's lower half again. */
    r->inRect.top = (int16_t)((probe_rect.top + probe_rect.bottom) / 2);
    r->advanceState();
    probe_data[1] = r->inData;
    r->inRect = none;
  }
}
