// The voice's cheap filter update and the vectorised functions it and the waveforms use,
// against JUCE's StateVariableTPTFilter and the C library.
#include "TptLowPass.h"
#include "VectorMath.h"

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

// The cutoff sweeps up and down every sample, as a voice's filter envelope moves it, fed with noise.
TEST_P (TptLowPassAgainstJuce, FollowsStateVariableTptFilterWithEveryCutoffChange)
{
    const auto param = GetParam();
    juce::dsp::StateVariableTPTFilter<float> reference;
    reference.setType (juce::dsp::StateVariableTPTFilterType::lowpass);
    reference.prepare ({ OversampledRate, 1, 1 });
    reference.setResonance (param.Resonance);

    TptLowPass filter;
    filter.SetResonance (param.Resonance);

    constexpr int Length = 384000;
    std::vector<float> cutoff (Length), g (Length);
    std::vector<double> angle (Length);
    for (int n = 0; n < Length; ++n)
    {
        const double sweep = 0.5 - 0.5 * std::cos (juce::MathConstants<double>::twoPi * n / 96000.0);
        cutoff[(size_t) n] = (float) (param.LowestHz * std::pow (param.HighestHz / param.LowestHz, sweep));
        angle[(size_t) n] = juce::MathConstants<double>::pi * cutoff[(size_t) n] / OversampledRate;
    }
    VectorMath::TanOfAngle (angle.data(), g.data(), Length);

    juce::Random random (3);
    // The same update in double precision: the truth both single-precision filters are held to.
    BasicTptLowPass<double> exact;
    exact.SetResonance (param.Resonance);
    double juceError = 0, fastError = 0, peak = 0;

    for (int n = 0; n < Length; ++n)
    {
        const float x = random.nextFloat() - 0.5f;
        reference.setCutoffFrequency (cutoff[(size_t) n]);
        const double g64 = std::tan (angle[(size_t) n]);
        const double truth = exact.Process (x, g64, exact.GainFor (g64));
        const float juceOut = reference.processSample (0, x);
        const float fastOut = filter.Process (x, g[(size_t) n], filter.GainFor (g[(size_t) n]));
        juceError = std::max (juceError, std::abs (juceOut - truth));
        fastError = std::max (fastError, std::abs (fastOut - truth));
        peak = std::max (peak, std::abs (truth));
    }

    // Resonant filters near their ceiling amplify rounding; the cheap update may add no more
    // than JUCE's own single-precision filter already carries.
    EXPECT_LE (fastError, 2.0 * juceError + 1e-6 * peak) << "JUCE's error " << juceError << ", peak " << peak;
}

INSTANTIATE_TEST_SUITE_P (Resonances, TptLowPassAgainstJuce,
                          ::testing::Values (FilterCase { 0.5f, 20.0f, 188160.0f },
                                             FilterCase { 0.7071f, 20.0f, 20000.0f },
                                             FilterCase { 10.0f, 20.0f, 188160.0f },
                                             FilterCase { 10.0f, 20.0f, 200.0f }));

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

// Odd lengths reach the partial last vector.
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
    VectorMath::ReduceToOneCycle (x, y, n);
    VectorMath::Sin (y, y, n);
}

INSTANTIATE_TEST_SUITE_P (
    Functions, VectorMathAgainstLibm,
    ::testing::Values (
        FunctionCase { "sin", VectorMath::Sin, [] (double v) { return std::sin (v); }, -3.2f, 3.2f, 1e-6 },
        FunctionCase { "cos", VectorMath::Cos, [] (double v) { return std::cos (v); }, -3.2f, 3.2f, 1e-6 },
        FunctionCase { "tan", VectorMath::Tan, [] (double v) { return std::tan (v); }, 0.0f, 1.0f, 1e-6 },
        FunctionCase { "atan", VectorMath::Atan, [] (double v) { return std::atan (v); }, -100.0f, 100.0f, 1e-6 },
        // exp over the cutoff's range, compared relative to its size
        FunctionCase { "exp", [] (const float* x, float* y, int n) { VectorMath::Exp (x, y, n);
                                                                     for (int i = 0; i < n; ++i) y[i] /= std::exp (x[i]); },
                       [] (double) { return 1.0; }, 2.9f, 12.0f, 1e-6 },
        // phases of a long note: the float argument is taken as exact
        FunctionCase { "sin of large phases", SinOfAnyArgument, [] (double v) { return std::sin (v); }, 1000.0f,
                       3.0e6f, 2e-6 }));
} // namespace
