#pragma once
// Picture comparison for tests: per-channel tolerance, and the first differing pixel reported
// with both values.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>

#include "platform/vcl/InclusiveRect.h"

class TBitmap;

// Compares format, size and every byte of each pixel (the palette for indexed formats);
// Tolerance applies per byte.
::testing::AssertionResult PicturesEqual(const TBitmap& expected, const TBitmap& actual, int tolerance = 0);

// Builds a bitmap of the given format whose pixel bytes come from Fill(x, y, channel).
void MakePicture(TBitmap& b, int width, int height, int pixelFormat,
                 const std::function<uint8_t(int x, int y, int channel)>& fill);

// A small picture with varied content: a gradient with extremes 0 and 255 in every channel.
void MakeTestPicture(TBitmap& b, int width, int height, int pixelFormat);

// Every byte drawn from a fixed generator started at Seed: neighbours share nothing, so a whole
// picture meets most pairs of levels a per-pixel table holds.
void MakeScatteredPicture(TBitmap& b, int width, int height, int pixelFormat, uint32_t seed = 1);

// The bounding box of the pixels that differ between two pictures of one format and size; Left >
// Right when none does.
TInclusiveRect ChangedBox(const TBitmap& before, const TBitmap& after);
