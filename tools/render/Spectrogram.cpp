/*
 * Builds a bounded spectrogram as audio streams in. Each sample enters a 4096-sample ring, and
 * whenever the sample at the window's centre falls on a multiple of the hop, a Hann-windowed FFT
 * is reduced at once to one dBFS level per pixel row on a logarithmic frequency scale. The store
 * holds at most MostSpectra such columns; when it fills, every second one goes and the hop
 * doubles, so spectrum k always stays centred at k × Hop. Draw pads with silence past the last
 * real sample, then maps each picture column to the nearest kept spectrum.
 */
#include "Spectrogram.h"

#include <juce_dsp/juce_dsp.h>

#include <cmath>
#include <algorithm>
#include <vector>

namespace gorlan::render
{
namespace
{
constexpr int FftOrder = 12;
constexpr int FftSize = 1 << FftOrder;
constexpr float FloorDecibels = -120.0f;
constexpr juce::int64 FirstHop = 32;

juce::Colour LevelColour (float decibels)
{
    // Maps -120 dBFS to 0 and 0 dBFS to 1, clamped; -60 dBFS gives 0.5 and position 3 over the six
    // gaps, which is exactly the fourth stop.
    const float level = juce::jlimit (0.0f, 1.0f, 1.0f - decibels / FloorDecibels);
    const juce::Colour stops[] = { juce::Colour (0xff000004), juce::Colour (0xff2c115f), juce::Colour (0xff721f81),
                                   juce::Colour (0xffb73779), juce::Colour (0xfff1605d), juce::Colour (0xfffeb078),
                                   juce::Colour (0xfffcfdbf) };
    const float position = level * (float) (std::size (stops) - 1);
    // Capped at the second-last stop, so level 1 (position 6) blends the last pair fully into the
    // top stop instead of reading past the array.
    const auto index = juce::jmin ((size_t) position, std::size (stops) - 2);
    return stops[index].interpolatedWith (stops[index + 1], position - (float) index);
}

class SpectrumAnalyser
{
public:
    SpectrumAnalyser()
    {
        juce::dsp::WindowingFunction<float>::fillWindowingTables (Window.data(), FftSize,
                                                                  juce::dsp::WindowingFunction<float>::hann, false);
        float windowSum = 0.0f;

        for (auto w : Window)
            windowSum += w;

        // A full-scale sine puts half the window's sum into its bin, so dividing by this value
        // scales such a peak to 1.
        FullScaleSine = windowSum * 0.5f;
    }

    // Magnitude of each bin, 1 for a full-scale sine, for a window held in a ring buffer
    // of FftSize samples, oldest sample first.
    const float* Analyse (const std::vector<float>& ring, size_t oldest)
    {
        // Data spans twice the FFT size because the frequency-only transform works in place over
        // that length; the second half is zeroed here.
        std::fill (Data.begin(), Data.end(), 0.0f);
        // Unrolls the ring in two parts: from the oldest sample to the buffer's end against the
        // window's start, then the wrapped samples against the rest of the window.
        const auto firstPart = ring.size() - oldest;
        juce::FloatVectorOperations::multiply (Data.data(), ring.data() + oldest, Window.data(), (int) firstPart);
        juce::FloatVectorOperations::multiply (Data.data() + firstPart, ring.data(), Window.data() + firstPart, (int) oldest);

        Fft.performFrequencyOnlyForwardTransform (Data.data(), true);
        // Only bins 0 to FftSize / 2 carry a real input's spectrum, so only these are scaled.
        juce::FloatVectorOperations::multiply (Data.data(), 1.0f / FullScaleSine, FftSize / 2 + 1);
        return Data.data();
    }

private:
    juce::dsp::FFT Fft { FftOrder };
    std::vector<float> Window = std::vector<float> ((size_t) FftSize);
    std::vector<float> Data = std::vector<float> ((size_t) FftSize * 2);
    float FullScaleSine = 1.0f;
};

// Frequency at a row edge: edge 0 is the top of the picture, edge height its bottom.
double EdgeFrequency (int edge, FrequencyRange frequencies, int height)
{
    const double position = 1.0 - (double) edge / height;
    // Interpolates geometrically: the middle edge of a 20 Hz–20 kHz range is √(20 × 20000) ≈ 632
    // Hz.
    return frequencies.Lowest * std::pow (frequencies.Highest / frequencies.Lowest, position);
}

// The bins a pixel row covers: edge frequencies rounded to the nearest bin.
juce::Range<int> RowBins (double lowFrequency, double highFrequency, double binWidth)
{
    constexpr int LastBin = FftSize / 2;
    const int first = juce::jlimit (0, LastBin, (int) std::lround (lowFrequency / binWidth));
    // The last bin is kept no lower than the first, so every row covers at least one bin even
    // where low rows are narrower than a bin (48000 / 4096 ≈ 11.7 Hz at 48 kHz).
    const int last = juce::jlimit (first, LastBin, (int) std::lround (highFrequency / binWidth));
    return { first, last + 1 };
}
} // namespace

float FrequencyToY (double frequency, FrequencyRange frequencies, int height)
{
    // Inverts EdgeFrequency: 632 Hz in 20 Hz–20 kHz gives position 0.5, so half the height.
    const double position = std::log (frequency / frequencies.Lowest) / std::log (frequencies.Highest / frequencies.Lowest);
    return (float) ((1.0 - position) * height);
}

class SpectrogramSummary::Analyser
{
public:
    Analyser (double sampleRate, FrequencyRange frequencies, int height)
    {
        const double binWidth = sampleRate / FftSize;

        for (int y = 0; y < height; ++y)
            Rows.push_back (RowBins (EdgeFrequency (y + 1, frequencies, height), EdgeFrequency (y, frequencies, height), binWidth));
    }

