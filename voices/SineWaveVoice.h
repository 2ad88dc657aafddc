/*
 * Declares the instrument's voice: the framework overrides, the kernel-stretch pair that lets a
 * synthesiser render several voices together, read-only getters on the voice's state, and that
 * state itself. Parameters and Modwheel are set from outside and are not owned. The protected
 * members are what a subclass rendering sample by sample moves itself.
 */
#pragma once

#include <cstdint>

#include <juce_audio_basics/juce_audio_basics.h>

#include "ChordTable.h"
#include "ModwheelValues.h"
#include "SineWaveSound.h"
#include "TptLowPass.h"
#include "VoiceEnvelope.h"
#include "VoiceKernel.h"
#include "VoiceParameters.h"

namespace juce
{

class SineWaveVoice : public SynthesiserVoice
{
public:
    static constexpr int NumOscillators = gorlan::VoiceKernel::NumOscillators;
    static constexpr int NumChordRows = gorlan::NumChordRows;
    static constexpr float OscillatorOff = gorlan::OscillatorOff;

    SineWaveVoice();

    // With a null Parameters, startNote clears the note at once and renderNextBlock renders
    // nothing.
    VoiceParameters* Parameters = nullptr;
    // With Modwheel null, controllerMoved does nothing and the kernel gets zero modulation depth
    // and zero vibrato advance.
    gorlan::ModwheelValues* Modwheel = nullptr;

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
    bool BeginKernelStretch (gorlan::VoiceKernel::Settings& settings, gorlan::VoiceKernel::State& state);
    void EndKernelStretch (const gorlan::VoiceKernel::State& state) noexcept;

    // False for a voice that renders on its own, sample by sample, instead of through the kernel.
    virtual bool RendersThroughTheKernel() const noexcept { return true; }

    bool IsNoteActive() const noexcept                      { return NoteActive; }
    const gorlan::VoiceEnvelope& GetAmpEnvelope() const noexcept    { return AmpEnvelope; }
    const gorlan::VoiceEnvelope& GetFilterEnvelope() const noexcept { return FilterEnvelope; }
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
    // Radians per sample for each oscillator, zero where the chord row turns that oscillator off.
    double PhaseIncrement[NumOscillators] = {};
    // A frequency ratio, 1.0 at wheel centre.
    double PitchBend = 1.0;
    double VibratoPhase = 0;
    gorlan::VoiceEnvelope AmpEnvelope;
    gorlan::VoiceEnvelope FilterEnvelope;
    bool NoteActive = false;

private:
    void StartEnvelopes (float velocity, float sampleRate) noexcept;
    void SetOscillatorPitches (int midiNoteNumber, double sampleRate) noexcept;
    void PrepareFilterFor (float sampleRate);
    void RenderMono (const gorlan::VoiceKernel::Settings& settings, gorlan::VoiceKernel::State& state, AudioBuffer<float>& outputBuffer,
                     int startSample, int numSamples) noexcept;

    // The multi-channel path renders in runs of at most this many samples.
    static constexpr int ScratchLength = 4 * gorlan::RunLength;

    // Held while the pitch wheel and modulation wheel values are written.
    CriticalSection Lock;
    bool FilterPrepared = false;
    // Taken from the sample rate at each note start; controllerMoved divides by it, so it starts
    // nonzero.
    double NoteSampleRate = 96000.0;
    Random PhaseRandom;
    // Each voice's own copy of ChordOffsets, filled by the constructor.
    float ChordTable[NumChordRows][NumOscillators];
    gorlan::TptLowPass Filter;
    // Zero until the first stretch; a different rate makes BeginKernelStretch prepare the filter
    // afresh.
    double FilterSampleRate = 0;
    // The last cutoff the kernel left, carried into the next stretch.
    float FilterCutoff = 0;
    float FilterResonance = 0;
    float Scratch[ScratchLength] = {};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SineWaveVoice)
};

} // namespace juce
