#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace gorlan::bench
{
// Block-by-block wall times, each block position's fastest of several passes (what the block
// costs, without the machine's interruptions): the demo phrase in small blocks, for the median
// and the slowest block; one strike of eight keys and the silence after it, for the cost of each
// tenth of a second; and the played workloads' totals, steadier than a timed loop on a busy machine.
class BlockTimeTables
{
public:
    using Maker = std::function<std::unique_ptr<juce::AudioProcessor> (int blockSize)>;

    // False where make gives no processor.
    bool Measure (const std::string& name, const Maker& make, int smallBlock, int largeBlock);
    void Print() const;

private:
    struct Figures
    {
        double MedianBlockMicroseconds = 0, SlowestBlockMicroseconds = 0;
        std::vector<double> TenthCosts;   // CPU seconds per second of audio in each tenth
        std::vector<double> PlayedCosts;  // the same over each played workload
    };

    std::map<std::string, Figures> Measured;
    int LargeBlock = 0;
    std::vector<std::string> Order;
};
} // namespace gorlan::bench
