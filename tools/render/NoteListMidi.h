#pragma once

#include "RenderJob.h"

namespace gorlan::render
{
// A plain note list as a type 0 Standard MIDI File on channel 1, its times on a grid of
// 1/48000 s (24000 ticks to the beat at 120 beats a minute). Throws RenderError naming the
// first note that is out of range.
juce::MemoryBlock NoteListMidi (const std::vector<JobNote>& notes, const juce::String& name);
} // namespace gorlan::render
