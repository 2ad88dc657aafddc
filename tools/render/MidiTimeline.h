#pragma once

#include "MergedMidiEvents.h"

#include <memory>

namespace gorlan::render
{
// A channel message at its time in seconds.
struct TimedMidiEvent
{
    double Seconds = 0.0;
    PlayedMidiEvent Event;
};

// A type 0 or 1 Standard MIDI File as it is played: every track merged into one time-ordered
// stream of channel messages (MergedMidiEvents), with the notes and pedals still held where the
// file ends released there (a note that starts at the very end, one second later). The whole file
// is read and checked once when it is made; the events are then read again as they are played,
// so memory does not grow with the number of events.
class MidiTimeline
{
public:
    // Throws RenderError naming the place of the first fault.
    MidiTimeline (juce::MemoryBlock fileData, const juce::String& sourceName);

    const juce::String& Name() const noexcept { return File->Name(); }

    // The last event of the file (meta events too) or the last release added.
    double EndSeconds() const noexcept { return End; }

    bool HasNotes() const noexcept { return NoteOns > 0; }

    // Whether some note lasts: is still held after the instant it starts (by its key or a pedal).
    // False when every note ends where it starts.
    bool NotesLast() const noexcept { return ANoteLasts; }

    // The events in the order they are played. Valid while the timeline lives.
    class Events
    {
    public:
        explicit Events (const MidiTimeline& timeline);

        // The next event, or false after the last.
        bool Next (TimedMidiEvent& event);

    private:
        const MidiTimeline& Timeline;
        MergedMidiEvents Merged;
        std::vector<PlayedMidiEvent> Instant;
        double InstantSeconds = 0.0;
        size_t NextInInstant = 0;
        size_t NextRelease = 0;
        bool FileDone = false;
    };

    Events ReadEvents() const { return Events (*this); }

private:
    std::unique_ptr<StandardMidiFile> File;
    std::vector<TimedMidiEvent> Releases;
    double End = 0.0;
    juce::int64 NoteOns = 0;
    bool ANoteLasts = false;
};

// Reads a MIDI file of at most MostMidiFileBytes, or standard input for "-".
MidiTimeline LoadMidiFile (const juce::File& file);
MidiTimeline LoadMidiFromStandardInput();

constexpr size_t MostMidiFileBytes = 16 * 1024 * 1024;
} // namespace gorlan::render
