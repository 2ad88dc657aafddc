#include "WavWriter.h"

#include "DescriptorOutput.h"
#include "RenderError.h"

#include <cstring>
#include <optional>

namespace gorlan::render
{
namespace
{
constexpr juce::int64 LargestRiffSize = 0xffffffffLL;
constexpr juce::int64 HeaderRoom = 256; // JUCE's header is about 100 bytes
constexpr size_t RiffHeaderSize = 12;
constexpr size_t ChunkHeaderSize = 8;
constexpr juce::uint32 UnknownSize = 0xffffffff;

void SetSize (juce::MemoryBlock& block, size_t offset, juce::uint32 size)
{
    auto* bytes = static_cast<juce::uint8*> (block.getData()) + offset;

    for (int i = 0; i < 4; ++i)
        bytes[i] = (juce::uint8) (size >> (8 * i));
}

// Where the data chunk's size field sits once the header holds the data chunk's header.
std::optional<size_t> DataSizeOffset (const juce::MemoryBlock& header)
{
    const auto* bytes = static_cast<const char*> (header.getData());

    for (size_t chunk = RiffHeaderSize; chunk + ChunkHeaderSize <= header.getSize();)
    {
        if (std::memcmp (bytes + chunk, "data", 4) == 0)
            return chunk + 4;

        const auto length = juce::ByteOrder::littleEndianInt (bytes + chunk + 4);
        chunk += ChunkHeaderSize + length + (length & 1);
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
    juce::String Failure() const { return Output.Failure(); }

private:
    bool SendHeaderOnceComplete();

    DescriptorOutput Output;
    juce::MemoryBlock Header; // held until the data chunk starts
    bool HeaderSent = false;
    bool Rewriting = false;   // the writer went back to the header: drop what it writes
    juce::int64 Position = 0;
};

StreamedWav::StreamedWav (int fileDescriptor) : Output (fileDescriptor) {}

bool StreamedWav::write (const void* data, size_t numBytes)
{
    if (Rewriting)
        return true;

    Position += (juce::int64) numBytes;

    if (HeaderSent)
        return Output.write (data, numBytes);

    Header.append (data, numBytes);
    return SendHeaderOnceComplete();
}

bool StreamedWav::setPosition (juce::int64 newPosition)
{
    Rewriting = newPosition != Position;
    return newPosition <= Position;
}

juce::int64 StreamedWav::getPosition()
{
    return Position;
}

bool StreamedWav::SendHeaderOnceComplete()
{
    const auto sizeOffset = DataSizeOffset (Header);

    if (! sizeOffset.has_value())
        return true;

    SetSize (Header, 4, UnknownSize);
    SetSize (Header, *sizeOffset, UnknownSize);
    HeaderSent = true;
    return Output.write (Header.getData(), Header.getSize());
}
} // namespace

WavWriter::WavWriter (const juce::File& file, const juce::String& targetName, double sampleRate, int bitsPerSample)
    : Target (targetName)
{
    auto output = std::make_unique<DescriptorOutput> (file);
    auto* raw = output.get();
    Failure = [raw] { return raw->Failure(); };

    if (Failure().isNotEmpty())
        Fail();

    Open (output.release(), sampleRate, bitsPerSample);
}

WavWriter::WavWriter (int fileDescriptor, const juce::String& targetName, double sampleRate, int bitsPerSample)
    : Target (targetName)
{
    auto output = std::make_unique<StreamedWav> (fileDescriptor);
    auto* raw = output.get();
    Failure = [raw] { return raw->Failure(); };
    Open (output.release(), sampleRate, bitsPerSample);
}

WavWriter::~WavWriter() = default;

void WavWriter::Open (juce::OutputStream* output, double sampleRate, int bitsPerSample)
{
    std::unique_ptr<juce::OutputStream> owned (output);
    Stream = output;
    juce::WavAudioFormat wav;
    Writer.reset (wav.createWriterFor (output, sampleRate, 2, bitsPerSample, {}, 0));

    if (Writer == nullptr)
        Fail();

    owned.release(); // the writer owns it now
}

void WavWriter::Write (const float* const* channels, int numSamples)
{
    const float* pointers[] = { channels[0], channels[1], nullptr };

    if (! Writer->writeFromFloatArrays (pointers, 2, numSamples))
        Fail();
}

void WavWriter::Finish()
{
    if (! Writer->flush()) // rewrites the header with the final length
        Fail();

    Stream->flush();

    if (Failure().isNotEmpty())
        Fail();

    Writer.reset();
}

juce::int64 WavWriter::LongestLength (int bitsPerSample)
{
    return (LargestRiffSize - HeaderRoom) / (2 * bitsPerSample / 8);
}

void WavWriter::Fail() const
{
    throw RenderError (WithReason ("cannot write '" + Target + "'", Failure()));
}
} // namespace gorlan::render
