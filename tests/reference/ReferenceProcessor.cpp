/*
 * Builds the reference instrument and its render path. The constructor swaps the base processor's
 * voices for reference voices that point at its shared parameters and modwheel state. Each chunk
 * then goes through four steps: upsample the buffer's leading channels, let the synth add the
 * voices into the oversampled buffer, hold each oversampled channel back by the rendered-sound
 * delay, then downsample. Channels the oversampler did not carry are cleared before the output
 * stage runs over the whole chunk.
 */
#include "ReferenceProcessor.h"
#include "ReferenceVoice.h"

ReferenceProcessor::ReferenceProcessor()
{
    auto& synth = GetSynthSource().Synth;
    // The count is read before clearVoices, so the same number of reference voices replaces the
    // ones removed.
    const int numVoices = synth.getNumVoices();
    synth.clearVoices();

    for (int i = 0; i < numVoices; ++i)
    {
        auto* voice = new ReferenceVoice();
        voice->Parameters = &GetSharedVoiceParameters();
        voice->Modwheel = &GetSharedModwheel();
        synth.addVoice (voice);
    }

    // Eight pointer slots are reserved up front; RenderVoicesOversampled grows the vector if the
    // oversampler ever reports more channels.
    OversampledChannels.resize (8);
}

void ReferenceProcessor::RenderChunk (juce::AudioBuffer<float>& buffer, int startSample, int numSamples)
{
    const int rendered = RenderVoicesOversampled (buffer, startSample, numSamples);

    // Channels the oversampler does not carry still hold input audio.
    for (int channel = rendered; channel < buffer.getNumChannels(); ++channel)
        buffer.clear (channel, startSample, numSamples);

    RunOutputStage (buffer, startSample, numSamples);
}

int ReferenceProcessor::RenderVoicesOversampled (juce::AudioBuffer<float>& buffer, int startSample, int numSamples)
{
    const auto channels = std::min ((size_t) buffer.getNumChannels(), Oversampler->numChannels);
    juce::dsp::AudioBlock<float> block (buffer.getArrayOfWritePointers(), channels, (size_t) startSample,
                                        (size_t) numSamples);
    const auto upsampled = Oversampler->processSamplesUp (block);
    const auto upChannels = upsampled.getNumChannels();

    if (upChannels == 0)
        return 0;

    if (OversampledChannels.size() < upChannels)
        OversampledChannels.resize (upChannels);

    for (size_t channel = 0; channel < upChannels; ++channel)
        OversampledChannels[channel] = upsampled.getChannelPointer (channel);

    const auto upSamples = (int) upsampled.getNumSamples();
    // OversampledBuffer only refers to the oversampler's own memory, so the synth writes straight
    // into the block that processSamplesDown reads back.
    OversampledBuffer.setDataToReferTo (OversampledChannels.data(), (int) upChannels, upSamples);
    GetSynthSource().getNextAudioBlock (juce::AudioSourceChannelInfo (&OversampledBuffer, 0, upSamples));

    // The delays are rebuilt, losing their contents, whenever the channel count or the
    // rendered-sound delay changes. The size test comes first, so Delays[0] is never read while
    // the vector is empty.
    if (Delays.size() != upChannels || Delays[0].GetDelay() != GetRenderedSoundDelay())
    {
        Delays.assign (upChannels, {});
        for (auto& delay : Delays)
            delay.Prepare (GetRenderedSoundDelay());
    }

    for (size_t channel = 0; channel < upChannels; ++channel)
        Delays[channel].Process (OversampledChannels[channel], upSamples);

    Oversampler->processSamplesDown (block);
    return (int) channels;
}
