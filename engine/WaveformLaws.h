#pragma once

#include "simd/Lanes.h"

// The waveform laws that pick between values already worked out, written once over lanes:
// F is float for one sample, simd::Float for a vector of them. p is the position in the cycle
// (0 … 1), d the shape value. Every comparison is false for NaN, in every lane width.
GORLAN_LANES_BEGIN
namespace laws
{
using simd::Max;
using simd::Min;
using simd::Select;

template <typename F>
F Saw2 (F p, F d) noexcept
{
    const F twoE = F (2.0f) * (d - F (0.5f));
    const F boost = F (1.0f) + F (3.0f) * (twoE * twoE) * (twoE * twoE);
    const F ramp = F (8.01f) * (p - d);
    return boost * Max (Min (ramp, F (0.5f)), F (-0.5f));
}

template <typename F>
F Square (F p, F d) noexcept
{
    return Select (p < d, d - F (1.0f), d);
}

template <typename F>
F Tri (F p, F d) noexcept
{
    const F rise = F (3.0f) * p;
    const F t = Select (rise <= F (3.0f) * d, rise, F (6.0f) * d - rise);
    return Select (t < F (0.0f), F (-0.75f), Min (t, F (1.5f)) - F (0.75f));
}

// The plain saw below the steep shapes (b ≤ 1): the ramp restarts every G of a cycle. p ÷ G stays
// below 3, where truncation is floor.
template <typename F>
F RestartingSaw (F p, F b) noexcept
{
    const F ramp = simd::Divide (p, F (0.6666667f) * b + F (0.3333333f));
    return F (2.0f) * (ramp - simd::Truncate (ramp)) - F (1.0f);
}
} // namespace laws
GORLAN_LANES_END
