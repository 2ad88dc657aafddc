#include "Spectrogram.h"

#include <juce_dsp/juce_dsp.h>

#include <cmath>
#include <algorithm>
#include <vector>

namespace gorlan::render
{
namespace
{
constexpr int fftOrder = 12;
constexpr int fftSize = 1 << fftOrder;
constexpr float floorDecibels = -120.0f;
constexpr juce::int64 firstHop = 32;

juce::Colour levelColour (float decibels)
{
    const float level = juce::jlimit (0.0f, 1.0f, 1.0f - decibels / floorDecibels);
    const juce::Colour stops[] = { juce::Colour (0xff000004), juce::Colour (0xff2c115f), juce::Colour (0xff721f81),
                                   juce::Colour (0xffb73779), juce::Colour (0xfff1605d), juce::Colour (0xfffeb078),
                                   juce::Colour (0xfffcfdbf) };
    const float position = level * (float) (std::size (stops) - 1);
    const auto index = juce::jmin ((size_t) position, std::size (stops) - 2);
    return stops[index].interpolatedWith (stops[index + 1], position - (float) index);
}

class SpectrumAnalyser
{
public:
    SpectrumAnalyser()
    {
        juce::dsp::WindowingFunction<float>::fillWindowingTables (window.data(), fftSize,
                                                                  juce::dsp::WindowingFunction<float>::hann, false);
        float windowSum = 0.0f;

        for (auto w : window)
            windowSum += w;

        fullScaleSine = windowSum * 0.5f;
    }

    // Magnitude of each bin, 1 for a full-scale sine, for a window held in a ring buffer
    // of fftSize samples, oldest sample first.
    const float* analyse (const std::vector<float>& ring, size_t oldest)
    {
        std::fill (data.begin(), data.end(), 0.0f);
        const auto firstPart = ring.size() - oldest;
        juce::FloatVectorOperations::multiply (data.data(), ring.data() + oldest, window.data(), (int) firstPart);
        juce::FloatVectorOperations::multiply (data.data() + firstPart, ring.data(), window.data() + firstPart, (int) oldest);

        fft.performFrequencyOnlyForwardTransform (data.data(), true);
        juce::FloatVectorOperations::multiply (data.data(), 1.0f / fullScaleSine, fftSize / 2 + 1);
        return data.data();
    }

private:
    juce::dsp::FFT fft { fftOrder };
    std::vector<float> window = std::vector<float> ((size_t) fftSize);
    std::vector<float> data = std::vector<float> ((size_t) fftSize * 2);
    float fullScaleSine = 1.0f;
};

// Frequency at a row edge: edge 0 is the top of the picture, edge height its bottom.
double edgeFrequency (int edge, FrequencyRange frequencies, int height)
{
    const double position = 1.0 - (double) edge / height;
    return frequencies.lowest * std::pow (frequencies.highest / frequencies.lowest, position);
}

// The bins a pixel row covers: edge frequencies rounded to the nearest bin.
juce::Range<int> rowBins (double lowFrequency, double highFrequency, double binWidth)
{
    constexpr int lastBin = fftSize / 2;
    const int first = juce::jlimit (0, lastBin, (int) std::lround (lowFrequency / binWidth));
    const int last = juce::jlimit (first, lastBin, (int) std::lround (highFrequency / binWidth));
    return { first, last + 1 };
}
} // namespace

float frequencyToY (double frequency, FrequencyRange frequencies, int height)
{
    const double position = std::log (frequency / frequencies.lowest) / std::log (frequencies.highest / frequencies.lowest);
    return (float) ((1.0 - position) * height);
}

class SpectrogramSummary::Analyser
{
public:
    Analyser (double sampleRate, FrequencyRange frequencies, int height)
    {
        const double binWidth = sampleRate / fftSize;

        for (int y = 0; y < height; ++y)
            rows.push_back (rowBins (edgeFrequency (y + 1, frequencies, height), edgeFrequency (y, frequencies, height), binWidth));
    }

    // The window's level in dBFS in each pixel row from the top: that of the loudest bin the row covers.
    void analyse (const std::vector<float>& ring, size_t oldest, float* rowLevels)
    {
        const auto* magnitudes = spectrum.analyse (ring, oldest);

        for (size_t y = 0; y < rows.size(); ++y)
        {
            const auto loudest = *std::max_element (magnitudes + rows[y].getStart(), magnitudes + rows[y].getEnd());
            rowLevels[y] = juce::Decibels::gainToDecibels (loudest, floorDecibels);
        }
    }

private:
    SpectrumAnalyser spectrum;
    std::vector<juce::Range<int>> rows;
};

SpectrogramSummary::SpectrogramSummary (double sampleRate, FrequencyRange frequencies, int height, int mostSpectraKept,
                                        juce::int64 expectedLength)
    : analyser (std::make_unique<Analyser> (sampleRate, frequencies, height)),
      mostSpectra ((size_t) mostSpectraKept), rows ((size_t) height), window ((size_t) fftSize, 0.0f), hop (firstHop)
{
    while (expectedLength / hop > (juce::int64) mostSpectra)
        hop *= 2;

    spectra.reserve (mostSpectra * rows);
}

SpectrogramSummary::~SpectrogramSummary() = default;

void SpectrogramSummary::add (float sample)
{
    push (sample);
    ++length;
}

// A spectrum is taken once the window centred on its sample is complete.
void SpectrogramSummary::push (float sample)
{
    window[windowStart] = sample;
    windowStart = (windowStart + 1) % window.size();
    ++pushed;

    const auto centre = pushed - fftSize / 2;

    if (centre >= 0 && centre % hop == 0)
        analyseLatestWindow();
}

void SpectrogramSummary::analyseLatestWindow()
{
    if (spectra.size() == mostSpectra * rows)
        dropEverySecondSpectrum();

    if ((pushed - fftSize / 2) % hop != 0)
        return;

    spectra.resize (spectra.size() + rows);
    analyser->analyse (window, windowStart, spectra.data() + spectra.size() - rows);
}

void SpectrogramSummary::dropEverySecondSpectrum()
{
    const auto count = spectra.size() / rows;

    for (size_t i = 1; i < (count + 1) / 2; ++i)
        std::copy_n (spectra.begin() + (std::ptrdiff_t) (2 * i * rows), rows, spectra.begin() + (std::ptrdiff_t) (i * rows));

    spectra.resize ((count + 1) / 2 * rows);
    hop *= 2;
}

juce::Image SpectrogramSummary::draw (int width)
{
    while (pushed - fftSize / 2 < length)
        push (0.0f);

    juce::Image image (juce::Image::RGB, width, (int) rows, true);
    const auto count = (juce::int64) (spectra.size() / rows);
    image.clear (image.getBounds(), levelColour (floorDecibels));

    for (int x = 0; x < width && count > 0; ++x)
    {
        const auto centre = ((double) x + 0.5) / width * (double) length;
        const auto spectrum = juce::jmin (count - 1, (juce::int64) std::llround (centre / (double) hop));

        for (int y = 0; y < (int) rows; ++y)
            image.setPixelAt (x, y, levelColour (spectra[(size_t) spectrum * rows + (size_t) y]));
    }

    return image;
}
} // namespace gorlan::render
