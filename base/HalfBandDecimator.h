#pragma once

#include <juce_dsp/juce_dsp.h>

#include <vector>

namespace gorlan
{

// The down path of juce::dsp::Oversampling<float> (half-band equiripple FIR, maximum quality, no integer
// latency) for one mono stream: the same stage filters summed in the same order, so the result
// matches it to the last bit, without the up path whose output a synthesiser would only clear.
class HalfBandDecimator
{
public:
    // Designs the stages and sizes every buffer: call off the audio thread.
    void Prepare (int numStages, int maxOutputSamples);
    void Reset() noexcept;

    int GetFactor() const noexcept { return 1 << (int) Stages.size(); }
    int GetMaxOutputSamples() const noexcept { return MaxOutputSamples; }

    // Reads numOutput × factor samples from input, which serves as scratch space and is overwritten.
    void Process (float* input, float* output, int numOutput) noexcept;

    // No stage holds anything but exact zeros: silence in gives silence out.
    bool IsSilent() const noexcept;

private:
    // One halving: a symmetric FIR on the even samples plus the delayed odd samples times the centre tap.
    struct Stage
    {
        void Prepare (const juce::dsp::FIR::Coefficients<float>& coefficients, int maxOutputSamples);
        void Reset() noexcept;
        void Process (const float* input, float* output, int numOutput) noexcept;
        bool IsSilent() const noexcept;

        std::vector<float> Taps;      // the even taps below the centre, in the order they are summed
        float CentreTap = 0;
        int EvenHistory = 0;          // even samples back to the oldest the FIR reaches
        int OddDelay = 0;             // how many outputs an odd sample waits for the centre tap
        std::vector<float> Even, Odd; // history followed by the current block
    };

    std::vector<Stage> Stages;
    int MaxOutputSamples = 0;
};

} // namespace gorlan
