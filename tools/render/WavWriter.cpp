#include "WavWriter.h"

#include "DescriptorOutput.h"
#include "RenderError.h"

#include <cstring>
#include <optional>

namespace gorlan::render
{
namespace
{
constexpr juce::int64 largestRiffSize = 0xffffffffLL;
constexpr juce::int64 headerRoom = 256; // JUCE's header is about 100 bytes
constexpr size_t riffHeaderSize = 12;
constexpr size_t chunkHeaderSize = 8;
constexpr juce::uint32 unknownSize = 0xffffffff;

void setSize (juce::MemoryBlock& block, size_t offset, juce::uint32 size)
{
    auto* bytes = static_cast<juce::uint8*> (block.getData()) + offset;

    for (int i = 0; i < 4; ++i)
        bytes[i] = (juce::uint8) (size >> (8 * i));
}

// Where the data chunk's size field sits once the header holds the data chunk's header.
std::optional<size_t> dataSizeOffset (const juce::MemoryBlock& header)
{
    const auto* bytes = static_cast<const char*> (header.getData());

    for (size_t chunk = riffHeaderSize; chunk + chunkHeaderSize <= header.getSize();)
    {
        if (std::memcmp (bytes + chunk, "data", 4) == 0)
            return chunk + 4;

        const auto length = juce::ByteOrder::littleEndianInt (bytes + chunk + 4);
        chunk += chunkHeaderSize + length + (length & 1);
    }

    return std::nullopt;
}

// A WAV file sent down a pipe, where the header cannot be rewritten once the length is
// known: its RIFF and data sizes are sent as 0xFFFFFFFF, which streaming readers take as
// "until the end". Later attempts to seek back and rewrite the header are ignored.
class StreamedWav : public juce::OutputStream
{
public:
    explicit StreamedWav (int fileDescriptor);

    bool write (const void* data, size_t numBytes) override;
    bool setPosition (juce::int64 newPosition) override;
    juce::int64 getPosition() override;
    void flush() override {}

    // Empty while every write has succeeded, else the system's reason.
    juce::String failure() const { return output.failure(); }

private:
    bool sendHeaderOnceComplete();

    DescriptorOutput output;
    juce::MemoryBlock header; // held until the data chunk starts
    bool headerSent = false;
    bool rewriting = false;   // the writer went back to the header: drop what it writes
    juce::int64 position = 0;
};

StreamedWav::StreamedWav (int fileDescriptor) : output (fileDescriptor) {}

bool StreamedWav::write (const void* data, size_t numBytes)
{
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
    return output.write (header.getData(), header.getSize());
}
} // namespace

WavWriter::WavWriter (const juce::File& file, const juce::String& targetName, double sampleRate, int bitsPerSample)
    : target (targetName)
{
    auto output = std::make_unique<DescriptorOutput> (file);
    auto* raw = output.get();
    failure = [raw] { return raw->failure(); };

    if (failure().isNotEmpty())
        fail();

    open (output.release(), sampleRate, bitsPerSample);
}

WavWriter::WavWriter (int fileDescriptor, const juce::String& targetName, double sampleRate, int bitsPerSample)
    : target (targetName)
{
    auto output = std::make_unique<StreamedWav> (fileDescriptor);
    auto* raw = output.get();
    failure = [raw] { return raw->failure(); };
    open (output.release(), sampleRate, bitsPerSample);
}

WavWriter::~WavWriter() = default;

void WavWriter::open (juce::OutputStream* output, double sampleRate, int bitsPerSample)
{
    std::unique_ptr<juce::OutputStream> owned (output);
    stream = output;
    juce::WavAudioFormat wav;
    writer.reset (wav.createWriterFor (output, sampleRate, 2, bitsPerSample, {}, 0));

    if (writer == nullptr)
        fail();

    owned.release(); // the writer owns it now
}

void WavWriter::write (const float* const* channels, int numSamples)
{
    const float* pointers[] = { channels[0], channels[1], nullptr };

    if (! writer->writeFromFloatArrays (pointers, 2, numSamples))
        fail();
}

void WavWriter::finish()
{
    if (! writer->flush()) // rewrites the header with the final length
        fail();

    stream->flush();

    if (failure().isNotEmpty())
        fail();

    writer.reset();
}

juce::int64 WavWriter::longestLength (int bitsPerSample)
{
    return (largestRiffSize - headerRoom) / (2 * bitsPerSample / 8);
}

void WavWriter::fail() const
{
    throw RenderError (withReason ("cannot write '" + target + "'", failure()));
}
} // namespace gorlan::render
