#pragma once
// What the fuzz target of the plug-in metadata reader checks of each input, shared with the test
// that replays its seeds: a file is read as a plug-in and its bytes as a bare property list;
// neither reads past the input, and nothing read is longer than the input.
#include <QtCore/QByteArray>

#include "adjustments/PSPIPL.h"

inline bool KgFuzz_PiplReader(const QByteArray& Input) {
  const auto limit = Input.size();
  for (const TPSPluginInfo& info : PSPIPL_ReadEntries(Input, QStringLiteral("seed.so")))
    if (info.Name.size() > limit || info.Category.size() > limit || info.EntryPoint.size() > limit ||
        info.FileName != QStringLiteral("seed.so"))
      return false;
  TPSPluginInfo bare;
  PSPIPL_ParsePropertyList(reinterpret_cast<const uint8_t*>(Input.constData()), size_t(Input.size()), bare);
  return bare.Name.size() <= limit && bare.EntryPoint.size() <= limit;
}
