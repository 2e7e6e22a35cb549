/* Shared bits of the test plug-ins: their metadata records and the call log a test reads. */
#ifndef KGT_TESTPLUGIN_H
#define KGT_TESTPLUGIN_H

#include <string.h>

#include "adjustments/PIFilter.h"

/* One PiPL resource in the "PIPL" section: its byte length, then the bytes. */
#define KGT_PIPL(id, ...)                                                                          \
  __attribute__((section("PIPL"), used, aligned(4))) static const struct {                         \
    uint32_t len;                                                                                  \
    unsigned char data[sizeof((const unsigned char[]){__VA_ARGS__})];                              \
  } id = {sizeof((const unsigned char[]){__VA_ARGS__}), {__VA_ARGS__}}

/* Resource header: 16-bit version, list version 0, property count. */
#define KGT_HEAD(count) PIPL_U16(1), PIPL_U32(0), PIPL_U32(count)
#define KGT_KIND_FILTER PIPL_PROP('k', 'i', 'n', 'd', 4), PIPL_KEY('8', 'B', 'F', 'M')

/* The selectors a plug-in saw, as digits, for the tests to read. */
#define KGT_CALL_LOG                                                   \
  static char kgt_log[256];                                            \
  __attribute__((visibility("default"))) const char* kgt_calls(void) { \
    return kgt_log;                                                    \
  }                                                                    \
  __attribute__((visibility("default"))) void kgt_reset(void) {        \
    kgt_log[0] = 0;                                                    \
  }                                                                    \
  static void kgt_note(int16_t selector) {                             \
    size_t n = strlen(kgt_log);                                        \
    if (n + 1 < sizeof kgt_log) {                                      \
      kgt_log[n] = (char)('0' + selector);                             \
      kgt_log[n + 1] = 0;                                              \
    }                                                                  \
  }

#endif
