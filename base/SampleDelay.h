#pragma once

#include <vector>

namespace gorlan
{
// A delay of a whole number of samples for one stream processed in blocks of any length, in
// place. Allocates only in Prepare.
class SampleDelay
{
public:
    void Prepare (int delaySamples);
    void Reset() noexcept;

    int GetDelay() const noexcept { return (int) History.size(); }

    // The block comes out delayed: what went in last leaves first.
    void Process (float* samples, int numSamples) noexcept;

    // Nothing but exact zeros waits inside: silence in gives silence out.
    bool IsSilent() const noexcept;

private:
    std::vector<float> History; // the last GetDelay() samples that went in, oldest first
    std::vector<float> Scratch;
};
} // namespace gorlan
