#pragma once
// The operation sets the vector kernels are written over, once for every width. A kernel's body
// (a .inc file) is built in every set by VectorSetsEach.inc, inside the set's namespace with
// KG_WIDE defined as the set's target, so that its unqualified operations are the set's:
//   VecSse2       four 32-bit lanes of SSE2, which every x86-64 processor has: the steps of the
//                 levels below AVX2
//   VecAvx2       eight 32-bit lanes of AVX2
//   VecAvx2Twice  sixteen lanes made of two AVX2 halves: the sixteen-lane steps where the
//                 processor has no AVX-512, so that every processor with AVX2 runs and tests them
//   VecAvx512     sixteen lanes of AVX-512: the same steps, each operation one instruction or few
// Each set has V, a vector of Lanes 32-bit lanes (Bytes bytes), and, unless named otherwise,
// operations on its 32-bit lanes:
//   Splat(i), Load(p), Store(p, v), Add(a, b), Or(a, b)
//   MulAddPairs(a, b)          the two products of each lane's signed 16-bit halves, summed
//   Widen(p)                   Lanes bytes at p as lanes
//   Shl16(v), Shr16(v)         each lane shifted by 16 bits, zeros coming in
//   KeepHigh(v)                each lane's high half, its low half zero
//   StoreBytes(out, v)         the lanes of v >> 16 as Lanes bytes, saturated
//   StoreBytes4(out, a, b, c, d)  the same for four vectors, 4 Lanes bytes
// Bytes:
//   Splat8(b), Add8(a, b)
//   CountAtOrAbove8(sum, v, c) sum plus one in each byte where v is at or above c (unsigned)
//   TakeAtOrAbove8(a, b, x, y) b in each byte where x is at or above y (unsigned), else a
// 16-bit lanes:
//   Splat16(u), Add16(a, b), Max16(a, b) (unsigned)
//   Highest16(v)               the highest lane (unsigned)
//   FirstEqual16(a, b)         the lowest lane where a and b are equal, or -1
// 64-bit lanes (Bytes / 8 of them), and a mask as a vector of all-ones lanes:
//   Splat64(u), Add64(a, b), Sub64(a, b), And(a, b)
//   WidenBytes64(p)            Bytes / 8 bytes at p as lanes
//   TopByte64(v)               each lane shifted down by 56 bits
//   Equal64(a, b)              the lanes where a and b are equal
//   LanesBelow64(n)            the lanes below N
//   Sum64(v)                   the lanes' sum, wrapping
#include <cstdint>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>

#define KG_VECTOR_SETS 1
#define KG_VEC_SSE2
#define KG_VEC_AVX2 __attribute__((target("avx2")))
#define KG_VEC_AVX512 __attribute__((target("avx2,avx512f,avx512bw,avx512vl,avx512dq")))

