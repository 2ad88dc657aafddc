/*
 * Renders a reference voice with a plain per-sample loop. Each sample sums the voice's active
 * oscillators through PlainWaveform, derives cutoff terms from the parameters and the filter
 * envelope, and steps the filter. The result is scaled by the amplitude envelope and added to
 * every output channel. The filter is prepared on the first render and again whenever the sample
 * rate differs, and the note is freed once the amplitude envelope stops.
 */
#include "ReferenceVoice.h"
#include "PlainWaveforms.h"

#include <algorithm>
#include <cmath>

// A new rate clears the filter's state, as preparing JUCE's filter does.
void ReferenceVoice::PrepareFilter (float sampleRate)
{
    FilterPrepared = true;
    FilterRate = static_cast<double> (sampleRate);
    FilterRateTerms = gorlan::cutoff::FilterRateOf (FilterRate);
    Filter.Reset();
}

void ReferenceVoice::renderNextBlock (juce::AudioBuffer<float>& outputBuffer, int startSample, int numSamples)
{
    if (! NoteActive || Parameters == nullptr)
        return;

    const auto sampleRate = static_cast<float> (getSampleRate());

    // The exact comparison means any change in rate, however small, re-prepares the filter and
    // clears its state.
    if (! FilterPrepared || ! juce::exactlyEqual (FilterRate, static_cast<double> (sampleRate)))
        PrepareFilter (sampleRate);

    Filter.SetResonance (Parameters->Resonance);

    const int waveform = Parameters->Waveform;
    // Chord values 0 and 1 keep full gain; every other chord value halves the summed oscillators.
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
        // The distance from the vibrato phase to its nearest whole number, between 0 and 0.5,
        // scaled by the wheel depth. For example, phase 0.3 gives 0.3 and phase 0.8 gives 0.2.
        const double vibrato = modDepth * std::abs (VibratoPhase - std::floor (VibratoPhase + 0.5));
        const auto shape = static_cast<float> (vibrato + static_cast<double> (pulseWidth));
        // Only waveform 0 bends its pitch with the vibrato; the other waveforms take the vibrato
        // into their shape value only.
        const double pitchFactor = waveform == 0 ? 1.0 + 0.1 * vibrato : 1.0;

        float sum = 0;
        for (int i = 0; i < NumOscillators; ++i)
        {
            // An oscillator with a zero increment is unused: it neither sounds nor advances.
            if (PhaseIncrement[i] == 0.0)
                continue;
            sum += PlainWaveform (waveform, Phase[i], shape, sawShape);
            Phase[i] += PhaseIncrement[i] * PitchBend * pitchFactor;
        }

        const float filterLevel = FilterEnvelope.Advance();
        float cutoff;
        gorlan::TptLowPassCoefficients<float> step;
        gorlan::cutoff::TermsOf ((Parameters->Cutoff + Parameters->EnvelopeDepth * filterLevel) * 6.907755f + 2.9957323f,
                                 cutoffCeiling, FilterRateTerms, Filter.GetR2(), cutoff, step);
        const float filtered = Filter.Process (chordGain * sum, step);
        const float output = filtered * AmpEnvelope.Advance();

        for (int channel = 0; channel < numChannels; ++channel)
            channels[channel][n] += output;
    }

    // Freeing happens after the block has been written, so the envelope's last samples still reach
    // the output.
    if (! AmpEnvelope.Active && NoteActive)
        FreeVoice();
}
