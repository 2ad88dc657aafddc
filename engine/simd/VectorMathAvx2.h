#pragma once

// Eight-lane sine and cosine, only for processors with AVX2 (VectorMath picks them at run time).
// Each handles the whole groups of eight and returns how many values it did.
namespace gorlan::simd::avx2
{
int Sin (const float* x, float* out, int n) noexcept;
int Cos (const float* x, float* out, int n) noexcept;
} // namespace gorlan::simd::avx2
