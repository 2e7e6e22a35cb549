// The vector steps of the byte tables give the bytes of the plain loop: every period, a kept
// channel, runs shorter than a step, a step's phase carried over, and the masked end of a row.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "platform/vcl/ByteTables.h"
#include "support/VectorLevels.h"

namespace {

// Runs the tables over a copy of Bytes from Offset (Offset past an aligned start) with the steps
// allowed or not; the bytes around the run must stay.
std::vector<uint8_t> RunTables(const TByteTables& t, const std::vector<uint8_t>& bytes, size_t offset, size_t n,
                               bool wide) {
  std::vector<uint8_t> out = bytes;
  const TVectorLevelScope level(wide ? VectorLevel() : TVectorLevel::Plain);
  ByteTables_Run(t, out.data() + offset, n);
  return out;
}

}  // namespace

TEST(ByteTables, WideStepsGiveThePlainLoopsBytes) {
  std::mt19937 random(7);
  std::array<TByteTable, 4> tables;
  for (TByteTable& t : tables)
    for (uint8_t& v : t) v = uint8_t(random());
  std::vector<uint8_t> bytes(5000);
  for (uint8_t& v : bytes) v = uint8_t(random());
  const TByteTable* const all[4] = {&tables[0], &tables[1], &tables[2], &tables[3]};
  const TByteTable* const same[4] = {&tables[1], &tables[1], &tables[1], &tables[1]};
  struct TCase {
    const char* Name;
    TByteTables Tables;
  };
  const TCase cases[] = {
      {"one table", ByteTables_For(1, 1, all)},
      {"24-bit pixels", ByteTables_For(3, 3, all)},
      {"24-bit pixels, one table for all", ByteTables_For(3, 3, same)},
      {"32-bit pixels, the fourth byte kept", ByteTables_For(4, 3, all)},
      {"four tables", ByteTables_For(4, 4, all)},
  };
  const size_t lengths[] = {0, 1, 2, 63, 64, 65, 127, 191, 192, 193, 3 * 331, 4 * 257, 4995};  // the last to the end
  for (const TCase& c : cases)
    for (size_t n : lengths)
      for (size_t offset : {size_t(0), size_t(5)}) {
        SCOPED_TRACE(std::string(c.Name) + ", " + std::to_string(n) + " bytes from " + std::to_string(offset));
        const std::vector<uint8_t> plain = RunTables(c.Tables, bytes, offset, n, false);
        // The plain loop is the definition itself.
        for (size_t i = 0; i < bytes.size(); ++i) {
          const TByteTable* t = c.Tables.Tables[(i - offset) % size_t(c.Tables.Period)];
          const bool inside = i >= offset && i < offset + n;
          ASSERT_EQ(plain[i], inside && t ? (*t)[bytes[i]] : bytes[i]) << i;
        }
        // The processor's own steps: 64 bytes with AVX-512, one table 32 bytes with AVX2.
        ASSERT_EQ(RunTables(c.Tables, bytes, offset, n, true), plain);
      }
}

namespace {

// Each byte v of Weight's table is round(v x Weight) with its ties to even; Odd, where it is not
// 256, takes one level off at that byte (a level the rounding of a product near a tie can give).
TByteTable WeighedTable(double weight, int32_t odd = 256) {
  TByteTable t;
  for (int32_t v = 0; v < 256; ++v) t[size_t(v)] = uint8_t(std::nearbyint(v * weight) - (v == odd ? 1 : 0));
  return t;
}

TByteTable ThresholdTable(int32_t low, int32_t high) {
  TByteTable t;
  for (int32_t v = 0; v < 256; ++v) t[size_t(v)] = uint8_t(v <= low ? 0 : (v >= high ? 255 : v));
  return t;
}

}  // namespace

// Every kind of grey steps this processor has gives each pixel Out of its weighed sum in its
// three bytes, as the definition says, over rows of every length around a step and its end; a
// kind that declines the tables leaves them to the caller's loop.
TEST(ByteTables, GreyStepsGiveTheWeighedLevelsThroughTheTable) {
  std::mt19937 random(11);
  TByteTable scattered;
  for (uint8_t& v : scattered) v = uint8_t(random());
  struct TCase {
    const char* Name;
    std::array<TByteTable, 3> Weighed;
    TByteTable Out;
    bool Threshold;  // the AVX2 steps take it
  };
  const TCase cases[] = {
      {"the library's weights, one threshold",
       {WeighedTable(0.07), WeighedTable(0.64), WeighedTable(0.29)},
       ThresholdTable(128, 129),
       true},
      {"the middle levels kept",
       {WeighedTable(0.07), WeighedTable(0.64), WeighedTable(0.29)},
       ThresholdTable(60, 190),
       true},
      {"all kept", {WeighedTable(0.114), WeighedTable(0.587), WeighedTable(0.299)}, ThresholdTable(0, 255), true},
      {"all 255", {WeighedTable(0.2), WeighedTable(0.51), WeighedTable(0.29)}, ThresholdTable(-1, 0), true},
      {"all 0", {WeighedTable(0.2), WeighedTable(0.51), WeighedTable(0.29)}, ThresholdTable(255, 256), true},
      {"levels off the rounding at two bytes of a table",
       {WeighedTable(0.07, 150), WeighedTable(0.64, 99), WeighedTable(0.29, 50)},
       ThresholdTable(100, 101),
       true},
      {"weights whose ties the rounding cannot follow",
       {WeighedTable(0.2), WeighedTable(0.5), WeighedTable(0.3)},
       ThresholdTable(128, 129),
       false},
      {"any other table", {WeighedTable(0.07), WeighedTable(0.64), WeighedTable(0.29)}, scattered, false},
  };
  std::vector<uint8_t> bytes(3 * 200 + 7);
  for (uint8_t& v : bytes) v = uint8_t(random());
  const size_t lengths[] = {0, 1, 31, 32, 33, 64, 65, 95, 200};
  for (const TCase& c : cases) {
    const std::array<const TByteTable*, 3> weighed{&c.Weighed[0], &c.Weighed[1], &c.Weighed[2]};
    // Each kind this processor has: the whole-table permutes, then without them.
    for (const bool permutes : {true, false}) {
      ByteTables_SetWholeTablePermutes(permutes);
      const TGrey3Steps steps = ByteTables_Grey3Steps(weighed, c.Out);
      ByteTables_SetWholeTablePermutes(true);
      if (!permutes && VectorLevel_AtLeast(TVectorLevel::Avx2)) {
        EXPECT_EQ(steps.Kind == TGrey3Steps::TKind::Avx2, c.Threshold) << c.Name;
      }
      if (steps.Kind == TGrey3Steps::TKind::None) continue;
      for (size_t n : lengths)
        for (size_t offset : {size_t(0), size_t(2)}) {
          SCOPED_TRACE(std::string(c.Name) + ", " + std::to_string(n) + " pixels from " + std::to_string(offset) +
                       (permutes ? ", permutes" : ""));
          std::vector<uint8_t> out = bytes;
          ByteTables_RunGrey3(steps, out.data() + offset, n);
          for (size_t i = 0; i < bytes.size(); ++i) {
            const size_t pixel = (i - offset) / 3;
            if (i < offset || pixel >= n) {
              ASSERT_EQ(out[i], bytes[i]) << i;
              continue;
            }
            const uint8_t* p = bytes.data() + offset + 3 * pixel;
            ASSERT_EQ(out[i], c.Out[c.Weighed[0][p[0]] + c.Weighed[1][p[1]] + c.Weighed[2][p[2]]]) << i;
          }
        }
    }
  }
}
