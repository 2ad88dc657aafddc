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
        size_t offset = 0; // where the track's events start, in the file's bytes
        size_t size = 0;
    };

    // Throws RenderError naming the fault: not MIDI, a type other than 0 or 1, a time division
    // that gives a tick no length (or an SMPTE rate other than 24, 25, 29.97 and 30 frames a
    // second), a chunk running past the end, or more track chunks than a header can count.
    StandardMidiFile (juce::MemoryBlock fileData, const juce::String& sourceName);

    const juce::String& name() const noexcept { return sourceName; }
    const juce::uint8* bytes() const noexcept { return static_cast<const juce::uint8*> (data.getData()); }
    const std::vector<Track>& tracks() const noexcept { return trackChunks; }

    // Seconds a tick lasts: with a tempo (microseconds a quarter note) for a file counting ticks
    // a quarter note; an SMPTE file's ticks have a fixed length and ignore the tempo.
    double secondsPerTick (juce::uint32 microsecondsPerQuarter) const noexcept;
    bool countsSmpteFrames() const noexcept { return ticksPerSecond > 0.0; }

    static constexpr size_t mostTracks = 65535; // what the header's track count can say

private:
    void readHeader (const juce::uint8* fields);

    juce::MemoryBlock data;
    juce::String sourceName;
    std::vector<Track> trackChunks;
    int ticksPerQuarter = 0;
    double ticksPerSecond = 0.0; // SMPTE time
};
} // namespace gorlan::render
