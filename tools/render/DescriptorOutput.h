#pragma once

#include <juce_core/juce_core.h>

namespace gorlan::render
{
// An output stream on a POSIX file descriptor that keeps the system's reason for a failed
// write (JUCE's FileOutputStream loses it when a write is cut short, as on a full disk).
// Unbuffered: its writers hand it whole blocks.
class DescriptorOutput : public juce::OutputStream
{
public:
    // Creates or truncates the file; failure() tells whether that worked.
    explicit DescriptorOutput (const juce::File& file);

    // Writes to a descriptor it does not own, e.g. standard output.
    explicit DescriptorOutput (int descriptorToUse);

    ~DescriptorOutput() override;

    bool write (const void* data, size_t numBytes) override;
    bool setPosition (juce::int64 newPosition) override;
    juce::int64 getPosition() override { return Position; }

    // Makes what was written durable (a file that is then renamed into place must not be
    // found empty after a crash).
    void flush() override;

    // Empty while all is well, else the system's reason for the first failure.
    juce::String Failure() const { return Error; }

    DescriptorOutput (const DescriptorOutput&) = delete;
    DescriptorOutput& operator= (const DescriptorOutput&) = delete;

private:
    void Fail();

    int Descriptor;
    bool Owned;
    juce::int64 Position = 0;
    juce::String Error;
};
} // namespace gorlan::render

namespace gorlan::render
{
// Writes all of the data and flushes it. Throws RenderError naming the target and the system's reason.
void WriteWholeFile (const juce::MemoryBlock& data, DescriptorOutput& stream, const juce::String& target);
void WriteWholeFile (const juce::MemoryBlock& data, const juce::File& file, const juce::File& target);
} // namespace gorlan::render
