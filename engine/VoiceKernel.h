#pragma once

#include "SmoothedParameter.h"
#include "Spans.h"
#include "TptLowPass.h"
#include "VoiceEnvelope.h"

namespace gorlan
{
// Voices' sound over a stretch, worked in runs: each voice's serial state (vibrato, shared
// smoothers, phases, envelopes) is stepped sample by sample exactly as a plain loop would, then
// its waveforms are evaluated over the run in vector lanes, the filter's cutoff terms only where
// the cutoff moved, and last the filter recursions of several voices side by side. The
// arithmetic that places a waveform's cycle position and its jumps is the plain loop's, to the bit.
struct VoiceKernel
{
    static constexpr int NumOscillators = 4;

    // Fixed for the stretch.
    struct Settings
    {
        int Waveform = 0;
        float ChordGain = 1;
        float CutoffCeiling = 0;
        float Cutoff = 0;
        float EnvelopeDepth = 0;
        double FilterRate = 1;
        double ModDepth = 0;
        double VibratoAdvance = 0;
        double PitchBend = 1;
        const double* PhaseIncrement = nullptr;
    };

    // What the stretch moves on.
    struct State
    {
        double* Phase = nullptr;
        double* VibratoPhase = nullptr;
        SmoothedParameter* PulseWidth = nullptr;
        SmoothedParameter* SawShape = nullptr;
        VoiceEnvelope* AmpEnvelope = nullptr;
        VoiceEnvelope* FilterEnvelope = nullptr;
        TptLowPass* Filter = nullptr;
        float LastCutoff = 0;
    };

    // Adds the voice's mono output to output[0 … numSamples − 1].
    static void Render (const Settings& settings, State& state, float* output, int numSamples) noexcept;

    // Up to MaxTogether voices over the same stretch, each moved exactly as Render moves it; their
    // filter recursions run interleaved, and their outputs are added to output in voice order.
    static constexpr int MaxTogether = 8;
    static void RenderTogether (const Settings* settings, State* states, int numVoices, float* output,
                                int numSamples) noexcept;

    // One oscillator's values by the waveform laws at n phases, with shape value d and saw shape b
    // per sample; waveforms past Sine2 play the rounded square.
    static void EvaluateWaveform (int waveform, const double* phase, const float* d, const float* b, float* out,
                                  int n) noexcept;
};
} // namespace gorlan
