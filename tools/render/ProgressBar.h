#pragma once

#include <juce_core/juce_core.h>

namespace gorlan::render
{
// A one-line bar on the terminal's error stream, redrawn at most ten times a second;
// silent when the stream is not a terminal or the render is short.
class ProgressBar
{
public:
    explicit ProgressBar (double expectedSeconds);
    ~ProgressBar();

    void Update (double renderedSeconds);

    ProgressBar (const ProgressBar&) = delete;
    ProgressBar& operator= (const ProgressBar&) = delete;

private:
    void Draw (double renderedSeconds);
    void Clear();

    const double Expected;
    const bool Shown;
    juce::uint32 LastDrawn = 0;
    bool DrawnOnce = false;
};
} // namespace gorlan::render
