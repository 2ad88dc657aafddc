#pragma once

// Measuring and set-up helpers the test files share.

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_dsp/juce_dsp.h>

#include <string>
#include <vector>

//==============================================================================
// Levels

// Largest magnitude of one channel over samples start to end - 1.
float PeakLevel (const juce::AudioBuffer<float>& buffer, int channel, int start, int end);

// Largest magnitude over every channel and sample.
float PeakLevel (const juce::AudioBuffer<float>& buffer);

// Largest magnitude over every channel, samples start to end - 1.
float PeakLevelBetween (const juce::AudioBuffer<float>& buffer, int start, int end);

float PeakLevel (const std::vector<float>& samples, size_t from = 0);

// Largest difference between two channels, sample by sample.
float LargestDifference (const juce::AudioBuffer<float>& buffer, int first, int second);

//==============================================================================
// Filters

// One channel through a fresh 20 Hz Linkwitz-Riley high-pass at the given rate.
std::vector<double> HighPassedAt20Hz (const juce::AudioBuffer<float>& buffer, int channel, double rate);

// JUCE's state-variable low-pass on one channel, as the voice filter is held to it.
juce::dsp::StateVariableTPTFilter<float> JuceLowPass (double rate, float resonance);

//==============================================================================
// Frequencies

// Positions of the rising zero crossings, each placed between its two samples by linear interpolation.
std::vector<double> RisingZeroCrossings (const float* samples, int numSamples);

// Mean frequency over the whole run of rising zero crossings; 0 with fewer than two.
double ZeroCrossingFrequency (const std::vector<float>& samples, double sampleRate);

// Frequency of each cycle between successive rising zero crossings.
std::vector<double> CycleFrequencies (const float* samples, int numSamples, double sampleRate);

// Frequency of the strongest component, from a Hann-windowed FFT (the signal is cut to or
// zero-padded to 2^17 samples), placed between bins by a parabola through the log magnitudes.
double StrongestFrequency (const std::vector<float>& signal, double sampleRate);

//==============================================================================
// Saved state

constexpr juce::uint32 SavedStateMarker = 0x21324356; // "VC2!"

// The framework's saved-state blob built by hand (marker, little-endian text length, text, zero byte),
// so that any text, marker or wrong length can be handed to a processor.
juce::MemoryBlock SavedStateBlob (const std::string& text, juce::uint32 marker = SavedStateMarker, int lengthAdjust = 0);

//==============================================================================
// Hosting

juce::AudioProcessor::BusesLayout MakeLayout (const juce::AudioChannelSet& input, const juce::AudioChannelSet& output);

// What a host does before playing: the rate and block size, then the preparation.
void PrepareAsHost (juce::AudioProcessor& processor, double rate = 48000.0, int blockSize = 512);

// Sets an environment variable (or unsets it, for nullptr) and restores it, or its absence, when
// it goes.
class ScopedEnvironmentVariable
{
public:
    ScopedEnvironmentVariable (const char* name, const char* value);
    ~ScopedEnvironmentVariable();
    ScopedEnvironmentVariable (const ScopedEnvironmentVariable&) = delete;
    ScopedEnvironmentVariable& operator= (const ScopedEnvironmentVariable&) = delete;

private:
    std::string Name;
    bool WasSet;
    std::string Previous;
};

// Points HOME at another folder (where ~/.lv2 and ~/.vst3 are looked for).
class ScopedHome : public ScopedEnvironmentVariable
{
public:
    explicit ScopedHome (const juce::File& folder);
};
