#pragma once

#include <juce_core/juce_core.h>

namespace gorlan::render
{
// A one-line bar on the terminal's error stream, redrawn at most ten times a second;
// silent when the stream is not a terminal or the render is short. It counts the seconds of one
// render, or the jobs of a batch.
class ProgressBar
{
public:
    enum class Counting { Seconds, Jobs };

    explicit ProgressBar (double expectedSeconds, Counting counting = Counting::Seconds);
    ~ProgressBar();

    void Update (double renderedSeconds);

    // Clears the bar, so that a line can be printed; the next update draws it again.
    void Clear();

    ProgressBar (const ProgressBar&) = delete;
    ProgressBar& operator= (const ProgressBar&) = delete;

private:
    void Draw (double renderedSeconds);

    const double Expected;
    const Counting Unit;
    const bool Shown;
    juce::uint32 LastDrawn = 0;
    bool DrawnOnce = false;
};
} // namespace gorlan::render