// SSE2 lacks the unsigned 16-bit maximum, the widening loads and the 64-bit compares of the
// later sets: each is made of the operations it has.
namespace VecSse2 {
using V = __m128i;
constexpr int32_t Lanes = 4, Bytes = 16;
inline V Splat(int32_t i) { return _mm_set1_epi32(i); }
inline V Load(const void* p) { return _mm_loadu_si128(static_cast<const __m128i*>(p)); }
inline void Store(void* p, V v) { _mm_storeu_si128(static_cast<__m128i*>(p), v); }
inline V Add(V a, V b) { return _mm_add_epi32(a, b); }
inline V Or(V a, V b) { return _mm_or_si128(a, b); }
inline V MulAddPairs(V a, V b) { return _mm_madd_epi16(a, b); }
inline V Widen(const uint8_t* p) {
  int32_t four;
  __builtin_memcpy(&four, p, 4);
  const __m128i zero = _mm_setzero_si128();
  return _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(four), zero), zero);
}
inline V Shl16(V v) { return _mm_slli_epi32(v, 16); }
inline V Shr16(V v) { return _mm_srli_epi32(v, 16); }
inline V KeepHigh(V v) { return _mm_and_si128(v, _mm_set1_epi32(int32_t(0xffff0000u))); }
inline void StoreBytes(uint8_t* out, V v) {
  v = _mm_srai_epi32(v, 16);
  const __m128i words = _mm_packs_epi32(v, v);
  const int32_t four = _mm_cvtsi128_si32(_mm_packus_epi16(words, words));
  __builtin_memcpy(out, &four, 4);
}
inline void StoreBytes4(uint8_t* out, V a, V b, V c, V d) {
  const __m128i ab = _mm_packs_epi32(_mm_srai_epi32(a, 16), _mm_srai_epi32(b, 16));
  const __m128i cd = _mm_packs_epi32(_mm_srai_epi32(c, 16), _mm_srai_epi32(d, 16));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_packus_epi16(ab, cd));
}
inline V Splat8(uint8_t b) { return _mm_set1_epi8(char(b)); }
inline V Add8(V a, V b) { return _mm_add_epi8(a, b); }
inline V CountAtOrAbove8(V sum, V v, V c) { return _mm_sub_epi8(sum, _mm_cmpeq_epi8(_mm_min_epu8(v, c), c)); }
inline V TakeAtOrAbove8(V a, V b, V x, V y) {
  const __m128i take = _mm_cmpeq_epi8(_mm_max_epu8(x, y), x);
  return _mm_or_si128(_mm_and_si128(take, b), _mm_andnot_si128(take, a));
}
inline V Splat16(uint16_t u) { return _mm_set1_epi16(int16_t(u)); }
inline V Add16(V a, V b) { return _mm_add_epi16(a, b); }
// B plus what A has over it.
inline V Max16(V a, V b) { return _mm_add_epi16(b, _mm_subs_epu16(a, b)); }
inline int32_t Highest16(V v) {
  v = Max16(v, _mm_shuffle_epi32(v, 0x4E));
  v = Max16(v, _mm_shuffle_epi32(v, 0xB1));
  return _mm_extract_epi16(Max16(v, _mm_srli_epi32(v, 16)), 0);
}
inline int32_t FirstEqual16(V a, V b) {
  const uint32_t bytes = uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi16(a, b)));
  return bytes ? __builtin_ctz(bytes) / 2 : -1;
}
inline V Splat64(uint64_t u) { return _mm_set1_epi64x(int64_t(u)); }
inline V Add64(V a, V b) { return _mm_add_epi64(a, b); }
inline V Sub64(V a, V b) { return _mm_sub_epi64(a, b); }
inline V And(V a, V b) { return _mm_and_si128(a, b); }
inline V WidenBytes64(const uint8_t* p) {
  uint16_t two;
  __builtin_memcpy(&two, p, 2);
  const __m128i zero = _mm_setzero_si128();
  return _mm_unpacklo_epi32(_mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(two), zero), zero), zero);
}
inline V TopByte64(V v) { return _mm_srli_epi64(v, 56); }
// Both halves of a lane equal.
inline V Equal64(V a, V b) {
  const __m128i halves = _mm_cmpeq_epi32(a, b);
  return _mm_and_si128(halves, _mm_shuffle_epi32(halves, 0xB1));
}
inline V LanesBelow64(int32_t n) { return _mm_set_epi64x(n > 1 ? -1 : 0, n > 0 ? -1 : 0); }
inline uint64_t Sum64(V v) {
  return uint64_t(_mm_cvtsi128_si64(v)) + uint64_t(_mm_cvtsi128_si64(_mm_unpackhi_epi64(v, v)));
}
}  // namespace VecSse2

