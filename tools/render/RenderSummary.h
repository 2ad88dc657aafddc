#pragma once

#include "OfflineRender.h"
#include "RenderOptions.h"

namespace gorlan::render
{
// Peak and RMS level of the rendered audio, gathered as it streams.
class LevelMeter : public AudioSink
{
public:
    void write (const float* const* channels, int numSamples) override;

    juce::int64 length() const { return samples; }
    float peak() const { return highest; }
    float rms() const;

private:
    juce::int64 samples = 0;
    float highest = 0.0f;
    double sumOfSquares = 0.0;
};

juce::String decibels (float gain);

// One line: file, length, format, peak and RMS level, time taken and real-time factor.
juce::String renderSummary (const RenderOptions& options, const LevelMeter& levels, double secondsTaken);
} // namespace gorlan::render
