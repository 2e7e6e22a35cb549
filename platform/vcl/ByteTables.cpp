#include "platform/vcl/ByteTables.h"

#include <immintrin.h>

#include "platform/vcl/VectorLevel.h"

#include <algorithm>
#include <atomic>
#include <cstring>

namespace {

std::atomic<bool> PermutesAllowed{true};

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

#define KG_AVX2 __attribute__((target("avx2")))

// One table over N bytes from P, 32 a step; the byte it stopped at. The table is sixteen rows of
// sixteen: each byte's low nibble picks its level in every row by a shuffle, and the bits of its
// high nibble halve the rows four times (a blend takes the top bit of each byte of its mask).
KG_AVX2 size_t RunOneTableAvx2(const TByteTable& t, uint8_t* p, size_t n) {
  __m256i rows[16];
  for (size_t h = 0; h < 16; ++h)
    rows[h] = _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(t.data() + 16 * h)));
  const __m256i nibble = _mm256_set1_epi8(0x0f);
  size_t i = 0;
  for (; i + 32 <= n; i += 32) {
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i));
    const __m256i low = _mm256_and_si256(v, nibble);
    __m256i level[8];
    // Bit 4 of each byte moved to bit 7 picks between rows 2k and 2k + 1, then bits 5, 6 and 7.
    const __m256i bit4 = _mm256_slli_epi16(v, 3);
    for (size_t k = 0; k < 8; ++k)
      level[k] =
          _mm256_blendv_epi8(_mm256_shuffle_epi8(rows[2 * k], low), _mm256_shuffle_epi8(rows[2 * k + 1], low), bit4);
    const __m256i bit5 = _mm256_slli_epi16(v, 2);
    for (size_t k = 0; k < 4; ++k) level[k] = _mm256_blendv_epi8(level[2 * k], level[2 * k + 1], bit5);
    const __m256i bit6 = _mm256_slli_epi16(v, 1);
    for (size_t k = 0; k < 2; ++k) level[k] = _mm256_blendv_epi8(level[2 * k], level[2 * k + 1], bit6);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(p + i), _mm256_blendv_epi8(level[0], level[1], v));
  }
  return i;
}

// The AVX2 steps take 32 pixels a half step: each 128-bit lane holds 16 pixels (48 bytes in three
// registers), the second lane the 16 after the first's.
constexpr int8_t Zeroed = -128;

// Byte i of channel C's split of register K: pixel i's byte of that channel where it lies in K.
constexpr std::array<std::array<std::array<int8_t, 16>, 3>, 3> SplitBytes() {
  std::array<std::array<std::array<int8_t, 16>, 3>, 3> at{};
  for (int c = 0; c < 3; ++c)
    for (int k = 0; k < 3; ++k)
      for (int i = 0; i < 16; ++i) at[c][k][i] = (3 * i + c) / 16 == k ? int8_t((3 * i + c) % 16) : Zeroed;
  return at;
}
// Byte j of output register K is the level of pixel (16 K + j) / 3.
constexpr std::array<std::array<int8_t, 16>, 3> SpreadBytes() {
  std::array<std::array<int8_t, 16>, 3> at{};
  for (int k = 0; k < 3; ++k)
    for (int j = 0; j < 16; ++j) at[k][j] = int8_t((16 * k + j) / 3);
  return at;
}
constexpr auto Split16 = SplitBytes();
constexpr auto Spread16 = SpreadBytes();

struct TGrey3Avx2 {
  __m256i Split[3][3];
  __m256i Spread[3];
  __m256i Weight[3];
  __m256i Odd[3][2], OddLevel[3][2];
  int OddCount[3];
  __m256i Low, HighLess;
};

KG_AVX2 inline __m256i BothLanes(const std::array<int8_t, 16>& bytes) {
  return _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes.data())));
}

