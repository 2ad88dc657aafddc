/*
 * Measures rendered stereo audio as it streams and formats the result. Each Write folds both
 * channels' samples into a peak, a rendered peak, a sum of squares and a count of samples beyond
 * full scale. Rms divides the squares by both channels' samples, and RenderSummary turns length,
 * levels and timing into one line.
 */
#include "LevelMeter.h"

#include <cmath>

namespace gorlan::render
{
void LevelMeter::Write (const float* const* channels, int numSamples)
{
    // Exactly two channels are read.
    for (int c = 0; c < 2; ++c)
    {
        for (int i = 0; i < numSamples; ++i)
        {
            const auto rendered = std::abs (channels[c][i]);
            // With limiting on, a sample of 1.5 counts as 1.0 for Peak and RMS, yet still raises
            // HighestRendered and Beyond.
            const auto held = Limited ? juce::jmin (rendered, 1.0f) : rendered;
            HighestRendered = juce::jmax (HighestRendered, rendered);
            Highest = juce::jmax (Highest, held);
            SumOfSquares += (double) held * held;
            Beyond += rendered > 1.0f ? 1 : 0;
        }
    }

    Samples += numSamples;
}

float LevelMeter::Rms() const
{
    // Samples counts frames per channel, so the mean spans 2 × Samples values; an empty meter
    // gives 0.
    return Samples > 0 ? (float) std::sqrt (SumOfSquares / (2.0 * (double) Samples)) : 0.0f;
}

juce::String Decibels (float gain)
{
    if (gain <= 0.0f)
        return "-inf dBFS";

    const auto level = juce::Decibels::gainToDecibels (gain);
    // Rounds to one decimal, and only levels from 0.05 up get a plus sign, so full scale prints as
    // "0.0 dBFS".
    return (level >= 0.05f ? "+" : "") + juce::String (level, 1) + " dBFS";
}

juce::String RenderSummary (const RenderOptions& options, const LevelMeter& levels, double secondsTaken)
{
    const double seconds = (double) levels.Length() / options.SampleRate;
    const auto format = options.BitsPerSample == 32 ? juce::String ("32-bit float")
                                                    : juce::String (options.BitsPerSample) + "-bit";
    const auto name = options.WavToStandardOutput ? juce::String ("standard output") : options.WavFile.getFileName();
    // secondsTaken is floored at 1 ms, so the real-time factor never divides by zero.
    return name + ": " + juce::String (seconds, 2) + " s stereo, "
           + juce::String ((int) options.SampleRate) + " Hz " + format
           + ", peak " + Decibels (levels.Peak()) + ", RMS " + Decibels (levels.Rms())
           + "; rendered in " + juce::String (secondsTaken, 2) + " s ("
           + juce::String (seconds / juce::jmax (secondsTaken, 1.0e-3), 1) + "x real time)";
}
} // namespace gorlan::render
