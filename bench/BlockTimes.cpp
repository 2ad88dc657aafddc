/*
 * Benchmarks processors built by a maker at a small and a large block size. Each timeline runs
 * five times, and each block keeps its fastest processBlock time. Measure derives three kinds of
 * figures from these: the median and slowest block of the demo phrase, each played workload's CPU
 * cost per audio second, and that cost per tenth of a second after keys are struck once. Print
 * lays them out as three tables, in the order the paths were first measured.
 */
#include "BlockTimes.h"

#include "Instruments.h"
#include "Workloads.h"

#include <algorithm>
#include <chrono>
#include <cstdio>

namespace gorlan::bench
{
namespace
{
constexpr int Passes = 5;

// Each block's fastest time over the passes, in seconds.
std::vector<double> FastestBlockTimes (juce::AudioProcessor& processor, const Timeline& timeline, int blockSize)
{
    Prepare (processor, blockSize);
    // At least two channels, and as many as the processor has on either side.
    juce::AudioBuffer<float> buffer (std::max ({ processor.getTotalNumInputChannels(),
                                                 processor.getTotalNumOutputChannels(), 2 }),
                                     blockSize);
    juce::MidiBuffer midi;
    // Reserved up front so adding a block's events does not grow the buffer.
    midi.ensureSize (4096);
    // Integer division drops a trailing partial block.
    const int blocks = timeline.Length / blockSize;
    std::vector<double> fastest ((size_t) blocks, 1.0e9);

    for (int pass = 0; pass < Passes; ++pass)
        for (int block = 0; block < blocks; ++block)
        {
            timeline.EventsIn ((juce::int64) block * blockSize, blockSize, midi);
            // Each block starts from a cleared buffer, and only processBlock falls inside the
            // timed interval.
            buffer.clear();
            const auto start = std::chrono::steady_clock::now();
            processor.processBlock (buffer, midi);
            const std::chrono::duration<double> spent = std::chrono::steady_clock::now() - start;
            midi.clear();
            fastest[(size_t) block] = std::min (fastest[(size_t) block], spent.count());
        }

    processor.releaseResources();
    return fastest;
}

const std::vector<std::pair<const char*, Timeline (*) (double)>> PlayedWorkloads { { "DemoPhrase", DemoPhrase },
                                                                                  { "StruckKeys", StruckKeys },
                                                                                  { "OneVoiceLine", OneVoiceLine } };

double CostOf (const std::vector<double>& blockTimes, int blockSize)
{
    double total = 0;

    for (const double seconds : blockTimes)
        total += seconds;

    // Seconds spent over seconds of audio covered: 0.2 s of processing for 10 s of audio gives
    // 0.02.
    return total / ((double) blockTimes.size() * blockSize / HostRate);
}

std::vector<double> TenthCosts (const std::vector<double>& blockTimes, int blockSize)
{
    const double tenth = HostRate / 10.0;
    std::vector<double> spent ((size_t) std::ceil ((double) blockTimes.size() * blockSize / tenth), 0.0);

    for (size_t block = 0; block < blockTimes.size(); ++block)
        spent[(size_t) ((double) block * blockSize / tenth)] += blockTimes[block];

    for (auto& seconds : spent)
        seconds /= 0.1;

    return spent;
}
} // namespace

bool BlockTimeTables::Measure (const std::string& name, const Maker& make, int smallBlock, int largeBlock)
{
    auto small = make (smallBlock);
    auto large = make (largeBlock);

    if (small == nullptr || large == nullptr)
        return false;

    auto demo = FastestBlockTimes (*small, DemoPhrase (HostRate), smallBlock);
    Figures figures;
    figures.SlowestBlockMicroseconds = 1.0e6 * *std::max_element (demo.begin(), demo.end());
    // For an even count, nth_element at size / 2 gives the upper of the two middle blocks.
    std::nth_element (demo.begin(), demo.begin() + (long) demo.size() / 2, demo.end());
    figures.MedianBlockMicroseconds = 1.0e6 * demo[demo.size() / 2];
    figures.TenthCosts = TenthCosts (FastestBlockTimes (*large, StruckOnceThenSilence (HostRate), largeBlock), largeBlock);

    for (const auto& workload : PlayedWorkloads)
        figures.PlayedCosts.push_back (CostOf (FastestBlockTimes (*large, workload.second (HostRate), largeBlock), largeBlock));

    // Print reports this last measured large block size for every path.
    LargeBlock = largeBlock;

    // Measuring a name again replaces its figures but keeps its first position in Order.
    if (Measured.count (name) == 0)
        Order.push_back (name);

    Measured[name] = figures;
    return true;
}

void BlockTimeTables::Print() const
{
    if (Order.empty())
        return;

    std::printf ("\nThe demo phrase in 64-sample blocks, each block's fastest of %d passes (microseconds):\n", Passes);
    std::printf ("%-12s %14s %14s\n", "path", "median block", "slowest block");

    for (const auto& name : Order)
        std::printf ("%-12s %14.1f %14.1f\n", name.c_str(), Measured.at (name).MedianBlockMicroseconds,
                     Measured.at (name).SlowestBlockMicroseconds);

    std::printf ("\nPlayed in %d-sample blocks, each block's fastest of %d passes (cpu_per_audio_second):\n%-12s", LargeBlock,
                 Passes, "path");

    for (const auto& workload : PlayedWorkloads)
        std::printf (" %14s", workload.first);

    std::printf ("\n");

    for (const auto& name : Order)
    {
        std::printf ("%-12s", name.c_str());

        for (const double cost : Measured.at (name).PlayedCosts)
            std::printf (" %14.5f", cost);

        std::printf ("\n");
    }

    std::printf ("\nEight keys struck at 0 s, released at 0.4 s, then silence: cpu_per_audio_second of each "
                 "tenth of a second\n%-8s", "from (s)");

    for (const auto& name : Order)
        std::printf (" %12s", name.c_str());

    std::printf ("\n");

    // Rows follow the first path's tenths; a path with fewer tenths prints 0 for the missing ones.
    for (size_t tenth = 0; tenth < Measured.at (Order.front()).TenthCosts.size(); ++tenth)
    {
        std::printf ("%-8.1f", 0.1 * (double) tenth);

        for (const auto& name : Order)
        {
            const auto& costs = Measured.at (name).TenthCosts;
            std::printf (" %12.5f", tenth < costs.size() ? costs[tenth] : 0.0);
        }

        std::printf ("\n");
    }
}
} // namespace gorlan::bench