KG_AVX2 TGrey3Avx2 Avx2Constants(const TGrey3Steps& s) {
  TGrey3Avx2 k;
  for (int c = 0; c < 3; ++c) {
    for (int r = 0; r < 3; ++r) k.Split[c][r] = BothLanes(Split16[size_t(c)][size_t(r)]);
    k.Spread[c] = BothLanes(Spread16[size_t(c)]);
    k.Weight[c] = _mm256_set1_epi16(s.Weight[size_t(c)]);
    k.OddCount[c] = 0;
    for (size_t e = 0; e < 2; ++e)
      if (s.Odd[size_t(c)][e] < 256) {
        k.Odd[c][k.OddCount[c]] = _mm256_set1_epi16(s.Odd[size_t(c)][e]);
        k.OddLevel[c][k.OddCount[c]++] = _mm256_set1_epi16(s.OddLevel[size_t(c)][e]);
      }
  }
  k.Low = _mm256_set1_epi16(s.Low);
  k.HighLess = _mm256_set1_epi16(int16_t(s.High - 1));
  return k;
}

KG_AVX2 inline __m256i LoadLanes(const uint8_t* first, const uint8_t* second) {
  const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(first));
  const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(second));
  return _mm256_inserti128_si256(_mm256_castsi128_si256(a), b, 1);
}

KG_AVX2 inline void StoreLanes(uint8_t* first, uint8_t* second, __m256i v) {
  _mm_storeu_si128(reinterpret_cast<__m128i*>(first), _mm256_castsi256_si128(v));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(second), _mm256_extracti128_si256(v, 1));
}

// The 32 pixels from Q.
KG_AVX2 inline void Grey3Avx2Step(const TGrey3Avx2& k, uint8_t* q) {
  __m256i x[3];
  for (int r = 0; r < 3; ++r) x[r] = LoadLanes(q + 16 * r, q + 48 + 16 * r);
  const __m256i zero = _mm256_setzero_si256();
  __m256i sum[2] = {zero, zero};
  for (int c = 0; c < 3; ++c) {
    const __m256i bytes = _mm256_or_si256(
        _mm256_or_si256(_mm256_shuffle_epi8(x[0], k.Split[c][0]), _mm256_shuffle_epi8(x[1], k.Split[c][1])),
        _mm256_shuffle_epi8(x[2], k.Split[c][2]));
    for (int half = 0; half < 2; ++half) {
      const __m256i v = half == 0 ? _mm256_unpacklo_epi8(bytes, zero) : _mm256_unpackhi_epi8(bytes, zero);
      __m256i level = _mm256_mulhrs_epi16(v, k.Weight[c]);
      for (int e = 0; e < k.OddCount[c]; ++e)
        level = _mm256_blendv_epi8(level, k.OddLevel[c][e], _mm256_cmpeq_epi16(v, k.Odd[c][e]));
      sum[half] = _mm256_add_epi16(sum[half], level);
    }
  }
  // 255 (a mask's low byte) from High, the sum from Low + 1.
  for (__m256i& g : sum)
    g = _mm256_or_si256(_mm256_and_si256(_mm256_cmpgt_epi16(g, k.Low), g),
                        _mm256_srli_epi16(_mm256_cmpgt_epi16(g, k.HighLess), 8));
  // The unpacks and the pack both keep to their lanes: byte i of a lane is its pixel i again.
  const __m256i levels = _mm256_packus_epi16(sum[0], sum[1]);
  for (int r = 0; r < 3; ++r) StoreLanes(q + 16 * r, q + 48 + 16 * r, _mm256_shuffle_epi8(levels, k.Spread[r]));
}

KG_AVX2 void RunGrey3Avx2(const TGrey3Steps& s, uint8_t* p, size_t pixels) {
  const TGrey3Avx2 k = Avx2Constants(s);
  size_t i = 0;
  for (; i + 32 <= pixels; i += 32) Grey3Avx2Step(k, p + 3 * i);
  if (i < pixels) {  // the rest through a step's worth of bytes, which reads nothing past the row
    uint8_t rest[96] = {};
    const size_t bytes = 3 * (pixels - i);
    std::memcpy(rest, p + 3 * i, bytes);
    Grey3Avx2Step(k, rest);
    std::memcpy(p + 3 * i, rest, bytes);
  }
}

