#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <utility>
#include <vector>

namespace gorlan::bench
{
// MIDI on the host's timeline, played over and over: events at sample positions within Length.
struct Timeline
{
    std::vector<std::pair<int, juce::MidiMessage>> Events;
    int Length = 0;

    // The events of the block starting at sample start (counted from the first pass), placed
    // within it; the timeline starts again where it ends.
    void EventsIn (juce::int64 start, int blockSize, juce::MidiBuffer& midi) const;
};

// The renderer's demo phrase (a bass line, chord stabs, a pitch bend and a modulation-wheel
// swell), with a second of silence after it for the tails.
Timeline DemoPhrase (double sampleRate);

// Eight keys struck every 0.8 s and held 0.4 s, shifted up a semitone from strike to strike, three
// strikes in a cycle.
Timeline StruckKeys (double sampleRate);

// One strike of the eight keys, held 0.4 s, then silence up to 3.2 s: each tenth of a second shows
// what the attack, the held keys, the release and the rest after the tails cost.
Timeline StruckOnceThenSilence (double sampleRate);

// A bass line of short notes, one key at a time: eighths at 120 beats a minute, held 0.18 s.
Timeline OneVoiceLine (double sampleRate);
} // namespace gorlan::bench
