/*
 * A synthesiser voice that sums up to four oscillators, all playing one of seven waveforms at the
 * semitone offsets of a chord row. It runs the sum through a low-pass filter whose cutoff follows
 * a filter envelope, scales it by an amplitude envelope and adds it to every output channel.
 * startNote sets both envelopes, each oscillator's phase increment and random start phases.
 * stopNote closes the envelope gates, and the voice is freed at once or, with a tail-off, by
 * renderNextBlock once the amplitude envelope has died. Without a Parameters pointer the voice
 * never sounds, and SynthAudioSource feeds keyboard MIDI into a synthesiser as a plain audio
 * source.
 */
#include "SineWaveVoice.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace juce
{

namespace
{
// Off marks an unused oscillator: SetOscillatorPitches gives it a zero phase increment, and
// renderNextBlock skips any oscillator whose increment is zero.
constexpr float Off = SineWaveVoice::OscillatorOff;

// Semitone offsets of the four oscillators for each chord row.
constexpr float ChordOffsets[SineWaveVoice::NumChordRows][SineWaveVoice::NumOscillators] = {
    { 0, Off, Off, Off },                 // Mono
    { 0, Off, Off, Off },                 // Poly
    { 0, 4, 7, Off },                     // Major4-7
    { 0, 3, 7, Off },                     // Minor3-7
    { 0, 4, 8, Off },                     // Minor4-8
    { 0, 3, 8, Off },                     // Major3-8
    { 0, 5, 8, Off },                     // Minor5-8
    { 0, 5, 9, 0 },                       // Major5-9
    { 0, 5, 10, 1 },                      // Min 5-10
    { 0, 4, 7, 11 },                      // Ma4-7-11
    { 0, 3, 7, 10 },                      // Mi3-7-10
    { 0, 3, 7, 9 },                       // Min3-7-9
    { -0.1f, 0, 0.1f, 12.05f },           // Fat Moog
    { -0.1f, 0, 7.04f, 0.1f },            // Moog 5th
    { -0.11f, -0.05f, 0.05f, 0.11f },     // Guru Ps1
    { -0.33f, -0.15f, 0.15f, 0.33f },     // Guru Ps2
    { 0.1f, 0.1f, 12.02f, 16.07f },       // VengBoyz
    { 0, 0, Off, Off },
    { 0, 0, Off, Off },
    { 0, 0, Off, Off },
};

// TwoPiAsSingle is the float 2π held as a double, so the phase divided by it counts cycles of the
// same 2π that TwoPiSingle uses.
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

// A steep ramp through p = d, clipped to ±0.5 and so about an eighth of a cycle wide. The boost is
// 1 at d = 0.5 and grows to 4 at d = 0 or 1.
float SawTwo (float p, float d, float e) noexcept
{
    const float twoE = 2.0f * e;
    const float boost = 1.0f + 3.0f * (twoE * twoE) * (twoE * twoE);
    return boost * jlimit (-0.5f, 0.5f, 8.01f * (p - d));
}

// Over one cycle, d·(d - 1) + (1 - d)·d = 0, so the pulse has zero mean for any d in 0 ... 1.
float Square (float p, float d) noexcept
{
    return p < d ? d - 1.0f : d;
}

// Rises as 3p up to p = d, then falls. It is clipped to 0 ... 1.5 and shifted down by 0.75, so d =
// 0.5 runs from -0.75 up to 0.75 and back.
float Triangle (float p, float d) noexcept
{
    const float rise = 3.0f * p;
    const float t = rise <= 3.0f * d ? rise : 6.0f * d - rise;
    return t < 0.0f ? -0.75f : std::min (t, 1.5f) - 0.75f;
}

// At e = 0, which is d = 0.5, the modulator term vanishes and this is a plain sine.
float SelfModulatedSine (double phase, float modulator, float e) noexcept
{
    const float offset = e * modulator * TwoPiSingle;
    return std::sin (static_cast<float> (phase + static_cast<double> (offset)));
}

// u reaches ±10, so u·|u| reaches ±100 and the atan saturates to a rounded square of about ±1.56.
float RoundedSquare (double phase) noexcept
{
    const float u = 10.0f * std::sin (static_cast<float> (phase));
    return std::atan (u * std::abs (u));
}
} // namespace

SineWaveVoice::SineWaveVoice()
{
    std::memcpy (ChordTable, ChordOffsets, sizeof (ChordTable));

    // Room for the filter state of buffers up to ReservedChannels wide now, so that preparing it
    // on the first rendered block need not allocate on the audio thread.
    Filter.prepare ({ NoteSampleRate, 1, ReservedChannels });
}

// A fixed seed makes the random start phases of later notes repeat.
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
    // Kept for controllerMoved, which turns the vibrato speed into a per-sample step with it.
    NoteSampleRate = getSampleRate();

    StartEnvelopes (velocity, static_cast<float> (NoteSampleRate));
    SetOscillatorPitches (midiNoteNumber, NoteSampleRate);

    // Each oscillator starts at a random phase within 0 ... π.
    for (auto& phase : Phase)
        phase = MathConstants<double>::pi * static_cast<double> (PhaseRandom.nextFloat());

    VibratoPhase = 0;
    pitchWheelMoved (currentPitchWheelPosition);
}

