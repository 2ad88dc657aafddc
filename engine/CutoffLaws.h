#pragma once

#include "simd/Lanes.h"

GORLAN_LANES_BEGIN
// The filter's cutoff terms as JUCE's state-variable filter forms them, over any lane type. The
// exponential and the tangent come from the C library, or from lanes that give its results.
namespace cutoff
{
constexpr double Pi = 3.14159265358979323846;

// The cutoff, held below ceiling (a NaN one too).
template <typename F>
F HeldBelow (F cutoff, F ceiling) noexcept
{
    return simd::Select (cutoff < ceiling, cutoff, ceiling);
}

// π·fc / rate, whose tangent is g.
template <typename F>
simd::WideOf<F> TangentArgument (F cutoff, simd::WideOf<F> filterRate) noexcept
{
    return simd::Divide (simd::WideOf<F> (Pi) * simd::Widen (cutoff), filterRate);
}

// h of the state update for g, with r2 = 1 / resonance.
template <typename F>
F FilterGain (F g, F r2) noexcept
{
    using W = simd::WideOf<F>;
    return simd::Narrow (simd::Divide (W (1.0), W (1.0) + simd::Widen (r2 * g) + simd::Widen (g * g)));
}
} // namespace cutoff
GORLAN_LANES_END