namespace VecAvx2 {
using V = __m256i;
constexpr int32_t Lanes = 8, Bytes = 32;
KG_VEC_AVX2 inline V Splat(int32_t i) { return _mm256_set1_epi32(i); }
KG_VEC_AVX2 inline V Load(const void* p) { return _mm256_loadu_si256(static_cast<const __m256i*>(p)); }
KG_VEC_AVX2 inline void Store(void* p, V v) { _mm256_storeu_si256(static_cast<__m256i*>(p), v); }
KG_VEC_AVX2 inline V Add(V a, V b) { return _mm256_add_epi32(a, b); }
KG_VEC_AVX2 inline V Or(V a, V b) { return _mm256_or_si256(a, b); }
KG_VEC_AVX2 inline V MulAddPairs(V a, V b) { return _mm256_madd_epi16(a, b); }
KG_VEC_AVX2 inline V Widen(const uint8_t* p) {
  return _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)));
}
KG_VEC_AVX2 inline V Shl16(V v) { return _mm256_slli_epi32(v, 16); }
KG_VEC_AVX2 inline V Shr16(V v) { return _mm256_srli_epi32(v, 16); }
KG_VEC_AVX2 inline V KeepHigh(V v) { return _mm256_and_si256(v, _mm256_set1_epi32(int32_t(0xffff0000u))); }
KG_VEC_AVX2 inline void StoreBytes(uint8_t* out, V v) {
  v = _mm256_srai_epi32(v, 16);
  const __m128i words = _mm_packs_epi32(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1));
  _mm_storel_epi64(reinterpret_cast<__m128i*>(out), _mm_packus_epi16(words, words));
}
KG_VEC_AVX2 inline void StoreBytes4(uint8_t* out, V a, V b, V c, V d) {
  // The packs work within each 128-bit half: the last step puts the four quarters in order.
  const __m256i ab = _mm256_packs_epi32(_mm256_srai_epi32(a, 16), _mm256_srai_epi32(b, 16));
  const __m256i cd = _mm256_packs_epi32(_mm256_srai_epi32(c, 16), _mm256_srai_epi32(d, 16));
  const __m256i bytes =
      _mm256_permutevar8x32_epi32(_mm256_packus_epi16(ab, cd), _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7));
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), bytes);
}
KG_VEC_AVX2 inline V Splat8(uint8_t b) { return _mm256_set1_epi8(char(b)); }
KG_VEC_AVX2 inline V Add8(V a, V b) { return _mm256_add_epi8(a, b); }
// At or above c, the byte's minimum with c is c: the compare's all-ones byte, -1, taken away. V
// is read once, so a load folds into the minimum.
KG_VEC_AVX2 inline V CountAtOrAbove8(V sum, V v, V c) {
  return _mm256_sub_epi8(sum, _mm256_cmpeq_epi8(_mm256_min_epu8(v, c), c));
}
KG_VEC_AVX2 inline V TakeAtOrAbove8(V a, V b, V x, V y) {
  return _mm256_blendv_epi8(a, b, _mm256_cmpeq_epi8(_mm256_max_epu8(x, y), x));
}
KG_VEC_AVX2 inline V Splat16(uint16_t u) { return _mm256_set1_epi16(int16_t(u)); }
KG_VEC_AVX2 inline V Add16(V a, V b) { return _mm256_add_epi16(a, b); }
KG_VEC_AVX2 inline V Max16(V a, V b) { return _mm256_max_epu16(a, b); }
// The lowest of the complements.
KG_VEC_AVX2 inline int32_t Highest16(V v) {
  const __m128i m = _mm_max_epu16(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1));
  return 0xFFFF - (_mm_cvtsi128_si32(_mm_minpos_epu16(_mm_xor_si128(m, _mm_set1_epi32(-1)))) & 0xFFFF);
}
KG_VEC_AVX2 inline int32_t FirstEqual16(V a, V b) {
  const uint32_t bytes = uint32_t(_mm256_movemask_epi8(_mm256_cmpeq_epi16(a, b)));
  return bytes ? __builtin_ctz(bytes) / 2 : -1;
}
KG_VEC_AVX2 inline V Splat64(uint64_t u) { return _mm256_set1_epi64x(int64_t(u)); }
KG_VEC_AVX2 inline V Add64(V a, V b) { return _mm256_add_epi64(a, b); }
KG_VEC_AVX2 inline V Sub64(V a, V b) { return _mm256_sub_epi64(a, b); }
KG_VEC_AVX2 inline V And(V a, V b) { return _mm256_and_si256(a, b); }
KG_VEC_AVX2 inline V WidenBytes64(const uint8_t* p) {
  int32_t four;
  __builtin_memcpy(&four, p, 4);
  return _mm256_cvtepu8_epi64(_mm_cvtsi32_si128(four));
}
KG_VEC_AVX2 inline V TopByte64(V v) { return _mm256_srli_epi64(v, 56); }
KG_VEC_AVX2 inline V Equal64(V a, V b) { return _mm256_cmpeq_epi64(a, b); }
KG_VEC_AVX2 inline V LanesBelow64(int32_t n) {
  return _mm256_cmpgt_epi64(_mm256_set1_epi64x(n), _mm256_setr_epi64x(0, 1, 2, 3));
}
KG_VEC_AVX2 inline uint64_t Sum64(V v) {
  const __m128i twos = _mm_add_epi64(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1));
  return uint64_t(_mm_cvtsi128_si64(twos)) + uint64_t(_mm_extract_epi64(twos, 1));
}
}  // namespace VecAvx2

