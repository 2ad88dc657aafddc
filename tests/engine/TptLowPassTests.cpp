// The voice's own filter update against JUCE's StateVariableTPTFilter.
#include "TestSupport.h"
#include "TptLowPass.h"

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
// noise. Given the same g and h as JUCE's filter computes, the update is the same to the bit.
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
        const float r2 = filter.GetR2();
        const auto h = (float) (1.0 / (1.0 + r2 * g + g * g));
        differing += expected != filter.Process (x, g, h) ? 1 : 0;
    }

    EXPECT_EQ (differing, 0);
}

INSTANTIATE_TEST_SUITE_P (Resonances, TptLowPassAgainstJuce,
                          ::testing::Values (FilterCase { 0.5f, 20.0f, 188160.0f },
                                             FilterCase { 0.7071f, 20.0f, 20000.0f },
                                             FilterCase { 10.0f, 20.0f, 188160.0f }));
} // namespace
