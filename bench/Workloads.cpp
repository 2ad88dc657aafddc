/*
 * Builds looping MIDI timelines for the benchmark and reads them out block by block. Each builder
 * places note events at sample positions for the given rate. Finished then sorts them and rounds
 * the length up to whole 512-sample blocks. EventsIn copies one block's events into a MidiBuffer,
 * wrapping to the timeline's start at its end.
 */
#include "Workloads.h"

#include "DemoPhrase.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace gorlan::bench
{
namespace
{
const std::array<int, 8> EightKeys { 36, 40, 43, 47, 48, 52, 55, 59 };

// Rounds to the nearest sample: 0.8 s at 48000 Hz is sample 38400.
int SampleAt (double seconds, double sampleRate) { return (int) std::lround (seconds * sampleRate); }

void AddNote (Timeline& timeline, double sampleRate, int key, double start, double length, int velocity = 100)
{
    timeline.Events.emplace_back (SampleAt (start, sampleRate), juce::MidiMessage::noteOn (1, key, (juce::uint8) velocity));
    timeline.Events.emplace_back (SampleAt (start + length, sampleRate), juce::MidiMessage::noteOff (1, key));
}

// Sorted, and as long as whole blocks of every size the benchmark plays, so that every pass
// starts at a block's start.
Timeline Finished (Timeline timeline, double seconds, double sampleRate)
{
    constexpr int LongestBlock = 512;
    // The stable sort keeps events on the same sample in the order they were added.
    std::stable_sort (timeline.Events.begin(), timeline.Events.end(),
                      [] (const auto& a, const auto& b) { return a.first < b.first; });
    // OneVoiceLine's 2.0 s at 48000 Hz is 96000 samples, 187.5 blocks, so Length becomes 188 × 512
    // = 96256; 64-sample blocks also divide it.
    timeline.Length = (SampleAt (seconds, sampleRate) + LongestBlock - 1) / LongestBlock * LongestBlock;
    return timeline;
}
} // namespace

void Timeline::EventsIn (juce::int64 start, int blockSize, juce::MidiBuffer& midi) const
{
    // A block that crosses the timeline's end is split into pieces, each within one pass.
    for (int offset = 0; offset < blockSize;)
    {
        // Length must be above zero, or the modulo divides by zero.
        const auto position = (int) ((start + offset) % Length);
        // With Length 96256, start 96000 and a 512-sample block, the first piece is 256 samples,
        // and the second starts at position 0 at offset 256.
        const int span = std::min (blockSize - offset, Length - position);

        for (const auto& [at, message] : Events)
            if (at >= position && at < position + span)
                midi.addEvent (message, offset + at - position);

        offset += span;
    }
}

Timeline DemoPhrase (double sampleRate)
{
    Timeline timeline;
    double end = 0;

    for (const auto* event : render::DemoPhraseInSeconds())
    {
        // Timestamps are read as seconds; end is the latest one.
        end = std::max (end, event->message.getTimeStamp());
        timeline.Events.emplace_back (SampleAt (event->message.getTimeStamp(), sampleRate), event->message);
    }

    return Finished (timeline, end + 1.0, sampleRate);
}

Timeline StruckKeys (double sampleRate)
{
    Timeline timeline;

    // Strikes start at 0, 0.8 and 1.6 s, so the last is released at 2.0 s, 0.4 s before the loop
    // restarts.
    for (int strike = 0; strike < 3; ++strike)
        for (const int key : EightKeys)
            AddNote (timeline, sampleRate, key + strike, 0.8 * strike, 0.4);

    return Finished (timeline, 2.4, sampleRate);
}

Timeline StruckOnceThenSilence (double sampleRate)
{
    Timeline timeline;

    for (const int key : EightKeys)
        AddNote (timeline, sampleRate, key, 0.0, 0.4);

    // 3.2 s is exactly 300 blocks of 512 at 48000 Hz, so no rounding pads the silence.
    return Finished (timeline, 3.2, sampleRate);
}

Timeline OneVoiceLine (double sampleRate)
{
    constexpr std::array<int, 8> line { 33, 33, 45, 33, 40, 33, 45, 40 };
    Timeline timeline;

    for (size_t step = 0; step < line.size(); ++step)
        AddNote (timeline, sampleRate, line[step], 0.25 * (double) step, 0.18, step % 2 == 0 ? 104 : 84);

    return Finished (timeline, 2.0, sampleRate);
}
} // namespace gorlan::bench