// The amplitude peaks at 0.5 ... 1 for velocities 0 ... 1 and is reached in 3 ms: at 48000 Hz, a
// velocity of 1 steps by 1/0.003/48000 ≈ 0.0069 and peaks after 144 samples. While the gate is
// held, each sample multiplies the level by 1 - 1/(Length·rate); after release by 1 - 33.33/rate.
// The filter envelope attacks over 7 ms and decays by one factor in both stages. Its second
// target, 0.5·velocity·peak, is the floor it climbs back to while the note is held.
void SineWaveVoice::StartEnvelopes (float velocity, float sampleRate) noexcept
{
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

// Hertz is 440·2^((note + offset + Tuning - 69)/12), and the increment is radians per sample: note
// 69 at offset 0 with no tuning gives 440 Hz, which at 48000 Hz is 2π·440/48000 ≈ 0.0576.
void SineWaveVoice::SetOscillatorPitches (int midiNoteNumber, double sampleRate) noexcept
{
    // A row outside the table would read past it.
    const auto& offsets = ChordTable[jlimit (0, NumChordRows - 1, static_cast<int> (Parameters->Chord))];

    for (int i = 0; i < NumOscillators; ++i)
    {
        // Off is -100, so any offset at or below -99 switches the oscillator off.
        if (offsets[i] > -99.0f)
        {
            float semitones = static_cast<float> (midiNoteNumber) + offsets[i];
            semitones += Parameters->Tuning;
            semitones -= 69.0f;
            semitones /= 12.0f;
            const float hertz = 440.0f * std::exp2 (semitones);
            PhaseIncrement[i] = static_cast<double> (hertz) / sampleRate * 2.0 * MathConstants<double>::pi;
        }
        else
        {
            PhaseIncrement[i] = 0;
        }
    }
}

// With zero targets and the gate closed, both envelopes fall by their release factors. With a
// tail-off, renderNextBlock frees the voice once the amplitude drops to 0.0001; without one, a
// voice still playing is freed here.
void SineWaveVoice::stopNote (float, bool allowTailOff)
{
    for (auto* envelope : { &AmpEnvelope, &FilterEnvelope })
    {
        envelope->Gate = false;
        envelope->Targets[0] = 0;
        envelope->Targets[1] = 0;
    }

    if (allowTailOff)
        return;

    if (NoteActive)
        FreeVoice();
}

void SineWaveVoice::pitchWheelMoved (int newPitchWheelValue)
{
    const ScopedLock scopedLock (Lock);
    // 8192 is the centre and gives 1, 0 gives two semitones down (0.5^(1/6)), and 16383 gives just
    // under two semitones up.
    PitchBend = std::pow (2.0, ((newPitchWheelValue - 8192) / 4096.0) / 12.0);
}

void SineWaveVoice::controllerMoved (int controllerNumber, int newControllerValue)
{
    if (controllerNumber != 1 || Modwheel == nullptr)
        return;

    const ScopedLock scopedLock (Lock);
    // x = 1 gives a depth of 0.4 and (30 + 0.5)·0.3 = 9.15 vibrato cycles per second, while x = 0
    // gives a depth of 0 and 0.15 cycles per second. The values are written into the instance's
    // shared ModwheelValues, so every voice that reads them follows them.
    const double x = newControllerValue / 127.0;
    Modwheel->ModwheelFactor = 0.4 * x;
    Modwheel->ModwheelSpeedAdd = (30.0 * x * x + 0.5) * 0.3 / NoteSampleRate;
}

float SineWaveVoice::EvaluateWaveform (int waveform, double phase, float d, float b) noexcept
{
    // p is the position within the cycle, 0 ... 1, and e is the shape's distance from its centre,
    // 0.5.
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

void SineWaveVoice::PrepareFilterFor (float sampleRate, int numChannels)
{
    // Keep the channel count of the first preparation: a later one then reuses the state's storage.
    if (FilterChannels == 0)
        FilterChannels = static_cast<uint32> (std::max (numChannels, 1));

    // FilterSampleRate is recorded so that renderNextBlock prepares the filter again only when the
    // rate changes.
    FilterPrepared = true;
    Filter.setType (dsp::StateVariableTPTFilterType::lowpass);
    Filter.prepare ({ static_cast<double> (sampleRate), 1, FilterChannels });
    FilterSampleRate = static_cast<double> (sampleRate);
}

void SineWaveVoice::renderNextBlock (AudioBuffer<float>& outputBuffer, int startSample, int numSamples)
{
    if (! NoteActive || Parameters == nullptr)
        return;

    // The rate is cast to float before it is stored in FilterSampleRate, so the exact comparison
    // below matches on every block at an unchanged rate.
    const auto sampleRate = static_cast<float> (getSampleRate());

    // A filter left at an older, higher rate would see cutoffs at or above its Nyquist frequency.
    if (! FilterPrepared || ! exactlyEqual (FilterSampleRate, static_cast<double> (sampleRate)))
        PrepareFilterFor (sampleRate, outputBuffer.getNumChannels());

    Filter.setResonance (Parameters->Resonance);

    const int waveform = Parameters->Waveform;
    // Rows 0 and 1 sound a single oscillator at full gain; every other row, with two to four
    // oscillators, is halved.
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
        // |v - floor(v + 0.5)| is the distance to the nearest whole cycle, a triangle of 0 ...
        // 0.5. With a depth of 0.4 it adds up to 0.2 to the shape and, for waveform 0, raises the
        // pitch by up to 1.02.
        const double vibrato = modDepth * std::abs (VibratoPhase - std::floor (VibratoPhase + 0.5));
        const auto shape = static_cast<float> (vibrato + static_cast<double> (pulseWidth));
        const double pitchFactor = waveform == 0 ? 1.0 + 0.1 * vibrato : 1.0;

        float sum = 0;
        for (int i = 0; i < NumOscillators; ++i)
        {
            if (PhaseIncrement[i] == 0.0)
                continue;
            sum += EvaluateWaveform (waveform, Phase[i], shape, sawShape);
            Phase[i] += PhaseIncrement[i] * PitchBend * pitchFactor;
        }

        const float filterLevel = FilterEnvelope.Advance();
        float cutoff = std::exp ((Parameters->Cutoff + Parameters->EnvelopeDepth * filterLevel) * 6.907755f + 2.9957323f);
        // The negated test also turns a NaN cutoff into the ceiling.
        if (! (cutoff < cutoffCeiling))
            cutoff = cutoffCeiling;
        Filter.setCutoffFrequency (cutoff);

        // The filter runs on its channel 0 alone, and its one result goes to every output channel.
        const float filtered = Filter.processSample (0, chordGain * sum);
        const float output = filtered * AmpEnvelope.Advance();

        // Adding instead of writing lets several voices sum into one buffer.
        for (int channel = 0; channel < numChannels; ++channel)
            channels[channel][n] += output;
    }

    if (! AmpEnvelope.Active && NoteActive)
        FreeVoice();
}

void SineWaveVoice::FreeVoice() noexcept
{
    NoteActive = false;
    clearCurrentNote();
}

//==============================================================================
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
    // The region is cleared first because the voices add into it.
    bufferToFill.clearActiveBufferRegion();
    // The keyboard's key events are merged into MidiEvents before the synthesiser renders this
    // stretch.
    KeyboardState.processNextMidiBuffer (MidiEvents, bufferToFill.startSample, bufferToFill.numSamples, true);
    Synth.renderNextBlock (*bufferToFill.buffer, MidiEvents, bufferToFill.startSample, bufferToFill.numSamples);
}

} // namespace juce
