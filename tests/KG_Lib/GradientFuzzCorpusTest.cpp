#include <gtest/gtest.h>

#include "fuzz/GradientReaderFuzz.h"
#include "support/ReplaySeeds.h"

// The seeds of the gradient fuzz target run through the same entry on every test run.
TEST(GradientFuzzCorpus, EverySeedRunsThroughTheReaders) {
  ReplaySeeds(QStringLiteral("gradient"), [](const QByteArray& bytes) {
    return GradientReader_FuzzOne(reinterpret_cast<const uint8_t*>(bytes.constData()), size_t(bytes.size())) == 0;
  });
}
