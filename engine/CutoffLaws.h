#pragma once

#include "TptLowPass.h"
#include "simd/Lanes.h"

GORLAN_LANES_BEGIN
// The filter's cutoff and its coefficients, over any lane type: one law for the scalar path, every
// build of the lanes and the reference voice, so that a voice sounds the same to the bit on all
// of them. The exponential and the tangent are our own single-precision series, within a few ulp
// of the exact values: cheap enough to work out at every sample while a filter envelope moves.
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
    // The series to r^7 in pairs (Estrin's scheme): a short chain, so many samples overlap.
    const F r2 = r * r;
    const F r4 = r2 * r2;
    const F low = (F (1.0f) + r) + r2 * (F (0.5f) + r * F (1.0f / 6.0f));
    const F high = (F (1.0f / 24.0f) + r * F (1.0f / 120.0f)) + r2 * (F (1.0f / 720.0f) + r * F (1.0f / 5040.0f));
    return (low + r4 * high) * simd::PowerOfTwo (n);
}

// tan z for z from 0 to π/4, within 2 ulp.
template <typename F>
F TanUpToQuarterPi (F z) noexcept
{
    const F zz = z * z;
    const F z4 = zz * zz;
    const F low = F (3.33331568548e-1f) + zz * F (1.33387994085e-1f);
    const F middle = F (5.34112807005e-2f) + zz * F (2.44301354525e-2f);
    const F high = F (3.11992232697e-3f) + zz * F (9.38540185543e-3f);
    return (low + z4 * (middle + z4 * high)) * zz * z + z;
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

// The cutoff, held below ceiling (a NaN one too).
template <typename F>
F HeldBelow (F cutoff, F ceiling) noexcept
{
    return simd::Select (cutoff < ceiling, cutoff, ceiling);
}

// The low-pass step's coefficients for a cutoff below half the rate, with r2 = 1 / resonance.
// g = tan(π·cutoff / rate) is taken as n / d: the tangent itself up to a quarter of the rate,
// above it 1 / tan(π·(rate/2 − cutoff) / rate), whose difference is exact there, so the steep end
// near half the rate keeps its precision. With h = 1 / (1 + r2·g + g²) = d² / q,
// q = d² + r2·n·d + n², the three coefficients 2gh, 2gh·(g + r2) and 2g²h are 2nd / q,
// 2n·(n + r2·d) / q and 2n² / q: one division for all of them.
template <typename F>
TptLowPassCoefficients<F> CoefficientsOf (F cutoff, const FilterRate<F>& rate, F r2) noexcept
{
    const auto steep = cutoff > rate.Quarter;
    const F t = TanUpToQuarterPi (simd::Select (steep, rate.Half - cutoff, cutoff) * rate.PiOver);
    const F n = simd::Select (steep, F (1.0f), t);
    const F d = simd::Select (steep, t, F (1.0f));
    const F nd = n * d;
    const F scale = simd::Divide (F (2.0f), (d * d + r2 * nd) + n * n);
    return { nd * scale, n * (n + r2 * d) * scale, n * n * scale };
}

// The cutoff e^exponent held below ceiling, and the filter's coefficients for it.
template <typename F>
void TermsOf (F exponent, F ceiling, const FilterRate<F>& rate, F r2, F& cutoff,
              TptLowPassCoefficients<F>& step) noexcept
{
    cutoff = HeldBelow (Exp (exponent), ceiling);
    step = CoefficientsOf (cutoff, rate, r2);
}
} // namespace cutoff
GORLAN_LANES_END
