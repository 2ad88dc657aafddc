// The vector sines against libm over the arguments the voices hand them.
#include "simd/OneCycleSine.h"
#include "simd/VectorMath.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

namespace
{
struct FunctionCase
{
    const char* Name;
    std::function<void (const float*, float*, int)> Fast;
    std::function<double (double)> Exact;
    float From, To;
    double Tolerance;
};

class VectorMathAgainstLibm : public ::testing::TestWithParam<FunctionCase>
{
};

// Odd lengths reach the partial last vector; the range goes past the one cycle the voice uses.
TEST_P (VectorMathAgainstLibm, StaysWithinItsBoundOverTheRangeTheVoiceUses)
{
    const auto param = GetParam();
    constexpr int Count = 100003;
    std::vector<float> x (Count), y (Count);

    for (int i = 0; i < Count; ++i)
        x[(size_t) i] = param.From + (param.To - param.From) * (float) i / (float) (Count - 1);

    param.Fast (x.data(), y.data(), Count);

    double worst = 0;
    for (int i = 0; i < Count; ++i)
        worst = std::max (worst, std::abs ((double) y[(size_t) i] - param.Exact ((double) x[(size_t) i])));

    EXPECT_LE (worst, param.Tolerance) << param.Name;
}

void SinOfAnyArgument (const float* x, float* y, int n)
{
    for (int i = 0; i < n; ++i)
        y[i] = gorlan::simd::onecycle::Reduce (x[i]);

    gorlan::simd::Sin (y, y, n);
}

INSTANTIATE_TEST_SUITE_P (
    Functions, VectorMathAgainstLibm,
    ::testing::Values (
        FunctionCase { "sin", gorlan::simd::Sin, [] (double v) { return std::sin (v); }, -4.7f, 4.7f, 3e-7 },
        FunctionCase { "cos", gorlan::simd::Cos, [] (double v) { return std::cos (v); }, -4.7f, 4.7f, 3e-7 },
        // the first minutes of a note, reduced in single precision
        FunctionCase { "sin of phases up to 25000", SinOfAnyArgument, [] (double v) { return std::sin (v); }, -25000.0f,
                       25000.0f, 4e-7 },
        // phases of a long note: the float argument is taken as exact
        FunctionCase { "sin of large phases", SinOfAnyArgument, [] (double v) { return std::sin (v); }, 1000.0f,
                       3.0e6f, 2e-6 }));
} // namespace
