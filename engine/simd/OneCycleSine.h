#pragma once

#include "InstructionSet.h"

// Sine and cosine of arguments within one cycle or so (|x| ≤ 3π/2: phases reduced by
// ReduceToOneCycle), written once over any lane type that has + − *, comparisons, and a select
// found for it: the same polynomial, so the same bits, in every lane width.
// Within 3e-7 of the exact value.
GORLAN_LANES_BEGIN
namespace simd::onecycle
{
inline float select (bool condition, float whenTrue, float whenFalse) noexcept
{
    return condition ? whenTrue : whenFalse;
}

// π and π/2 in two parts, the second what a float misses.
constexpr float PiHigh = 3.14159274f, PiLow = -8.74227801e-8f;
constexpr float HalfPiHigh = 1.57079637f, HalfPiLow = -4.37113901e-8f;

template <typename F>
F Sin (F x) noexcept
{
    // sin x = sin(π − x) = sin(−π − x) folds every argument into [−π/2, π/2].
    const F above = (F (PiHigh) - x) + F (PiLow);
    const F below = (F (-PiHigh) - x) - F (PiLow);
    const F y = select (x > F (HalfPiHigh), above, select (x < F (-HalfPiHigh), below, x));

    // Odd minimax polynomial for [−π/2, π/2], error 3e-9 before rounding.
    const F y2 = y * y;
    return y * (F (1.0f) + y2 * (F (-0.166666478f) + y2 * (F (0.00833289977f)
                                  + y2 * (F (-0.000198008987f) + y2 * F (2.59048943e-6f)))));
}

// cos x = sin(π/2 − |x|).
template <typename F>
F Cos (F x) noexcept
{
    const F magnitude = select (x < F (0.0f), F (0.0f) - x, x);
    return Sin ((F (HalfPiHigh) - magnitude) + F (HalfPiLow));
}
} // namespace simd::onecycle
GORLAN_LANES_END
