/*
 * Draws a one-line progress bar on standard error, limits redraws to one per RedrawInterval, and
 * clears the line on request or on destruction. Whether the bar shows at all is decided once, at
 * construction.
 */
#include "ProgressBar.h"

#include <cstdio>
#include <unistd.h>

namespace gorlan::render
{
namespace
{
constexpr double ShortestShownRender = 5.0; // seconds of audio
constexpr int BarWidth = 32;
constexpr juce::uint32 RedrawInterval = 100; // ms
} // namespace

// The bar shows only when standard error is a terminal and either a batch's jobs are counted or a
// single render is at least ShortestShownRender seconds long.
ProgressBar::ProgressBar (double expectedSeconds, Counting counting)
    : Expected (expectedSeconds), Unit (counting),
      Shown (::isatty (STDERR_FILENO) != 0 && (counting == Counting::Jobs || expectedSeconds >= ShortestShownRender))
{
}

ProgressBar::~ProgressBar()
{
    Clear();
}

void ProgressBar::Update (double renderedSeconds)
{
    const auto now = juce::Time::getMillisecondCounter();

    // Unsigned subtraction keeps the interval right when the millisecond counter wraps. DrawnOnce
    // lets the first update, and the first after Clear, draw at once.
    if (! Shown || (DrawnOnce && now - LastDrawn < RedrawInterval))
        return;

    LastDrawn = now;
    DrawnOnce = true;
    Draw (renderedSeconds);
}

void ProgressBar::Draw (double renderedSeconds)
{
    // Rendering 12 of 24 s fills 16 of 32 marks and shows 50%. At 27.5 s the bar stays full and
    // the tail reads "+3.5 s".
    const double fraction = juce::jlimit (0.0, 1.0, renderedSeconds / Expected);
    const int filled = juce::roundToInt (fraction * BarWidth);
    const auto bar = juce::String::repeatedString ("#", filled) + juce::String::repeatedString ("-", BarWidth - filled);
    const auto tail = renderedSeconds > Expected ? "  release tail +" + juce::String (renderedSeconds - Expected, 1) + " s"
                                                 : juce::String();

    if (Unit == Counting::Jobs)
        std::fprintf (stderr, "\r[%s] %3d%%  %d / %d jobs   ", bar.toRawUTF8(), juce::roundToInt (fraction * 100.0),
                      juce::roundToInt (renderedSeconds), juce::roundToInt (Expected));
    else
        std::fprintf (stderr, "\r[%s] %3d%%  %.1f / %.1f s%s   ", bar.toRawUTF8(), juce::roundToInt (fraction * 100.0),
                      renderedSeconds, Expected, tail.toRawUTF8());
    std::fflush (stderr);
}

void ProgressBar::Clear()
{
    if (! DrawnOnce)
        return;

    // Overwrites the line with BarWidth + 60 spaces, then returns the cursor to the line's start.
    std::fprintf (stderr, "\r%*s\r", BarWidth + 60, "");
    std::fflush (stderr);
    DrawnOnce = false;
}
} // namespace gorlan::render
