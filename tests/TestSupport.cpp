/*
 * Implements the shared test measurements: peak levels and channel differences read sample by
 * sample, frequencies from interpolated rising zero crossings or from a windowed FFT peak, and
 * reference filters built fresh from JUCE's dsp module. It also builds saved-state blobs by hand,
 * prepares a processor in a host's order, and swaps environment variables for a scope. The
 * measuring functions keep no state between calls; each filter is made anew, so no result depends
 * on an earlier call. The environment classes put back what they changed when destroyed, so each
 * must outlive any code that reads the variable.
 */
#include "TestSupport.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

float PeakLevel (const juce::AudioBuffer<float>& buffer, int channel, int start, int end)
{
    // Starting at zero means an empty range (start >= end) reports silence.
    float peak = 0;

    for (int i = start; i < end; ++i)
        peak = std::max (peak, std::abs (buffer.getSample (channel, i)));

    return peak;
}

float PeakLevelBetween (const juce::AudioBuffer<float>& buffer, int start, int end)
{
    // A buffer with no channels, or an empty range, gives 0.
    float peak = 0;

    for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
        peak = std::max (peak, PeakLevel (buffer, channel, start, end));

    return peak;
}

float PeakLevel (const juce::AudioBuffer<float>& buffer)
{
    return PeakLevelBetween (buffer, 0, buffer.getNumSamples());
}

float PeakLevel (const std::vector<float>& samples, size_t from)
{
    // A from at or past the end gives 0.
    float peak = 0;

    for (size_t i = from; i < samples.size(); ++i)
        peak = std::max (peak, std::abs (samples[i]));

    return peak;
}

float LargestDifference (const juce::AudioBuffer<float>& buffer, int first, int second)
{
    float largest = 0;

    // Both channels are read over the buffer's full length, so first and second must both be valid
    // channel indices.
    for (int i = 0; i < buffer.getNumSamples(); ++i)
        largest = std::max (largest, std::abs (buffer.getSample (first, i) - buffer.getSample (second, i)));

    return largest;
}

//==============================================================================
juce::dsp::StateVariableTPTFilter<float> JuceLowPass (double rate, float resonance)
{
    juce::dsp::StateVariableTPTFilter<float> filter;
    filter.setType (juce::dsp::StateVariableTPTFilterType::lowpass);
    // One channel and a maximum block of one sample, since callers feed it through processSample
    // one value at a time.
    filter.prepare ({ rate, 1, 1 });
    filter.setResonance (resonance);
    return filter;
}

std::vector<double> HighPassedAt20Hz (const juce::AudioBuffer<float>& buffer, int channel, double rate)
{
    juce::dsp::LinkwitzRileyFilter<double> filter;
    filter.setType (juce::dsp::LinkwitzRileyFilterType::highpass);
    // The spec gives the whole buffer length and one channel; the filter runs in double precision,
    // which is why the result is a vector of doubles.
    filter.prepare ({ rate, (juce::uint32) buffer.getNumSamples(), 1 });
    filter.setCutoffFrequency (20.0);

    std::vector<double> output;

    // The filter state carries from sample to sample, so the first samples include the high-pass
    // settling from rest.
    for (int i = 0; i < buffer.getNumSamples(); ++i)
        output.push_back (filter.processSample (0, buffer.getSample (channel, i)));

    return output;
}

//==============================================================================
std::vector<double> RisingZeroCrossings (const float* samples, int numSamples)
{
    std::vector<double> crossings;

    for (int i = 1; i < numSamples; ++i)
    {
        const float before = samples[i - 1], after = samples[i];

        // A rising crossing steps from below zero to zero or above; linear interpolation places it
        // at (i - 1) + before / (before - after), so before = -1, after = 3 gives i - 0.75.
        if (before < 0.0f && after >= 0.0f)
            crossings.push_back (double (i - 1) + double (before) / double (before - after));
    }

    return crossings;
}

double ZeroCrossingFrequency (const std::vector<float>& samples, double sampleRate)
{
    const auto crossings = RisingZeroCrossings (samples.data(), (int) samples.size());

    // At least two crossings are needed to span one period.
    if (crossings.size() < 2)
        return 0.0;

    // Counts whole periods between the first and last crossing: five crossings from 10.0 to 110.0
    // are 4 periods in 100 samples, which at 48000 Hz is 1920 Hz.
    return double (crossings.size() - 1) * sampleRate / (crossings.back() - crossings.front());
}

