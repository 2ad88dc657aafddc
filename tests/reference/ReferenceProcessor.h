#pragma once

#include "PluginProcessor.h"
#include "SampleDelay.h"

#include <vector>

// The instrument with its render path as it stood before the fast engine: eight reference voices
// rendering into every channel of JUCE's oversampler between its up and down paths, held back by
// the same delay as the instrument's (so that they leave after the reported latency), then the
// output stage on every sample. Everything else is the instrument's own.
class ReferenceProcessor : public GorlanAudioProcessor
{
public:
    ReferenceProcessor();

protected:
    void RenderChunk (juce::AudioBuffer<float>& buffer, int startSample, int numSamples) override;

private:
    int RenderVoicesOversampled (juce::AudioBuffer<float>& buffer, int startSample, int numSamples);

    std::vector<float*> OversampledChannels;
    std::vector<gorlan::SampleDelay> Delays; // one per oversampled channel
    juce::AudioBuffer<float> OversampledBuffer;
};
