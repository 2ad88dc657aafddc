#pragma once

#include <juce_core/juce_core.h>
#include <vector>

namespace gorlan::render
{
// The container of a Standard MIDI File (or of an RMID file, which wraps one in RIFF): its header
// and where its track chunks lie. Chunks of other types are skipped and header bytes past the
// first six ignored, as a reader of the format must. Only type 0 and 1 files are taken.
class StandardMidiFile
{
public:
    struct Track
    {
        size_t Offset = 0; // where the track's events start, in the file's bytes
        size_t Size = 0;
    };

    // Throws RenderError naming the fault: not MIDI, a type other than 0 or 1, a time division
    // that gives a tick no length (or an SMPTE rate other than 24, 25, 29.97 and 30 frames a
    // second), a chunk running past the end, or more track chunks than a header can count.
    StandardMidiFile (juce::MemoryBlock fileData, const juce::String& sourceName);

    const juce::String& Name() const noexcept { return SourceName; }
    const juce::uint8* Bytes() const noexcept { return static_cast<const juce::uint8*> (Data.getData()); }
    const std::vector<Track>& Tracks() const noexcept { return TrackChunks; }

    // Seconds a tick lasts: with a tempo (microseconds a quarter note) for a file counting ticks
    // a quarter note; an SMPTE file's ticks have a fixed length and ignore the tempo.
    double SecondsPerTick (juce::uint32 microsecondsPerQuarter) const noexcept;
    bool CountsSmpteFrames() const noexcept { return TicksPerSecond > 0.0; }

    static constexpr size_t MostTracks = 65535; // what the header's track count can say

private:
    void ReadHeader (const juce::uint8* fields);

    juce::MemoryBlock Data;
    juce::String SourceName;
    std::vector<Track> TrackChunks;
    int TicksPerQuarter = 0;
    double TicksPerSecond = 0.0; // SMPTE time
};
} // namespace gorlan::render
