// The project's decimator against the down path of JUCE's own oversampler, built as the
// processor base builds it: three half-band equiripple FIR stages at maximum quality.
#include "HalfBandDecimator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
constexpr int Stages = 3;
constexpr int Factor = 1 << Stages;
constexpr int MaxBlock = 1024;

// As the processor base builds it: maximum quality, no integer latency.
struct JuceOversampler
{
    JuceOversampler() { Oversampler.initProcessing (MaxBlock); }

    juce::dsp::Oversampling<float> Oversampler { 1, Stages, juce::dsp::Oversampling<float>::filterHalfBandFIREquiripple,
                                                 true, false };
};

// JUCE's oversampler hands out its high-rate buffer only from the up path; the test overwrites it.
void JuceDown (juce::dsp::Oversampling<float>& oversampler, const float* highRate, float* out, int numOut)
{
    std::vector<float> zeros ((size_t) numOut, 0.0f);
    const float* in[] = { zeros.data() };
    auto upsampled = oversampler.processSamplesUp (juce::dsp::AudioBlock<const float> (in, 1, (size_t) numOut));
    std::copy (highRate, highRate + numOut * Factor, upsampled.getChannelPointer (0));

    float* outChannels[] = { out };
    juce::dsp::AudioBlock<float> outBlock (outChannels, 1, (size_t) numOut);
    oversampler.processSamplesDown (outBlock);
}
} // namespace

TEST (HalfBandDecimator, MatchesJuceOversamplersDownPathOnLongRandomInput)
{
    JuceOversampler reference;
    gorlan::HalfBandDecimator decimator;
    decimator.Prepare (Stages, MaxBlock);
    juce::Random random (7);

    // Odd and full block sizes, 4 s at 48 kHz in all.
    const int blockSizes[] = { 512, 1, 333, 1024, 7, 64, 1000 };
    int total = 0;
    float worst = 0;

    for (int block = 0; total < 192000; ++block)
    {
        const int numOut = blockSizes[block % std::size (blockSizes)];
        std::vector<float> highRate ((size_t) (numOut * Factor));
        for (auto& x : highRate)
            x = random.nextFloat() * 2.0f - 1.0f;

        std::vector<float> expected ((size_t) numOut), actual ((size_t) numOut);
        JuceDown (reference.Oversampler, highRate.data(), expected.data(), numOut);
        decimator.Process (highRate.data(), actual.data(), numOut);

        for (int i = 0; i < numOut; ++i)
            worst = std::max (worst, std::abs (expected[(size_t) i] - actual[(size_t) i]));

        total += numOut;
    }

    // The same taps summed in the same order: nothing but float rounding may differ.
    EXPECT_LE (worst, 1e-6f);
}

TEST (HalfBandDecimator, SettlesToExactSilenceAfterItsInputStops)
{
    gorlan::HalfBandDecimator decimator;
    decimator.Prepare (Stages, MaxBlock);
    EXPECT_TRUE (decimator.IsSilent());

    std::vector<float> highRate (512 * Factor, 0.25f), out (512);
    decimator.Process (highRate.data(), out.data(), 512);
    EXPECT_FALSE (decimator.IsSilent());

    // The longest stage reaches back well under 512 host samples.
    std::fill (highRate.begin(), highRate.end(), 0.0f);
    decimator.Process (highRate.data(), out.data(), 512);
    EXPECT_TRUE (decimator.IsSilent());

    std::fill (highRate.begin(), highRate.end(), 0.0f);
    decimator.Process (highRate.data(), out.data(), 512);
    EXPECT_TRUE (std::all_of (out.begin(), out.end(), [] (float x) { return x == 0.0f; }));
}

TEST (HalfBandDecimator, ResetForgetsEarlierInput)
{
    gorlan::HalfBandDecimator decimator;
    decimator.Prepare (Stages, MaxBlock);
    std::vector<float> highRate (64 * Factor, 1.0f), out (64);
    decimator.Process (highRate.data(), out.data(), 64);

    decimator.Reset();
    EXPECT_TRUE (decimator.IsSilent());
}
