#pragma once

#include "Lanes.h"

#include <cstdint>
#include <limits>

#if GORLAN_SIMD_VECTORS
GORLAN_LANES_BEGIN
namespace simd
{
// The C library's expf of a float and its tan of a double rounded to float, in lanes, wherever
// the lanes provably give the same bits: worked out in double precision, far closer to the exact
// value than a float needs, and rounded to float only where no float rounding boundary lies
// within reach of the double result. The reach, 2^-30 of the value, covers both the lanes' error
// (a few double ulps) and how far the library may round past the nearest float (expf: 0.002 of
// an ulp). Lanes where that is not shown, or whose result is not a normal float, come back
// unmatched: the caller asks the library for them.
struct LibraryLanes
{
    using Mask = xsimd::batch_bool<float>;

    // For |x| ≤ 80; elsewhere unmatched.
    static Float Exp (const Float& x, Mask& matched) noexcept
    {
        const Wide wide = Widen (x);
        return RoundedWhereClear ({ ExpOfModerate (wide.Low), ExpOfModerate (wide.High) }, matched);
    }

    // For 0 ≤ x ≤ π/2, the filter's range; elsewhere unmatched.
    static Float Tan (const Wide& x, Mask& matched) noexcept
    {
        return RoundedWhereClear ({ TanOfQuarterTurn (x.Low), TanOfQuarterTurn (x.High) }, matched);
    }

private:
    // e^x = 2^k · e^r with k the whole number nearest x / ln 2 and |r| ≤ ln 2 / 2, where the Taylor
    // series below misses by less than 1e-12 (the rounding needs 1e-9). ln 2's high part has
    // trailing zeros, so k times it is exact; 2^k is built in the exponent bits from k, which the
    // rounding shift leaves in the low bits of its sum.
    static Double ExpOfModerate (const Double& x) noexcept
    {
        using Bits = xsimd::batch<std::uint64_t, Double::arch_type>;
        constexpr double Ln2High = 6.93147180369123816490e-01, Ln2Low = 1.90821492927058770002e-10;
        constexpr double RoundingShift = 6755399441055744.0;
        const auto inRange = xsimd::abs (x) <= Double (80.0);
        const Double moderate = xsimd::select (inRange, x, Double (0.0));
        const Double shifted = moderate * Double (1.4426950408889634) + Double (RoundingShift);
        const Double k = shifted - Double (RoundingShift);
        const Double r = (moderate - k * Double (Ln2High)) - k * Double (Ln2Low);
        const Double power = xsimd::bitwise_cast<Double> ((xsimd::bitwise_cast<Bits> (shifted) + Bits (1023)) << 52);
        const Double value = Series (r, { 1.0, 1.0, 1.0 / 2, 1.0 / 6, 1.0 / 24, 1.0 / 120, 1.0 / 720, 1.0 / 5040,
                                          1.0 / 40320, 1.0 / 362880, 1.0 / 3628800 }) * power;
        return xsimd::select (inRange, value, Double (std::numeric_limits<double>::quiet_NaN()));
    }

    // tan x = sin y / cos y, or cos y / sin y with y = π/2 − x above π/4, so that |y| ≤ π/4, where
    // the Taylor series below miss by less than 1e-12. π/2 − x is exact in its high part.
    static Double TanOfQuarterTurn (const Double& x) noexcept
    {
        constexpr double HalfPiHigh = 1.5707963267948966, HalfPiLow = 6.123233995736766e-17;
        const auto turned = x > Double (HalfPiHigh / 2);
        const auto inRange = x >= Double (0.0) && x <= Double (HalfPiHigh);
        const Double y = xsimd::select (turned, (Double (HalfPiHigh) - x) + Double (HalfPiLow), x);
        const Double y2 = y * y;
        const Double sine = y * Series (y2, { 1.0, -1.0 / 6, 1.0 / 120, -1.0 / 5040, 1.0 / 362880, -1.0 / 39916800,
                                             1.0 / 6227020800 });
        const Double cosine = Series (y2, { 1.0, -1.0 / 2, 1.0 / 24, -1.0 / 720, 1.0 / 40320, -1.0 / 3628800,
                                            1.0 / 479001600, -1.0 / 87178291200 });
        const Double tangent = xsimd::select (turned, cosine, sine) / xsimd::select (turned, sine, cosine);
        return xsimd::select (inRange, tangent, Double (std::numeric_limits<double>::quiet_NaN()));
    }

    // c0 + c1·z + c2·z² + …, by Horner's rule.
    template <int N>
    static Double Series (const Double& z, const double (&c)[N]) noexcept
    {
        Double sum (c[N - 1]);

        for (int i = N - 2; i >= 0; --i)
            sum = sum * z + Double (c[i]);

        return sum;
    }

    static Float RoundedWhereClear (const Wide& value, Mask& clear) noexcept
    {
        const Wide reach = value * Wide (0x1p-30);
        const Float rounded = Narrow (value);
        clear = Narrow (value - reach) == Narrow (value + reach) && rounded >= Float (0x1p-126f)
                && rounded <= Float (0x1.fffffep127f);
        return rounded;
    }
};
} // namespace simd
GORLAN_LANES_END
#endif
