#pragma once

#include "MergedMidiEvents.h"

#include <memory>

namespace gorlan::render
{
// A channel message at its time in seconds.
struct TimedMidiEvent
{
    double seconds = 0.0;
    PlayedMidiEvent event;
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

    const juce::String& name() const noexcept { return file->name(); }

    // The last event of the file (meta events too) or the last release added.
    double endSeconds() const noexcept { return end; }

    bool hasNotes() const noexcept { return noteOns > 0; }

    // Whether some note lasts: is still held after the instant it starts (by its key or a pedal).
    // False when every note ends where it starts.
    bool notesLast() const noexcept { return aNoteLasts; }

    // The events in the order they are played. Valid while the timeline lives.
    class Events
    {
    public:
        explicit Events (const MidiTimeline& timeline);

        // The next event, or false after the last.
        bool next (TimedMidiEvent& event);

    private:
        const MidiTimeline& timeline;
        MergedMidiEvents merged;
        std::vector<PlayedMidiEvent> instant;
        double instantSeconds = 0.0;
        size_t nextInInstant = 0;
        size_t nextRelease = 0;
        bool fileDone = false;
    };

    Events events() const { return Events (*this); }

private:
    std::unique_ptr<StandardMidiFile> file;
    std::vector<TimedMidiEvent> releases;
    double end = 0.0;
    juce::int64 noteOns = 0;
    bool aNoteLasts = false;
};

// Reads a MIDI file of at most mostMidiFileBytes, or standard input for "-".
MidiTimeline loadMidiFile (const juce::File& file);
MidiTimeline loadMidiFromStandardInput();

constexpr size_t mostMidiFileBytes = 16 * 1024 * 1024;
} // namespace gorlan::render
