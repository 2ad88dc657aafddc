#pragma once

#include "Lanes.h"

// Sine and cosine of arguments within one cycle or so (|x| ≤ 3π/2: phases reduced by Reduce),
// written once over any lane type that has + − *, comparisons, and a select found for it: the
// same polynomial, so the same bits, in every lane width. Within 3e-7 of the exact value.
GORLAN_LANES_BEGIN
namespace simd::onecycle
{
inline float select (bool condition, float whenTrue, float whenFalse) noexcept
{
    return condition ? whenTrue : whenFalse;
}

// 2π in two parts, the second what a double misses; adding the shift and taking it away
// again rounds to the nearest whole number.
constexpr double TwoPiHigh = 6.28318530717958623200;
constexpr double TwoPiLow = 2.44929359829470635445e-16;
constexpr double InverseTwoPi = 0.15915494309189533577;
constexpr double RoundingShift = 6755399441055744.0;

// x − k·2π for the nearest whole k, worked out in double: oscillator phases grow without bound,
// and the sines are accurate only over a few cycles. At most π in magnitude and within 1e-8 of
// the exact remainder for |x| < 2^26.
template <typename F>
F ReduceInDouble (F x) noexcept
{
    using D = DoubleOf<F>;
    const D v = ToDouble (x);
    const D k = (v * D (InverseTwoPi) + D (RoundingShift)) - D (RoundingShift);
    return ToFloat ((v - k * D (TwoPiHigh)) - k * D (TwoPiLow));
}

// The same in single precision for |x| below SmallArgument, where k < 2^12: 2π in three parts,
// the first two of 12 bits, so that k times them is exact; within 2.4e-7 of the exact remainder.
constexpr float SmallArgument = 25000.0f;
constexpr float TwoPiA = 6.28125f, TwoPiB = 0.0019350051879882812f, TwoPiC = 3.019916050561733e-07f;
constexpr float InverseTwoPiSingle = 0.15915493667125702f, SingleRoundingShift = 12582912.0f;

template <typename F>
F ReduceInSingle (F x) noexcept
{
    const F k = (x * F (InverseTwoPiSingle) + F (SingleRoundingShift)) - F (SingleRoundingShift);
    return ((x - k * F (TwoPiA)) - k * F (TwoPiB)) - k * F (TwoPiC);
}

// Out of line: rare, and it would crowd the common path.
template <typename F, typename Mask>
__attribute__ ((noinline)) F ReduceMixed (F x, Mask small) noexcept
{
    return Select (small, ReduceInSingle (x), ReduceInDouble (x));
}

// Each lane by the single-precision reduction where its argument is small, in double elsewhere.
template <typename F>
F Reduce (F x) noexcept
{
    const auto small = x < F (SmallArgument) && x > F (-SmallArgument);

    if (__builtin_expect (AllOf (small), 1))
        return ReduceInSingle (x);

    return ReduceMixed (x, small);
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
