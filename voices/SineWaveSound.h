#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace juce
{
// The one sound: every note on every channel.
class SineWaveSound : public SynthesiserSound
{
public:
    bool appliesToNote (int) override    { return true; }
    bool appliesToChannel (int) override { return true; }
};
} // namespace juce
