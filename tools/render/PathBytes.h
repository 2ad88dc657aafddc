#pragma once

#include <juce_core/juce_core.h>
#include <string>

namespace gorlan::render
{
// File names on Linux are bytes, not text: a name written in another encoding (café.mid in
// Latin-1) is as valid as any. Names are carried in JUCE's strings and files with every byte that
// is not part of valid UTF-8 held as the code point U+DC00 + byte (a lone surrogate, which valid
// UTF-8 never decodes to, as Python's "surrogateescape" does), so no name operation splits such a
// byte from what follows it and the name reaches the system unchanged. Every call into the system
// takes its path from bytes().
class PathBytes
{
public:
    // A name from the system (the command line, the working folder, a link's target).
    static juce::String Decode (const char* bytes, size_t length);
    static juce::String Decode (const std::string& bytes) { return Decode (bytes.data(), bytes.size()); }

    // The bytes the system knows the name by.
    static std::string Encode (const juce::String& name);
    static std::string Bytes (const juce::File& file) { return Encode (file.getFullPathName()); }

    // The text for a message: a byte that is not UTF-8 shows as \xE9.
    static juce::String Printable (const juce::String& text);

    // The working folder. Throws RenderError when the system cannot tell it.
    static juce::File WorkingFolder();

    // The path as given, relative to the working folder unless it is absolute.
    static juce::File FromArgument (const juce::String& path);
};
} // namespace gorlan::render
