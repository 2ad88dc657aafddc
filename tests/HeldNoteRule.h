#pragma once

// The rule by which a block admits MIDI, written out on its own so tests and fuzzers can check
// the processor's outgoing events against it.

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <vector>

using EventBytes = std::vector<juce::uint8>;

inline std::vector<EventBytes> BytesOfEvents (const juce::MidiBuffer& midi)
{
    std::vector<EventBytes> events;

    for (const auto event : midi)
        events.emplace_back (event.data, event.data + event.numBytes);

    return events;
}

// The events that pass, in arrival order, when heldKeys keys are down as the block starts:
// a note-off, or a note-on without velocity, passes and releases a key (never fewer than none);
// a note-on passes while fewer than heldKeyLimit keys are down and holds one more; anything
// else passes.
inline std::vector<EventBytes> EventsPassingTheHeldKeyLimit (const juce::MidiBuffer& arriving, int heldKeys,
                                                             int heldKeyLimit)
{
    std::vector<EventBytes> passing;

    for (const auto& bytes : BytesOfEvents (arriving))
    {
        const int status = bytes[0] & 0xf0;
        const int velocity = bytes.size() > 2 ? bytes[2] : 0;

        if (status == 0x90 && velocity > 0)
        {
            if (heldKeys >= heldKeyLimit)
                continue;

            ++heldKeys;
        }
        else if (status == 0x80 || status == 0x90)
        {
            heldKeys = std::max (0, heldKeys - 1);
        }

        passing.push_back (bytes);
    }

    return passing;
}
