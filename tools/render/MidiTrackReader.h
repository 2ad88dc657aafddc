#pragma once

#include "StandardMidiFile.h"

namespace gorlan::render
{
// One event of a track as the file holds it.
struct MidiFileEvent
{
    enum class Kind : juce::uint8
    {
        channel,    // a channel message: bytes and size hold it
        tempo,      // tempo holds the microseconds a quarter note
        endOfTrack,
        other       // every other meta event, and SysEx: they take time but play nothing here
    };

    juce::uint64 tick = 0;
    Kind kind = Kind::other;
    juce::uint8 size = 0;
    juce::uint8 bytes[3] {};
    juce::uint32 tempo = 0;
};

// Reads one track chunk event by event, by the Standard MIDI File rules: delta-times of up to four
// bytes, running status for channel messages, SysEx (F0) and escape (F7) events skipped by their
// variable-length size, meta events checked against the length their type takes. A fault is
// refused with one line naming the file, the track and the byte where it lies.
class MidiTrackReader
{
public:
    MidiTrackReader (const StandardMidiFile& file, size_t trackIndex);

    // The next event; false once the track has ended (at its end-of-track event, or at its last
    // byte when it has none). Throws RenderError at a fault.
    bool next (MidiFileEvent& event);

private:
    [[noreturn]] void fail (size_t at, const juce::String& what) const;
    juce::uint8 byteAt (size_t at, const char* runningPast) const;
    juce::uint32 readVariableLength (const char* what);
    void readChannelMessage (juce::uint8 status, MidiFileEvent& event);
    void readMeta (MidiFileEvent& event);
    void skipSysEx (juce::uint8 status);

    const StandardMidiFile& file;
    const juce::uint8* bytes;
    size_t position, end;
    int trackNumber;
    juce::uint8 runningStatus = 0;
    juce::uint64 ticks = 0;
    bool ended = false;
};
} // namespace gorlan::render
