#pragma once
// The least work (CostPerRow times rows, see BE_ParallelRows) a band is given: 256 KB unless set.
// Tests lower it so that small pictures split into bands of a few rows; the result never depends
// on it. 0 restores the default.
#include <cstdint>

void BE_SetBandFloor(int64_t Bytes);
int64_t BE_BandFloor();  // the floor set, 0 for none
