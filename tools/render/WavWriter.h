#pragma once

#include "OfflineRender.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <memory>

namespace gorlan::render
{
// Stereo WAV written as the render goes: 16 or 24-bit integer or 32-bit floating point,
// to a file or (streamed) to a file descriptor.
class WavWriter : public AudioSink
{
public:
    // Throws RenderError naming the target when the file cannot be opened.
    WavWriter (const juce::File& file, const juce::String& targetName, double sampleRate, int bitsPerSample);
    WavWriter (int fileDescriptor, const juce::String& targetName, double sampleRate, int bitsPerSample);
    ~WavWriter() override;

    void Write (const float* const* channels, int numSamples) override;

    // Completes the header. Throws RenderError naming the target and the system's reason.
    void Finish();

    // The most sample frames a WAV file of this format holds.
    static juce::int64 LongestLength (int bitsPerSample);

private:
    void Open (juce::OutputStream* output, double sampleRate, int bitsPerSample);
    [[noreturn]] void Fail() const;

    const juce::String Target;
    std::function<juce::String()> Failure; // the stream's error, empty while all is well
    juce::OutputStream* Stream = nullptr; // owned by the writer
    std::unique_ptr<juce::AudioFormatWriter> Writer;
};
} // namespace gorlan::render
