#include "platform/isource/ISourceImage.h"

#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace ISrc {

void CopyRows(const TView& s, const TView& t) {
  const size_t n = size_t(s.W) * size_t(s.Bpp);
  Bands(s.H, int64_t(n) * 2, [&](int32_t y0, int32_t y1) {
    for (int32_t y = y0; y <= y1; ++y)
      if (s.Row(y) != t.Row(y)) std::memmove(t.Row(y), s.Row(y), n);
  });
}

void RestoreChannels(const TView& s, const TView& t, uint32_t bits) {
  if (bits == (1u << s.Bpp) - 1u) return;
  Bands(s.H, int64_t(s.W) * s.Bpp * 2, [&](int32_t y0, int32_t y1) {
    for (int32_t y = y0; y <= y1; ++y) {
      const uint8_t* a = s.Row(y);
      uint8_t* b = t.Row(y);
      for (int32_t x = 0; x < s.W; ++x, a += s.Bpp, b += s.Bpp)
        for (int32_t c = 0; c < s.Bpp; ++c)
          if (!(bits & (1u << c))) b[c] = a[c];
    }
  });
}

void ToPlane(const TView& v, TPlane& p) {
  p.Shape(v.W, v.H, v.Bpp);
  Bands(v.H, int64_t(v.W) * v.Bpp * 5, [&](int32_t y0, int32_t y1) {
    for (int32_t y = y0; y <= y1; ++y) {
      const uint8_t* s = v.Row(y);
      float* d = p.Row(y);
      for (int32_t i = 0; i < v.W * v.Bpp; ++i) d[i] = s[i];
    }
  });
}

void LumaPlane(const TView& v, TPlane& p) {
  p.Shape(v.W, v.H, 1);
  Bands(v.H, int64_t(v.W) * (v.Bpp + 4), [&](int32_t y0, int32_t y1) {
    for (int32_t y = y0; y <= y1; ++y) {
      const uint8_t* s = v.Row(y);
      float* d = p.Row(y);
      for (int32_t x = 0; x < v.W; ++x, s += v.Bpp) d[x] = Luma(s, v.Bpp);
    }
  });
}

namespace {

// D[j] += W * Q[j] for N values: a product, then a sum, per value, a vector V of them at a time
// (never fused, so the bytes are the same at every width).
template <class V>
[[gnu::always_inline]] inline void AddScaledBody(float* __restrict d, const float* __restrict q, float w, int32_t n) {
  constexpr int32_t Lanes = int32_t(sizeof(V) / sizeof(float));
  const V k = V{} + w;
  int32_t j = 0;
  for (; j + Lanes <= n; j += Lanes) {
    V a, b;
    std::memcpy(&a, d + j, sizeof a);
    std::memcpy(&b, q + j, sizeof b);
    a = a + k * b;
    std::memcpy(d + j, &a, sizeof a);
  }
  for (; j < n; ++j) d[j] += w * q[j];
}

typedef float TFloats4 __attribute__((vector_size(16)));
typedef float TFloats8 __attribute__((vector_size(32)));

#if defined(__x86_64__)
__attribute__((target("avx2"))) void AddScaledWide(float* d, const float* q, float w, int32_t n) {
  AddScaledBody<TFloats8>(d, q, w, n);
}
#endif

// Eight values a step with AVX2, four with SSE2 (every x86-64 processor has it).
void AddScaled(float* d, const float* q, float w, int32_t n) {
#if defined(__x86_64__)
  if (VectorLevel_AtLeast(TVectorLevel::Avx2)) {
    AddScaledWide(d, q, w, n);
    return;
  }
#endif
  AddScaledBody<TFloats4>(d, q, w, n);
}

}  // namespace

void GaussianPlane(TPlane& p, double sigma) {
  if (!(sigma > 0) || p.W < 1 || p.H < 1) return;
  const int32_t r = int32_t(std::min<double>(std::ceil(3 * sigma), std::max(p.W, p.H)));
  std::vector<float> k(size_t(2 * r + 1));
  double sum = 0;
  for (int32_t i = -r; i <= r; ++i) sum += (k[size_t(i + r)] = float(std::exp(-double(i) * i / (2 * sigma * sigma))));
  for (float& v : k) v = float(v / sum);
  const int32_t C = p.C, W = p.W, H = p.H;
  TPlane tmp;
  tmp.Shape(W, H, C);
  // Horizontal: a row padded with its border repeated, so the inner loop has no test.
  Bands(H, int64_t(W) * C * (2 * r + 1), [&](int32_t y0, int32_t y1) {
    std::vector<float> pad(size_t(W + 2 * r) * size_t(C));
    for (int32_t y = y0; y <= y1; ++y) {
      const float* s = p.Row(y);
      for (int32_t x = -r; x < W + r; ++x) {
        const float* q = s + size_t(std::clamp(x, 0, W - 1)) * size_t(C);
        std::copy(q, q + C, pad.begin() + ptrdiff_t(x + r) * C);
      }
      float* d = tmp.Row(y);
      std::fill(d, d + size_t(W) * size_t(C), 0.0f);
      for (int32_t i = 0; i <= 2 * r; ++i) AddScaled(d, pad.data() + size_t(i) * size_t(C), k[size_t(i)], W * C);
    }
  });
  // Vertical, in strips of columns whose rows of the window stay in the cache from one row to the
  // next; every value still takes its taps in order.
  constexpr int32_t Strip = 1024;
  Bands(H, int64_t(W) * C * (2 * r + 1), [&](int32_t y0, int32_t y1) {
    for (int32_t j0 = 0; j0 < W * C; j0 += Strip) {
      const int32_t n = std::min(Strip, W * C - j0);
      for (int32_t y = y0; y <= y1; ++y) {
        float* d = p.Row(y) + j0;
        std::fill(d, d + n, 0.0f);
        for (int32_t i = -r; i <= r; ++i) AddScaled(d, tmp.Row(std::clamp(y + i, 0, H - 1)) + j0, k[size_t(i + r)], n);
      }
    }
  });
}

}  // namespace ISrc
