#pragma once
// The blend engine: one top colour over one base colour in one of 32 named modes, mixed back toward
// the base by an opacity. Modes 0..24 are the selectable ones; 25..31 have names but return the
// base. Its numbering is its own (the pixel effects and the bitmap editor have theirs).
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <array>
#include <cstdint>

#include "platform/vcl/Types.h"

// The blend-mode index stored in layers and texture settings: 0 "Normal" .. 31 "Negative Overlay".
using BlendModeIndex = int32_t;
constexpr int32_t BlendingEngine_ModeCount = 32;

// One mode's table: [base byte][top byte].
using TBlendingEngineTable = std::array<std::array<uint8_t, 256>, 256>;
using TBlendingEngineTables = std::array<TBlendingEngineTable, BlendingEngine_ModeCount>;

// The mode's name; an index outside 0..31 gives the empty string.
void BlendingEngine_ModeName(int32_t Index, QString& Name);
QString BlendingEngine_ModeName(int32_t Index);
// Clears Strings and adds the names of indexes 0..Count-1 in order.
void BlendingEngine_FillModeNames(QStringList& Strings, int32_t Count);
// The per-channel formula for base byte a and top byte b; modes without one return Fallback.
int32_t BlendingEngine_ChannelFormula(int32_t Mode, int32_t Fallback, int32_t a, int32_t b);

class TBlendingEngine {
 public:
  // Mode >= 0 builds that mode's table, -2 builds all of them, other negatives none.
  TBlendingEngine(int32_t scale, int32_t Mode);
  static TBlendingEngine* Create(int32_t scale, int32_t Mode) { return new TBlendingEngine(scale, Mode); }

  // The tables of every engine. Each mode's table is filled once per process, the first time an
  // engine asks for it, and never changes afterwards, so engines on several threads share them.
  const TBlendingEngineTables& Tables;
  // The modes whose table this engine uses; the others are computed by formula (same bytes).
  std::array<bool, BlendingEngine_ModeCount> Built{};
  // The opacity that counts as fully opaque (255 for every engine the program makes).
  int32_t Scale;

  void BuildTable(int32_t Mode);
  void BuildAllTables();
  // Opacity 0..Scale; Scale or more leaves the blend result as it is.
  void BlendPixel(int32_t Mode, int32_t Opacity, Byte TopR, Byte TopG, Byte TopB, Byte BaseR, Byte BaseG, Byte BaseB,
                  Byte& R, Byte& G, Byte& B) const;
};
