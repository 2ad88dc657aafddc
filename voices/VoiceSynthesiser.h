#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace gorlan
{
// A synthesiser that renders its instrument voices together into a one-channel buffer, so that
// their filter recursions overlap; each voice still moves exactly as if rendered on its own, one
// after another. Other buffers, and voices that render on their own, take the framework's
// voice-by-voice path.
class VoiceSynthesiser : public juce::Synthesiser
{
protected:
    void renderVoices (juce::AudioBuffer<float>& buffer, int startSample, int numSamples) override;
    using juce::Synthesiser::renderVoices;
};
} // namespace gorlan
