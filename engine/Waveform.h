#pragma once

namespace gorlan
{
// The waveform parameter's positions; the four after Sine2 have no name and play the rounded square.
constexpr int NumWaveformPositions = 10;

// The named choices, in the parameter's order.
enum Waveform : int
{
    Saw1,
    Saw2,
    Square,
    Tri,
    Sine1,
    Sine2
};

// The sine waveforms carry no bass to boost.
constexpr bool FeedsBassBoost (int waveform) noexcept
{
    return waveform != Sine1 && waveform != Sine2;
}
} // namespace gorlan
