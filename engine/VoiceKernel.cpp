#include "VoiceKernel.h"

#include "CutoffTerms.h"
#include "FilterLanes.h"
#include "Waveform.h"
#include "Waveforms.h"

#include <algorithm>
#include <cmath>

namespace gorlan
{
namespace
{
constexpr int Run = RunLength;
constexpr int Lanes = FilterLanes::Lanes;

// Everything the serial pass leaves for the vectorised passes, for one run.
struct RunData
{
    double Phase[VoiceKernel::NumOscillators][Run];
    float Shape[Run];
    double PitchFactor[Run];
    float SawShape[Run];
    float FilterLevel[Run];
    float AmpLevel[Run];
    float Sum[Run];
    float Oscillator[Run];
};

void AddOscillator (int waveform, const double* phase, RunData& run, int n) noexcept
{
    EvaluateWaveforms (waveform, phase, run.Shape, run.SawShape, run.Oscillator, n);

    for (int k = 0; k < n; ++k)
        run.Sum[k] += run.Oscillator[k];
}

// The per-sample state, stepped in the plain loop's order.
// Shape values and pitch factors of the run; without modulation depth the vibrato is exactly 0,
// the shape value is the pulse width itself and no pitch moves.
void StepShapes (const VoiceKernel::Settings& settings, VoiceKernel::State& state, RunData& run, int n) noexcept
{
    const bool bendsPitch = settings.Waveform == Saw1;
    double vibratoPhase = *state.VibratoPhase;
    auto& pulseWidth = *state.PulseWidth;
    auto& sawShape = *state.SawShape;
    const bool settled = pulseWidth.Current == pulseWidth.Target
                         && sawShape.Current == sawShape.Target;

    if (settings.ModDepth == 0.0 && settled)
    {
        // The phase still moves, unless by nothing (it is never -0, the one value + 0 changes).
        if (settings.VibratoAdvance != 0.0)
            for (int k = 0; k < n; ++k)
                vibratoPhase += settings.VibratoAdvance;

        std::fill (run.Shape, run.Shape + n, pulseWidth.Current);
        std::fill (run.SawShape, run.SawShape + n, sawShape.Current);
        std::fill (run.PitchFactor, run.PitchFactor + n, 1.0);
    }
    else
    {
        for (int k = 0; k < n; ++k)
        {
            vibratoPhase += settings.VibratoAdvance;
            const float a = pulseWidth.Advance();
            run.SawShape[k] = sawShape.Advance();
            const double vibrato = settings.ModDepth * std::abs (vibratoPhase - std::floor (vibratoPhase + 0.5));
            run.Shape[k] = (float) (vibrato + (double) a);
            run.PitchFactor[k] = bendsPitch ? 1.0 + 0.1 * vibrato : 1.0;
        }
    }

    *state.VibratoPhase = vibratoPhase;
}

// A held key's filter envelope sits at its floor T: one decay step takes it to T·f, the next
// attack step back to T, and so on. Where that holds, the levels are written out directly.
void StepFilterEnvelope (VoiceEnvelope& envelope, float* level, int n) noexcept
{
    const float floor = envelope.Targets[1];
    const float below = floor * envelope.DecayFactors[0];
    const bool sustaining = envelope.Active && envelope.Gate && envelope.Stage == 1 && below < floor
                            && below + envelope.AttackStep >= floor && below > 0.0001f
                            && (envelope.Level == floor || envelope.Level == below);

    if (! sustaining)
    {
        VoiceEnvelope stepped = envelope;

        for (int k = 0; k < n; ++k)
            level[k] = stepped.Advance();

        envelope = stepped;
        return;
    }

    const float even = envelope.Level == floor ? below : floor;
    const float odd = even == floor ? below : floor;

    for (int k = 0; k < n; ++k)
        level[k] = (k & 1) == 0 ? even : odd;

    envelope.Level = level[n - 1];
}

// The per-sample state, stepped as the plain loop steps it. The oscillators' phases and the two
// envelopes are independent chains: one loop over the samples lets them overlap.
void StepSerialState (const VoiceKernel::Settings& settings, VoiceKernel::State& state, RunData& run,
                      const bool* oscillatorOn, int n) noexcept
{
    StepShapes (settings, state, run, n);

    int active[VoiceKernel::NumOscillators];
    double step[VoiceKernel::NumOscillators], phase[VoiceKernel::NumOscillators];
    int count = 0;

    for (int i = 0; i < VoiceKernel::NumOscillators; ++i)
    {
        if (oscillatorOn[i])
        {
            active[count] = i;
            step[count] = settings.PhaseIncrement[i] * settings.PitchBend;
            phase[count] = state.Phase[i];
            ++count;
        }
    }

    // A copy, so that its level stays in a register instead of going through memory every sample.
    VoiceEnvelope ampEnvelope = *state.AmpEnvelope;
    StepFilterEnvelope (*state.FilterEnvelope, run.FilterLevel, n);

    for (int k = 0; k < n; ++k)
    {
        for (int j = 0; j < count; ++j)
        {
            run.Phase[active[j]][k] = phase[j];
            phase[j] += step[j] * run.PitchFactor[k];
        }

        run.AmpLevel[k] = ampEnvelope.Advance();
    }

    for (int j = 0; j < count; ++j)
        state.Phase[active[j]] = phase[j];

    *state.AmpEnvelope = ampEnvelope;
}

// Where one voice writes into its lane.
struct FilterInput
{
    FilterLanes& Group;
    int Lane;

