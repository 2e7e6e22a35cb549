#pragma once
// The one vector level every kernel of the program and of the imaging engine runs at: the widest
// the processor has, capped by KG_VECTOR_LEVEL (plain, sse41, avx2, avx512) and by tests, which
// set each level in turn and compare its bytes with the plain loops'.
#include <cstdint>

enum class TVectorLevel : int32_t { Plain = 0, Sse41 = 1, Avx2 = 2, Avx512 = 3 };

// The level the kernels take now.
TVectorLevel VectorLevel();
inline bool VectorLevel_AtLeast(TVectorLevel Level) { return VectorLevel() >= Level; }
// Whether the kernels take the steps of AVX2 (with FMA), and of AVX-512.
inline bool HasAvx2() { return VectorLevel_AtLeast(TVectorLevel::Avx2); }
inline bool HasAvx512() { return VectorLevel_AtLeast(TVectorLevel::Avx512); }
// The widest this process may take: the processor's (AVX2 with FMA; AVX-512 with F, BW, VL and DQ)
// within KG_VECTOR_LEVEL.
TVectorLevel VectorLevel_Top();
// Whether the level allows AVX-512's byte permutes (VBMI) and the processor has them.
bool VectorLevel_Vbmi();
// Sets the level, kept within VectorLevel_Top (not while kernels run); VectorLevel_Top() restores it.
void VectorLevel_Set(TVectorLevel Level);
// "plain", "sse41", "avx2", "avx512".
const char* VectorLevel_Name(TVectorLevel Level);
