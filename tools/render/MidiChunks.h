#pragma once

#include <juce_core/juce_core.h>

namespace gorlan::render
{
// The file rewritten as a bare header and its track chunks, the form JUCE's reader takes:
// chunks of other types are skipped and header bytes past the first six are dropped, as a
// reader of Standard MIDI Files must. Throws RenderError when the header is missing or
// unusable (a time division of 0) or a chunk runs past the end of the data.
juce::MemoryBlock headerAndTracksOnly (const juce::MemoryBlock& fileData, const juce::String& sourceName);
} // namespace gorlan::render