    float& X (int k) noexcept   { return Group.X[k][Lane]; }
    float& G (int k) noexcept   { return Group.G[k][Lane]; }
    float& H (int k) noexcept   { return Group.H[k][Lane]; }
    float& Amp (int k) noexcept { return Group.Amp[k][Lane]; }
};

void PrepareFilterRun (const VoiceKernel::Settings& settings, VoiceKernel::State& state, RecentCutoffs& recent,
                       const RunData& run, FilterInput input, int n) noexcept
{
    float exponent[RunLength];
    const auto& first = recent.Terms[0];
    const auto& second = recent.Terms[1];
    bool allRecent = true;

    for (int k = 0; k < n; ++k)
    {
        exponent[k] = (settings.Cutoff + settings.EnvelopeDepth * run.FilterLevel[k]) * 6.907755f + 2.9957323f;
        allRecent &= (exponent[k] == first.Exponent) | (exponent[k] == second.Exponent);
        input.X (k) = settings.ChordGain * run.Sum[k];
        input.Amp (k) = run.AmpLevel[k];
    }

    // A settled or sustaining envelope: every cutoff is one of the last two, picked without branches.
    if (allRecent)
    {
        for (int k = 0; k < n; ++k)
        {
            const bool isFirst = exponent[k] == first.Exponent;
            input.G (k) = isFirst ? first.G : second.G;
            input.H (k) = isFirst ? first.H : second.H;
        }

        state.LastCutoff = exponent[n - 1] == first.Exponent ? first.Cutoff : second.Cutoff;
        return;
    }

    for (int k = 0; k < n; ++k)
    {
        const auto& terms = recent.For (exponent[k], settings.CutoffCeiling, settings.FilterRate, *state.Filter);
        input.G (k) = terms.G;
        input.H (k) = terms.H;
        state.LastCutoff = terms.Cutoff;
    }
}

// Serial state, waveforms and cutoff terms of one voice's run.
void PrepareRun (const VoiceKernel::Settings& settings, VoiceKernel::State& state, const bool* oscillatorOn,
                 RecentCutoffs& recent, RunData& run, FilterInput input, int n) noexcept
{
    StepSerialState (settings, state, run, oscillatorOn, n);
    std::fill (run.Sum, run.Sum + n, 0.0f);

    for (int i = 0; i < VoiceKernel::NumOscillators; ++i)
        if (oscillatorOn[i])
            AddOscillator (settings.Waveform, run.Phase[i], run, n);

    PrepareFilterRun (settings, state, recent, run, input, n);
}

void FindOscillators (const VoiceKernel::Settings& settings, bool* oscillatorOn) noexcept
{
    for (int i = 0; i < VoiceKernel::NumOscillators; ++i)
        oscillatorOn[i] = settings.PhaseIncrement[i] != 0.0;
}

// Every voice's filter output times its amplitude, added to output in voice order: a group's
// voices come before the next group's at every sample.
void RunFilters (TptLowPass* filters, const FilterLanes* groups, int count, float* output, int n) noexcept
{
    for (int first = 0; first < count; first += Lanes)
        groups[first / Lanes].Run (filters + first, std::min (Lanes, count - first), output, n);
}
} // namespace

void VoiceKernel::EvaluateWaveform (int waveform, const double* phase, const float* d, const float* b, float* out,
                                    int n) noexcept
{
    for (int start = 0; start < n; start += Run)
        EvaluateWaveforms (waveform, phase + start, d + start, b + start, out + start, std::min (Run, n - start));
}

void VoiceKernel::Render (const Settings& settings, State& state, float* output, int numSamples) noexcept
{
    RenderTogether (&settings, &state, 1, output, numSamples);
}

// Each voice's filter depends on its own last sample only, so the voices' recursions interleave
// and the processor overlaps them instead of waiting on one chain.
void VoiceKernel::RenderTogether (const Settings* settings, State* states, int numVoices, float* output,
                                  int numSamples) noexcept
{
    for (int first = 0; first < numVoices; first += MaxTogether)
    {
        const int count = std::min (MaxTogether, numVoices - first);
        bool oscillatorOn[MaxTogether][NumOscillators];
        RecentCutoffs recent[MaxTogether];
        FilterLanes groups[MaxTogether / Lanes];
        TptLowPass filters[MaxTogether];
        RunData run;

        for (int v = 0; v < count; ++v)
        {
            FindOscillators (settings[first + v], oscillatorOn[v]);
            filters[v] = *states[first + v].Filter;
        }

        for (int start = 0; start < numSamples; start += Run)
        {
            const int n = std::min (Run, numSamples - start);

            for (int v = 0; v < count; ++v)
                PrepareRun (settings[first + v], states[first + v], oscillatorOn[v], recent[v], run,
                            { groups[v / Lanes], v % Lanes }, n);

            for (int v = count; v % Lanes != 0; ++v)
                groups[v / Lanes].ClearLane (v % Lanes, n);

            RunFilters (filters, groups, count, output + start, n);
        }

        for (int v = 0; v < count; ++v)
            *states[first + v].Filter = filters[v];
    }
}

} // namespace gorlan
