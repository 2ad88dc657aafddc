#pragma once

#include "DescriptorOutput.h"

namespace gorlan::render
{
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
} // namespace gorlan::render
