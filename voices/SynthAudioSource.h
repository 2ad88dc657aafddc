#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include "VoiceSynthesiser.h"

namespace juce
{
// The synthesiser as an audio source: the block's MIDI through the keyboard state, then the voices.
class SynthAudioSource : public AudioSource
{
public:
    explicit SynthAudioSource (MidiKeyboardState& keyboardState);

    MidiBuffer MidiEvents;
    MidiKeyboardState& KeyboardState;
    gorlan::VoiceSynthesiser Synth;

    void prepareToPlay (int samplesPerBlockExpected, double sampleRate) override;
    void releaseResources() override;
    void getNextAudioBlock (const AudioSourceChannelInfo& bufferToFill) override;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SynthAudioSource)
};
} // namespace juce
