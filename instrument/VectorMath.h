#pragma once

// Transcendental functions over arrays through SLEEF: four lanes with its SSE2 build, the baseline
// of every x86-64 (SLEEF itself moves to its SSE4.1 build where present), eight lanes with its AVX2
// build on processors that have AVX2, chosen at run time.
// Stated maximum error (SLEEF's): 3.5 ulp.
// Each function reads and writes n floats; out may be x; n need not be a multiple of four.
namespace VectorMath
{
void Sin (const float* x, float* out, int n) noexcept;
void Cos (const float* x, float* out, int n) noexcept;

// x − k·2π for the nearest whole k, worked out in double: oscillator phases grow without bound,
// and the library's fast path only covers arguments of a few cycles. The result is at most π in
// magnitude and within 1e-8 of the exact remainder for |x| < 2^26.
void ReduceToOneCycle (const float* x, float* out, int n) noexcept;
} // namespace VectorMath
