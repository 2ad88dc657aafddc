#pragma once

#include "simd/Lanes.h"

#include <cmath>

GORLAN_LANES_BEGIN
// p = q − floor(q) with q = phase ÷ 2π as the plain loop takes it: 2π rounded to single precision,
// divided in double, the quotient rounded to single precision. The waveforms that reach the bass
// boost jump where p wraps, so p must be those very bits. F is float for one phase, simd::Float
// for a vector of them.
namespace cycle
{
constexpr double TwoPiAsSingle = 6.2831854820251465;
constexpr float LargestFractionalFloat = 8388608.0f;

// Out of line: rare, and inline they would crowd the common path.
template <typename F>
__attribute__ ((noinline)) F Divided (const double* phase) noexcept
{
    float divided[simd::Lane<F>::Width];

    for (int j = 0; j < simd::Lane<F>::Width; ++j)
        divided[j] = (float) (phase[j] / TwoPiAsSingle);

    return simd::Load<F> (divided);
}

// Below 2^23 truncation is floor for non-negative values; from there on every float is whole.
inline float FloorOf (float x) noexcept
{
    if (x >= 0.0f)
        return x < LargestFractionalFloat ? (float) (int) x : x;

    return std::floor (x);
}

template <typename F>
__attribute__ ((noinline)) F AboveFloor (F cycles) noexcept
{
    float p[simd::Lane<F>::Width];
    simd::Store (p, cycles);

    for (float& value : p)
        value -= FloorOf (value);

    return simd::Load<F> (p);
}

// A multiplication by the reciprocal stands in for the division: it lands within two double ulps
// of the quotient, and wherever everything within four ulps of it rounds to the same float, that
// float is the division's. Elsewhere (rarely) the lanes are divided.
template <typename F>
__attribute__ ((always_inline)) inline F Counts (const double* phase) noexcept
{
    using D = simd::DoubleOf<F>;
    const D quotient = simd::LoadDoubles<F> (phase) * D (1.0 / TwoPiAsSingle);
    const D reach = quotient * D (0x1p-50);

    if (__builtin_expect (simd::AllOf (simd::ToFloat (quotient - reach) == simd::ToFloat (quotient + reach)), 1))
        return simd::ToFloat (quotient);

    return Divided<F> (phase);
}

// Phases are never negative and rarely past 2^23 cycles: then truncation is floor, a whole vector
// at a time. Any other count keeps the general floor. Inline in the laws' loops, which the
// compiler would otherwise call it from.
template <typename F>
__attribute__ ((always_inline)) inline F PositionsAt (const double* phase) noexcept
{
    const F cycles = Counts<F> (phase);

    if (__builtin_expect (simd::AllOf ((cycles >= F (0.0f)) & (cycles < F (LargestFractionalFloat))), 1))
        return cycles - simd::Truncate (cycles);

    return AboveFloor (cycles);
}
} // namespace cycle
GORLAN_LANES_END
