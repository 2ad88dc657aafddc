#pragma once

#include <juce_core/juce_core.h>

namespace gorlan::render
{
// A whole input read into memory, up to a limit, so that memory stays bounded whatever is given:
// a file (a pipe such as <(…) too) or standard input.
class InputFile
{
public:
    // what: the input's kind for messages, e.g. "MIDI file". Throws RenderError naming the file
    // and the system's reason when it cannot be read, or the limit when it holds more.
    static juce::MemoryBlock Read (const juce::File& file, const juce::String& what, size_t limit);
    static juce::MemoryBlock ReadStandardInput (const juce::String& what, size_t limit);

    // "16 MB", as the limits are stated.
    static juce::String DescribeSize (size_t bytes);
};
} // namespace gorlan::render
