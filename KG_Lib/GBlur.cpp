#include "KG_Lib/GBlur.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

#include "KG_Lib/BEScanlines.h"
#include "platform/vcl/Bitmap.h"
#include "platform/vcl/Numeric.h"
#include "platform/vcl/RowBands.h"

void GBlur_MakeKernel(GBlurKernel& Kernel, double Radius) {
  for (int32_t i = -100; i <= 100; ++i) {
    const double a = i / Radius;
    Kernel.Weights[size_t(i + 100)] = double(std::exp(-(static_cast<long double>(a) * a) / 1.5L));
  }
  double sum = 0;
  for (double w : Kernel.Weights) sum += w;
  for (size_t i = 0; i < Kernel.Weights.size(); ++i)
    Kernel.IntWeights[i] = int32_t(Round(static_cast<long double>(Kernel.Weights[i]) * 65536 / sum));
  int32_t half = 100;
  while (half > 1 && Kernel.IntWeight(half) == 0 && Kernel.IntWeight(-half) == 0) --half;
  Kernel.HalfWidth = Byte(half);
}

namespace {

// One row of Count pixels of Channels bytes each: the edge taps are summed into one weight on the
// border pixel instead of reading outside the row.
void BlurRow(const GBlurKernel& k, const uint8_t* src, uint8_t* dst, int32_t count, int32_t channels) {
  const int32_t r = k.HalfWidth;
  for (int32_t x = 0; x < count; ++x) {
    uint32_t before = 0, after = 0;
    for (int32_t p = x - r; p < 0; ++p) before += uint32_t(k.IntWeight(p - x));
    for (int32_t p = std::max(count, x - r); p <= x + r; ++p) after += uint32_t(k.IntWeight(p - x));
    const int32_t p0 = std::max(0, x - r), p1 = std::min(count - 1, x + r);
    for (int32_t c = 0; c < channels; ++c) {
      uint32_t acc = 0x8000;
      acc += before * src[c];
      for (int32_t p = p0; p <= p1; ++p) acc += uint32_t(k.IntWeight(p - x)) * src[p * channels + c];
      acc += after * src[(count - 1) * channels + c];
      dst[x * channels + c] = uint8_t(acc >> 16);
    }
  }
}

}  // namespace

void GBlur_BlurRow24(const GBlurKernel& Kernel, const TRGBTriple* Source, TRGBTriple* Target, int32_t Count) {
  BlurRow(Kernel, reinterpret_cast<const uint8_t*>(Source), reinterpret_cast<uint8_t*>(Target), Count, 3);
}

void GBlur_BlurRow8(const GBlurKernel& Kernel, const uint8_t* Source, uint8_t* Target, int32_t Count) {
  BlurRow(Kernel, Source, Target, Count, 1);
}

// ---- The fast whole-bitmap blur ----
//
// Every output byte is 32768 + the sum of weight x byte over the taps, with the rows and columns
// clamped at the border (which equals the edge sums of BlurRow exactly), shifted right by 16.
// The sums are carried in single floats: each product is below 2^24 and the whole sum is at most
// 32768 + 255 x (65536 + 201 / 2) < 2^24, so every partial sum is an integer held exactly and the
// result is bit-identical to the integer arithmetic, in any order of summation.

