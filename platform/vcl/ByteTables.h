#pragma once
// Byte tables run over a row: p[i] = Tables[i % Period][p[i]]. Where the processor has AVX-512
// VBMI, 64 bytes a step (a table in four registers, two two-register permutes and a select on
// the top bit); with AVX-512 BW alone, 64 bytes a step by 16-bit permutes of byte pairs; with AVX2,
// one table for every byte 32 bytes a step by shuffles of its sixteen rows; byte by byte
// elsewhere. All give the same bytes.
#include <array>
#include <cstddef>
#include <cstdint>

using TByteTable = std::array<uint8_t, 256>;

// Up to four tables, one for each byte of a pixel from its first; a null one keeps its bytes.
struct TByteTables {
  std::array<const TByteTable*, 4> Tables{};
  int32_t Period = 1;  // 1, 3 or 4: the bytes of a pixel
};

// The tables of one pixel layout: Period tables, the first Channels of them taken from Tables
// (the others keep their bytes); the same table everywhere makes a period of one.
TByteTables ByteTables_For(int32_t Period, int32_t Channels, const TByteTable* const* Tables);

// Runs the tables over N bytes from P, P being the first byte of a pixel.
void ByteTables_Run(const TByteTables& Tables, uint8_t* P, size_t N);

// Grey levels of 24-bit pixels: each pixel gets Out[Weighed[0][b] + Weighed[1][g] + Weighed[2][r]]
// in its three bytes, the caller making sure that no sum passes 255. Made once for the rows of a
// picture. With AVX2 where each weighed table is a byte times a weight, rounded (up to two levels
// of a table may differ from that rule), and Out is a threshold (0 up to one level, 255 from
// another, the levels between kept), 32 pixels a step; else with VBMI any tables, 64 pixels a step.
struct TGrey3Steps {
  enum class TKind { None, WholeTablePermutes, Avx2 };
  TKind Kind = TKind::None;  // None: the caller's own loop
  std::array<const TByteTable*, 3> Weighed{};
  const TByteTable* Out = nullptr;
  // Avx2: each table's level of v is (v x Weight + 2^14) >> 15 but at the Odd bytes, whose levels
  // are OddLevel (an unused place holds 256); Out maps a sum s to 255 from High, s from Low + 1, else 0.
  std::array<int16_t, 3> Weight{};
  std::array<std::array<int16_t, 2>, 3> Odd{}, OddLevel{};
  int16_t Low = 0, High = 0;
};
TGrey3Steps ByteTables_Grey3Steps(const std::array<const TByteTable*, 3>& Weighed, const TByteTable& Out);
// Runs the steps (Kind not None) over the Pixels pixels from P.
void ByteTables_RunGrey3(const TGrey3Steps& Steps, uint8_t* P, size_t Pixels);

// Whether the 64-byte steps are taken (at the vector level AVX-512).
bool ByteTables_Wide();
// Whether those steps look a byte up in one 256-byte permute (VBMI): the 16-bit permutes of the
// others cost about what tables of byte pairs do for pixels of several channels.
bool ByteTables_WholeTablePermutes();
// Turns the whole-table permutes off or on again, for the steps of processors without them.
void ByteTables_SetWholeTablePermutes(bool Allowed);
