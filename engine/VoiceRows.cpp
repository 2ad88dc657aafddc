#include "VoiceRows.h"

#include "CutoffLanes.h"
#include "EnvelopeLanes.h"
#include "FilterLanes.h"
#include "PhaseChains.h"
#include "VoiceShapes.h"

#include <algorithm>

GORLAN_LANES_BEGIN
namespace
{
constexpr int Run = RunLength;
constexpr int Oscillators = VoiceKernel::NumOscillators;

// A run's per-sample values voice by voice: shapes and phases for the waveforms, and each voice's
// oscillators summed; then as rows, one voice to a lane: the filters' inputs X and outputs Y, and
// for moving cutoffs the amplitude gains, exponents, cutoffs and filter coefficients worked out
// before the filters' pass.
struct RunData
{
    double Phase[VoicesPerRow][Oscillators][Run];
    float Shape[VoicesPerRow][Run];
    float SawShape[VoicesPerRow][Run];
    double PitchFactor[VoicesPerRow][Run];
    alignas (32) float Sum[VoicesPerRow][Run];
    float Oscillator[Run];
    alignas (32) VoiceLanes::Rows X;
    alignas (32) VoiceLanes::Rows Y;
    alignas (32) VoiceLanes::Rows Gain, Exponent, Cutoff, K2, C2, M2;
};

// Up to a row of voices over one stretch: what stays with them from run to run.
class Row
{
public:
    Row (const VoiceKernel::Settings* settings, VoiceKernel::State* states, int count, RunData& run,
         WaveformFunction waveforms) noexcept
        : Settings (settings), States (states), Count (count), Data (run), Waveforms (waveforms)
    {
        for (int v = 0; v < count; ++v)
            Begin (v);

        for (int j = 0; j < VoiceLanes::Vectors; ++j)
        {
            Amp[j].Load (AmpEnvelopes, j, count);
            Filter[j].Load (FilterEnvelopes, j, count);
            Cutoff[j].Load (CutoffVoices, count, j);
            ChordGain[j] = VoiceLanes::Gather (j, count, [settings] (int v) { return v < 0 ? 0.0f : settings[v].ChordGain; });
        }

        // Voices past the last, and samples past a short last run, are turned into rows too.
        std::fill (&run.Sum[0][0], &run.Sum[0][0] + VoicesPerRow * Run, 0.0f);

        Filters.Load (FilterStates, count);
    }

    ~Row()
    {
        for (int j = 0; j < VoiceLanes::Vectors; ++j)
        {
            Amp[j].Save (AmpEnvelopes, j, Count);
            Filter[j].Save (FilterEnvelopes, j, Count);
        }

        Filters.Save (FilterStates, Count);
    }

    Row (const Row&) = delete;
    Row& operator= (const Row&) = delete;

    // Adds the row's voices to output[0 … n − 1], in voice order at every sample.
    void Render (float* output, int n) noexcept
    {
        auto& run = Data;
        bool bends = false;

        double* stillPhases[VoicesPerRow];
        double stillAdvances[VoicesPerRow];
        int still = 0;

        for (int v = 0; v < Count; ++v)
        {
            if (ConstantShapes[v] && ShapesStandStill (Settings[v], States[v]))
            {
                stillPhases[still] = States[v].VibratoPhase;
                stillAdvances[still++] = Settings[v].VibratoAdvance;
            }
            else
            {
                bends |= StepShapes (Settings[v], States[v], run.Shape[v], run.SawShape[v], run.PitchFactor[v],
                                     ConstantShapes[v], n);
            }
        }

        // Voices whose shapes stand still only move their vibrato phases: all of them together.
        StepVibratoPhases (stillPhases, stillAdvances, still, n);

        StepPhases (Chains, ChainCount, bends, n);

        for (int v = 0; v < Count; ++v)
            SumOscillators (v, run, n);

        VoiceLanes::ToRows (run.Sum, run.X, UsedVectors, n);

        if (UsedVectors == 1)
            RunLanes<1> (n);
        else
            RunLanes<VoiceLanes::Vectors> (n);

        VoiceLanes::AddRows (run.Y, Count, output, n);
    }

private:
    void Begin (int v) noexcept
    {
        const auto& settings = Settings[v];
        auto& state = States[v];
        AmpEnvelopes[v] = state.AmpEnvelope;
        FilterEnvelopes[v] = state.FilterEnvelope;
        FilterStates[v] = state.Filter;
        CutoffVoices[v] = { settings.Cutoff, settings.EnvelopeDepth, settings.CutoffCeiling, state.Filter->GetR2(),
                            settings.FilterRate };

        for (int i = 0; i < Oscillators; ++i)
        {
            OscillatorOn[v][i] = settings.PhaseIncrement[i] != 0.0;

            if (OscillatorOn[v][i])
                Chains[ChainCount++] = { &state.Phase[i], settings.PhaseIncrement[i] * settings.PitchBend,
                                         Data.PitchFactor[v], Data.Phase[v][i] };
        }
    }

