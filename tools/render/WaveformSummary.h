#pragma once

#include <juce_core/juce_core.h>
#include <vector>

namespace gorlan::render
{
struct WaveformColumn
{
    float lowest = 0.0f, highest = 0.0f, rms = 0.0f;
};

// Lowest, highest and mean square of a signal in runs of equal length, gathered as it
// streams in. When the runs fill the store, neighbours merge and the run length doubles,
// so memory stays the same however long the signal.
class WaveformSummary
{
public:
    explicit WaveformSummary (int mostRuns);

    void add (float sample);

    // Columns dividing the whole signal evenly, each from the runs starting inside it.
    std::vector<WaveformColumn> columns (int count) const;

private:
    struct Run
    {
        float lowest, highest;
        double sumOfSquares;
        juce::int64 samples;
    };

    void halveRuns();

    const size_t mostRuns;
    std::vector<Run> runs;
    juce::int64 runLength = 1, length = 0;
};
} // namespace gorlan::render
