#pragma once

#include "InstructionSet.h"

// Sine and cosine over arrays of arguments within one cycle (|x| ≤ 3π/2), in vector lanes: four
// wide at the baseline instruction set, eight in the AVX2 build, the same polynomial in both.
// Each reads and writes n floats; out may be x.
// Within 3e-7 of the exact value.
GORLAN_LANES_BEGIN
namespace simd
{
void Sin (const float* x, float* out, int n) noexcept;
void Cos (const float* x, float* out, int n) noexcept;

// x − k·2π for the nearest whole k, worked out in double: oscillator phases grow without bound,
// and the sines are accurate only over a few cycles. The result is at most π in magnitude and
// within 1e-8 of the exact remainder for |x| < 2^26.
void ReduceToOneCycle (const float* x, float* out, int n) noexcept;
} // namespace simd
GORLAN_LANES_END
