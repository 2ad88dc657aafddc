/*
 * Lets a WAV writer stream to a descriptor that cannot seek. Bytes are buffered until the data
 * chunk's header has arrived; then the RIFF and data sizes are set to unknownSize and the header
 * goes out, and later bytes pass straight through. A seek back to an earlier position, as when
 * sizes are patched, makes further writes be accepted and dropped, while getPosition keeps
 * reporting the bytes counted.
 */
#include "StreamedWav.h"

#include <cstring>
#include <optional>

namespace gorlan::render
{
namespace
{
constexpr size_t riffHeaderSize = 12;
constexpr size_t chunkHeaderSize = 8;
constexpr juce::uint32 unknownSize = 0xffffffff;

void setSize (juce::MemoryBlock& block, size_t offset, juce::uint32 size)
{
    auto* bytes = static_cast<juce::uint8*> (block.getData()) + offset;

    // Stores the size little-endian, lowest byte first.
    for (int i = 0; i < 4; ++i)
        bytes[i] = (juce::uint8) (size >> (8 * i));
}

// Where the data chunk's size field sits once the header holds the data chunk's header.
std::optional<size_t> dataSizeOffset (const juce::MemoryBlock& header)
{
    const auto* bytes = static_cast<const char*> (header.getData());

    // Walks chunks from after the 12-byte RIFF header and stops when the next chunk header is
    // incomplete, so a partial header yields none and more bytes are awaited.
    for (size_t chunk = riffHeaderSize; chunk + chunkHeaderSize <= header.getSize();)
    {
        if (std::memcmp (bytes + chunk, "data", 4) == 0)
            return chunk + 4;

        const auto length = juce::ByteOrder::littleEndianInt (bytes + chunk + 4);
        // Chunks are padded to an even length.
        chunk += chunkHeaderSize + length + (length & 1);
    }

    return std::nullopt;
}
} // namespace

StreamedWav::StreamedWav (int fileDescriptor) : output (fileDescriptor) {}

bool StreamedWav::write (const void* data, size_t numBytes)
{
    // Writes after a seek back are reported as successful, send nothing and leave the position
    // unchanged.
    if (rewriting)
        return true;

    position += (juce::int64) numBytes;

    if (headerSent)
        return output.write (data, numBytes);

    header.append (data, numBytes);
    return sendHeaderOnceComplete();
}

bool StreamedWav::setPosition (juce::int64 newPosition)
{
    // Seeking to the current position resumes normal writing; a seek succeeds only for positions
    // not past the bytes written.
    rewriting = newPosition != position;
    return newPosition <= position;
}

juce::int64 StreamedWav::getPosition()
{
    return position;
}

bool StreamedWav::sendHeaderOnceComplete()
{
    const auto sizeOffset = dataSizeOffset (header);

    if (! sizeOffset.has_value())
        return true;

    setSize (header, 4, unknownSize);
    setSize (header, *sizeOffset, unknownSize);
    headerSent = true;
    // The buffer may already hold sample bytes past the data chunk header, and they go out with
    // it.
    return output.write (header.getData(), header.getSize());
}
} // namespace gorlan::render
