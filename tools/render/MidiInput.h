#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace gorlan::render
{
// Every track of a MIDI file merged into one time-ordered list, in seconds.
struct MidiTimeline
{
    juce::MidiMessageSequence events; // no meta events; every note ends by endSeconds
    double endSeconds = 0.0;          // the last event of the file or the last release added
};

enum class WithoutNotes { refuse, allow };

// Throws RenderError when the data is not a type 0 or 1 Standard MIDI File, or when it has
// no note and that is refused.
MidiTimeline readMidiTimeline (const juce::MemoryBlock& fileData, const juce::String& sourceName,
                               WithoutNotes withoutNotes = WithoutNotes::refuse);

MidiTimeline loadMidiFile (const juce::File& file, WithoutNotes withoutNotes = WithoutNotes::refuse);
} // namespace gorlan::render
