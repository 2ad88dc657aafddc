#pragma once

#include "CutoffLaws.h"
#include "SineWaveVoice.h"
#include "TptLowPass.h"

// The voice as it rendered before its fast path: the same note handling, and the plain
// per-sample loop, its filter stepped as JUCE's StateVariableTPTFilter steps it (held to it by
// TptLowPassTests) with the instrument's cutoff terms (held to the exact functions by
// CutoffLanesTests). The engine equivalence test and the benchmark hold the instrument's voice to it.
class ReferenceVoice : public juce::SineWaveVoice
{
public:
    void renderNextBlock (juce::AudioBuffer<float>& outputBuffer, int startSample, int numSamples) override;
    using juce::SineWaveVoice::renderNextBlock;
    bool RendersThroughTheKernel() const noexcept override { return false; }

private:
    void PrepareFilter (float sampleRate);

    gorlan::TptLowPass Filter;
    gorlan::cutoff::FilterRate<float> FilterRateTerms {};
    bool FilterPrepared = false;
    double FilterRate = 0;
};
