/*
 * Feeds the synthesiser from a keyboard state. Each block is cleared, the keyboard's pending
 * events are gathered into MidiEvents, and then the voices render over the same range.
 */
#include "SynthAudioSource.h"

namespace juce
{
SynthAudioSource::SynthAudioSource (MidiKeyboardState& keyboardState)
    : KeyboardState (keyboardState)
{
}

void SynthAudioSource::prepareToPlay (int, double sampleRate)
{
    Synth.setCurrentPlaybackSampleRate (sampleRate);
}

void SynthAudioSource::releaseResources()
{
}

void SynthAudioSource::getNextAudioBlock (const AudioSourceChannelInfo& bufferToFill)
{
    bufferToFill.clearActiveBufferRegion();
    // Passing true also takes notes played on the keyboard state itself.
    KeyboardState.processNextMidiBuffer (MidiEvents, bufferToFill.startSample, bufferToFill.numSamples, true);
    Synth.renderNextBlock (*bufferToFill.buffer, MidiEvents, bufferToFill.startSample, bufferToFill.numSamples);
}

} // namespace juce
