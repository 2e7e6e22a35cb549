#pragma once
// The bilateral filter's large windows through a low-rank split of the level weights.
#include <cstdint>
#include <vector>

#include "platform/isource/ISourceImage.h"

namespace ISrc {

// At most this many terms a level weight is split into: two vectors' worth, enough for the level
// weights of sigma 17 and wider.
constexpr int32_t BilateralTerms = 32;

// The Gaussian level weight of Sigma, R(|a - b|), as the sum over k of Basis[a][k] Basis[b][k],
// levels 0..255, each weight within Tolerance, with each term's slope in a (Slopes): false when
// that takes more than BilateralTerms terms (narrow level weights).
bool SplitLevelWeights(double sigma, double tolerance, std::vector<float>& basis, std::vector<float>& slopes,
                       int32_t& terms);

// The bilateral sums of Source into Target for the channels in Bits over the (2 R + 1) square whose
// weights are Spatial (a product of one weight per row and one per column, as the Gaussian and
// the flat window are) times the Gaussian level weight of Sigma, each channel within a few
// hundredths of a level of the exact mean before rounding: every level weight is split into a few
// terms of one level each, so the window becomes separable sums, a column pass and a row pass,
// whose cost grows with R, not R squared.
// False (Target untouched) where it does not pay or the level weights are too narrow to split.
bool BilateralSeparable(const TView& s, const TView& t, uint32_t bits, int32_t r, const std::vector<double>& spatial,
                        double sigma);

}  // namespace ISrc