namespace {

std::atomic<int32_t> g_MaxThreads{0};

constexpr int32_t kOutBlock = 64;   // outputs per register block
constexpr int32_t kColBlock = 32;   // byte columns per block of the column pass

typedef float v8f __attribute__((vector_size(32)));
typedef float v8f_u __attribute__((vector_size(32), aligned(4)));  // unaligned loads
typedef int32_t v8i __attribute__((vector_size(32)));

// Out[j] = (32768 + sum over k of W[k] x Src[j + Step x k]) >> 16 for j in 0..N-1.
// Src must hold RoundUp(N, 64) + Step x (Taps - 1) floats.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
__attribute__((target_clones("arch=x86-64-v3", "default")))
#endif
void ConvolveLine(const float* __restrict src, int32_t step, const float* __restrict w, int32_t taps,
                  uint8_t* __restrict out, int32_t n) {
  for (int32_t j0 = 0; j0 < n; j0 += kOutBlock) {
    const v8f half = {32768, 32768, 32768, 32768, 32768, 32768, 32768, 32768};
    v8f a0 = half, a1 = half, a2 = half, a3 = half, a4 = half, a5 = half, a6 = half, a7 = half;
    const float* s = src + j0;
    for (int32_t k = 0; k < taps; ++k, s += step) {
      const float wk = w[k];
      a0 += wk * *reinterpret_cast<const v8f_u*>(s);
      a1 += wk * *reinterpret_cast<const v8f_u*>(s + 8);
      a2 += wk * *reinterpret_cast<const v8f_u*>(s + 16);
      a3 += wk * *reinterpret_cast<const v8f_u*>(s + 24);
      a4 += wk * *reinterpret_cast<const v8f_u*>(s + 32);
      a5 += wk * *reinterpret_cast<const v8f_u*>(s + 40);
      a6 += wk * *reinterpret_cast<const v8f_u*>(s + 48);
      a7 += wk * *reinterpret_cast<const v8f_u*>(s + 56);
    }
    alignas(32) int32_t res[kOutBlock];
    const v8f acc[8] = {a0, a1, a2, a3, a4, a5, a6, a7};
    for (int b = 0; b < 8; ++b) {
      const v8i v = __builtin_convertvector(acc[b], v8i) >> 16;
      __builtin_memcpy(res + 8 * b, &v, sizeof v);
    }
    const int32_t m = std::min(kOutBlock, n - j0);
    for (int32_t i = 0; i < m; ++i) out[j0 + i] = uint8_t(res[i]);
  }
}

struct TBlurSetup {
  std::vector<float> W;  // taps -r..r in order
  int32_t R = 0;
  int32_t Taps = 0;
};

// Runs Fn(begin, end) over 0..Count-1 in contiguous pieces on up to Threads threads.
template <class Fn>
void ParallelRanges(int32_t count, int32_t threads, Fn&& fn) {
  threads = std::max(1, std::min(threads, count));
  if (threads == 1) {
    fn(0, count);
    return;
  }
  std::vector<std::thread> pool;
  pool.reserve(size_t(threads - 1));
  for (int32_t t = 1; t < threads; ++t)
    pool.emplace_back([&, t] { fn(int32_t(int64_t(count) * t / threads), int32_t(int64_t(count) * (t + 1) / threads)); });
  fn(0, int32_t(int64_t(count) / threads));
  for (auto& th : pool) th.join();
}

void BlurRows(const TBlurSetup& k, std::vector<uint8_t*>& rows, int32_t width, int32_t bpp, int32_t y0, int32_t y1) {
  const int32_t n = width * bpp, r = k.R;
  std::vector<float> pad(size_t((width + 2 * r) * bpp + 2 * kOutBlock), 0.0f);
  for (int32_t y = y0; y < y1; ++y) {
    uint8_t* row = rows[size_t(y)];
    float* p = pad.data();
    for (int32_t i = 0; i < r; ++i, p += bpp)
      for (int32_t c = 0; c < bpp; ++c) p[c] = row[c];
    for (int32_t i = 0; i < n; ++i) p[i] = row[i];
    p += n;
    for (int32_t i = 0; i < r; ++i, p += bpp)
      for (int32_t c = 0; c < bpp; ++c) p[c] = row[n - bpp + c];
    ConvolveLine(pad.data(), bpp, k.W.data(), k.Taps, row, n);
  }
}

// Byte columns [b0 x 32, b1 x 32) of every row, a block of 32 at a time: the block is gathered
// into a contiguous buffer (rows clamped at the top and bottom), convolved along the rows, and
// written back.
void BlurColumns(const TBlurSetup& k, std::vector<uint8_t*>& rows, int32_t rowBytes, int32_t height, int32_t b0,
                 int32_t b1) {
  const int32_t r = k.R;
  std::vector<float> col(size_t((height + 2 * r) * kColBlock + 2 * kOutBlock), 0.0f);
  std::vector<uint8_t> out(size_t(height * kColBlock + kOutBlock));
  for (int32_t b = b0; b < b1; ++b) {
    const int32_t x0 = b * kColBlock, bw = std::min(kColBlock, rowBytes - x0);
    for (int32_t j = -r; j < height + r; ++j) {
      const uint8_t* s = rows[size_t(std::clamp(j, 0, height - 1))] + x0;
      float* d = col.data() + size_t(j + r) * kColBlock;
      for (int32_t i = 0; i < bw; ++i) d[i] = s[i];
    }
    ConvolveLine(col.data(), kColBlock, k.W.data(), k.Taps, out.data(), height * kColBlock);
    for (int32_t y = 0; y < height; ++y) std::copy_n(out.data() + size_t(y) * kColBlock, bw, rows[size_t(y)] + x0);
  }
}

}  // namespace

void GBlur_SetMaxThreads(int32_t Count) { g_MaxThreads = std::max(0, Count); }
int32_t GBlur_MaxThreads() { return g_MaxThreads; }

void GBlur_GaussianBlur(TBitmap* Bitmap, double Radius) {
  if (!(Radius > 0) || !Bitmap) return;  // a radius that is not a number blurs nothing either
  const TPixelFormat pf = Bitmap->PixelFormat();
  if (pf != pf8bit && pf != pf24bit) return;
  const int32_t width = Bitmap->Width(), height = Bitmap->Height();
  if (width < 1 || height < 1) return;
  GBlurKernel kernel;
  GBlur_MakeKernel(kernel, Radius);
  TBlurSetup k;
  k.R = kernel.HalfWidth;
  k.Taps = 2 * k.R + 1;
  for (int32_t i = -k.R; i <= k.R; ++i) k.W.push_back(float(kernel.IntWeight(i)));

  const int32_t bpp = pf == pf24bit ? 3 : 1;
  TbeScanlines table;
  table.LoadByteRows(*Bitmap);
  int32_t threads = g_MaxThreads;
  // Without a limit of its own the blur follows the library's.
  if (threads <= 0) threads = BE_MaxThreads();
  // Small pictures are not worth starting threads for.
  if (int64_t(width) * height < 256 * 1024) threads = 1;
  ParallelRanges(height, threads, [&](int32_t y0, int32_t y1) { BlurRows(k, table.ByteRows, width, bpp, y0, y1); });
  const int32_t blocks = (width * bpp + kColBlock - 1) / kColBlock;
  ParallelRanges(blocks, threads,
                 [&](int32_t b0, int32_t b1) { BlurColumns(k, table.ByteRows, width * bpp, height, b0, b1); });
}
