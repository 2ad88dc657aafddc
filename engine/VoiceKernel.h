#pragma once

#include "SmoothedParameter.h"
#include "Spans.h"
#include "TptLowPass.h"
#include "VoiceEnvelope.h"
#include "simd/InstructionSet.h"

namespace gorlan
{
// The most voices the kernel renders together: a row, one voice to a lane.
constexpr int VoicesPerRow = 8;

// Voices' sound over a stretch, worked in runs, a row of voices at a time: their shapes and
// oscillator phases are stepped exactly as a plain loop would, the phases of all voices side by
// side; the waveforms are evaluated over the run in vector lanes; then every voice's envelopes,
// filter terms and filter are stepped, one voice to a lane (in one pass while the cutoffs are
// settled, in passes of their own where one moves). The arithmetic is the plain loop's, to the
// bit, and voices are summed in voice order.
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

    // Voices over the same stretch, each moved exactly as Render moves it, VoicesPerRow at a time,
    // on the build of the vector code ChosenInstructionSet names; their outputs are added to
    // output in voice order.
    static void RenderTogether (const Settings* settings, State* states, int numVoices, float* output,
                                int numSamples) noexcept;

    // One oscillator's values by the waveform laws at n phases, with shape value d and saw shape b
    // per sample; waveforms past Sine2 play the rounded square.
    static void EvaluateWaveform (int waveform, const double* phase, const float* d, const float* b, float* out,
                                  int n) noexcept;
};
} // namespace gorlan
