// The voice's own filter update against JUCE's StateVariableTPTFilter, and the vectorised
// functions of the sine waveforms against the C library.
#include "TestSupport.h"
#include "TptLowPass.h"
#include "simd/VectorMath.h"

#include <juce_dsp/juce_dsp.h>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

namespace
{
constexpr double OversampledRate = 384000.0;

struct FilterCase
{
    float Resonance;
    float LowestHz, HighestHz;
};

class TptLowPassAgainstJuce : public ::testing::TestWithParam<FilterCase>
{
};

// The cutoff sweeps up and down every sample, as a voice's filter envelope moves it, fed with
// noise. Given the same g as JUCE's filter computes, the update is the same to the bit.
TEST_P (TptLowPassAgainstJuce, MatchesStateVariableTptFilterWithEveryCutoffChange)
{
    const auto param = GetParam();
    auto reference = JuceLowPass (OversampledRate, param.Resonance);

    gorlan::TptLowPass filter;
    filter.SetResonance (param.Resonance);
    juce::Random random (3);
    int differing = 0;

    for (int n = 0; n < 384000; ++n)
    {
        const double sweep = 0.5 - 0.5 * std::cos (juce::MathConstants<double>::twoPi * n / 96000.0);
        const auto cutoff = (float) (param.LowestHz * std::pow (param.HighestHz / param.LowestHz, sweep));
        const auto g = (float) std::tan (juce::MathConstants<double>::pi * (double) cutoff / OversampledRate);
        const float x = random.nextFloat() - 0.5f;

        reference.setCutoffFrequency (cutoff);
        const float expected = reference.processSample (0, x);
        differing += expected != filter.Process (x, g, filter.GainFor (g)) ? 1 : 0;
    }

    EXPECT_EQ (differing, 0);
}

INSTANTIATE_TEST_SUITE_P (Resonances, TptLowPassAgainstJuce,
                          ::testing::Values (FilterCase { 0.5f, 20.0f, 188160.0f },
                                             FilterCase { 0.7071f, 20.0f, 20000.0f },
                                             FilterCase { 10.0f, 20.0f, 188160.0f }));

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
    gorlan::simd::ReduceToOneCycle (x, y, n);
    gorlan::simd::Sin (y, y, n);
}

INSTANTIATE_TEST_SUITE_P (
    Functions, VectorMathAgainstLibm,
    ::testing::Values (
        FunctionCase { "sin", gorlan::simd::Sin, [] (double v) { return std::sin (v); }, -4.7f, 4.7f, 3e-7 },
        FunctionCase { "cos", gorlan::simd::Cos, [] (double v) { return std::cos (v); }, -4.7f, 4.7f, 3e-7 },
        // phases of a long note: the float argument is taken as exact
        FunctionCase { "sin of large phases", SinOfAnyArgument, [] (double v) { return std::sin (v); }, 1000.0f,
                       3.0e6f, 2e-6 }));
} // namespace