    // Every voice's envelopes, cutoff terms and filter over the run. Where every filter envelope
    // is settled, one pass, the cutoff terms picked from the last two, so that all of it overlaps
    // the filters' recursion instead of waiting for it; where a cutoff moves, the terms of every
    // sample are worked out in passes of their own, whose long but independent chains overlap
    // from sample to sample.
    template <int Vectors>
    void RunLanes (int n) noexcept
    {
        bool settled = true;

        for (int j = 0; j < Vectors; ++j)
            settled = settled && simd::AllOf (Filter[j].Settled());

        if (settled)
            RunSettled<Vectors> (n);
        else
            RunMoving<Vectors> (n);
    }

    // The envelopes, the picked coefficients and the filters in one pass, so that the rest
    // overlaps the filters' recursion instead of waiting for it.
    template <int Vectors>
    void RunSettled (int n) noexcept
    {
        using F = simd::Float;
        auto& run = Data;
        EnvelopeLanes amp[Vectors], filter[Vectors];
        F s1[Vectors], s2[Vectors], exponent[Vectors];

        for (int j = 0; j < Vectors; ++j)
        {
            amp[j] = Amp[j];
            filter[j] = Filter[j];
            s1[j] = Filters.S1[j];
            s2[j] = Filters.S2[j];
            exponent[j] = F (0.0f);
        }

        for (int k = 0; k < n; ++k)
        {
            for (int j = 0; j < Vectors; ++j)
            {
                const F a = amp[j].Advance();
                exponent[j] = Cutoff[j].ExponentAt (filter[j].Advance());
                const auto step = Cutoff[j].TermsAt (exponent[j]);
                const F x = ChordGain[j] * VoiceLanes::Load (run.X[k], j);
                VoiceLanes::Store (run.Y[k], j, TptLowPassStep (x, step, s1[j], s2[j]) * a);
            }
        }

        for (int j = 0; j < Vectors; ++j)
        {
            Amp[j] = amp[j];
            Filter[j] = filter[j];
        }

        SaveFilters<Vectors> (s1, s2, exponent);
    }

    template <int Vectors>
    void RunMoving (int n) noexcept
    {
        using F = simd::Float;
        auto& run = Data;

        // A row at most a quarter full works each voice's samples a vector at a time: one or two
        // voices do not pay for eight.
        if (Vectors == 1 && 4 * Count <= simd::Width)
        {
            StepEnvelopes<Vectors, false> (n);
            WorkOutTermsVoiceByVoice (n);
        }
        else
        {
            StepEnvelopes<Vectors, true> (n);
            WorkOutCoefficientsSampleBySample<Vectors> (n);
        }

        F exponent[Vectors];

        for (int j = 0; j < Vectors; ++j)
        {
            exponent[j] = VoiceLanes::Load (run.Exponent[n - 1], j);
            const CutoffLanes::Coefficients step { VoiceLanes::Load (run.K2[n - 1], j), VoiceLanes::Load (run.C2[n - 1], j),
                                                   VoiceLanes::Load (run.M2[n - 1], j) };
            Cutoff[j].Remember (exponent[j], VoiceLanes::Load (run.Cutoff[n - 1], j), step);
        }

        StepFilters<Vectors> (n, exponent);
    }

