#pragma once

#include "OfflineRender.h"
#include "RenderOptions.h"

namespace gorlan::render
{
// Peak and RMS level of the rendered audio, gathered as it streams: as the WAV file holds it
// (an integer format limits every sample to full scale) and, for the peak, as rendered.
class LevelMeter : public AudioSink
{
public:
    explicit LevelMeter (bool limitToFullScale = false) : limited (limitToFullScale) {}

    void write (const float* const* channels, int numSamples) override;

    juce::int64 length() const { return samples; }
    float peak() const { return highest; }             // what the file holds
    float renderedPeak() const { return highestRendered; }
    float rms() const;
    juce::int64 beyondFullScale() const { return beyond; } // samples of the render above full scale

private:
    const bool limited;
    juce::int64 samples = 0, beyond = 0;
    float highest = 0.0f, highestRendered = 0.0f;
    double sumOfSquares = 0.0;
};

juce::String decibels (float gain);

// One line: file, length, format, peak and RMS level, time taken and real-time factor.
juce::String renderSummary (const RenderOptions& options, const LevelMeter& levels, double secondsTaken);
} // namespace gorlan::render
