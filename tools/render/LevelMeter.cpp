#include "LevelMeter.h"

#include <cmath>

namespace gorlan::render
{
void LevelMeter::write (const float* const* channels, int numSamples)
{
    for (int c = 0; c < 2; ++c)
    {
        for (int i = 0; i < numSamples; ++i)
        {
            const auto rendered = std::abs (channels[c][i]);
            const auto held = limited ? juce::jmin (rendered, 1.0f) : rendered;
            highestRendered = juce::jmax (highestRendered, rendered);
            highest = juce::jmax (highest, held);
            sumOfSquares += (double) held * held;
            beyond += rendered > 1.0f ? 1 : 0;
        }
    }

    samples += numSamples;
}

float LevelMeter::rms() const
{
    return samples > 0 ? (float) std::sqrt (sumOfSquares / (2.0 * (double) samples)) : 0.0f;
}

juce::String decibels (float gain)
{
    if (gain <= 0.0f)
        return "-inf dBFS";

    const auto level = juce::Decibels::gainToDecibels (gain);
    return (level >= 0.05f ? "+" : "") + juce::String (level, 1) + " dBFS";
}

juce::String renderSummary (const RenderOptions& options, const LevelMeter& levels, double secondsTaken)
{
    const double seconds = (double) levels.length() / options.sampleRate;
    const auto format = options.bitsPerSample == 32 ? juce::String ("32-bit float")
                                                    : juce::String (options.bitsPerSample) + "-bit";
    const auto name = options.wavToStandardOutput ? juce::String ("standard output") : options.wavFile.getFileName();
    return name + ": " + juce::String (seconds, 2) + " s stereo, "
           + juce::String ((int) options.sampleRate) + " Hz " + format
           + ", peak " + decibels (levels.peak()) + ", RMS " + decibels (levels.rms())
           + "; rendered in " + juce::String (secondsTaken, 2) + " s ("
           + juce::String (seconds / juce::jmax (secondsTaken, 1.0e-3), 1) + "x real time)";
}
} // namespace gorlan::render
