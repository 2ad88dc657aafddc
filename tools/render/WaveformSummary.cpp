/*
 * Keeps a fixed number of runs, each holding the lowest value, highest value and sum of squares of
 * RunLength consecutive samples. Add fills the last run and opens a new one at each multiple of
 * RunLength, halving the store first when it is full. Columns then maps an even split of all
 * samples onto the runs that each part overlaps.
 */
#include "WaveformSummary.h"

#include <cmath>

namespace gorlan::render
{
WaveformSummary::WaveformSummary (int mostRunsKept) : MostRuns ((size_t) mostRunsKept)
{
    Runs.reserve (MostRuns);
}

void WaveformSummary::Add (float sample)
{
    // With MostRuns 4, the fifth sample finds four runs of one sample each, merges them into two
    // runs of two, and then opens a third run.
    if (Length % RunLength == 0 && Runs.size() == MostRuns)
        HalveRuns();

    if (Length % RunLength == 0)
        Runs.push_back ({ sample, sample, 0.0, 0 });

    auto& run = Runs.back();
    run.Lowest = juce::jmin (run.Lowest, sample);
    run.Highest = juce::jmax (run.Highest, sample);
    run.SumOfSquares += (double) sample * sample;
    ++run.Samples;
    ++Length;
}

void WaveformSummary::HalveRuns()
{
    for (size_t i = 0; i < Runs.size() / 2; ++i)
    {
        const auto& first = Runs[2 * i];
        const auto& second = Runs[2 * i + 1];
        Runs[i] = { juce::jmin (first.Lowest, second.Lowest), juce::jmax (first.Highest, second.Highest),
                    first.SumOfSquares + second.SumOfSquares, first.Samples + second.Samples };
    }

    Runs.resize (Runs.size() / 2);
    RunLength *= 2;
}

std::vector<WaveformColumn> WaveformSummary::Columns (int count) const
{
    // Columns start at zero, so each column's lowest and highest always span zero; an empty signal
    // gives all-zero columns.
    std::vector<WaveformColumn> result ((size_t) count);

    for (int x = 0; x < count && Length > 0; ++x)
    {
        const auto start = (juce::int64) x * Length / count;
        const auto end = juce::jlimit (start + 1, Length, (juce::int64) (x + 1) * Length / count);
        auto& column = result[(size_t) x];
        double sum = 0.0;
        juce::int64 samples = 0;

        for (auto i = (size_t) (start / RunLength); i <= (size_t) ((end - 1) / RunLength) && i < Runs.size(); ++i)
        {
            column.Lowest = juce::jmin (column.Lowest, Runs[i].Lowest);
            column.Highest = juce::jmax (column.Highest, Runs[i].Highest);
            sum += Runs[i].SumOfSquares;
            samples += Runs[i].Samples;
        }

        column.Rms = samples > 0 ? (float) std::sqrt (sum / (double) samples) : 0.0f;
    }

    return result;
}
} // namespace gorlan::render
