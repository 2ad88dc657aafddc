// The voice's own filter update against JUCE's StateVariableTPTFilter and the exact update.
#include "TestSupport.h"
#include "TptLowPass.h"

#include <juce_dsp/juce_dsp.h>

#include <gtest/gtest.h>

#include <algorithm>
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

// JUCE's update in double precision: what both single-precision updates approximate.
struct ExactLowPass
{
    double S1 = 0, S2 = 0;

    double Process (double x, double g, double h, double r2)
    {
        const double highPass = h * (x - S1 * (g + r2) - S2);
        const double bandPass = highPass * g + S1;
        S1 = highPass * g + bandPass;
        const double lowPass = bandPass * g + S2;
        S2 = bandPass * g + lowPass;
        return lowPass;
    }
};

class TptLowPassAgainstJuce : public ::testing::TestWithParam<FilterCase>
{
};

// The cutoff sweeps up and down every sample, as a voice's filter envelope moves it, fed with
// noise, with the same g and h for all three filters. The written-out update stays as close to
// the exact filter as JUCE's own single-precision update does (within twice its distance, or
// −120 dB where both are closer than that), whatever the resonance.
TEST_P (TptLowPassAgainstJuce, StaysAsCloseToTheExactFilterAsStateVariableTptFilter)
{
    const auto param = GetParam();
    auto juceFilter = JuceLowPass (OversampledRate, param.Resonance);
    ExactLowPass exact;
    gorlan::TptLowPass filter;
    filter.SetResonance (param.Resonance);
    juce::Random random (3);
    double juceDistance = 0, distance = 0, loudest = 0;

    for (int n = 0; n < 384000; ++n)
    {
        const double sweep = 0.5 - 0.5 * std::cos (juce::MathConstants<double>::twoPi * n / 96000.0);
        const auto cutoff = (float) (param.LowestHz * std::pow (param.HighestHz / param.LowestHz, sweep));
        const auto g = (float) std::tan (juce::MathConstants<double>::pi * (double) cutoff / OversampledRate);
        const float x = random.nextFloat() - 0.5f;
        const float r2 = filter.GetR2();
        const auto h = (float) (1.0 / (1.0 + r2 * g + g * g));

        juceFilter.setCutoffFrequency (cutoff);
        const double expected = exact.Process (x, g, h, r2);
        juceDistance = std::max (juceDistance, std::abs (juceFilter.processSample (0, x) - expected));
        distance = std::max (distance, std::abs (filter.Process (x, gorlan::TptLowPassCoefficientsOf (g, h, r2)) - expected));
        loudest = std::max (loudest, std::abs (expected));
    }

    EXPECT_LE (distance, std::max (2.0 * juceDistance, 1e-6)) << "JUCE's filter: " << juceDistance;
    EXPECT_GT (loudest, 0.1);
}

INSTANTIATE_TEST_SUITE_P (Resonances, TptLowPassAgainstJuce,
                          ::testing::Values (FilterCase { 0.5f, 20.0f, 188160.0f },
                                             FilterCase { 0.7071f, 20.0f, 20000.0f },
                                             FilterCase { 10.0f, 20.0f, 188160.0f }));
} // namespace
