/*
 * Decides which vector level is in force. The processor's features, lowered by the environment,
 * give a ceiling that is worked out once and then kept; a separate atomic holds an optional
 * override. Each query combines the two, so the override can change at run time but never lifts
 * the level above the ceiling.
 */
#include "platform/vcl/VectorLevel.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>

namespace {

constexpr const char* Names[] = {"plain", "sse41", "avx2", "avx512"};

TVectorLevel Processor() {
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
  __builtin_cpu_init();
  // Tested from widest to narrowest, since the first match wins.
  if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vl") &&
      __builtin_cpu_supports("avx512dq") && __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma"))
    return TVectorLevel::Avx512;
  if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma")) return TVectorLevel::Avx2;
  if (__builtin_cpu_supports("sse4.1")) return TVectorLevel::Sse41;
#endif
  return TVectorLevel::Plain;
}

// Asked on first use, not while the libraries' constructors run. An unknown name caps nothing.
TVectorLevel Top() {
  static const TVectorLevel top = [] {
    TVectorLevel level = Processor();
    // Taking the minimum means the variable can only lower the level: avx512 on an AVX2 processor
    // leaves AVX2.
    if (const char* cap = std::getenv("KG_VECTOR_LEVEL"))
      for (int32_t i = 0; i < 4; ++i)
        if (std::strcmp(cap, Names[i]) == 0) level = std::min(level, TVectorLevel(i));
    return level;
  }();
  return top;
}

std::atomic<int32_t> LevelSet{-1};  // -1: the top

}  // namespace

TVectorLevel VectorLevel() {
  const int32_t set = LevelSet.load(std::memory_order_relaxed);
  // The override is stored without regard to the ceiling, so it is capped here, on reading.
  return set < 0 ? Top() : std::min(TVectorLevel(set), Top());
}

TVectorLevel VectorLevel_Top() { return Top(); }

bool VectorLevel_Vbmi() {
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
  static const bool has = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx512vbmi");
  }();
  // The processor's answer is cached but the level is asked each time, so lowering it turns these
  // steps off too.
  return has && VectorLevel_AtLeast(TVectorLevel::Avx512);
#else
  return false;
#endif
}

void VectorLevel_Set(TVectorLevel Level) {
  LevelSet.store(std::clamp(int32_t(Level), 0, 3), std::memory_order_relaxed);
}

const char* VectorLevel_Name(TVectorLevel Level) { return Names[std::clamp(int32_t(Level), 0, 3)]; }