// The weight in units of 2^-15 for which (v x Weight + 2^14) >> 15 gives the table's levels at
// all bytes v but at most two, and those two; false where there is none.
bool WeightOf(const TByteTable& t, int16_t& weight, std::array<int16_t, 2>& odd, std::array<int16_t, 2>& oddLevel) {
  // t[255] is 255 w rounded: the weight lies within 2^14 / 255 of this.
  const int32_t guess = (int32_t(t[255]) * 32768 + 127) / 255;
  int32_t best = 3;
  for (int32_t m = std::max(0, guess - 80); m <= std::min(32767, guess + 80); ++m) {
    std::array<int16_t, 2> at{256, 256}, level{0, 0};
    int32_t n = 0;
    for (int32_t v = 0; v < 256 && n < best; ++v)
      if (((v * m + 16384) >> 15) != t[size_t(v)]) {
        if (n < 2) {
          at[size_t(n)] = int16_t(v);
          level[size_t(n)] = t[size_t(v)];
        }
        ++n;
      }
    if (n < best) {
      best = n;
      weight = int16_t(m);
      odd = at;
      oddLevel = level;
    }
  }
  return best <= 2;
}

// Low and High of a threshold table: 0 up to Low, 255 from High, each level between kept.
bool ThresholdOf(const TByteTable& t, int16_t& low, int16_t& high) {
  low = -1;
  while (low < 255 && t[size_t(low + 1)] == 0) ++low;
  high = 256;
  while (high > 0 && t[size_t(high - 1)] == 255) --high;
  for (int32_t v = 0; v < 256; ++v)
    if (t[size_t(v)] != (v >= high ? 255 : (v > low ? v : 0))) return false;
  return true;
}

}  // namespace

TGrey3Steps ByteTables_Grey3Steps(const std::array<const TByteTable*, 3>& Weighed, const TByteTable& Out) {
  TGrey3Steps s;
  s.Weighed = Weighed;
  s.Out = &Out;
  // The AVX2 steps first where they can: they took two thirds of the permutes' time on one core.
  bool avx2 = HasAvx2() && ThresholdOf(Out, s.Low, s.High);
  for (size_t c = 0; c < 3 && avx2; ++c) avx2 = WeightOf(*Weighed[c], s.Weight[c], s.Odd[c], s.OddLevel[c]);
  if (avx2)
    s.Kind = TGrey3Steps::TKind::Avx2;
  else if (ByteTables_WholeTablePermutes())
    s.Kind = TGrey3Steps::TKind::WholeTablePermutes;
  return s;
}

void ByteTables_RunGrey3(const TGrey3Steps& Steps, uint8_t* P, size_t Pixels) {
  switch (Steps.Kind) {
    case TGrey3Steps::TKind::WholeTablePermutes: return RunGrey3Wide(Steps.Weighed, *Steps.Out, P, Pixels);
    case TGrey3Steps::TKind::Avx2: return RunGrey3Avx2(Steps, P, Pixels);
    case TGrey3Steps::TKind::None: return;
  }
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
  if (!ByteTables_Wide()) {
    // One table for every byte, the common case, 32 bytes a step with AVX2.
    if (t.Period == 1 && t.Tables[0] && HasAvx2()) {
      const size_t done = RunOneTableAvx2(*t.Tables[0], p, n);
      p += done;
      n -= done;
    }
    return RunPlain(t, p, n);
  }
  if (!ByteTables_WholeTablePermutes()) switch (t.Period) {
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

bool ByteTables_Wide() { return VectorLevel_AtLeast(TVectorLevel::Avx512); }

bool ByteTables_WholeTablePermutes() { return VectorLevel_Vbmi() && PermutesAllowed.load(std::memory_order_relaxed); }

void ByteTables_SetWholeTablePermutes(bool Allowed) { PermutesAllowed.store(Allowed, std::memory_order_relaxed); }