    // The window's level in dBFS in each pixel row from the top: that of the loudest bin the row covers.
    void Analyse (const std::vector<float>& ring, size_t oldest, float* rowLevels)
    {
        const auto* magnitudes = Spectrum.Analyse (ring, oldest);

        for (size_t y = 0; y < Rows.size(); ++y)
        {
            const auto loudest = *std::max_element (magnitudes + Rows[y].getStart(), magnitudes + Rows[y].getEnd());
            // A zero magnitude becomes the -120 dBFS floor rather than minus infinity.
            rowLevels[y] = juce::Decibels::gainToDecibels (loudest, FloorDecibels);
        }
    }

private:
    SpectrumAnalyser Spectrum;
    std::vector<juce::Range<int>> Rows;
};

SpectrogramSummary::SpectrogramSummary (double sampleRate, FrequencyRange frequencies, int height, int mostSpectraKept,
                                        juce::int64 expectedLength)
    : RowAnalyser (std::make_unique<Analyser> (sampleRate, frequencies, height)),
      MostSpectra ((size_t) mostSpectraKept), Rows ((size_t) height), Window ((size_t) FftSize, 0.0f), Hop (FirstHop)
{
    // Doubles the hop from 32 until the expected spectra fit. At 48 kHz, 10 s is 480000 samples:
    // /32 = 15000, /64 = 7500, /128 = 3750, /256 = 1875 ≤ 2400, so the hop starts at 256.
    while (expectedLength / Hop > (juce::int64) MostSpectra)
        Hop *= 2;

    // Reserved once at full size, since the store never holds more than MostSpectra × Rows values.
    Spectra.reserve (MostSpectra * Rows);
}

SpectrogramSummary::~SpectrogramSummary() = default;

void SpectrogramSummary::Add (float sample)
{
    Push (sample);
    ++Length;
}

// A spectrum is taken once the window centred on its sample is complete.
void SpectrogramSummary::Push (float sample)
{
    Window[WindowStart] = sample;
    WindowStart = (WindowStart + 1) % Window.size();
    ++Pushed;

    // The index of the sample at the middle of the window just filled; the first spectrum, at
    // sample 0, sees the ring's initial zeros in its first half.
    const auto centre = Pushed - FftSize / 2;

    if (centre >= 0 && centre % Hop == 0)
        AnalyseLatestWindow();
}

void SpectrogramSummary::AnalyseLatestWindow()
{
    // Room is made before appending, so the store never exceeds its capacity.
    if (Spectra.size() == MostSpectra * Rows)
        DropEverySecondSpectrum();

    // After a drop the hop has doubled, and a centre on the old grid may be off the new one. With
    // a hop of 256 becoming 512, centre 768 no longer qualifies, so no spectrum is taken.
    if ((Pushed - FftSize / 2) % Hop != 0)
        return;

    Spectra.resize (Spectra.size() + Rows);
    RowAnalyser->Analyse (Window, WindowStart, Spectra.data() + Spectra.size() - Rows);
}

void SpectrogramSummary::DropEverySecondSpectrum()
{
    const auto count = Spectra.size() / Rows;

    // Keeps spectra 0, 2, 4 and so on, moving spectrum 2i into slot i, so slot i's centre 2i × old
    // hop equals i × new hop. Slot 0 stays in place, and 2400 spectra leave 1200.
    for (size_t i = 1; i < (count + 1) / 2; ++i)
        std::copy_n (Spectra.begin() + (std::ptrdiff_t) (2 * i * Rows), Rows, Spectra.begin() + (std::ptrdiff_t) (i * Rows));

    Spectra.resize ((count + 1) / 2 * Rows);
    Hop *= 2;
}

juce::Image SpectrogramSummary::Draw (int width)
{
    // Feeds silence until the window centred on the last real sample has been reached, so the
    // signal's end gets spectra too.
    while (Pushed - FftSize / 2 < Length)
        Push (0.0f);

    juce::Image image (juce::Image::RGB, width, (int) Rows, true);
    const auto count = (juce::int64) (Spectra.size() / Rows);
    image.clear (image.getBounds(), LevelColour (FloorDecibels));

    for (int x = 0; x < width && count > 0; ++x)
    {
        // The column's centre in samples: column 0 of 1112 over 1112000 samples is sample 500.
        const auto centre = ((double) x + 0.5) / width * (double) Length;
        // Takes the nearest spectrum, capped at the last one kept.
        const auto spectrum = juce::jmin (count - 1, (juce::int64) std::llround (centre / (double) Hop));

        for (int y = 0; y < (int) Rows; ++y)
            image.setPixelAt (x, y, LevelColour (Spectra[(size_t) spectrum * Rows + (size_t) y]));
    }

    return image;
}
} // namespace gorlan::render
