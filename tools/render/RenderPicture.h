#pragma once

#include "OfflineRender.h"
#include "Spectrogram.h"
#include "WaveformSummary.h"

#include <juce_graphics/juce_graphics.h>

namespace gorlan::render
{
// The waveform above its spectrogram, sharing one time axis in seconds, drawn from bounded
// summaries of the audio gathered as it is rendered.
class RenderPicture : public AudioSink
{
public:
    // expectedSeconds: how long the render will at least last, to size the summaries' first steps.
    RenderPicture (double sampleRate, double expectedSeconds);

    void write (const float* const* channels, int numSamples) override;

    juce::Image draw (const juce::String& title);

private:
    const double sampleRate;
    const FrequencyRange frequencies;
    WaveformSummary waveform;
    SpectrogramSummary spectrogram;
    juce::int64 length = 0;
};

// Throws RenderError naming the target and the system's reason when the file cannot be written.
void writePng (const juce::Image& image, const juce::File& file, const juce::String& targetName);
} // namespace gorlan::render
