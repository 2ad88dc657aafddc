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

    void Write (const float* const* channels, int numSamples) override;

    juce::Image Draw (const juce::String& title);

private:
    const double SampleRate;
    const FrequencyRange Frequencies;
    WaveformSummary Waveform;
    SpectrogramSummary Spectrogram;
    juce::int64 Length = 0;
};

// Throws RenderError naming the target and the system's reason when the file cannot be written.
void WritePng (const juce::Image& image, const juce::File& file, const juce::String& targetName);
} // namespace gorlan::render
