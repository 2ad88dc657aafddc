#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_graphics/juce_graphics.h>
#include <memory>
#include <vector>

namespace gorlan::render
{
struct FrequencyRange
{
    double Lowest = 20.0;
    double Highest = 20000.0;
};

// A signal's spectrum over time, gathered as it streams in: one spectrum every `Hop`
// samples, each kept only as the pixel rows it will be drawn as. When the store is full,
// every second spectrum goes and the hop doubles, so memory stays the same however long
// the signal.
class SpectrogramSummary
{
public:
    // The hop starts as short as the expected length allows, to spare analyses later dropped.
    SpectrogramSummary (double sampleRate, FrequencyRange frequencies, int height, int mostSpectra,
                        juce::int64 expectedLength);
    ~SpectrogramSummary();

    void Add (float sample);

    // One column per pixel, frequency rising upwards on a logarithmic scale, level from
    // -120 dBFS (black) to 0 dBFS (white). Silence stands for the signal past its end.
    juce::Image Draw (int width);

private:
    void Push (float sample);
    void AnalyseLatestWindow();
    void DropEverySecondSpectrum();

    class Analyser;
    const std::unique_ptr<Analyser> RowAnalyser;
    const size_t MostSpectra, Rows;
    std::vector<float> Window;      // the latest samples, oldest first from WindowStart
    size_t WindowStart = 0;
    std::vector<float> Spectra;     // rows levels per spectrum, in time order
    juce::int64 Length = 0, Pushed = 0, Hop;
};

// Height in the picture (0 at the top) of a frequency on the same scale.
float FrequencyToY (double frequency, FrequencyRange frequencies, int height);
} // namespace gorlan::render
