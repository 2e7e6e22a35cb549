// The 64-byte steps of the byte tables give the bytes of the plain loop: every period, a kept
// channel, runs shorter than a step, a step's phase carried over, and the masked end of a row.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "platform/vcl/ByteTables.h"

namespace {

// Runs the tables over a copy of Bytes from Offset (Offset past an aligned start) with the steps
// allowed or not; the bytes around the run must stay.
std::vector<uint8_t> RunTables(const TByteTables& t, const std::vector<uint8_t>& bytes, size_t offset, size_t n,
                               bool wide) {
  std::vector<uint8_t> out = bytes;
  ByteTables_SetWide(wide);
  ByteTables_Run(t, out.data() + offset, n);
  ByteTables_SetWide(true);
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
        if (!ByteTables_Wide()) continue;
        ASSERT_EQ(RunTables(c.Tables, bytes, offset, n, true), plain);
      }
  if (!ByteTables_Wide()) GTEST_SKIP() << "this processor has no 64-byte table steps";
}
