/*
 * Writes stereo WAV through JUCE's WavAudioFormat, either to a file stream or to a StreamedWav
 * over a file descriptor. Each constructor builds its stream, keeps a lambda that reads that
 * stream's error, and hands the stream to open. Write and finish pass through the JUCE writer, and
 * any failure throws a RenderError naming the target with the stream's reason.
 */
#include "WavOutput.h"

#include "DescriptorOutput.h"
#include "RenderError.h"
#include "StreamedWav.h"
#include "SystemError.h"


namespace gorlan::render
{
namespace
{
constexpr juce::int64 largestRiffSize = 0xffffffffLL;
constexpr juce::int64 headerRoom = 256; // JUCE's header is about 100 bytes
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
    // This guards the stream until the writer takes it: if creation fails, fail throws and the
    // guard deletes the stream.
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
    // A frame is two channels of bitsPerSample / 8 bytes each, and header room is left: 16-bit
    // gives 4294967039 / 4 = 1073741759 frames, 24-bit gives 715827839.
    return (largestRiffSize - headerRoom) / (2 * bitsPerSample / 8);
}

void WavWriter::fail() const
{
    throw RenderError (withReason ("cannot write '" + target + "'", failure()));
}
} // namespace gorlan::render
