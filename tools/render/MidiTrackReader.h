#pragma once

#include "StandardMidiFile.h"

namespace gorlan::render
{
// One event of a track as the file holds it.
struct MidiFileEvent
{
    enum class Kind : juce::uint8
    {
        Channel,    // a channel message: bytes and size hold it
        Tempo,      // tempo holds the microseconds a quarter note
        EndOfTrack,
        Other       // every other meta event, and SysEx: they take time but play nothing here
    };

    juce::uint64 Tick = 0;
    Kind Kind = Kind::Other;
    juce::uint8 Size = 0;
    juce::uint8 Bytes[3] {};
    juce::uint32 Tempo = 0;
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
    bool Next (MidiFileEvent& event);

private:
    [[noreturn]] void Fail (size_t at, const juce::String& what) const;
    juce::uint8 ByteAt (size_t at, const char* runningPast) const;
    juce::uint32 ReadVariableLength (const char* what);
    void ReadChannelMessage (juce::uint8 status, MidiFileEvent& event);
    void ReadMeta (MidiFileEvent& event);
    void SkipSysEx (juce::uint8 status);

    const StandardMidiFile& File;
    const juce::uint8* Bytes;
    size_t Position, End;
    int TrackNumber;
    juce::uint8 RunningStatus = 0;
    juce::uint64 Ticks = 0;
    bool Ended = false;
};
} // namespace gorlan::render