    // Every voice's filter over the run, its coefficients and gain worked out before.
    template <int Vectors>
    void StepFilters (int n, const simd::Float* lastExponent) noexcept
    {
        using F = simd::Float;
        auto& run = Data;
        F s1[Vectors], s2[Vectors];

        for (int j = 0; j < Vectors; ++j)
        {
            s1[j] = Filters.S1[j];
            s2[j] = Filters.S2[j];
        }

        for (int k = 0; k < n; ++k)
        {
            for (int j = 0; j < Vectors; ++j)
            {
                const CutoffLanes::Coefficients step { VoiceLanes::Load (run.K2[k], j), VoiceLanes::Load (run.C2[k], j),
                                                       VoiceLanes::Load (run.M2[k], j) };
                const F x = ChordGain[j] * VoiceLanes::Load (run.X[k], j);
                const F lowPass = TptLowPassStep (x, step, s1[j], s2[j]);
                VoiceLanes::Store (run.Y[k], j, lowPass * VoiceLanes::Load (run.Gain[k], j));
            }
        }

        SaveFilters<Vectors> (s1, s2, lastExponent);
    }

    // The filters' states, and each voice's latest cutoff, for the exponent it last had.
    template <int Vectors>
    void SaveFilters (const simd::Float* s1, const simd::Float* s2, const simd::Float* lastExponent) noexcept
    {
        for (int j = 0; j < Vectors; ++j)
        {
            Filters.S1[j] = s1[j];
            Filters.S2[j] = s2[j];
            VoiceLanes::Scatter (Cutoff[j].CutoffFor (lastExponent[j]), j, Count,
                                 [this] (int v, float c) { States[v].LastCutoff = c; });
        }
    }

    // The envelopes' levels and the cutoffs' exponents; with the cutoffs, whose exponential fills
    // the envelopes' wait on their own last levels. Stepped in copies: through the members, every
    // step would wait on its own store.
    template <int Vectors, bool WithCutoffs>
    void StepEnvelopes (int n) noexcept
    {
        auto& run = Data;

        for (int j = 0; j < Vectors; ++j)
        {
            EnvelopeLanes amp = Amp[j], filter = Filter[j];
            const auto cutoff = Cutoff[j];

            for (int k = 0; k < n; ++k)
            {
                VoiceLanes::Store (run.Gain[k], j, amp.Advance());
                const auto exponent = cutoff.ExponentAt (filter.Advance());
                VoiceLanes::Store (run.Exponent[k], j, exponent);

                if constexpr (WithCutoffs)
                    VoiceLanes::Store (run.Cutoff[k], j, cutoff.CutoffAt (exponent));
            }

            Amp[j] = amp;
            Filter[j] = filter;
        }
    }

    // Apart from the envelopes, the coefficients' chains are short enough for the processor to
    // overlap many samples.
    template <int Vectors>
    void WorkOutCoefficientsSampleBySample (int n) noexcept
    {
        auto& run = Data;

        for (int k = 0; k < n; ++k)
            for (int j = 0; j < Vectors; ++j)
            {
                const auto step = Cutoff[j].CoefficientsAt (VoiceLanes::Load (run.Cutoff[k], j));
                VoiceLanes::Store (run.K2[k], j, step.K2);
                VoiceLanes::Store (run.C2[k], j, step.C2);
                VoiceLanes::Store (run.M2[k], j, step.M2);
            }
    }

