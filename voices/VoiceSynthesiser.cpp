#include "VoiceSynthesiser.h"
#include "SineWaveVoice.h"

#include <algorithm>

namespace gorlan
{
namespace
{

using juce::SineWaveVoice;

// Where a voice rendering on its own would leave a shared smoother after its stretch.
void Skip (SmoothedParameter& smoother, int steps) noexcept
{
    for (int i = 0; i < steps && ! juce::exactlyEqual (smoother.Current, smoother.Target); ++i)
        smoother.Advance();
}

bool RendersThroughTheKernel (juce::SynthesiserVoice* voice) noexcept
{
    const auto* instrumentVoice = dynamic_cast<SineWaveVoice*> (voice);
    return instrumentVoice != nullptr && instrumentVoice->RendersThroughTheKernel();
}
} // namespace

void VoiceSynthesiser::renderVoices (juce::AudioBuffer<float>& buffer, int startSample, int numSamples)
{
    const bool together = buffer.getNumChannels() == 1 && voices.size() <= VoicesPerRow
                          && std::all_of (voices.begin(), voices.end(), RendersThroughTheKernel);

    if (! together)
    {
        juce::Synthesiser::renderVoices (buffer, startSample, numSamples);
        return;
    }

    SineWaveVoice* sounding[VoicesPerRow];
    VoiceKernel::Settings settings[VoicesPerRow];
    VoiceKernel::State states[VoicesPerRow];
    SmoothedParameter pulseWidths[VoicesPerRow], sawShapes[VoicesPerRow];
    int count = 0;

    for (auto* voice : voices)
    {
        auto* instrumentVoice = static_cast<SineWaveVoice*> (voice);
        if (instrumentVoice->BeginKernelStretch (settings[count], states[count]))
            sounding[count++] = instrumentVoice;
    }

    // Voice by voice, each sounding voice steps the shared smoothers once per sample: each starts
    // from a copy of where the voices before it left them.
    for (int v = 0; v < count; ++v)
    {
        pulseWidths[v] = *states[v].PulseWidth;
        sawShapes[v] = *states[v].SawShape;
        Skip (*states[v].PulseWidth, numSamples);
        Skip (*states[v].SawShape, numSamples);
        states[v].PulseWidth = &pulseWidths[v];
        states[v].SawShape = &sawShapes[v];
    }

    VoiceKernel::RenderTogether (settings, states, count, buffer.getWritePointer (0, startSample), numSamples);

    for (int v = 0; v < count; ++v)
        sounding[v]->EndKernelStretch (states[v]);
}

} // namespace gorlan