namespace VecAvx2Twice {
namespace E = VecAvx2;
struct V {
  E::V Lo, Hi;
};
constexpr int32_t Lanes = 16, Bytes = 64;
KG_VEC_AVX2 inline V Splat(int32_t i) { return {E::Splat(i), E::Splat(i)}; }
KG_VEC_AVX2 inline V Load(const void* p) { return {E::Load(p), E::Load(static_cast<const uint8_t*>(p) + 32)}; }
KG_VEC_AVX2 inline void Store(void* p, V v) {
  E::Store(p, v.Lo);
  E::Store(static_cast<uint8_t*>(p) + 32, v.Hi);
}
KG_VEC_AVX2 inline V Add(V a, V b) { return {E::Add(a.Lo, b.Lo), E::Add(a.Hi, b.Hi)}; }
KG_VEC_AVX2 inline V Or(V a, V b) { return {E::Or(a.Lo, b.Lo), E::Or(a.Hi, b.Hi)}; }
KG_VEC_AVX2 inline V MulAddPairs(V a, V b) { return {E::MulAddPairs(a.Lo, b.Lo), E::MulAddPairs(a.Hi, b.Hi)}; }
KG_VEC_AVX2 inline V Widen(const uint8_t* p) { return {E::Widen(p), E::Widen(p + 8)}; }
KG_VEC_AVX2 inline V Shl16(V v) { return {E::Shl16(v.Lo), E::Shl16(v.Hi)}; }
KG_VEC_AVX2 inline V Shr16(V v) { return {E::Shr16(v.Lo), E::Shr16(v.Hi)}; }
KG_VEC_AVX2 inline V KeepHigh(V v) { return {E::KeepHigh(v.Lo), E::KeepHigh(v.Hi)}; }
KG_VEC_AVX2 inline void StoreBytes(uint8_t* out, V v) {
  E::StoreBytes(out, v.Lo);
  E::StoreBytes(out + 8, v.Hi);
}
KG_VEC_AVX2 inline void StoreBytes4(uint8_t* out, V a, V b, V c, V d) {
  E::StoreBytes4(out, a.Lo, a.Hi, b.Lo, b.Hi);
  E::StoreBytes4(out + 32, c.Lo, c.Hi, d.Lo, d.Hi);
}
KG_VEC_AVX2 inline V Splat8(uint8_t b) { return {E::Splat8(b), E::Splat8(b)}; }
KG_VEC_AVX2 inline V Add8(V a, V b) { return {E::Add8(a.Lo, b.Lo), E::Add8(a.Hi, b.Hi)}; }
KG_VEC_AVX2 inline V CountAtOrAbove8(V sum, V v, V c) {
  return {E::CountAtOrAbove8(sum.Lo, v.Lo, c.Lo), E::CountAtOrAbove8(sum.Hi, v.Hi, c.Hi)};
}
KG_VEC_AVX2 inline V TakeAtOrAbove8(V a, V b, V x, V y) {
  return {E::TakeAtOrAbove8(a.Lo, b.Lo, x.Lo, y.Lo), E::TakeAtOrAbove8(a.Hi, b.Hi, x.Hi, y.Hi)};
}
KG_VEC_AVX2 inline V Splat16(uint16_t u) { return {E::Splat16(u), E::Splat16(u)}; }
KG_VEC_AVX2 inline V Add16(V a, V b) { return {E::Add16(a.Lo, b.Lo), E::Add16(a.Hi, b.Hi)}; }
KG_VEC_AVX2 inline V Max16(V a, V b) { return {E::Max16(a.Lo, b.Lo), E::Max16(a.Hi, b.Hi)}; }
KG_VEC_AVX2 inline int32_t Highest16(V v) { return E::Highest16(E::Max16(v.Lo, v.Hi)); }
KG_VEC_AVX2 inline int32_t FirstEqual16(V a, V b) {
  const int32_t lo = E::FirstEqual16(a.Lo, b.Lo);
  if (lo >= 0) return lo;
  const int32_t hi = E::FirstEqual16(a.Hi, b.Hi);
  return hi >= 0 ? 16 + hi : -1;
}
KG_VEC_AVX2 inline V Splat64(uint64_t u) { return {E::Splat64(u), E::Splat64(u)}; }
KG_VEC_AVX2 inline V Add64(V a, V b) { return {E::Add64(a.Lo, b.Lo), E::Add64(a.Hi, b.Hi)}; }
KG_VEC_AVX2 inline V Sub64(V a, V b) { return {E::Sub64(a.Lo, b.Lo), E::Sub64(a.Hi, b.Hi)}; }
KG_VEC_AVX2 inline V And(V a, V b) { return {E::And(a.Lo, b.Lo), E::And(a.Hi, b.Hi)}; }
KG_VEC_AVX2 inline V WidenBytes64(const uint8_t* p) { return {E::WidenBytes64(p), E::WidenBytes64(p + 4)}; }
KG_VEC_AVX2 inline V TopByte64(V v) { return {E::TopByte64(v.Lo), E::TopByte64(v.Hi)}; }
KG_VEC_AVX2 inline V Equal64(V a, V b) { return {E::Equal64(a.Lo, b.Lo), E::Equal64(a.Hi, b.Hi)}; }
KG_VEC_AVX2 inline V LanesBelow64(int32_t n) { return {E::LanesBelow64(n), E::LanesBelow64(n - 4)}; }
KG_VEC_AVX2 inline uint64_t Sum64(V v) { return E::Sum64(E::Add64(v.Lo, v.Hi)); }
}  // namespace VecAvx2Twice

