#pragma once

#include <juce_core/juce_core.h>
#include <vector>

namespace gorlan::render
{
struct WaveformColumn
{
    float Lowest = 0.0f, Highest = 0.0f, Rms = 0.0f;
};

// Lowest, highest and mean square of a signal in runs of equal length, gathered as it
// streams in. When the runs fill the store, neighbours merge and the run length doubles,
// so memory stays the same however long the signal.
class WaveformSummary
{
public:
    explicit WaveformSummary (int mostRuns);

    void Add (float sample);

    // Columns dividing the whole signal evenly, each from the runs starting inside it.
    std::vector<WaveformColumn> Columns (int count) const;

private:
    struct Run
    {
        float Lowest, Highest;
        double SumOfSquares;
        juce::int64 Samples;
    };

    void HalveRuns();

    const size_t MostRuns;
    std::vector<Run> Runs;
    juce::int64 RunLength = 1, Length = 0;
};
} // namespace gorlan::render
