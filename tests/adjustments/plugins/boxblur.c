/* A box blur that walks the picture in bands of rows through the advance-state call, with its
 * radius kept in its parameters handle (grown with the handle suite's set-size). The radius is
 * read from KGT_BLUR_RADIUS where a real plug-in would show its dialog. */
#include <stdlib.h>

#include "TestPlugin.h"

/* The lengths leave out the padding: the name has 9 bytes, a count of 8 and 8 characters, and 3
   zeros bring it to 12. */
KGT_PIPL(pipl_blur, KGT_HEAD(4), KGT_KIND_FILTER,
         PIPL_PROP('n', 'a', 'm', 'e', 9), 8, ' ', 'B', 'o', 'x', 'B', 'l', 'u', 'r', 0, 0, 0,
         PIPL_PROP('c', 'a', 't', 'g', 5), 4, 'B', 'l', 'u', 'r', 0, 0, 0,
         PIPL_PROP('w', 'x', '8', '6', 9), 'B', 'l', 'u', 'r', 'M', 'a', 'i', 'n', 0, 0, 0, 0);

KGT_CALL_LOG

enum { Band = 4 };

/* Copies the second number out while the handle is locked, so no pointer into it outlives the
   unlock. The handle must hold 8 bytes, which the start branch checks first. */
static int Radius(FilterRecord* r) {
  int32_t* p = (int32_t*)r->handleProcs->lockProc(r->parameters, 0);
  int radius = p[1];
  r->handleProcs->unlockProc(r->parameters);
  return radius;
}

__attribute__((visibility("default"))) void BlurMain(int16_t selector, FilterRecord* r, intptr_t* data,
                                                     int16_t* result) {
  (void)data;
  kgt_note(selector);
  *result = noErr;
  if (selector == filterSelectorParameters) {
    const char* env = getenv("KGT_BLUR_RADIUS");
    r->parameters = r->handleProcs->newProc(4);
    if (!r->parameters || r->handleProcs->setSizeProc(r->parameters, 8) != noErr) {
      *result = memFullErr;
      return;
    }
    /* Locked only after the resize, because growing a handle may move its block. */
    int32_t* p = (int32_t*)r->handleProcs->lockProc(r->parameters, 0);
    p[0] = 0x4B47;
    p[1] = env ? atoi(env) : 1;
    r->handleProcs->unlockProc(r->parameters);
  } else if (selector == filterSelectorStart) {
    if (!r->parameters || r->handleProcs->getSizeProc(r->parameters) != 8) {
      *result = filterBadParameters;
      return;
    }
    const int rad = Radius(r), w = r->filterRect.right, h = r->filterRect.bottom;
    r->inLoPlane = r->outLoPlane = 0;
    r->inHiPlane = r->outHiPlane = 2;
    /* With h = 10 and radius 1 the bands write rows 0-4, 4-8 and 8-10 (end excluded) and read rows
       0-5, 3-9 and 7-10. */
    for (int y0 = 0; y0 < h; y0 += Band) {
      const int y1 = y0 + Band < h ? y0 + Band : h;
      const int t = y0 - rad < 0 ? 0 : y0 - rad, b = y1 + rad > h ? h : y1 + rad;
      PSRect16 in = {(int16_t)t, 0, (int16_t)b, (int16_t)w}, out = {(int16_t)y0, 0, (int16_t)y1, (int16_t)w};
      r->inRect = in;
      r->outRect = out;
      if (r->advanceState() != noErr) return;
      for (int y = y0; y < y1; ++y)
        for (int x = 0; x < w; ++x)
          for (int c = 0; c < 3; ++c) {
            int sum = 0, n = 0;
            for (int yy = y - rad; yy <= y + rad; ++yy)
              for (int xx = x - rad; xx <= x + rad; ++xx) {
                /* Samples outside the picture are left out, not repeated, so a corner pixel at
                   radius 1 averages 4 pixels. */
                if (yy < t || yy >= b || xx < 0 || xx >= w) continue;
                /* inData begins at row t, but outData begins at y0, so each side subtracts its own
                   first row. */
                sum += ((const unsigned char*)r->inData)[(yy - t) * r->inRowBytes + xx * r->inColumnBytes + c];
                ++n;
              }
            ((unsigned char*)r->outData)[(y - y0) * r->outRowBytes + x * r->outColumnBytes + c] =
                (unsigned char)(sum / n);
          }
      r->progressProc(y1, h);
      if (r->abortProc()) return;
    }
    /* Empty rectangles tell the host that no work is left for a continue call. */
    PSRect16 none = {0, 0, 0, 0};
    r->inRect = r->outRect = none;
  }
}
