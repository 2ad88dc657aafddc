/*
 * Plays one note on up to four oscillators pitched from a per-voice chord table, shaped by an
 * amplitude envelope, a filter envelope and a low-pass filter. startNote sets the pitches,
 * envelopes and random phases. BeginKernelStretch fills the kernel's settings and a state whose
 * pointers alias this voice's members, so the kernel moves them in place. EndKernelStretch takes
 * back the cutoff and frees the voice once the amplitude envelope goes inactive.
 */
#include "SineWaveVoice.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace juce
{


SineWaveVoice::SineWaveVoice()
{
    std::memcpy (ChordTable, gorlan::ChordOffsets, sizeof (ChordTable));
}

void SineWaveVoice::SeedRandom (int64 seed)
{
    PhaseRandom.setSeed (seed);
}

bool SineWaveVoice::canPlaySound (SynthesiserSound* sound)
{
    return dynamic_cast<SineWaveSound*> (sound) != nullptr;
}

void SineWaveVoice::startNote (int midiNoteNumber, float velocity, SynthesiserSound*, int currentPitchWheelPosition)
{
    if (Parameters == nullptr)
    {
        // Nothing to play with: stay free instead of holding the note forever.
        clearCurrentNote();
        return;
    }

    NoteActive = true;
    Parameters->PulseWidth.Current = Parameters->PulseWidth.Target;
    Parameters->SawShape.Current = Parameters->SawShape.Target;
    NoteSampleRate = getSampleRate();

    StartEnvelopes (velocity, static_cast<float> (NoteSampleRate));
    SetOscillatorPitches (midiNoteNumber, NoteSampleRate);

    // Each oscillator starts at a random phase in [0, pi), drawn from the generator that
    // SeedRandom seeded.
    for (auto& phase : Phase)
        phase = MathConstants<double>::pi * static_cast<double> (PhaseRandom.nextFloat());

    VibratoPhase = 0;
    pitchWheelMoved (currentPitchWheelPosition);
}

void SineWaveVoice::StartEnvelopes (float velocity, float sampleRate) noexcept
{
    // Velocity 0 peaks at 0.5 and velocity 1 peaks at 1.0. The attack reaches the peak in 3 ms, in
    // steps of peak / 144 at 48 kHz. The first decay factor is 1 - 1 / (Length * rate), so Length
    // must not be zero.
    const float ampPeak = 0.5f * velocity + 0.5f;
    AmpEnvelope.Active = true;
    AmpEnvelope.Gate = true;
    AmpEnvelope.Stage = 0;
    AmpEnvelope.Level = 0;
    AmpEnvelope.Targets[0] = ampPeak;
    AmpEnvelope.Targets[1] = 0;
    AmpEnvelope.AttackStep = ampPeak / 0.003f / sampleRate;
    AmpEnvelope.DecayFactors[0] = 1.0f - (1.0f / Parameters->Length) / sampleRate;
    AmpEnvelope.DecayFactors[1] = 1.0f - 33.333336f / sampleRate;

    // With velocity 0.8 and DecayNormalised 1, the filter peak is 0.7 and the second target is 0.5
    // * 0.8 * 0.7 = 0.28. The attack lasts 7 ms, and Decay is a divisor just as Length is.
    const float filterPeak = std::max (velocity - 0.1f * Parameters->DecayNormalised, 0.0f);
    const float filterDecay = 1.0f - (1.0f / Parameters->Decay) / sampleRate;
    FilterEnvelope.Active = true;
    FilterEnvelope.Gate = true;
    FilterEnvelope.Stage = 0;
    FilterEnvelope.Level = 0;
    FilterEnvelope.Targets[0] = filterPeak;
    FilterEnvelope.Targets[1] = 0.5f * velocity * filterPeak;
    FilterEnvelope.AttackStep = filterPeak / 0.007f / sampleRate;
    FilterEnvelope.DecayFactors[0] = filterDecay;
    FilterEnvelope.DecayFactors[1] = filterDecay;
}

void SineWaveVoice::SetOscillatorPitches (int midiNoteNumber, double sampleRate) noexcept
{
    // A row outside the table would read past it.
    const auto& offsets = ChordTable[jlimit (0, NumChordRows - 1, static_cast<int> (Parameters->Chord))];

    for (int i = 0; i < NumOscillators; ++i)
    {
        // Any offset above -99 is a playing pitch, so OscillatorOff (-100) gives that oscillator a
        // zero increment.
        if (offsets[i] > -99.0f)
        {
            float semitones = static_cast<float> (midiNoteNumber) + offsets[i];
            semitones += Parameters->Tuning;
            semitones -= 69.0f;
            semitones /= 12.0f;
            // Note 60 with a 7-semitone offset and no tuning is (67 - 69) / 12 octaves from 440
            // Hz, which is about 392 Hz, or 0.0513 radians per sample at 48 kHz.
            const float hertz = 440.0f * std::exp2 (semitones);
            PhaseIncrement[i] = static_cast<double> (hertz) / sampleRate * 2.0 * MathConstants<double>::pi;
        }
        else
        {
            PhaseIncrement[i] = 0;
        }
    }
}

void SineWaveVoice::stopNote (float, bool allowTailOff)
{
    for (auto* envelope : { &AmpEnvelope, &FilterEnvelope })
    {
        envelope->Gate = false;
        envelope->Targets[0] = 0;
        envelope->Targets[1] = 0;
    }

    // With a tail-off, the note keeps sounding toward zero targets until the amplitude envelope
    // goes inactive and EndKernelStretch frees it. Otherwise an active voice is freed at once.
    if (allowTailOff)
        return;

    if (NoteActive)
        FreeVoice();
}

void SineWaveVoice::pitchWheelMoved (int newPitchWheelValue)
{
    const ScopedLock scopedLock (Lock);
    // The centre value 8192 gives 1.0, and 4096 steps make one semitone. The wheel therefore spans
    // about plus or minus two semitones, with 16383 giving about 1.1225.
    PitchBend = std::pow (2.0, ((newPitchWheelValue - 8192) / 4096.0) / 12.0);
}

void SineWaveVoice::controllerMoved (int controllerNumber, int newControllerValue)
{
    if (controllerNumber != 1 || Modwheel == nullptr)
        return;

    const ScopedLock scopedLock (Lock);
    // At full wheel the depth is 0.4 and the vibrato advance is (30 + 0.5) * 0.3 / rate, about
    // 0.00019 at 48 kHz. Before any note has started, the rate is the 96 kHz default.
    const double x = newControllerValue / 127.0;
    Modwheel->ModwheelFactor = 0.4 * x;
    Modwheel->ModwheelSpeedAdd = (30.0 * x * x + 0.5) * 0.3 / NoteSampleRate;
}

// The filter keeps its state from note to note; only a new rate starts it afresh.
void SineWaveVoice::PrepareFilterFor (float sampleRate)
{
    FilterPrepared = true;
    Filter.Reset();
    FilterSampleRate = static_cast<double> (sampleRate);
}

void SineWaveVoice::renderNextBlock (AudioBuffer<float>& outputBuffer, int startSample, int numSamples)
{
    gorlan::VoiceKernel::Settings settings;
    gorlan::VoiceKernel::State state;

    if (! BeginKernelStretch (settings, state))
        return;

    RenderMono (settings, state, outputBuffer, startSample, numSamples);
    EndKernelStretch (state);
}

bool SineWaveVoice::BeginKernelStretch (gorlan::VoiceKernel::Settings& settings, gorlan::VoiceKernel::State& state)
{
    if (! NoteActive || Parameters == nullptr)
        return false;

    const auto sampleRate = static_cast<float> (getSampleRate());

    // A filter left at an older, higher rate would see cutoffs at or above its Nyquist frequency.
    if (! FilterPrepared || ! exactlyEqual (FilterSampleRate, static_cast<double> (sampleRate)))
        PrepareFilterFor (sampleRate);

    FilterResonance = Parameters->Resonance;
    Filter.SetResonance (FilterResonance);

    settings.Waveform = Parameters->Waveform;
    settings.ChordGain = gorlan::ChordGain (Parameters->Chord);
    // At 48 kHz the ceiling is 23520 Hz, just under Nyquist.
    settings.CutoffCeiling = 0.49f * sampleRate;
    settings.Cutoff = Parameters->Cutoff;
    settings.EnvelopeDepth = Parameters->EnvelopeDepth;
    settings.FilterRate = FilterSampleRate;
    settings.ModDepth = Modwheel != nullptr ? Modwheel->ModwheelFactor : 0.0;
    settings.VibratoAdvance = Modwheel != nullptr ? Modwheel->ModwheelSpeedAdd : 0.0;
    settings.PitchBend = PitchBend;
    settings.PhaseIncrement = PhaseIncrement;

    state.Phase = Phase;
    state.VibratoPhase = &VibratoPhase;
    // These point into the shared Parameters record, so every voice steps the same smoothers;
    // VoiceSynthesiser swaps them for per-voice copies when it renders voices together.
    state.PulseWidth = &Parameters->PulseWidth;
    state.SawShape = &Parameters->SawShape;
    state.AmpEnvelope = &AmpEnvelope;
    state.FilterEnvelope = &FilterEnvelope;
    state.Filter = &Filter;
    // The cutoff from the last stretch goes in here and is read back in EndKernelStretch.
    state.LastCutoff = FilterCutoff;
    return true;
}

void SineWaveVoice::EndKernelStretch (const gorlan::VoiceKernel::State& state) noexcept
{
    FilterCutoff = state.LastCutoff;

    if (! AmpEnvelope.Active && NoteActive)
        FreeVoice();
}

// The voice is mono: one channel is rendered into directly, wider buffers get the same samples
// in every channel through a short scratch run.
void SineWaveVoice::RenderMono (const gorlan::VoiceKernel::Settings& settings, gorlan::VoiceKernel::State& state,
                                AudioBuffer<float>& outputBuffer, int startSample, int numSamples) noexcept
{
    const int numChannels = outputBuffer.getNumChannels();

    if (numChannels == 1)
    {
        gorlan::VoiceKernel::Render (settings, state, outputBuffer.getWritePointer (0, startSample), numSamples);
        return;
    }

    for (int start = 0; start < numSamples; start += ScratchLength)
    {
        const int length = std::min (ScratchLength, numSamples - start);
        // The same scratch is reused for every run, so it is cleared first; each run is then added
        // into every channel rather than copied.
        std::fill (Scratch, Scratch + length, 0.0f);
        gorlan::VoiceKernel::Render (settings, state, Scratch, length);

        for (int channel = 0; channel < numChannels; ++channel)
            FloatVectorOperations::add (outputBuffer.getWritePointer (channel, startSample + start), Scratch, length);
    }
}

void SineWaveVoice::FreeVoice() noexcept
{
    NoteActive = false;
    clearCurrentNote();
}

} // namespace juce
