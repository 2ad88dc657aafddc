/*
 * Locates the header and track chunks of a Standard MIDI File held in memory, first unwrapping an
 * RMID file's RIFF data chunk. The constructor checks each chunk length against the bytes that
 * remain before using it, records each MTrk chunk's offset and size, and reads the type and time
 * division through ReadHeader. The stored ticks a quarter note or ticks a second then let
 * SecondsPerTick turn ticks into time. Every fault throws a RenderError naming the source.
 */
#include "StandardMidiFile.h"

#include "RenderError.h"

#include <cstdio>
#include <cstring>

namespace gorlan::render
{
namespace
{
constexpr size_t ChunkHeaderSize = 8;
constexpr size_t HeaderFieldsSize = 6;
constexpr size_t RiffHeaderSize = 12;

// The four characters naming a chunk; a byte that is not printable ASCII shows as \xNN.
juce::String ChunkType (const juce::uint8* bytes)
{
    juce::String type;

    for (int i = 0; i < 4; ++i)
    {
        // Backslash and the single quote are escaped as well, since error messages quote the type
        // in single quotes.
        if (bytes[i] >= 0x20 && bytes[i] < 0x7f && bytes[i] != '\\' && bytes[i] != '\'')
        {
            type += (juce::juce_wchar) bytes[i];
        }
        else
        {
            char hex[8];
            std::snprintf (hex, sizeof (hex), "\\x%02X", (unsigned) bytes[i]);
            type += hex;
        }
    }

    return type;
}

bool StartsWith (const juce::uint8* bytes, size_t size, size_t offset, const char* tag)
{
    // Checks the length first, so memcmp never reads past size.
    return size >= offset + 4 && std::memcmp (bytes + offset, tag, 4) == 0;
}

juce::uint32 BigEndian32 (const juce::uint8* p)    { return juce::ByteOrder::bigEndianInt (p); }
juce::uint32 LittleEndian32 (const juce::uint8* p) { return juce::ByteOrder::littleEndianInt (p); }

// Where the MIDI file lies in the data: all of it, or the data chunk of an RMID file.
juce::Range<size_t> MidiPart (const juce::uint8* bytes, size_t size, const juce::String& sourceName)
{
    // An RMID file starts with "RIFF", a 4-byte size, then "RMID" at byte 8; any other data is
    // taken as a bare MIDI file.
    if (! StartsWith (bytes, size, 0, "RIFF") || ! StartsWith (bytes, size, 8, "RMID"))
        return { 0, size };

    for (size_t chunk = RiffHeaderSize; chunk < size;)
    {
        if (size - chunk < ChunkHeaderSize)
            throw RenderError (sourceName + ": the file is cut short (a RIFF chunk header is incomplete)");

        const auto length = (size_t) LittleEndian32 (bytes + chunk + 4);
        const auto start = chunk + ChunkHeaderSize;

        // Compared against the remaining bytes rather than start + length, so a huge length cannot
        // wrap the sum.
        if (length > size - start)
            throw RenderError (sourceName + ": the file is cut short (its RIFF '" + ChunkType (bytes + chunk)
                               + "' chunk runs past the end)");

        if (std::memcmp (bytes + chunk, "data", 4) == 0)
            return { start, start + length };

        // RIFF chunks are padded to an even length: a 5-byte chunk at 12 is followed by the next
        // at 12 + 8 + 5 + 1 = 26.
        chunk = start + length + (length & 1);
    }

    throw RenderError (sourceName + ": an RMID file without a data chunk, so not a Standard MIDI File");
}
} // namespace

StandardMidiFile::StandardMidiFile (juce::MemoryBlock fileData, const juce::String& name)
    : Data (std::move (fileData)), SourceName (name)
{
    const auto* all = Bytes();
    const auto part = MidiPart (all, Data.getSize(), SourceName);
    const auto end = part.getEnd();

    // Bounded by the MIDI part's end, so nothing outside an RMID data chunk is read as MIDI.
    if (! StartsWith (all, end, part.getStart(), "MThd"))
        throw RenderError (SourceName + ": not a Standard MIDI File");

    const auto fields = part.getStart() + ChunkHeaderSize;

    // StartsWith proved four bytes present; the length field needs eight.
    if (end < fields)
        throw RenderError (SourceName + ": the file is cut short (its header is incomplete)");

    const auto headerLength = (size_t) BigEndian32 (all + part.getStart() + 4);

    if (headerLength < HeaderFieldsSize)
        throw RenderError (SourceName + ": not a Standard MIDI File (its header is "
                           + juce::String ((juce::int64) headerLength) + " bytes long, not 6 or more)");

    // Header bytes beyond the first six are stepped over through headerLength when the chunks are
    // walked.
    if (headerLength > end - fields)
        throw RenderError (SourceName + ": the file is cut short (its header runs past the end)");

    ReadHeader (all + fields);

    for (size_t chunk = fields + headerLength; chunk < end;)
    {
        if (end - chunk < ChunkHeaderSize)
            throw RenderError (SourceName + ": the file is cut short (a chunk header is incomplete, at byte "
                               + juce::String ((juce::int64) chunk) + ")");

        const auto length = (size_t) BigEndian32 (all + chunk + 4);
        const auto start = chunk + ChunkHeaderSize;

        if (length > end - start)
            throw RenderError (SourceName + ": the file is cut short (its '" + ChunkType (all + chunk)
                               + "' chunk at byte " + juce::String ((juce::int64) chunk) + " runs past the end)");

        if (std::memcmp (all + chunk, "MTrk", 4) == 0)
        {
            // Capped at 65535, the most the header's 16-bit track count can say.
            if (TrackChunks.size() == MostTracks)
                throw RenderError (SourceName + ": more than " + juce::String ((int) MostTracks)
                                   + " track chunks, more than a MIDI file's header can count");

            TrackChunks.push_back ({ start, length });
        }

        // Unlike RIFF, MIDI chunks carry no padding byte.
        chunk = start + length;
    }
}

// The type, the track count (replaced by the track chunks found) and the time division: ticks a
// quarter note, or when the top bit is set the SMPTE frame rate (negated, in the high byte) and
// ticks a frame. -29 stands for 29.97 frames a second (drop-frame).
void StandardMidiFile::ReadHeader (const juce::uint8* fields)
{
    // Reads the type from the first two field bytes; the track count after it is not read.
    const auto type = juce::ByteOrder::bigEndianShort (fields);

    if (type != 0 && type != 1)
        throw RenderError (SourceName + ": MIDI file type " + juce::String (type)
                           + " is not supported (only types 0 and 1)");

    const auto division = juce::ByteOrder::bigEndianShort (fields + 4);

    if ((division & 0x8000) == 0)
    {
        if (division == 0)
            throw RenderError (SourceName + ": the header's time division (0) gives no length to a tick");

        TicksPerQuarter = division;
        return;
    }

    // Takes the high byte as signed: 0xE728 gives 0xE7 = -25 frames a second and 0x28 = 40 ticks a
    // frame, so 25 × 40 = 1000 ticks a second.
    const auto frameRate = (int) (juce::int8) (division >> 8);
    const auto ticksPerFrame = division & 0xff;
    double framesPerSecond = 0.0;

    switch (frameRate)
    {
        case -24: framesPerSecond = 24.0; break;
        case -25: framesPerSecond = 25.0; break;
        case -29: framesPerSecond = 30000.0 / 1001.0; break;
        case -30: framesPerSecond = 30.0; break;
        default:
            throw RenderError (SourceName + ": the header's time division (0x" + juce::String::toHexString ((int) division).toUpperCase()
                               + ") gives " + juce::String (frameRate) + " SMPTE frames a second; "
                               "only -24, -25, -29 (29.97) and -30 are SMPTE rates");
    }

    if (ticksPerFrame == 0)
        throw RenderError (SourceName + ": the header's time division (0x" + juce::String::toHexString ((int) division).toUpperCase()
                           + ") gives no length to a tick (0 ticks a frame)");

    // A non-zero value here is what CountsSmpteFrames tests.
    TicksPerSecond = framesPerSecond * ticksPerFrame;
}

double StandardMidiFile::SecondsPerTick (juce::uint32 microsecondsPerQuarter) const noexcept
{
    if (CountsSmpteFrames())
        return 1.0 / TicksPerSecond;

    // At 500000 microseconds and 480 ticks a quarter note, a tick lasts 0.5 / 480 ≈ 1.04 ms.
    return (double) microsecondsPerQuarter / (1.0e6 * TicksPerQuarter);
}
} // namespace gorlan::render
