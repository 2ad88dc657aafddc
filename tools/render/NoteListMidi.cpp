/*
 * Builds a MIDI file in memory from a list of notes. Each note is checked, then becomes a note-on
 * and a note-off on channel 1 at tick times. The sequence is sorted and written as one track with
 * no tempo event, so readers assume the default 120 beats a minute.
 */
#include "NoteListMidi.h"

#include "RenderError.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <cmath>

namespace gorlan::render
{
namespace
{
constexpr int TicksPerBeat = 24000;
// At 120 beats a minute a beat lasts half a second, so 48000 ticks a second: a note at 0.25 s
// lasting 0.5 s has its note-on at tick 12000 and its note-off at 36000.
constexpr double TicksPerSecond = TicksPerBeat * 2.0; // 120 beats a minute, MIDI's own default
constexpr double LongestSeconds = 24.0 * 3600.0;

void CheckNote (const JobNote& note, size_t index, const juce::String& name)
{
    const auto fault = [&] (const juce::String& reason)
    {
        return RenderError (name + ": note " + juce::String ((juce::int64) index + 1) + ": " + reason);
    };

    if (! std::isfinite (note.StartSeconds) || note.StartSeconds < 0.0 || note.StartSeconds > LongestSeconds)
        throw fault ("the start must be from 0 to 86400 seconds, got " + juce::String (note.StartSeconds));

    if (! std::isfinite (note.LengthSeconds) || note.LengthSeconds < 0.0 || note.LengthSeconds > LongestSeconds)
        throw fault ("the length must be from 0 to 86400 seconds, got " + juce::String (note.LengthSeconds));

    if (note.Key < 0 || note.Key > 127)
        throw fault ("the key must be from 0 to 127, got " + juce::String (note.Key));

    // Starts at 1 because a note-on of velocity 0 reads as a note-off.
    if (note.Velocity < 1 || note.Velocity > 127)
        throw fault ("the velocity must be from 1 to 127, got " + juce::String (note.Velocity));
}

double Ticks (double seconds) { return std::round (seconds * TicksPerSecond); }
} // namespace

juce::MemoryBlock NoteListMidi (const std::vector<JobNote>& notes, const juce::String& name)
{
    juce::MidiMessageSequence track;

    for (size_t i = 0; i < notes.size(); ++i)
    {
        const auto& note = notes[i];
        CheckNote (note, i, name);
        track.addEvent (juce::MidiMessage::noteOn (1, note.Key, (juce::uint8) note.Velocity), Ticks (note.StartSeconds));
        track.addEvent (juce::MidiMessage::noteOff (1, note.Key), Ticks (note.StartSeconds + note.LengthSeconds));
    }

    track.sort();
    track.updateMatchedPairs();
    juce::MidiFile file;
    file.setTicksPerQuarterNote (TicksPerBeat);
    file.addTrack (track);

    juce::MemoryOutputStream bytes;
    file.writeTo (bytes, 0);
    return bytes.getMemoryBlock();
}
} // namespace gorlan::render
