#pragma once

#include "InstructionSet.h"

// Sine and cosine over arrays of arguments within one cycle (|x| ≤ 3π/2), in vector lanes: four
// wide at the baseline instruction set, eight in the AVX2 build, sixteen in the AVX-512 one, the
// same polynomial in all.
// Each reads and writes n floats; out may be x.
// Within 3e-7 of the exact value.
GORLAN_LANES_BEGIN
namespace simd
{
void Sin (const float* x, float* out, int n) noexcept;
void Cos (const float* x, float* out, int n) noexcept;
} // namespace simd
GORLAN_LANES_END
