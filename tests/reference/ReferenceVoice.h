#pragma once

#include "SineWaveVoice.h"

#include <juce_dsp/juce_dsp.h>

// The voice as it rendered before its fast path: the same note handling, and the plain
// per-sample loop with libm's functions and JUCE's StateVariableTPTFilter. The engine
// equivalence test and the benchmark hold the instrument's voice to it.
class ReferenceVoice : public juce::SineWaveVoice
{
public:
    ReferenceVoice();

    void renderNextBlock (juce::AudioBuffer<float>& outputBuffer, int startSample, int numSamples) override;
    using juce::SineWaveVoice::renderNextBlock;
    bool RendersThroughTheKernel() const noexcept override { return false; }

private:
    // Room for the filter state of buffers this wide, so preparing on a first block need not allocate.
    static constexpr juce::uint32 ReservedChannels = 8;

    void PrepareJuceFilter (float sampleRate, int numChannels);

    juce::dsp::StateVariableTPTFilter<float> JuceFilter;
    bool JuceFilterPrepared = false;
    double JuceFilterRate = 0;
    juce::uint32 JuceFilterChannels = 0;
};
