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
    explicit LevelMeter (bool limitToFullScale = false) : Limited (limitToFullScale) {}

    void Write (const float* const* channels, int numSamples) override;

    juce::int64 Length() const { return Samples; }
    float Peak() const { return Highest; }             // what the file holds
    float RenderedPeak() const { return HighestRendered; }
    float Rms() const;
    juce::int64 BeyondFullScale() const { return Beyond; } // samples of the render above full scale

private:
    const bool Limited;
    juce::int64 Samples = 0, Beyond = 0;
    float Highest = 0.0f, HighestRendered = 0.0f;
    double SumOfSquares = 0.0;
};

juce::String Decibels (float gain);

// One line: file, length, format, peak and RMS level, time taken and real-time factor.
juce::String RenderSummary (const RenderOptions& options, const LevelMeter& levels, double secondsTaken);
} // namespace gorlan::render