namespace VecAvx512 {
using V = __m512i;
constexpr int32_t Lanes = 16, Bytes = 64;
KG_VEC_AVX512 inline V Splat(int32_t i) { return _mm512_set1_epi32(i); }
KG_VEC_AVX512 inline V Load(const void* p) { return _mm512_loadu_si512(p); }
KG_VEC_AVX512 inline void Store(void* p, V v) { _mm512_storeu_si512(p, v); }
KG_VEC_AVX512 inline V Add(V a, V b) { return _mm512_add_epi32(a, b); }
KG_VEC_AVX512 inline V Or(V a, V b) { return _mm512_or_si512(a, b); }
KG_VEC_AVX512 inline V MulAddPairs(V a, V b) { return _mm512_madd_epi16(a, b); }
KG_VEC_AVX512 inline V Widen(const uint8_t* p) {
  return _mm512_cvtepu8_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
}
KG_VEC_AVX512 inline V Shl16(V v) { return _mm512_slli_epi32(v, 16); }
KG_VEC_AVX512 inline V Shr16(V v) { return _mm512_srli_epi32(v, 16); }
KG_VEC_AVX512 inline V KeepHigh(V v) { return _mm512_and_si512(v, _mm512_set1_epi32(int32_t(0xffff0000u))); }
KG_VEC_AVX512 inline void StoreBytes(uint8_t* out, V v) {
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm512_cvtusepi32_epi8(_mm512_srai_epi32(v, 16)));
}
KG_VEC_AVX512 inline void StoreBytes4(uint8_t* out, V a, V b, V c, V d) {
  // The packs work within each 128-bit quarter: the last step puts the sixteen dwords in order.
  const __m512i order = _mm512_setr_epi32(0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15);
  const __m512i ab = _mm512_packs_epi32(_mm512_srai_epi32(a, 16), _mm512_srai_epi32(b, 16));
  const __m512i cd = _mm512_packs_epi32(_mm512_srai_epi32(c, 16), _mm512_srai_epi32(d, 16));
  _mm512_storeu_si512(out, _mm512_permutexvar_epi32(order, _mm512_packus_epi16(ab, cd)));
}
KG_VEC_AVX512 inline V Splat8(uint8_t b) { return _mm512_set1_epi8(char(b)); }
KG_VEC_AVX512 inline V Add8(V a, V b) { return _mm512_add_epi8(a, b); }
KG_VEC_AVX512 inline V CountAtOrAbove8(V sum, V v, V c) {
  return _mm512_mask_add_epi8(sum, _mm512_cmpge_epu8_mask(v, c), sum, _mm512_set1_epi8(1));
}
KG_VEC_AVX512 inline V TakeAtOrAbove8(V a, V b, V x, V y) {
  return _mm512_mask_mov_epi8(a, _mm512_cmpge_epu8_mask(x, y), b);
}
KG_VEC_AVX512 inline V Splat16(uint16_t u) { return _mm512_set1_epi16(int16_t(u)); }
KG_VEC_AVX512 inline V Add16(V a, V b) { return _mm512_add_epi16(a, b); }
KG_VEC_AVX512 inline V Max16(V a, V b) { return _mm512_max_epu16(a, b); }
KG_VEC_AVX512 inline int32_t Highest16(V v) {
  return VecAvx2::Highest16(
      _mm256_max_epu16(_mm512_maskz_extracti64x4_epi64(0xF, v, 0), _mm512_maskz_extracti64x4_epi64(0xF, v, 1)));
}
KG_VEC_AVX512 inline int32_t FirstEqual16(V a, V b) {
  const __mmask32 same = _mm512_cmpeq_epi16_mask(a, b);
  return same ? __builtin_ctz(same) : -1;
}
KG_VEC_AVX512 inline V Splat64(uint64_t u) { return _mm512_set1_epi64(int64_t(u)); }
KG_VEC_AVX512 inline V Add64(V a, V b) { return _mm512_add_epi64(a, b); }
KG_VEC_AVX512 inline V Sub64(V a, V b) { return _mm512_sub_epi64(a, b); }
KG_VEC_AVX512 inline V And(V a, V b) { return _mm512_and_si512(a, b); }
KG_VEC_AVX512 inline V WidenBytes64(const uint8_t* p) {
  return _mm512_cvtepu8_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)));
}
KG_VEC_AVX512 inline V TopByte64(V v) { return _mm512_srli_epi64(v, 56); }
KG_VEC_AVX512 inline V Equal64(V a, V b) { return _mm512_movm_epi64(_mm512_cmpeq_epi64_mask(a, b)); }
KG_VEC_AVX512 inline V LanesBelow64(int32_t n) {
  return _mm512_movm_epi64(__mmask8(n >= 8 ? 0xFF : n <= 0 ? 0 : (1u << n) - 1));
}
KG_VEC_AVX512 inline uint64_t Sum64(V v) {
  return VecAvx2::Sum64(
      _mm256_add_epi64(_mm512_maskz_extracti64x4_epi64(0xF, v, 0), _mm512_maskz_extracti64x4_epi64(0xF, v, 1)));
}
}  // namespace VecAvx512

#endif
