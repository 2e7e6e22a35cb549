/*
 * Replays the "kct" seed inputs through the colour twist reader's fuzz check.
 */
#include <gtest/gtest.h>

#include "fuzz/AdjustmentsFuzzChecks.h"
#include "support/ReplaySeeds.h"

TEST(FuzzSeeds, ColorTwistReaderSeeds) { ReplaySeeds(QStringLiteral("kct"), KgFuzz_ColorTwistReader); }
