#include "platform/vcl/ByteTables.h"

#include <immintrin.h>

#include <algorithm>
#include <atomic>

namespace {

std::atomic<bool> WideAllowed{true};

// Asked on first use, as ByteTables_Wide asks.
bool HasVbmi() {
  static const bool has = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx512vbmi");
  }();
  return has;
}

void RunPlain(const TByteTables& t, uint8_t* p, size_t n) {
  const size_t period = size_t(t.Period);
  for (size_t c = 0; c < period; ++c) {
    const TByteTable* table = t.Tables[c];
    if (!table) continue;
    for (size_t i = c; i < n; i += period) p[i] = (*table)[p[i]];
  }
}

#define KG_VBMI __attribute__((target("avx512f,avx512bw,avx512vbmi")))

const TByteTable& Identity() {
  static const TByteTable identity = [] {
    TByteTable t;
    for (size_t i = 0; i < 256; ++i) t[i] = uint8_t(i);
    return t;
  }();
  return identity;
}

struct TWideTable {
  __m512i Q[4];
};

KG_VBMI inline TWideTable LoadWide(const TByteTable& t) {
  TWideTable w;
  for (int i = 0; i < 4; ++i) w.Q[i] = _mm512_loadu_si512(t.data() + 64 * i);
  return w;
}

// Bits 0..6 of each byte pick within a half of the table, bit 7 the half.
KG_VBMI inline __m512i LookUp(const TWideTable& t, __m512i v) {
  const __m512i low = _mm512_permutex2var_epi8(t.Q[0], v, t.Q[1]);
  const __m512i high = _mm512_permutex2var_epi8(t.Q[2], v, t.Q[3]);
  return _mm512_mask_blend_epi8(_mm512_movepi8_mask(v), low, high);
}

template <int Period>
struct TWideSteps {
  TWideTable Wide[Period];
  bool Has[Period];
  __mmask64 Lanes[Period][Period];  // [phase][table]: the lanes of each table in a step of that phase
};

// 64 is a multiple of 1 and 4, and a step of 64 bytes moves a period of 3 on by one byte: the
// lanes of each table are those of the step's phase.
template <int Period>
void SetLanes(TWideSteps<Period>& s) {
  for (int phase = 0; phase < Period; ++phase)
    for (int c = 0; c < Period; ++c) {
      s.Lanes[phase][c] = 0;
      for (int j = 0; j < 64; ++j)
        if ((phase + j) % Period == c) s.Lanes[phase][c] |= __mmask64(1) << j;
    }
}

#define KG_BW __attribute__((target("avx512f,avx512bw")))

// Without VBMI: the table as 128 words of byte pairs (its bytes as they are) in four registers,
// looked up by word for the even and the odd bytes apart; bit 0 of a byte picks the word's byte,
// bit 7 the half of the table.
KG_BW inline TWideTable LoadWords(const TByteTable& t) {
  TWideTable w;
  for (int i = 0; i < 4; ++i) w.Q[i] = _mm512_loadu_si512(t.data() + 64 * i);
  return w;
}

// The table's byte in the low byte of each 16-bit lane of levels 0..255 (the high byte undefined).
KG_BW inline __m512i LookUpHalf(const TWideTable& t, __m512i i) {
  const __m512i j = _mm512_srli_epi16(i, 1);
  const __m512i w = _mm512_mask_blend_epi16(_mm512_test_epi16_mask(i, _mm512_set1_epi16(0x80)),
                                            _mm512_permutex2var_epi16(t.Q[0], j, t.Q[1]),
                                            _mm512_permutex2var_epi16(t.Q[2], j, t.Q[3]));
  return _mm512_mask_srli_epi16(w, _mm512_test_epi16_mask(i, _mm512_set1_epi16(1)), w, 8);
}

KG_BW inline __m512i LookUpWords(const TWideTable& t, __m512i v) {
  const __m512i low = _mm512_set1_epi16(0xFF);
  const __m512i even = LookUpHalf(t, _mm512_and_si512(v, low)), odd = LookUpHalf(t, _mm512_srli_epi16(v, 8));
  return _mm512_or_si512(_mm512_and_si512(even, low), _mm512_slli_epi16(odd, 8));
}

