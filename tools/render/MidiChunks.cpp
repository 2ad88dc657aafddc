/*
 * Turns the bytes of a MIDI file, bare or inside an RMID RIFF wrapper, into a bare MThd chunk
 * followed only by MTrk chunks. ChunkReader walks chunks from a read position, checking each
 * header and length against the remaining data before handing out the chunk's start.
 * unwrapRiffMidi uses it with little-endian sizes to find the RIFF data chunk, and
 * headerAndTracksOnly uses it with big-endian sizes to copy track chunks behind a rebuilt header.
 */
#include "MidiChunks.h"

#include "RenderError.h"

namespace gorlan::render
{
namespace
{
// Four type characters followed by a four-byte length.
constexpr size_t chunkHeaderSize = 8;
// Format, track count and time division, two bytes each.
constexpr juce::uint32 headerFieldsSize = 6;

// The four characters naming a chunk, any that are not printable shown as '?'.
juce::String chunkType (const juce::uint8* bytes)
{
    juce::String type;

    for (int i = 0; i < 4; ++i)
        type += (bytes[i] >= 0x20 && bytes[i] < 0x7f) ? (juce::juce_wchar) bytes[i] : (juce::juce_wchar) '?';

    return type;
}

class ChunkReader
{
public:
    enum class Sizes { bigEndian, littleEndian }; // MIDI chunks, RIFF chunks

    ChunkReader (const juce::MemoryBlock& data, const juce::String& name, Sizes sizesToRead = Sizes::bigEndian)
        : bytes (static_cast<const juce::uint8*> (data.getData())), size (data.getSize()), sourceName (name),
          sizes (sizesToRead) {}

    bool atEnd() const { return position >= size; }

    // Type and size of the next chunk; its data then starts at dataAt().
    std::pair<juce::String, juce::uint32> nextChunk()
    {
        // Compared as a remaining count, so a position near the end cannot wrap an addition.
        if (size - position < chunkHeaderSize)
            throw RenderError (sourceName + ": the file is cut short (a chunk header is incomplete)");

        const auto type = chunkType (bytes + position);
        const auto* lengthBytes = bytes + position + 4;
        const auto length = sizes == Sizes::bigEndian ? juce::ByteOrder::bigEndianInt (lengthBytes)
                                                      : juce::ByteOrder::littleEndianInt (lengthBytes);
        position += chunkHeaderSize;

        // Measured against the bytes left after the header, so a bogus 32-bit length is refused
        // before any read.
        if (length > size - position)
            throw RenderError (sourceName + ": the file is cut short (its '" + type + "' chunk runs past the end)");

        return { type, length };
    }

    const juce::uint8* dataAt() const { return bytes + position; }
    void skip (size_t length) { position += length; }

private:
    const juce::uint8* bytes;
    size_t size;
    size_t position = 0;
    juce::String sourceName;
    Sizes sizes;
};

// Ticks per quarter note, or SMPTE frames per second and ticks per frame when the top bit is set.
void checkTimeDivision (juce::uint16 division, const juce::String& sourceName)
{
    const bool isSmpte = (division & 0x8000) != 0;
    // The high byte holds a negative frame rate, and 256 minus it recovers that rate. Example:
    // division 0xE728 gives 256 - 231 = 25 frames per second and 0x28 = 40 ticks per frame.
    const auto framesPerSecond = 256 - (division >> 8); // the high byte holds it negated
    const bool usable = isSmpte ? (framesPerSecond > 0 && (division & 0xff) > 0) : division > 0;

    if (! usable)
        throw RenderError (sourceName + ": the header's time division (" + juce::String (division)
                           + ") gives no length to a tick");
}

bool startsWith (const juce::MemoryBlock& data, size_t offset, const char* tag)
{
    return data.getSize() >= offset + 4 && std::memcmp (static_cast<const char*> (data.getData()) + offset, tag, 4) == 0;
}

// An RMID file carries the MIDI file as the data chunk of a RIFF container.
juce::MemoryBlock unwrapRiffMidi (const juce::MemoryBlock& data, const juce::String& sourceName)
{
    constexpr size_t riffHeaderSize = 12;

    // Data without both RIFF tags is returned unchanged and treated as a bare MIDI file.
    if (! startsWith (data, 0, "RIFF") || ! startsWith (data, 8, "RMID"))
        return data;

    // The 12 bytes skipped are the RIFF tag, its size and the RMID tag; the RIFF size field is not
    // consulted, and chunks are read to the end of the data.
    juce::MemoryBlock contents (static_cast<const char*> (data.getData()) + riffHeaderSize, data.getSize() - riffHeaderSize);
    ChunkReader reader (contents, sourceName, ChunkReader::Sizes::littleEndian);

    while (! reader.atEnd())
    {
        const auto [type, length] = reader.nextChunk();

        if (type == "data")
            return { reader.dataAt(), length };

        // RIFF chunks are padded to an even length, so an odd length skips one extra byte.
        reader.skip ((size_t) length + (length & 1));
    }

    // No data chunk yields an empty block, which the caller then rejects as not a Standard MIDI
    // File.
    return {};
}

void writeChunk (juce::MemoryOutputStream& out, const char* type, const void* data, size_t length)
{
    out.write (type, 4);
    out.writeIntBigEndian ((int) length);
    out.write (data, length);
}
} // namespace

juce::MemoryBlock headerAndTracksOnly (const juce::MemoryBlock& wholeFile, const juce::String& sourceName)
{
    const auto notMidi = [&] { return RenderError (sourceName + ": not a Standard MIDI File"); };
    const auto fileData = unwrapRiffMidi (wholeFile, sourceName);

    if (fileData.getSize() < 4 || std::memcmp (fileData.getData(), "MThd", 4) != 0)
        throw notMidi();

    ChunkReader reader (fileData, sourceName);
    // The first chunk is the header, since MThd was just checked at offset 0.
    const auto headerLength = reader.nextChunk().second;

    if (headerLength < headerFieldsSize)
        throw notMidi();

    juce::uint8 headerFields[headerFieldsSize];
    // Only the first six bytes are kept; any longer header is dropped by skipping its full length.
    std::memcpy (headerFields, reader.dataAt(), headerFieldsSize);
    reader.skip (headerLength);
    // The time division is the last two of the six header bytes.
    checkTimeDivision (juce::ByteOrder::bigEndianShort (headerFields + 4), sourceName);

    juce::MemoryOutputStream tracks;
    int trackCount = 0;

    while (! reader.atEnd())
    {
        const auto [type, length] = reader.nextChunk();

        if (type == "MTrk")
        {
            writeChunk (tracks, "MTrk", reader.dataAt(), length);
            ++trackCount;
        }

        // Chunks of every type, kept or not, are skipped by their stated length; unlike RIFF, MIDI
        // chunks carry no padding.
        reader.skip (length);
    }

    // The track count the header gives is replaced by the number of track chunks found.
    headerFields[2] = (juce::uint8) (trackCount >> 8);
    headerFields[3] = (juce::uint8) (trackCount & 0xff);
    juce::MemoryOutputStream rebuilt;
    writeChunk (rebuilt, "MThd", headerFields, headerFieldsSize);
    rebuilt << tracks.getMemoryBlock();
    return rebuilt.getMemoryBlock();
}
} // namespace gorlan::render
