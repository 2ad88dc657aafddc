#pragma once

#include "MidiTrackReader.h"

#include <array>
#include <vector>

namespace gorlan::render
{
// A channel message as it is played.
struct PlayedMidiEvent
{
    juce::uint8 bytes[3] {};
    juce::uint8 size = 0;

    bool isNoteOn() const noexcept  { return (bytes[0] & 0xf0) == 0x90 && bytes[2] > 0; }
    bool isNoteOff() const noexcept { return (bytes[0] & 0xf0) == 0x80 || ((bytes[0] & 0xf0) == 0x90 && bytes[2] == 0); }
    int channel() const noexcept    { return bytes[0] & 0x0f; }
    int key() const noexcept        { return (bytes[0] & 0x0f) * 128 + bytes[1]; } // channel and note, 0 … 2047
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
    bool nextInstant (double& seconds, std::vector<PlayedMidiEvent>& events);

    static constexpr int numKeys = 16 * 128;

    // More channel messages than this at one instant are refused: more than every key, pedal and
    // controller of all sixteen channels could ask for at once, and what the plug-in formats pass
    // a block at a time. It keeps the memory an instant takes bounded.
    static constexpr size_t mostEventsAtOneInstant = 65536;

    // How many notes of each key are held, across all tracks, after the last instant returned.
    const std::array<int, numKeys>& heldNotes() const noexcept { return held; }

    // How many notes are held in all, after the last instant returned.
    int totalHeld() const noexcept { return heldInAll; }

private:
    struct TrackCursor
    {
        MidiTrackReader reader;
        MidiFileEvent pending;
        bool hasEvent = false;
    };

    // A track's held-note count and whether its last note-on is still open, for the keys that
    // have either (a sorted list: a track rarely holds more than a few keys).
    class TrackKeys
    {
    public:
        int count (int key) const noexcept;
        bool isOpen (int key) const noexcept;
        void set (int key, int count, bool open);

    private:
        std::vector<juce::uint32> entries; // key << 8 | open << 7 | count (at most 127)
    };

    bool laterThan (size_t trackA, size_t trackB) const noexcept;
    [[noreturn]] void refuseCrowdedInstant (juce::uint64 tick) const;
    void readTrackAtTick (size_t track, juce::uint64 tick, std::vector<PlayedMidiEvent>& events);
    double secondsAt (juce::uint64 tick);

    const StandardMidiFile& file;
    std::vector<TrackCursor> cursors;
    std::vector<size_t> queue; // cursors with events left, as a heap by (tick, track)
    std::vector<TrackKeys> trackKeys;
    std::array<int, numKeys> held {};
    int heldInAll = 0;
    std::vector<juce::uint32> noteSlots;
    std::vector<PlayedMidiEvent> keyOns, keyOffs;
    std::vector<PlayedMidiEvent> trackEvents;

    juce::uint64 tempoTick = 0;
    double tempoSeconds = 0.0;
    juce::uint32 tempo = 500000; // 120 beats a minute until a tempo event says otherwise
    juce::uint32 nextTempo = 500000;
};
} // namespace gorlan::render
