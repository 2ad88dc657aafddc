#pragma once

namespace gorlan
{
// The waveform parameter's choices in its order. It has four more positions without a name;
// they play the rounded square.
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
