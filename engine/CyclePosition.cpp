#include "CyclePosition.h"

#include "simd/Lanes.h"

#include <cmath>

GORLAN_LANES_BEGIN
namespace
{
constexpr double TwoPiAsSingle = 6.2831854820251465;
constexpr float LargestFractionalFloat = 8388608.0f;

// A multiplication by the reciprocal stands in for the division: it lands within two double ulps
// of the quotient, and wherever everything within four ulps of it rounds to the same float, that
// float is the division's. Elsewhere (rarely) the lanes are divided.
template <typename F>
F CycleCounts (const double* phase) noexcept
{
    using W = simd::WideOf<F>;
    const W quotient = simd::LoadWide<F> (phase) * W (1.0 / TwoPiAsSingle);
    const W reach = quotient * W (0x1p-50);

    if (simd::AllOf (simd::Narrow (quotient - reach) == simd::Narrow (quotient + reach)))
        return simd::Narrow (quotient);

    float divided[simd::Lane<F>::Width];

    for (int j = 0; j < simd::Lane<F>::Width; ++j)
        divided[j] = (float) (phase[j] / TwoPiAsSingle);

    return simd::Load<F> (divided);
}

// Below 2^23 truncation is floor for non-negative values; from there on every float is whole.
float FloorOf (float x) noexcept
{
    if (x >= 0.0f)
        return x < LargestFractionalFloat ? (float) (int) x : x;

    return std::floor (x);
}

template <typename F>
bool TruncatesAsFloor (F cycles) noexcept
{
    return simd::AllOf ((cycles >= F (0.0f)) & (cycles < F (LargestFractionalFloat)));
}
} // namespace

// Phases are never negative and rarely past 2^23 cycles: then truncation is floor, in whole
// vectors. Any other count keeps the general floor.
void CyclePositions (const double* phase, float* p, int n) noexcept
{
    bool truncatable = true;
    int k = 0;

    for (; k + simd::Width <= n; k += simd::Width)
    {
        const auto cycles = CycleCounts<simd::Float> (phase + k);
        truncatable &= TruncatesAsFloor (cycles);
        simd::Store (p + k, cycles);
    }

    for (; k < n; ++k)
    {
        p[k] = CycleCounts<float> (phase + k);
        truncatable &= TruncatesAsFloor (p[k]);
    }

    if (truncatable)
    {
        for (k = 0; k + simd::Width <= n; k += simd::Width)
        {
            const auto cycles = simd::Load<simd::Float> (p + k);
            simd::Store (p + k, cycles - simd::Truncate (cycles));
        }

        for (; k < n; ++k)
            p[k] -= simd::Truncate (p[k]);

        return;
    }

    for (k = 0; k < n; ++k)
        p[k] -= FloorOf (p[k]);
}
GORLAN_LANES_END
