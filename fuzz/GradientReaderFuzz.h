#pragma once
// One input through every reader of gradient streams (".gdt", ".gdl", the older flat stream):
// shared by the fuzz target and by the test that replays its corpus.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "KG_Lib/PegtopColorGradientList.h"
#include "KG_Lib/PegtopColorGradients.h"
#include "platform/vcl/Streams.h"
#include "platform/vcl/SysUtils.h"

inline void GradientReader_Check(bool sound) {
  if (!sound) std::abort();
}

// Whatever a reader accepted must give sound tables and survive being written and read again.
inline void GradientReader_Exercise(TPegtopCustomColorGradient& g) {
  for (TPegtopColorGradientOptions options :
       {TPegtopColorGradientOptions(0), PegtopOptions({pgoReverse, pgoSymmetrical})}) {
    TPegtopColorArray colors(256);
    g.Color().GetColors(colors, options, true, 1);
    for (int32_t c : colors) GradientReader_Check((c & 0xFF000000) == 0);
    TPegtopOpacityArray opacities(256);
    g.Opacity().GetOpacities(opacities, options, 1, 255);
    for (int32_t o : opacities) GradientReader_Check(o >= 0 && o <= 255);
  }
  // Every shape, dithered, on a few pixels.
  uint8_t pixels[4 * 4 * 4] = {};
  for (int32_t style = 0; style <= 12; ++style)
    g.DrawRowsAlphaDithered(pixels, 16, Rect(0, 0, 4, 4), Point(1, 1), Point(3, 2), style, 0, 1, 255);
  TMemoryStream again;
  g.SaveToStream(again);
  again.SetPosition(0);
  const TColor blackWhite[2] = {clBlack, clWhite};
  TPegtopColorGradient copy(blackWhite, 1);
  try {
    copy.LoadFromStream(again, 0);
  } catch (const EStreamError&) {
    GradientReader_Check(false);
  }
}

inline int GradientReader_FuzzOne(const uint8_t* data, size_t size) {
  TMemoryStream stream;
  if (size > 0) stream.WriteBuffer(data, int64_t(size));
  const TColor blackWhite[2] = {clBlack, clWhite};
  for (int32_t index : {0, 1}) {
    TPegtopColorGradient g(blackWhite, 1);
    stream.SetPosition(0);
    try {
      g.LoadFromStream(stream, index);
    } catch (const EStreamError&) {
      continue;
    }
    GradientReader_Exercise(g);
  }
  TPegtopColorGradientList list;
  stream.SetPosition(0);
  try {
    list.LoadFromStream(stream, false, QStringLiteral("fuzz"));
  } catch (const EStreamError&) {
  }
  for (int32_t i = 0; i < list.Count() && i < 4; ++i) GradientReader_Exercise(*list.Items(i));
  return 0;
}
