/*
 * Keeps a running peak and sum of squares over both channels of the rendered audio, then formats
 * them with the length, format and timing into one line of text.
 */
#include "RenderSummary.h"

#include <cmath>

namespace gorlan::render
{
void LevelMeter::write (const float* const* channels, int numSamples)
{
    for (int c = 0; c < 2; ++c)
    {
        for (int i = 0; i < numSamples; ++i)
        {
            highest = juce::jmax (highest, std::abs (channels[c][i]));
            // The sum of squares is kept in double precision across the whole render.
            sumOfSquares += (double) channels[c][i] * channels[c][i];
        }
    }

    samples += numSamples;
}

float LevelMeter::rms() const
{
    // Averages over both channels' samples, 2 × samples values in all; with no samples the level
    // is 0, shown as -inf.
    return samples > 0 ? (float) std::sqrt (sumOfSquares / (2.0 * (double) samples)) : 0.0f;
}

namespace
{
juce::String decibels (float gain)
{
    // Zero gain has no decibel value and reads "-inf dBFS", while 0.5 reads "-6.0 dBFS".
    return gain > 0.0f ? juce::String (juce::Decibels::gainToDecibels (gain), 1) + " dBFS" : juce::String ("-inf dBFS");
}
} // namespace

juce::String renderSummary (const RenderOptions& options, const LevelMeter& levels, double secondsTaken)
{
    const double seconds = (double) levels.length() / options.sampleRate;
    const auto format = options.bitsPerSample == 32 ? juce::String ("32-bit float")
                                                    : juce::String (options.bitsPerSample) + "-bit";
    const auto name = options.wavToStandardOutput ? juce::String ("standard output") : options.wavFile.getFileName();
    // The time taken is floored at 1 ms for the real-time factor; 10 s rendered in 2 s reads "5.0x
    // real time".
    return name + ": " + juce::String (seconds, 2) + " s stereo, "
           + juce::String ((int) options.sampleRate) + " Hz " + format
           + ", peak " + decibels (levels.peak()) + ", RMS " + decibels (levels.rms())
           + "; rendered in " + juce::String (secondsTaken, 2) + " s ("
           + juce::String (seconds / juce::jmax (secondsTaken, 1.0e-3), 1) + "x real time)";
}
} // namespace gorlan::render
