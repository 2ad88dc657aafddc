#pragma once

#include "simd/Lanes.h"

GORLAN_LANES_BEGIN
// The filter's cutoff and its terms, over any lane type: one law for the scalar path and every
// build of the lanes, so that a voice sounds the same to the bit on all of them. The exponential
// and the tangent are our own single-precision series, within a few ulp of the exact values:
// cheap enough to work out at every sample while a filter envelope moves.
namespace cutoff
{
// e^x within 2 ulp for x from −87 to 88; larger x, and NaN, give e^88.
template <typename F>
F Exp (F x) noexcept
{
    x = simd::Select (x < F (88.0f), x, F (88.0f));
    x = simd::Select (x > F (-87.0f), x, F (-87.0f));
    // x = n·ln 2 + r, |r| ≤ ln 2 / 2, with ln 2 in two parts so that n·ln 2 loses nothing.
    const F n = simd::RoundToWhole (x * F (1.44269504f));
    const F r = (x - n * F (0.693359375f)) - n * F (-2.12194440e-4f);
    F p = F (1.0f / 5040.0f);
    p = p * r + F (1.0f / 720.0f);
    p = p * r + F (1.0f / 120.0f);
    p = p * r + F (1.0f / 24.0f);
    p = p * r + F (1.0f / 6.0f);
    p = p * r + F (0.5f);
    p = p * r + F (1.0f);
    p = p * r + F (1.0f);
    return p * simd::PowerOfTwo (n);
}

// tan z for z from 0 to π/4, within 2 ulp.
template <typename F>
F TanUpToQuarterPi (F z) noexcept
{
    const F zz = z * z;
    F p = F (9.38540185543e-3f);
    p = p * zz + F (3.11992232697e-3f);
    p = p * zz + F (2.44301354525e-2f);
    p = p * zz + F (5.34112807005e-2f);
    p = p * zz + F (1.33387994085e-1f);
    p = p * zz + F (3.33331568548e-1f);
    return p * zz * z + z;
}

// What the filter's terms need of its rate, worked out once.
template <typename F>
struct FilterRate
{
    F Half, Quarter, PiOver;
};

inline FilterRate<float> FilterRateOf (double rate) noexcept
{
    const auto r = (float) rate;
    return { 0.5f * r, 0.25f * r, (float) (3.14159265358979323846 / (double) r) };
}

// g = tan(π·cutoff / rate) for cutoffs below half the rate, within a few ulp: above a quarter of
// the rate as 1 / tan(π·(rate/2 − cutoff) / rate), whose difference is exact there, so the steep
// end near half the rate keeps its precision.
template <typename F>
F TangentGain (F cutoff, const FilterRate<F>& rate) noexcept
{
    const auto steep = cutoff > rate.Quarter;
    const F t = TanUpToQuarterPi (simd::Select (steep, rate.Half - cutoff, cutoff) * rate.PiOver);
    return simd::Divide (simd::Select (steep, F (1.0f), t), simd::Select (steep, t, F (1.0f)));
}

// The cutoff, held below ceiling (a NaN one too).
template <typename F>
F HeldBelow (F cutoff, F ceiling) noexcept
{
    return simd::Select (cutoff < ceiling, cutoff, ceiling);
}

// h of the state update for g, with r2 = 1 / resonance.
template <typename F>
F FilterGain (F g, F r2) noexcept
{
    return simd::Divide (F (1.0f), F (1.0f) + r2 * g + g * g);
}

// The cutoff e^exponent held below ceiling, and the filter's g and h for it, with 1 / resonance r2.
template <typename F>
void TermsOf (F exponent, F ceiling, const FilterRate<F>& rate, F r2, F& cutoff, F& g, F& h) noexcept
{
    cutoff = HeldBelow (Exp (exponent), ceiling);
    g = TangentGain (cutoff, rate);
    h = FilterGain (g, r2);
}
} // namespace cutoff
GORLAN_LANES_END
