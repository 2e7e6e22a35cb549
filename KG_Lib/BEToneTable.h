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

// Four integers indexed 0 blue, 1 green, 2 red, 3 master (where an operation has one).
using TbeChannelArray = std::array<int32_t, 4>;

// The shift of one level X by Amount. Kind 0 toward white, 1 curved, 2 proportional,
// 3 additive, any other none.
float BE_ToneShift(uint8_t kind, float amount, float x);

// Rounded (ties to even) and limited to 0..255; NaN gives 0.
uint8_t BE_RoundToByte(long double v);

// The amounts of the last Tbitmapeditor::ColorBalance call, read by the channel tone functions.
struct TbeColorBalanceState {
  TbeChannelArray Shadows{};
  TbeChannelArray Midtones{};
  TbeChannelArray Highlights{};
  TbeChannelArray All{};
};
extern TbeColorBalanceState BE_ColorBalanceState;

// X when |Amount| < 0.01; else a gamma curve that lifts (Amount > 0) or lowers the level; 0 when
// the computation fails.
float BE_GammaShift(float amount, float x);
// The tone functions of the red, green and blue channel, reading BE_ColorBalanceState.
float BE_ChannelToneR(float x);
float BE_ChannelToneG(float x);
float BE_ChannelToneB(float x);
