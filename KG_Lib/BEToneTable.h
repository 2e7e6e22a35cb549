#pragma once
// Lookup tables of the tone corrections, and the tone functions they are built from.
#include <array>
#include <cstdint>
#include <functional>

// Entry i is the output for input level i.
using TbeToneTable = std::array<uint8_t, 256>;
// Entry [r][c] at r * 256 + c: row r is the pixel's own level, column c a second level.
using TbeToneTable2D = std::array<uint8_t, 256 * 256>;
// Four tables in the order blue, green, red, master.
using TbeToneTableSet = std::array<TbeToneTable, 4>;

// A level 0..255 in, a level out.
using TbeToneMethod = std::function<float(float)>;
using TbeToneFunction = float (*)(float);

// The shift of one level X by Amount. Kind 0 toward white, 1 curved, 2 proportional,
// 3 additive, any other none.
float BE_ToneShift(uint8_t kind, float amount, float x);

// Rounded (ties to even) and limited to 0..255; NaN gives 0.
uint8_t BE_RoundToByte(long double v);
