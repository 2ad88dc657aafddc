#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace juce
{

// A synthesiser that renders its instrument voices together into a one-channel buffer, so that
// their filter recursions overlap; each voice still moves exactly as if rendered on its own, one
// after another. Other buffers and other voices take the framework's voice-by-voice path.
class VoiceSynthesiser : public Synthesiser
{
protected:
    void renderVoices (AudioBuffer<float>& buffer, int startSample, int numSamples) override;
    using Synthesiser::renderVoices;
};

} // namespace juce