    void WorkOutTermsVoiceByVoice (int n) noexcept
    {
        using F = simd::Float;
        auto& run = Data;
        // The lanes past the last voice run their filters on nothing: plain coefficients there.
        if (! PaddingCleared)
        {
            for (auto* rows : { &run.K2, &run.C2, &run.M2 })
                std::fill (&(*rows)[0][0], &(*rows)[0][0] + Run * VoicesPerRow, 0.0f);

            PaddingCleared = true;
        }

        alignas (32) float exponent[Run], fc[Run], k2[Run], c2[Run], m2[Run];
        const int whole = (n + simd::Width - 1) / simd::Width * simd::Width;

        for (int v = 0; v < Count; ++v)
        {
            for (int k = 0; k < whole; ++k)
                exponent[k] = run.Exponent[std::min (k, n - 1)][v];

            const auto law = Cutoff[0].LawOfLane (v);
            const cutoff::FilterRate<F> rate { F (law.Rate.Half), F (law.Rate.Quarter), F (law.Rate.PiOver) };

            for (int k = 0; k < whole; k += simd::Width)
            {
                const F cutoff = cutoff::HeldBelow (cutoff::Exp (simd::Load<F> (exponent + k)), F (law.Ceiling));
                const auto step = cutoff::CoefficientsOf (cutoff, rate, F (law.R2));
                simd::Store (fc + k, cutoff);
                simd::Store (k2 + k, step.K2);
                simd::Store (c2 + k, step.C2);
                simd::Store (m2 + k, step.M2);
            }

            for (int k = 0; k < n; ++k)
            {
                run.Cutoff[k][v] = fc[k];
                run.K2[k][v] = k2[k];
                run.C2[k][v] = c2[k];
                run.M2[k][v] = m2[k];
            }
        }
    }

    void SumOscillators (int v, RunData& run, int n) noexcept
    {
        float* sum = run.Sum[v];
        std::fill (sum, sum + n, 0.0f);

        for (int i = 0; i < Oscillators; ++i)
        {
            if (! OscillatorOn[v][i])
                continue;

            Waveforms (Settings[v].Waveform, run.Phase[v][i], run.Shape[v], run.SawShape[v], run.Oscillator, n);

            for (int k = 0; k < n; ++k)
                sum[k] += run.Oscillator[k];
        }
    }

    const VoiceKernel::Settings* Settings;
    VoiceKernel::State* States;
    int Count;
    int UsedVectors = (Count + simd::Width - 1) / simd::Width;
    RunData& Data;
    WaveformFunction Waveforms;
    bool OscillatorOn[VoicesPerRow][Oscillators] = {};
    bool ConstantShapes[VoicesPerRow] = {};
    PhaseChain Chains[VoicesPerRow * Oscillators];
    int ChainCount = 0;
    bool PaddingCleared = false;
    VoiceEnvelope* AmpEnvelopes[VoicesPerRow] = {};
    VoiceEnvelope* FilterEnvelopes[VoicesPerRow] = {};
    TptLowPass* FilterStates[VoicesPerRow] = {};
    CutoffVoice CutoffVoices[VoicesPerRow];
    EnvelopeLanes Amp[VoiceLanes::Vectors], Filter[VoiceLanes::Vectors];
    CutoffLanes Cutoff[VoiceLanes::Vectors];
    simd::Float ChordGain[VoiceLanes::Vectors];
    FilterLanes Filters;
};
} // namespace

// The voices' serial state is stepped in lanes or in chains side by side, and their filter
// recursions run in lanes, so the processor overlaps them instead of waiting on one voice's chain.
void RenderRows (const VoiceKernel::Settings* settings, VoiceKernel::State* states, int numVoices, float* output,
                 int numSamples, WaveformFunction waveforms) noexcept
{
    for (int first = 0; first < numVoices; first += VoicesPerRow)
    {
        RunData run;
        Row row (settings + first, states + first, std::min (VoicesPerRow, numVoices - first), run, waveforms);

        for (int start = 0; start < numSamples; start += Run)
            row.Render (output + start, std::min (Run, numSamples - start));
    }
}

GORLAN_LANES_END
