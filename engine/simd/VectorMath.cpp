#include "VectorMath.h"

#include "Lanes.h"
#include "OneCycleSine.h"

GORLAN_LANES_BEGIN
namespace simd
{
namespace
{
// Whole vectors straight from the arrays; the last partial one through a padded copy, so that
// every value goes through the same vector law.
template <typename Function>
void Map (Function function, const float* x, float* out, int n) noexcept
{
    int i = 0;

    for (; i + Width <= n; i += Width)
        Store (out + i, function (Load<Float> (x + i)));

    if (i == n)
        return;

    float tail[Width] = {};

    for (int j = i; j < n; ++j)
        tail[j - i] = x[j];

    Store (tail, function (Load<Float> (tail)));

    for (int j = i; j < n; ++j)
        out[j] = tail[j - i];
}

// 2π in two parts, the second what a double misses; adding the shift and taking it away
// again rounds to the nearest whole number.
constexpr double TwoPiHigh = 6.28318530717958623200;
constexpr double TwoPiLow = 2.44929359829470635445e-16;
constexpr double InverseTwoPi = 0.15915494309189533577;
constexpr double RoundingShift = 6755399441055744.0;

template <typename F>
F ReduceOne (F x) noexcept
{
    using W = decltype (Widen (x));
    const W v = Widen (x);
    const W k = (v * W (InverseTwoPi) + W (RoundingShift)) - W (RoundingShift);
    return Narrow ((v - k * W (TwoPiHigh)) - k * W (TwoPiLow));
}
} // namespace

void Sin (const float* x, float* out, int n) noexcept
{
    Map ([] (auto v) { return onecycle::Sin (v); }, x, out, n);
}

void Cos (const float* x, float* out, int n) noexcept
{
    Map ([] (auto v) { return onecycle::Cos (v); }, x, out, n);
}

void ReduceToOneCycle (const float* x, float* out, int n) noexcept
{
    int i = 0;

    for (; i + Width <= n; i += Width)
        Store (out + i, ReduceOne (Load<Float> (x + i)));

    for (; i < n; ++i)
        out[i] = ReduceOne (x[i]);
}
} // namespace simd
GORLAN_LANES_END
