#pragma once

#include <juce_core/juce_core.h>

namespace gorlan::render
{
// The three standard streams as the program found them. A closed one is filled with /dev/null
// before anything else opens a file, so that nothing (JUCE's own sockets among them) takes its
// number and has the WAV or a message written into it.
class StandardStreams
{
public:
    // Call first thing in main, before any file or socket is opened.
    static void Secure();

    // Why standard output cannot take a file (closed, read-only, a terminal), or empty when it can.
    // option: what asks for it, e.g. "-o -".
    static juce::String WhyOutputUnusable (const juce::String& option);
};
} // namespace gorlan::render
