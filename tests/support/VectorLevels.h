#pragma once
// The vector levels a test compares: plain up to the level the test runs at, and a scope that
// sets one and restores the level it found.
#include <vector>

#include "platform/vcl/VectorLevel.h"

inline std::vector<TVectorLevel> VectorLevels() {
  std::vector<TVectorLevel> levels;
  for (int32_t l = 0; l <= int32_t(VectorLevel()); ++l) levels.push_back(TVectorLevel(l));
  return levels;
}

class TVectorLevelScope {
 public:
  explicit TVectorLevelScope(TVectorLevel Level) { VectorLevel_Set(Level); }
  ~TVectorLevelScope() { VectorLevel_Set(Found); }
  TVectorLevelScope(const TVectorLevelScope&) = delete;
  TVectorLevelScope& operator=(const TVectorLevelScope&) = delete;

 private:
  const TVectorLevel Found = VectorLevel();
};
