#include "ReferenceVoice.h"

#include <algorithm>
#include <cmath>

namespace
{
using juce::jlimit;
using juce::MathConstants;

constexpr float TwoPiSingle = 6.2831855f;
constexpr double TwoPiAsSingle = 6.2831854820251465;

float SawOne (float p, float b) noexcept
{
    if (b > 1.0f)
    {
        const float steepness = b - 1.0f;
        const auto centred = static_cast<float> (static_cast<double> (p - 0.5f) * MathConstants<double>::pi);
        const float angle = jlimit (-1.5707964f, 1.5707964f, steepness * centred);
        return 0.667f * std::sin (angle) / std::min (steepness, 1.0f);
    }

    const float ramp = p / (0.6666667f * b + 0.3333333f);
    return 2.0f * (ramp - std::floor (ramp)) - 1.0f;
}

float SawTwo (float p, float d, float e) noexcept
{
    const float twoE = 2.0f * e;
    const float boost = 1.0f + 3.0f * (twoE * twoE) * (twoE * twoE);
    return boost * jlimit (-0.5f, 0.5f, 8.01f * (p - d));
}

float Square (float p, float d) noexcept
{
    return p < d ? d - 1.0f : d;
}

float Triangle (float p, float d) noexcept
{
    const float rise = 3.0f * p;
    const float t = rise <= 3.0f * d ? rise : 6.0f * d - rise;
    return t < 0.0f ? -0.75f : std::min (t, 1.5f) - 0.75f;
}

float SelfModulatedSine (double phase, float modulator, float e) noexcept
{
    const float offset = e * modulator * TwoPiSingle;
    return std::sin (static_cast<float> (phase + static_cast<double> (offset)));
}

float RoundedSquare (double phase) noexcept
{
    const float u = 10.0f * std::sin (static_cast<float> (phase));
    return std::atan (u * std::abs (u));
}
} // namespace

ReferenceVoice::ReferenceVoice()
{
    JuceFilter.prepare ({ 96000.0, 1, ReservedChannels });
}

float ReferenceVoice::PlainWaveform (int waveform, double phase, float d, float b) noexcept
{
    const auto cycles = static_cast<float> (phase / TwoPiAsSingle);
    const float p = cycles - std::floor (cycles);
    const float e = d - 0.5f;

    switch (waveform)
    {
        case 0:  return SawOne (p, b);
        case 1:  return SawTwo (p, d, e);
        case 2:  return Square (p, d);
        case 3:  return Triangle (p, d);
        case 4:  return SelfModulatedSine (phase, std::sin (static_cast<float> (phase)), e);
        case 5:  return SelfModulatedSine (phase, std::cos (static_cast<float> (2.0 * phase)), e);
        default: return RoundedSquare (phase);
    }
}

void ReferenceVoice::PrepareJuceFilter (float sampleRate, int numChannels)
{
    if (JuceFilterChannels == 0)
        JuceFilterChannels = static_cast<juce::uint32> (std::max (numChannels, 1));

    JuceFilterPrepared = true;
    JuceFilter.setType (juce::dsp::StateVariableTPTFilterType::lowpass);
    JuceFilter.prepare ({ static_cast<double> (sampleRate), 1, JuceFilterChannels });
    JuceFilterRate = static_cast<double> (sampleRate);
}

void ReferenceVoice::renderNextBlock (juce::AudioBuffer<float>& outputBuffer, int startSample, int numSamples)
{
    if (! NoteActive || Parameters == nullptr)
        return;

    const auto sampleRate = static_cast<float> (getSampleRate());

    if (! JuceFilterPrepared || ! juce::exactlyEqual (JuceFilterRate, static_cast<double> (sampleRate)))
        PrepareJuceFilter (sampleRate, outputBuffer.getNumChannels());

    JuceFilter.setResonance (Parameters->Resonance);

    const int waveform = Parameters->Waveform;
    const float chordGain = (Parameters->Chord == 0 || Parameters->Chord == 1) ? 1.0f : 0.5f;
    const float cutoffCeiling = 0.49f * sampleRate;
    const double modDepth = Modwheel != nullptr ? Modwheel->ModwheelFactor : 0.0;
    const double vibratoAdvance = Modwheel != nullptr ? Modwheel->ModwheelSpeedAdd : 0.0;
    const int numChannels = outputBuffer.getNumChannels();
    float* const* channels = outputBuffer.getArrayOfWritePointers();

    for (int n = startSample; n < startSample + numSamples; ++n)
    {
        VibratoPhase += vibratoAdvance;
        const float pulseWidth = Parameters->PulseWidth.Advance();
        const float sawShape = Parameters->SawShape.Advance();
        const double vibrato = modDepth * std::abs (VibratoPhase - std::floor (VibratoPhase + 0.5));
        const auto shape = static_cast<float> (vibrato + static_cast<double> (pulseWidth));
        const double pitchFactor = waveform == 0 ? 1.0 + 0.1 * vibrato : 1.0;

        float sum = 0;
        for (int i = 0; i < NumOscillators; ++i)
        {
            if (PhaseIncrement[i] == 0.0)
                continue;
            sum += PlainWaveform (waveform, Phase[i], shape, sawShape);
            Phase[i] += PhaseIncrement[i] * PitchBend * pitchFactor;
        }

        const float filterLevel = FilterEnvelope.Advance();
        float cutoff = std::exp ((Parameters->Cutoff + Parameters->EnvelopeDepth * filterLevel) * 6.907755f + 2.9957323f);
        if (! (cutoff < cutoffCeiling))
            cutoff = cutoffCeiling;
        JuceFilter.setCutoffFrequency (cutoff);

        const float filtered = JuceFilter.processSample (0, chordGain * sum);
        const float output = filtered * AmpEnvelope.Advance();

        for (int channel = 0; channel < numChannels; ++channel)
            channels[channel][n] += output;
    }

    if (! AmpEnvelope.Active && NoteActive)
        FreeVoice();
}
