#pragma once
// RGB to and from CIE XYZ and L*a*b*, with the BT.709 primaries, a (0.95, 1.0, 1.09) white point
// and a pure 1/0.45 power law (not the piecewise sRGB curve). Components are singles; RGB in 0..1,
// L in 0..100.
#include <array>
#include <cstdint>

using TLabRGB_Vector = std::array<float, 3>;
using TLabRGB_Matrix = std::array<TLabRGB_Vector, 3>;  // [row][column]

// The two conversion matrices, computed once on first use (safe to call from several threads).
const TLabRGB_Matrix& LabRGB_RGBToXYZMatrix();
const TLabRGB_Matrix& LabRGB_XYZToRGBMatrix();
// Computes the matrices if that has not happened yet; the conversions call it themselves.
void LabRGB_InitMatrices();

void LabRGB_RGBToLab(const TLabRGB_Vector& rgb, TLabRGB_Vector& lab);
// L* of the 8-bit colour (R, G, B): LabRGB_RGBToLab's first component for (R, G, B) / 255, to the
// bit, with the linear levels from a table.
float LabRGB_LightnessOf8Bit(int32_t R, int32_t G, int32_t B);
// Each component of the result is limited to 0..1.
void LabRGB_LabToRGB(const TLabRGB_Vector& lab, TLabRGB_Vector& rgb);

void LabRGB_RGBToXYZ(const TLabRGB_Vector& rgb, TLabRGB_Vector& xyz);
void LabRGB_XYZToLab(const TLabRGB_Vector& xyz, TLabRGB_Vector& lab);
void LabRGB_LabToXYZ(const TLabRGB_Vector& lab, TLabRGB_Vector& xyz);
void LabRGB_XYZToRGB(const TLabRGB_Vector& xyz, TLabRGB_Vector& rgb);
float LabRGB_LabF(float t);
float LabRGB_LabFInverse(float t);
TLabRGB_Vector LabRGB_MatrixTimesVector(const TLabRGB_Matrix& m, const TLabRGB_Vector& v);
// Inverse by cofactors; a singular matrix gives infinities, as the division does.
TLabRGB_Matrix LabRGB_InvertMatrix(const TLabRGB_Matrix& m);
