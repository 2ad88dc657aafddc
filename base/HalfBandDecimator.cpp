/*
 * Decimates one mono stream by 2 per stage with the half-band filters juce::dsp::Oversampling uses
 * on its down path. Prepare designs the stages from the highest rate down and sizes each stage's
 * buffers, so Process allocates nothing. Process runs the stages in turn, each halving the sample
 * count in place in the input buffer, and only the last stage writes to output. Each stage splits
 * its input into even and odd phases and carries their tails from block to block.
 */
#include "HalfBandDecimator.h"

#include <algorithm>

namespace gorlan
{

namespace
{
// The down filter of juce::dsp::Oversampling's stage `index` (0 at the host rate) at maximum quality.
juce::dsp::FIR::Coefficients<float>::Ptr DownFilterOfStage (int index)
{
    const auto transitionWidth = 0.12f * (index == 0 ? 0.5f : 1.0f);
    const auto stopbandDb = -75.0f + 10.0f * (float) index;
    return juce::dsp::FilterDesign<float>::designFIRLowpassHalfBandEquirippleMethod (transitionWidth, stopbandDb);
}

bool AllZero (const std::vector<float>& values, size_t count) noexcept
{
    // Only the first count values are history carried between blocks; the rest holds the last
    // block and is overwritten on the next call.
    return std::all_of (values.begin(), values.begin() + (std::ptrdiff_t) count, [] (float v) { return v == 0.0f; });
}
} // namespace

void HalfBandDecimator::Prepare (int numStages, int maxOutputSamples)
{
    MaxOutputSamples = std::max (1, maxOutputSamples);
    Stages.resize ((size_t) std::max (0, numStages));

    // Processing runs from the highest rate down, the reverse of the oversampler's stage order.
    for (int i = 0; i < (int) Stages.size(); ++i)
    {
        // Example with 3 stages and 64 outputs: processing stage 0 uses design 2 and produces up
        // to 256 samples, stage 1 uses design 1 and 128, and stage 2 uses design 0 and 64.
        const int stageIndex = (int) Stages.size() - 1 - i;
        Stages[(size_t) i].Prepare (*DownFilterOfStage (stageIndex), MaxOutputSamples << stageIndex);
    }
}

void HalfBandDecimator::Reset() noexcept
{
    for (auto& stage : Stages)
        stage.Reset();
}

void HalfBandDecimator::Process (float* input, float* output, int numOutput) noexcept
{
    jassert (numOutput <= MaxOutputSamples);

    if (Stages.empty())
    {
        std::copy (input, input + numOutput, output);
        return;
    }

    int count = numOutput << (int) Stages.size();

    for (size_t i = 0; i < Stages.size(); ++i)
    {
        count /= 2;
        // Writing back into input is fine because Stage::Process copies the whole block into its
        // own buffers before writing any output.
        Stages[i].Process (input, i + 1 == Stages.size() ? output : input, count);
    }
}

bool HalfBandDecimator::IsSilent() const noexcept
{
    return std::all_of (Stages.begin(), Stages.end(), [] (const Stage& stage) { return stage.IsSilent(); });
}

//==============================================================================
void HalfBandDecimator::Stage::Prepare (const juce::dsp::FIR::Coefficients<float>& coefficients, int maxOutputSamples)
{
    const auto* fir = coefficients.getRawCoefficients();
    const auto length = (int) coefficients.getFilterOrder() + 1;
    const int halfLength = length / 2;

    // A half-band filter has odd length: its even taps pair up around the centre.
    jassert (length % 2 == 1);

    Taps.clear();
    // Example with a length-7 filter: halfLength 3, taps fir[0] and fir[2], centre fir[3],
    // EvenHistory 3 and OddDelay 2. Output t then sums fir[0]·(x[2t−6] + x[2t]), fir[2]·(x[2t−4] +
    // x[2t−2]) and fir[3]·x[2t−3].
    for (int k = 0; k < halfLength; k += 2)
        Taps.push_back (fir[k]);

    CentreTap = fir[halfLength];
    EvenHistory = (length - 1) / 2;
    OddDelay = halfLength / 2 + 1;
    Even.assign ((size_t) (EvenHistory + maxOutputSamples), 0.0f);
    Odd.assign ((size_t) (OddDelay + maxOutputSamples), 0.0f);
}

void HalfBandDecimator::Stage::Reset() noexcept
{
    std::fill (Even.begin(), Even.end(), 0.0f);
    std::fill (Odd.begin(), Odd.end(), 0.0f);
}

void HalfBandDecimator::Stage::Process (const float* input, float* output, int numOutput) noexcept
{
    float* const even = Even.data();
    float* const odd = Odd.data();

    for (int t = 0; t < numOutput; ++t)
    {
        even[EvenHistory + t] = input[2 * t];
        odd[OddDelay + t] = input[2 * t + 1];
    }

    std::fill (output, output + numOutput, 0.0f);

    // Tap by tap over the whole block: each output still sums its terms in the oversampler's order.
    for (size_t j = 0; j < Taps.size(); ++j)
    {
        const float tap = Taps[j];
        const float* older = even + j;
        const float* newer = even + EvenHistory - j;

        for (int t = 0; t < numOutput; ++t)
            output[t] += (older[t] + newer[t]) * tap;
    }

    for (int t = 0; t < numOutput; ++t)
        output[t] += odd[t] * CentreTap;

    // Moves the newest EvenHistory even samples and OddDelay odd samples to the front as the next
    // block's history.
    std::copy (even + numOutput, even + numOutput + EvenHistory, even);
    std::copy (odd + numOutput, odd + numOutput + OddDelay, odd);
}

bool HalfBandDecimator::Stage::IsSilent() const noexcept
{
    return AllZero (Even, (size_t) EvenHistory) && AllZero (Odd, (size_t) OddDelay);
}

} // namespace gorlan
