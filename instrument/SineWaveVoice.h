#pragma once

#include <cstdint>

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

#include "TptLowPass.h"
#include "VoiceKernel.h"
#include "VoiceParameters.h"
#include "VoiceSynthesiser.h"

// Modulation-wheel values shared by every voice of one instance. Each instance keeps its own,
// so a wheel on one track leaves the others alone; its voices write and read them on its audio thread.
struct ModwheelValues
{
    double ModwheelFactor = 0;
    double ModwheelSpeedAdd = 0;
};

namespace juce
{

// Attack to Targets[0], then exponential decay; Targets[1] is a floor while it is non-zero.
struct VoiceEnvelope
{
    bool Active = false;
    bool Gate = false;
    uint8 Stage = 0;
    float Level = 0;
    float Targets[2] = { 0, 0 };
    float AttackStep = 0.1f;
    float DecayFactors[2] = { 0.99f, 0.99f };

    float Advance() noexcept
    {
        if (Level < Targets[Stage])
        {
            Level += AttackStep;
            if (Level >= Targets[Stage])
            {
                Level = Targets[Stage];
                Stage = 1;
            }
        }
        else
        {
            Level *= DecayFactors[Gate ? 0 : 1];
            if (Level <= 0.0001f)
                Active = false;
        }
        return Level;
    }
};

class SineWaveSound : public SynthesiserSound
{
public:
    bool appliesToNote (int) override    { return true; }
    bool appliesToChannel (int) override { return true; }
};

class SineWaveVoice : public SynthesiserVoice
{
public:
    static constexpr int NumOscillators = 4;
    static constexpr int NumChordRows = 20;
    static constexpr float OscillatorOff = -100.0f;

    SineWaveVoice();

    VoiceParameters* Parameters = nullptr;
    ModwheelValues* Modwheel = nullptr;

    void SeedRandom (int64 seed);

    bool canPlaySound (SynthesiserSound*) override;
    void startNote (int midiNoteNumber, float velocity, SynthesiserSound*, int currentPitchWheelPosition) override;
    void stopNote (float velocity, bool allowTailOff) override;
    void pitchWheelMoved (int newPitchWheelValue) override;
    void controllerMoved (int controllerNumber, int newControllerValue) override;
    void renderNextBlock (AudioBuffer<float>& outputBuffer, int startSample, int numSamples) override;
    using SynthesiserVoice::renderNextBlock;

    // For a synthesiser that renders its voices together: what renderNextBlock would hand the kernel
    // for the next stretch (false when the voice is silent), and the voice's end-of-stretch check.
    bool BeginKernelStretch (VoiceKernel::Settings& settings, VoiceKernel::State& state);
    void EndKernelStretch (const VoiceKernel::State& state) noexcept;

    // One oscillator's value. d is the shape value, b the saw shape; waveforms outside 0 ... 5 fall back.
    static float EvaluateWaveform (int waveform, double phase, float d, float b) noexcept;

    bool IsNoteActive() const noexcept                      { return NoteActive; }
    const VoiceEnvelope& GetAmpEnvelope() const noexcept    { return AmpEnvelope; }
    const VoiceEnvelope& GetFilterEnvelope() const noexcept { return FilterEnvelope; }
    double GetPitchBend() const noexcept                    { return PitchBend; }
    double GetPhase (int oscillator) const noexcept         { return Phase[oscillator]; }
    double GetPhaseIncrement (int oscillator) const noexcept { return PhaseIncrement[oscillator]; }
    double GetVibratoPhase() const noexcept                 { return VibratoPhase; }
    double GetNoteSampleRate() const noexcept               { return NoteSampleRate; }
    bool IsFilterPrepared() const noexcept                  { return FilterPrepared; }
    double GetFilterSampleRate() const noexcept             { return FilterSampleRate; }
    float GetFilterCutoff() const noexcept                  { return FilterCutoff; }
    float GetFilterResonance() const noexcept               { return FilterResonance; }

protected:
    void FreeVoice() noexcept;

    // What a plain per-sample render of the voice (kept for comparison in the tests) reads and moves.
    double Phase[NumOscillators] = {};
    double PhaseIncrement[NumOscillators] = {};
    double PitchBend = 1.0;
    double VibratoPhase = 0;
    VoiceEnvelope AmpEnvelope;
    VoiceEnvelope FilterEnvelope;
    bool NoteActive = false;

private:
    void StartEnvelopes (float velocity, float sampleRate) noexcept;
    void SetOscillatorPitches (int midiNoteNumber, double sampleRate) noexcept;
    void PrepareFilterFor (float sampleRate);
    void RenderMono (const VoiceKernel::Settings& settings, VoiceKernel::State& state, AudioBuffer<float>& outputBuffer,
                     int startSample, int numSamples) noexcept;

    static constexpr int ScratchLength = 4 * VoiceKernel::RunLength;

    CriticalSection Lock;
    bool FilterPrepared = false;
    double NoteSampleRate = 96000.0;
    Random PhaseRandom;
    float ChordTable[NumChordRows][NumOscillators];
    TptLowPass Filter;
    double FilterSampleRate = 0;
    float FilterCutoff = 0;
    float FilterResonance = 0;
    float Scratch[ScratchLength] = {};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SineWaveVoice)
};

class SynthAudioSource : public AudioSource
{
public:
    explicit SynthAudioSource (MidiKeyboardState& keyboardState);

    MidiBuffer MidiEvents;
    MidiKeyboardState& KeyboardState;
    VoiceSynthesiser Synth;

    void prepareToPlay (int samplesPerBlockExpected, double sampleRate) override;
    void releaseResources() override;
    void getNextAudioBlock (const AudioSourceChannelInfo& bufferToFill) override;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SynthAudioSource)
};

} // namespace juce
