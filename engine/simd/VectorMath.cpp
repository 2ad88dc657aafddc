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

} // namespace

void Sin (const float* x, float* out, int n) noexcept
{
    Map ([] (auto v) { return onecycle::Sin (v); }, x, out, n);
}

void Cos (const float* x, float* out, int n) noexcept
{
    Map ([] (auto v) { return onecycle::Cos (v); }, x, out, n);
}
} // namespace simd
GORLAN_LANES_END