std::vector<double> CycleFrequencies (const float* samples, int numSamples, double sampleRate)
{
    const auto crossings = RisingZeroCrossings (samples, numSamples);
    std::vector<double> frequencies;

    // Each adjacent pair bounds one cycle, so n crossings give n - 1 frequencies and fewer than
    // two give none.
    for (size_t i = 1; i < crossings.size(); ++i)
        frequencies.push_back (sampleRate / (crossings[i] - crossings[i - 1]));

    return frequencies;
}

double StrongestFrequency (const std::vector<float>& signal, double sampleRate)
{
    constexpr int order = 17;
    constexpr int size = 1 << order;
    const int length = std::min ((int) signal.size(), size);
    // The transform works in place on twice its size; entries past the signal stay zero, which
    // pads a short signal.
    std::vector<float> data ((size_t) size * 2, 0.0f);

    for (int i = 0; i < length; ++i)
    {
        // The Hann window spans only the samples present, so it tapers to zero at the signal's end
        // rather than at 2^17.
        const auto window = 0.5f - 0.5f * std::cos (juce::MathConstants<float>::twoPi * (float) i / (float) (length - 1));
        data[(size_t) i] = window * signal[(size_t) i];
    }

    juce::dsp::FFT (order).performFrequencyOnlyForwardTransform (data.data(), true);
    // The search skips bin 0 and stops below the Nyquist bin, so peak - 1 and peak + 1 below
    // always lie inside the spectrum.
    const auto peak = (int) std::distance (data.begin(), std::max_element (data.begin() + 1, data.begin() + size / 2));
    const double left = std::log (data[(size_t) peak - 1]), centre = std::log (data[(size_t) peak]),
                 right = std::log (data[(size_t) peak + 1]);
    // Vertex of the parabola through the three log magnitudes, in bins; equal neighbours give an
    // offset of 0.
    const double offset = 0.5 * (left - right) / (left - 2.0 * centre + right);
    // Bins are rate / 2^17 apart: at 48000 Hz, bin 100 with offset 0.5 maps to 100.5 * 48000 /
    // 131072, about 36.8 Hz.
    return (peak + offset) * sampleRate / size;
}

//==============================================================================
juce::MemoryBlock SavedStateBlob (const std::string& text, juce::uint32 marker, int lengthAdjust)
{
    juce::MemoryBlock blob;
    {
        // The stream writes from the start of blob; closing its scope flushes it before the blob
        // is returned.
        juce::MemoryOutputStream out (blob, false);
        // writeInt stores little-endian, so the marker and length occupy the first eight bytes.
        out.writeInt ((int) marker);
        // The declared length is the text size plus lengthAdjust, so any nonzero adjust makes it
        // disagree with the bytes that follow.
        out.writeInt ((int) text.size() + lengthAdjust);
        out.write (text.data(), text.size());
        // The terminating zero lies outside the declared length.
        out.writeByte (0);
    }
    return blob;
}

//==============================================================================
juce::AudioProcessor::BusesLayout MakeLayout (const juce::AudioChannelSet& input, const juce::AudioChannelSet& output)
{
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (input);
    layout.outputBuses.add (output);
    return layout;
}

void PrepareAsHost (juce::AudioProcessor& processor, double rate, int blockSize)
{
    // Rate and block size are recorded before prepareToPlay, the order a host uses.
    processor.setRateAndBufferSizeDetails (rate, blockSize);
    processor.prepareToPlay (rate, blockSize);
}

// WasSet is declared before Previous, so it is initialised first; the old value is copied into a
// string before setenv or unsetenv can change it.
ScopedEnvironmentVariable::ScopedEnvironmentVariable (const char* name, const char* value)
    : Name (name), WasSet (std::getenv (name) != nullptr), Previous (WasSet ? std::getenv (name) : "")
{
    if (value != nullptr)
        ::setenv (name, value, 1);
    else
        ::unsetenv (name);
}

ScopedEnvironmentVariable::~ScopedEnvironmentVariable()
{
    // A variable that was absent before is removed again rather than left empty.
    if (WasSet)
        ::setenv (Name.c_str(), Previous.c_str(), 1);
    else
        ::unsetenv (Name.c_str());
}

// HOME is restored, or removed, when this object is destroyed.
ScopedHome::ScopedHome (const juce::File& folder)
    : ScopedEnvironmentVariable ("HOME", folder.getFullPathName().toRawUTF8())
{
}
