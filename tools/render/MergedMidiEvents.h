#pragma once

#include "MidiTrackReader.h"

#include <array>
#include <vector>

namespace gorlan::render
{
// A channel message as it is played.
struct PlayedMidiEvent
{
    juce::uint8 Bytes[3] {};
    juce::uint8 Size = 0;

    bool IsNoteOn() const noexcept  { return (Bytes[0] & 0xf0) == 0x90 && Bytes[2] > 0; }
    bool IsNoteOff() const noexcept { return (Bytes[0] & 0xf0) == 0x80 || ((Bytes[0] & 0xf0) == 0x90 && Bytes[2] == 0); }
    int Channel() const noexcept    { return Bytes[0] & 0x0f; }
    int Key() const noexcept        { return (Bytes[0] & 0x0f) * 128 + Bytes[1]; } // channel and note, 0 … 2047
};

// Every track of a file merged into one time-ordered stream of channel messages, read as it is
// played rather than held: memory does not grow with the file. Ticks become seconds through the
// tempo map (the tempo events of every track) or the SMPTE rate. At one instant the events come
// in track order and, within a track, in file order, with two rules for notes of one key:
// - the note-offs that end notes already held come first, then the note-ons, then the offs left
//   over, which end notes that begin at that instant (zero-length notes);
// - within a track, a note-on of a key the track already holds ends the earlier note first.
class MergedMidiEvents
{
public:
    explicit MergedMidiEvents (const StandardMidiFile& file);

    // The next instant that has events: its time and its channel messages in the order they are
    // played (possibly none, when only meta or SysEx events fall there). False after the last.
    // Throws RenderError at a fault in the file, or when the instant holds too many events.
    bool NextInstant (double& seconds, std::vector<PlayedMidiEvent>& events);

    static constexpr int NumKeys = 16 * 128;

    // More channel messages than this at one instant are refused: more than every key, pedal and
    // controller of all sixteen channels could ask for at once, and what the plug-in formats pass
    // a block at a time. It keeps the memory an instant takes bounded.
    static constexpr size_t MostEventsAtOneInstant = 65536;

    // How many notes of each key are held, across all tracks, after the last instant returned.
    const std::array<int, NumKeys>& HeldNotes() const noexcept { return Held; }

    // How many notes are held in all, after the last instant returned.
    int TotalHeld() const noexcept { return HeldInAll; }

private:
    struct TrackCursor
    {
        MidiTrackReader Reader;
        MidiFileEvent Pending;
        bool HasEvent = false;
    };

    // A track's held-note count and whether its last note-on is still open, for the keys that
    // have either (a sorted list: a track rarely holds more than a few keys).
    class TrackKeys
    {
    public:
        int Count (int key) const noexcept;
        bool IsOpen (int key) const noexcept;
        void Set (int key, int count, bool open);

    private:
        std::vector<juce::uint32> Entries; // key << 8 | open << 7 | count (at most 127)
    };

    bool LaterThan (size_t trackA, size_t trackB) const noexcept;
    [[noreturn]] void RefuseCrowdedInstant (juce::uint64 tick) const;
    void ReadTrackAtTick (size_t track, juce::uint64 tick, std::vector<PlayedMidiEvent>& events);
    double SecondsAt (juce::uint64 tick);

    const StandardMidiFile& File;
    std::vector<TrackCursor> Cursors;
    std::vector<size_t> Queue; // cursors with events left, as a heap by (tick, track)
    std::vector<TrackKeys> TrackKeys;
    std::array<int, NumKeys> Held {};
    int HeldInAll = 0;
    std::vector<juce::uint32> NoteSlots;
    std::vector<PlayedMidiEvent> KeyOns, KeyOffs;
    std::vector<PlayedMidiEvent> TrackEvents;

    juce::uint64 TempoTick = 0;
    double TempoSeconds = 0.0;
    juce::uint32 Tempo = 500000; // 120 beats a minute until a tempo event says otherwise
    juce::uint32 NextTempo = 500000;
};
} // namespace gorlan::render
