#include "WaveformSummary.h"

#include <cmath>

namespace gorlan::render
{
WaveformSummary::WaveformSummary (int mostRunsKept) : mostRuns ((size_t) mostRunsKept)
{
    runs.reserve (mostRuns);
}

void WaveformSummary::add (float sample)
{
    if (length % runLength == 0 && runs.size() == mostRuns)
        halveRuns();

    if (length % runLength == 0)
        runs.push_back ({ sample, sample, 0.0, 0 });

    auto& run = runs.back();
    run.lowest = juce::jmin (run.lowest, sample);
    run.highest = juce::jmax (run.highest, sample);
    run.sumOfSquares += (double) sample * sample;
    ++run.samples;
    ++length;
}

void WaveformSummary::halveRuns()
{
    for (size_t i = 0; i < runs.size() / 2; ++i)
    {
        const auto& first = runs[2 * i];
        const auto& second = runs[2 * i + 1];
        runs[i] = { juce::jmin (first.lowest, second.lowest), juce::jmax (first.highest, second.highest),
                    first.sumOfSquares + second.sumOfSquares, first.samples + second.samples };
    }

    runs.resize (runs.size() / 2);
    runLength *= 2;
}

std::vector<WaveformColumn> WaveformSummary::columns (int count) const
{
    std::vector<WaveformColumn> result ((size_t) count);

    for (int x = 0; x < count && length > 0; ++x)
    {
        const auto start = (juce::int64) x * length / count;
        const auto end = juce::jlimit (start + 1, length, (juce::int64) (x + 1) * length / count);
        auto& column = result[(size_t) x];
        double sum = 0.0;
        juce::int64 samples = 0;

        for (auto i = (size_t) (start / runLength); i <= (size_t) ((end - 1) / runLength) && i < runs.size(); ++i)
        {
            column.lowest = juce::jmin (column.lowest, runs[i].lowest);
            column.highest = juce::jmax (column.highest, runs[i].highest);
            sum += runs[i].sumOfSquares;
            samples += runs[i].samples;
        }

        column.rms = samples > 0 ? (float) std::sqrt (sum / (double) samples) : 0.0f;
    }

    return result;
}
} // namespace gorlan::render
