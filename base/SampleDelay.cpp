/*
 * Delays one stream in place by History's length, carrying each block's last samples into the
 * next. Scratch has the same size, so it can be swapped in without allocating.
 */
#include "SampleDelay.h"

#include <algorithm>

namespace gorlan
{
void SampleDelay::Prepare (int delaySamples)
{
    History.assign ((size_t) std::max (0, delaySamples), 0.0f);
    Scratch.assign (History.size(), 0.0f);
}

void SampleDelay::Reset() noexcept
{
    std::fill (History.begin(), History.end(), 0.0f);
}

void SampleDelay::Process (float* samples, int numSamples) noexcept
{
    const auto delay = History.size();
    const auto count = (size_t) std::max (0, numSamples);

    if (delay == 0 || count == 0)
        return;

    // Delay 3, block s0…s4: the block becomes h0 h1 h2 s0 s1, and s2 s3 s4 becomes the history.
    if (count >= delay)
    {
        std::copy (samples + (count - delay), samples + count, Scratch.begin());
        std::copy_backward (samples, samples + (count - delay), samples + count);
        std::copy (History.begin(), History.end(), samples);
        History.swap (Scratch);
        return;
    }

    // Delay 3, block s0 s1: the block becomes h0 h1, and the history becomes h2 s0 s1.
    std::copy (samples, samples + count, Scratch.begin());
    std::copy (History.begin(), History.begin() + (std::ptrdiff_t) count, samples);
    std::copy (History.begin() + (std::ptrdiff_t) count, History.end(), History.begin());
    std::copy (Scratch.begin(), Scratch.begin() + (std::ptrdiff_t) count, History.end() - (std::ptrdiff_t) count);
}

bool SampleDelay::IsSilent() const noexcept
{
    return std::all_of (History.begin(), History.end(), [] (float v) { return v == 0.0f; });
}
} // namespace gorlan