// The runs of one kind of table, Target's code: Load makes a table's registers and LookUp looks
// 64 bytes up in them.
#define KG_TABLE_RUN(Run, Target, Load, LookUp)                                                        \
  template <int Period>                                                                                \
  Target inline __m512i Run##Step(const TWideSteps<Period>& s, int phase, __m512i v) {                 \
    __m512i r = v;                                                                                     \
    for (int c = 0; c < Period; ++c)                                                                   \
      if (s.Has[c]) r = _mm512_mask_blend_epi8(s.Lanes[phase][c], r, LookUp(s.Wide[c], v));            \
    return r;                                                                                          \
  }                                                                                                    \
  template <int Period>                                                                                \
  Target void Run(const TByteTables& t, uint8_t* p, size_t n) {                                        \
    TWideSteps<Period> s;                                                                              \
    for (int c = 0; c < Period; ++c) {                                                                 \
      s.Has[c] = t.Tables[size_t(c)] != nullptr;                                                       \
      s.Wide[c] = Load(s.Has[c] ? *t.Tables[size_t(c)] : Identity());                                  \
    }                                                                                                  \
    SetLanes(s);                                                                                       \
    int phase = 0;                                                                                     \
    size_t i = 0;                                                                                      \
    for (; i + 64 <= n; i += 64) {                                                                     \
      _mm512_storeu_si512(p + i, Run##Step(s, phase, _mm512_loadu_si512(p + i)));                      \
      phase = (phase + 64) % Period;                                                                   \
    }                                                                                                  \
    if (i < n) { /* the masked load reads nothing past the row's end */                                \
      const __mmask64 rest = (__mmask64(1) << (n - i)) - 1;                                            \
      _mm512_mask_storeu_epi8(p + i, rest, Run##Step(s, phase, _mm512_maskz_loadu_epi8(rest, p + i))); \
    }                                                                                                  \
  }

KG_TABLE_RUN(RunWide, KG_VBMI, LoadWide, LookUp)
KG_TABLE_RUN(RunWords, KG_BW, LoadWords, LookUpWords)
#undef KG_TABLE_RUN

// The bytes of one channel of 64 24-bit pixels (192 bytes in three registers): two two-register
// permutes, the first over the first 128 bytes, the second putting in the rest from the third.
struct TDeinterleave {
  __m512i First, Second;
};

KG_VBMI inline TDeinterleave DeinterleaveOf(int channel) {
  alignas(64) uint8_t first[64], second[64];
  for (int i = 0; i < 64; ++i) {
    const int at = 3 * i + channel;
    first[i] = uint8_t(at < 128 ? at : 0);
    second[i] = uint8_t(at < 128 ? i : 64 + at - 128);
  }
  return {_mm512_load_si512(first), _mm512_load_si512(second)};
}

KG_VBMI inline __mmask64 FirstBytes(size_t n) { return n >= 64 ? ~__mmask64(0) : (__mmask64(1) << n) - 1; }

KG_VBMI void RunGrey3Wide(const std::array<const TByteTable*, 3>& weighed, const TByteTable& out, uint8_t* p,
                          size_t pixels) {
  TDeinterleave channels[3];
  TWideTable w[3];
  for (int c = 0; c < 3; ++c) {
    channels[c] = DeinterleaveOf(c);
    w[c] = LoadWide(*weighed[size_t(c)]);
  }
  const TWideTable levels = LoadWide(out);
  // Output byte j of register k is the level of pixel (64 k + j) / 3.
  __m512i spread[3];
  for (int k = 0; k < 3; ++k) {
    alignas(64) uint8_t at[64];
    for (int j = 0; j < 64; ++j) at[j] = uint8_t((64 * k + j) / 3);
    spread[k] = _mm512_load_si512(at);
  }
  for (size_t i = 0; i < pixels; i += 64) {
    uint8_t* q = p + 3 * i;
    const size_t bytes = 3 * std::min<size_t>(64, pixels - i);
    __mmask64 m[3];
    __m512i v[3];
    for (size_t k = 0; k < 3; ++k) {
      m[k] = FirstBytes(bytes > 64 * k ? bytes - 64 * k : 0);
      v[k] = _mm512_maskz_loadu_epi8(m[k], q + 64 * k);
    }
    __m512i sum = _mm512_setzero_si512();
    for (int c = 0; c < 3; ++c) {
      const __m512i part = _mm512_permutex2var_epi8(v[0], channels[c].First, v[1]);
      const __m512i bytesOf = _mm512_permutex2var_epi8(part, channels[c].Second, v[2]);
      sum = _mm512_add_epi8(sum, LookUp(w[c], bytesOf));
    }
    const __m512i level = LookUp(levels, sum);
    for (size_t k = 0; k < 3; ++k)
      _mm512_mask_storeu_epi8(q + 64 * k, m[k], _mm512_maskz_permutexvar_epi8(m[k], spread[k], level));
  }
}

}  // namespace

bool ByteTables_RunGrey3(const std::array<const TByteTable*, 3>& Weighed, const TByteTable& Out, uint8_t* P,
                         size_t Pixels) {
  if (!ByteTables_WholeTablePermutes()) return false;
  RunGrey3Wide(Weighed, Out, P, Pixels);
  return true;
}

TByteTables ByteTables_For(int32_t Period, int32_t Channels, const TByteTable* const* Tables) {
  TByteTables t;
  t.Period = Period;
  bool same = Channels == Period;
  for (int32_t c = 0; c < Channels; ++c) {
    t.Tables[size_t(c)] = Tables[c];
    same = same && (Tables[c] == Tables[0] || *Tables[c] == *Tables[0]);
  }
  if (same) {
    t.Period = 1;
    t.Tables = {Tables[0], nullptr, nullptr, nullptr};
  }
  return t;
}

void ByteTables_Run(const TByteTables& t, uint8_t* p, size_t n) {
  if (!ByteTables_Wide()) return RunPlain(t, p, n);
  if (!HasVbmi()) switch (t.Period) {
      case 1: return RunWords<1>(t, p, n);
      case 3: return RunWords<3>(t, p, n);
      case 4: return RunWords<4>(t, p, n);
      default: return RunPlain(t, p, n);
    }
  switch (t.Period) {
    case 1: return RunWide<1>(t, p, n);
    case 3: return RunWide<3>(t, p, n);
    case 4: return RunWide<4>(t, p, n);
    default: return RunPlain(t, p, n);
  }
}

bool ByteTables_Wide() {
  // Asked on first use, not while the libraries' constructors run.
  static const bool has = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw");
  }();
  return has && WideAllowed.load(std::memory_order_relaxed);
}

bool ByteTables_WholeTablePermutes() { return ByteTables_Wide() && HasVbmi(); }

void ByteTables_SetWide(bool Allowed) { WideAllowed.store(Allowed, std::memory_order_relaxed); }
