#include "VoiceKernel.h"

#include "SineWaveVoice.h"
#include "VectorMath.h"

#include <algorithm>
#include <cmath>
#include <limits>

#if defined(__SSE2__) || defined(_M_X64)
 #include <emmintrin.h>
#endif

namespace juce
{
namespace
{
constexpr int Run = VoiceKernel::RunLength;
constexpr float TwoPiSingle = 6.2831855f;
constexpr double TwoPiAsSingle = 6.2831854820251465;
constexpr float LargestFractionalFloat = 8388608.0f;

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
    float A[Run], B[Run], C[Run];
};

// Below 2^23 truncation is floor for non-negative values; from there on every float is whole.
float FloorOf (float x) noexcept
{
    if (x >= 0.0f)
        return x < LargestFractionalFloat ? (float) (int) x : x;

    return std::floor (x);
}

void SinOfAnyArgument (float* values, int n) noexcept
{
    VectorMath::ReduceToOneCycle (values, values, n);
    VectorMath::Sin (values, values, n);
}

// phase ÷ 2π as the plain loop takes it: divided in double, rounded to float. Where SSE2 is there
// a multiplication by the reciprocal stands in for the division: it lands within two double ulps
// of the quotient, and wherever everything within four ulps of it rounds to the same float, that
// float is the plain loop's. Elsewhere (rarely) the division is done. Returns whether every
// cycle count is at least 0 and below 2^23.
bool Cycles (const double* phase, float* cycles, int n) noexcept
{
    int k = 0;
    bool inRange = true;

   #if defined(__SSE2__) || defined(_M_X64)
    const __m128d inverse = _mm_set1_pd (1.0 / TwoPiAsSingle);
    const __m128d margin = _mm_set1_pd (0x1p-50);

    for (; k + 2 <= n; k += 2)
    {
        const __m128d quotient = _mm_mul_pd (_mm_loadu_pd (phase + k), inverse);
        const __m128d reach = _mm_mul_pd (quotient, margin);
        const __m128 low = _mm_cvtpd_ps (_mm_sub_pd (quotient, reach));
        const __m128 high = _mm_cvtpd_ps (_mm_add_pd (quotient, reach));

        __m128 values = _mm_cvtpd_ps (quotient);

        if ((_mm_movemask_ps (_mm_cmpeq_ps (low, high)) & 3) != 3)
            values = _mm_setr_ps ((float) (phase[k] / TwoPiAsSingle), (float) (phase[k + 1] / TwoPiAsSingle), 0, 0);

        _mm_storel_pi (reinterpret_cast<__m64*> (cycles + k), values);
        const __m128 fits = _mm_and_ps (_mm_cmpge_ps (values, _mm_setzero_ps()),
                                        _mm_cmplt_ps (values, _mm_set1_ps (LargestFractionalFloat)));
        inRange &= (_mm_movemask_ps (fits) & 3) == 3;
    }
   #endif

    for (; k < n; ++k)
    {
        cycles[k] = (float) (phase[k] / TwoPiAsSingle);
        inRange &= cycles[k] >= 0.0f && cycles[k] < LargestFractionalFloat;
    }

    return inRange;
}

// Phases are never negative; below 2^23 cycles truncation is floor, so the common case runs
// four lanes wide and the rest keeps the general floor.
void CycleFractions (const double* phase, float* p, int n) noexcept
{
    if (Cycles (phase, p, n))
    {
        for (int k = 0; k < n; ++k)
            p[k] -= (float) (int) p[k];

        return;
    }

    for (int k = 0; k < n; ++k)
        p[k] -= FloorOf (p[k]);
}

// The steep branch keeps libm's sine: this waveform feeds the bass boost, whose float filter
// turns the smallest difference in its input into audible-level rounding differences.
void SawOne (const float* p, const float* sawShape, float* x, int n) noexcept
{
    // No steep sample in the run: the ramp alone, free of branches. p / G stays below 3.
    if (std::all_of (sawShape, sawShape + n, [] (float b) { return b <= 1.0f; }))
    {
        for (int k = 0; k < n; ++k)
        {
            const float ramp = p[k] / (0.6666667f * sawShape[k] + 0.3333333f);
            x[k] = 2.0f * (ramp - (float) (int) ramp) - 1.0f;
        }

        return;
    }

    for (int k = 0; k < n; ++k)
    {
        const float b = sawShape[k];

        if (b > 1.0f)
        {
            const float steepness = b - 1.0f;
            const auto centred = (float) ((double) (p[k] - 0.5f) * MathConstants<double>::pi);
            const float angle = jlimit (-1.5707964f, 1.5707964f, steepness * centred);
            x[k] = 0.667f * std::sin (angle) / std::min (steepness, 1.0f);
        }
        else
        {
            const float ramp = p[k] / (0.6666667f * b + 0.3333333f);
            x[k] = 2.0f * (ramp - FloorOf (ramp)) - 1.0f;
        }
    }
}

// The laws below pick between values already worked out. Where SSE2 is there they run four
// lanes at a time, with the same comparisons as the scalar code (false for NaN, as there), so
// every lane gets the scalar result to the bit.
float Select (bool condition, float whenTrue, float whenFalse) noexcept
{
    return condition ? whenTrue : whenFalse;
}

float SawTwoValue (float p, float d) noexcept
{
    const float twoE = 2.0f * (d - 0.5f);
    const float boost = 1.0f + 3.0f * (twoE * twoE) * (twoE * twoE);
    const float ramp = 8.01f * (p - d);
    return boost * Select (ramp < -0.5f, -0.5f, Select (0.5f < ramp, 0.5f, ramp));
}

float SquareValue (float p, float d) noexcept
{
    return Select (p < d, d - 1.0f, d);
}

float TriangleValue (float p, float d) noexcept
{
    const float rise = 3.0f * p;
    const float t = Select (rise <= 3.0f * d, rise, 6.0f * d - rise);
    return Select (t < 0.0f, -0.75f, Select (1.5f < t, 1.5f, t) - 0.75f);
}

#if defined(__SSE2__) || defined(_M_X64)
__m128 Select (__m128 mask, __m128 whenTrue, __m128 whenFalse) noexcept
{
    return _mm_or_ps (_mm_and_ps (mask, whenTrue), _mm_andnot_ps (mask, whenFalse));
}

__m128 Constant (float value) noexcept { return _mm_set1_ps (value); }

__m128 SawTwoValue (__m128 p, __m128 d) noexcept
{
    const __m128 twoE = _mm_mul_ps (Constant (2.0f), _mm_sub_ps (d, Constant (0.5f)));
    const __m128 square = _mm_mul_ps (twoE, twoE);
    const __m128 boost = _mm_add_ps (Constant (1.0f), _mm_mul_ps (_mm_mul_ps (Constant (3.0f), square), square));
    const __m128 ramp = _mm_mul_ps (Constant (8.01f), _mm_sub_ps (p, d));
    const __m128 upper = Select (_mm_cmplt_ps (Constant (0.5f), ramp), Constant (0.5f), ramp);
    return _mm_mul_ps (boost, Select (_mm_cmplt_ps (ramp, Constant (-0.5f)), Constant (-0.5f), upper));
}

__m128 SquareValue (__m128 p, __m128 d) noexcept
{
    return Select (_mm_cmplt_ps (p, d), _mm_sub_ps (d, Constant (1.0f)), d);
}

__m128 TriangleValue (__m128 p, __m128 d) noexcept
{
    const __m128 rise = _mm_mul_ps (Constant (3.0f), p);
    const __m128 fall = _mm_sub_ps (_mm_mul_ps (Constant (6.0f), d), rise);
    const __m128 t = Select (_mm_cmple_ps (rise, _mm_mul_ps (Constant (3.0f), d)), rise, fall);
    const __m128 capped = _mm_sub_ps (Select (_mm_cmplt_ps (Constant (1.5f), t), Constant (1.5f), t), Constant (0.75f));
    return Select (_mm_cmplt_ps (t, _mm_setzero_ps()), Constant (-0.75f), capped);
}

template <typename Law4, typename Law1>
void Apply (Law4 lanes, Law1 single, const float* p, const float* shape, float* x, int n) noexcept
{
    int k = 0;

    for (; k + 4 <= n; k += 4)
        _mm_storeu_ps (x + k, lanes (_mm_loadu_ps (p + k), _mm_loadu_ps (shape + k)));

    for (; k < n; ++k)
        x[k] = single (p[k], shape[k]);
}

void SawTwo (const float* p, const float* shape, float* x, int n) noexcept
{
    Apply ([] (__m128 a, __m128 b) { return SawTwoValue (a, b); }, [] (float a, float b) { return SawTwoValue (a, b); },
           p, shape, x, n);
}

void Square (const float* p, const float* shape, float* x, int n) noexcept
{
    Apply ([] (__m128 a, __m128 b) { return SquareValue (a, b); }, [] (float a, float b) { return SquareValue (a, b); },
           p, shape, x, n);
}

void Triangle (const float* p, const float* shape, float* x, int n) noexcept
{
    Apply ([] (__m128 a, __m128 b) { return TriangleValue (a, b); },
           [] (float a, float b) { return TriangleValue (a, b); }, p, shape, x, n);
}
#else
void SawTwo (const float* p, const float* shape, float* x, int n) noexcept
{
    for (int k = 0; k < n; ++k)
        x[k] = SawTwoValue (p[k], shape[k]);
}

void Square (const float* p, const float* shape, float* x, int n) noexcept
{
    for (int k = 0; k < n; ++k)
        x[k] = SquareValue (p[k], shape[k]);
}

void Triangle (const float* p, const float* shape, float* x, int n) noexcept
{
    for (int k = 0; k < n; ++k)
        x[k] = TriangleValue (p[k], shape[k]);
}
#endif

// sin(φ + 2π·E·m), with m the sine of φ or the cosine of 2φ.
void SelfModulatedSine (const double* phase, const float* shape, bool doubledCosine, float* x, int n) noexcept
{
    for (int k = 0; k < n; ++k)
        x[k] = doubledCosine ? (float) (2.0 * phase[k]) : (float) phase[k];

    VectorMath::ReduceToOneCycle (x, x, n);

    if (doubledCosine)
        VectorMath::Cos (x, x, n);
    else
        VectorMath::Sin (x, x, n);

    for (int k = 0; k < n; ++k)
    {
        const float offset = (shape[k] - 0.5f) * x[k] * TwoPiSingle;
        x[k] = (float) (phase[k] + (double) offset);
    }

    SinOfAnyArgument (x, n);
}

// libm as well, for the same reason as the steep saw.
void RoundedSquare (const double* phase, float* x, int n) noexcept
{
    for (int k = 0; k < n; ++k)
    {
        const float u = 10.0f * std::sin ((float) phase[k]);
        x[k] = std::atan (u * std::abs (u));
    }
}

// At most one run: the laws' intermediate values live on the stack.
void Waveforms (int waveform, const double* phase, const float* shape, const float* sawShape, float* x, int n) noexcept
{
    float p[Run];

    switch (waveform)
    {
        case 0:  CycleFractions (phase, p, n); SawOne (p, sawShape, x, n); break;
        case 1:  CycleFractions (phase, p, n); SawTwo (p, shape, x, n); break;
        case 2:  CycleFractions (phase, p, n); Square (p, shape, x, n); break;
        case 3:  CycleFractions (phase, p, n); Triangle (p, shape, x, n); break;
        case 4:  SelfModulatedSine (phase, shape, false, x, n); break;
        case 5:  SelfModulatedSine (phase, shape, true, x, n); break;
        default: RoundedSquare (phase, x, n); break;
    }
}

void AddOscillator (int waveform, const double* phase, RunData& run, int n) noexcept
{
    Waveforms (waveform, phase, run.Shape, run.SawShape, run.A, n);

    for (int k = 0; k < n; ++k)
        run.Sum[k] += run.A[k];
}

// The per-sample state, stepped in the plain loop's order.
// Shape values and pitch factors of the run; without modulation depth the vibrato is exactly 0,
// the shape value is the pulse width itself and no pitch moves.
void StepShapes (const VoiceKernel::Settings& settings, VoiceKernel::State& state, RunData& run, int n) noexcept
{
    const bool bendsPitch = settings.Waveform == 0;
    double vibratoPhase = *state.VibratoPhase;
    auto& pulseWidth = *state.PulseWidth;
    auto& sawShape = *state.SawShape;
    const bool settled = exactlyEqual (pulseWidth.Current, pulseWidth.Target)
                         && exactlyEqual (sawShape.Current, sawShape.Target);

    if (exactlyEqual (settings.ModDepth, 0.0) && settled)
    {
        // The phase still moves, unless by nothing (it is never -0, the one value + 0 changes).
        if (! exactlyEqual (settings.VibratoAdvance, 0.0))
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

// The cutoff's exponential and the filter's tangent exactly as JUCE's filter takes them: the
// sound after the bass boost depends on every bit. They are worked out only when the cutoff
// moves; a sustaining filter envelope alternates between two levels.
struct CutoffTerms
{
    float Exponent = std::numeric_limits<float>::quiet_NaN();
    float Cutoff = 0, G = 0, H = 0;
};

struct RecentCutoffs
{
    CutoffTerms Terms[2];
    int Next = 0;

    const CutoffTerms& For (float exponent, const VoiceKernel::Settings& settings, const TptLowPass& filter) noexcept
    {
        for (const auto& terms : Terms)
            if (terms.Exponent == exponent)
                return terms;

        auto& terms = Terms[Next];
        Next ^= 1;
        terms.Exponent = exponent;
        terms.Cutoff = std::exp (exponent);

        if (! (terms.Cutoff < settings.CutoffCeiling))
            terms.Cutoff = settings.CutoffCeiling;

        terms.G = (float) std::tan (MathConstants<double>::pi * (double) terms.Cutoff / settings.FilterRate);
        terms.H = filter.GainFor (terms.G);
        return terms;
    }
};

constexpr int Lanes = 4;

// Four voices' runs made ready for their filters, one voice to a lane: input, g, h and the
// amplitude level per sample.
struct FilterLanes
{
    alignas (16) float X[Run][Lanes];
    alignas (16) float G[Run][Lanes];
    alignas (16) float H[Run][Lanes];
    alignas (16) float Amp[Run][Lanes];

    void ClearLane (int lane, int n) noexcept
    {
        for (int k = 0; k < n; ++k)
            X[k][lane] = G[k][lane] = H[k][lane] = Amp[k][lane] = 0;
    }
};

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
    float exponent[Run];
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
        const auto& terms = recent.For (exponent[k], settings, *state.Filter);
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

#if defined(__SSE2__) || defined(_M_X64)
// Up to four filters in the lanes of one vector: the operations of TptLowPass::Process in the
// same order, lane by lane, so the same bits. Unused lanes run on zeros.
void RunFilterGroup (TptLowPass* filters, const FilterLanes& group, int lanes, float* output, int n) noexcept
{
    alignas (16) float s1[Lanes] = {}, s2[Lanes] = {}, r2[Lanes] = {}, y[Lanes];

    for (int lane = 0; lane < lanes; ++lane)
    {
        filters[lane].GetState (s1[lane], s2[lane]);
        r2[lane] = filters[lane].GetR2();
    }

    __m128 state1 = _mm_load_ps (s1), state2 = _mm_load_ps (s2);
    const __m128 r = _mm_load_ps (r2);

    for (int k = 0; k < n; ++k)
    {
        const __m128 x = _mm_load_ps (group.X[k]), g = _mm_load_ps (group.G[k]), h = _mm_load_ps (group.H[k]);
        const __m128 highPass = _mm_mul_ps (h, _mm_sub_ps (_mm_sub_ps (x, _mm_mul_ps (state1, _mm_add_ps (g, r))), state2));
        const __m128 bandPass = _mm_add_ps (_mm_mul_ps (highPass, g), state1);
        state1 = _mm_add_ps (_mm_mul_ps (highPass, g), bandPass);
        const __m128 lowPass = _mm_add_ps (_mm_mul_ps (bandPass, g), state2);
        state2 = _mm_add_ps (_mm_mul_ps (bandPass, g), lowPass);
        _mm_store_ps (y, _mm_mul_ps (lowPass, _mm_load_ps (group.Amp[k])));

        for (int lane = 0; lane < lanes; ++lane)
            output[k] += y[lane];
    }

    _mm_store_ps (s1, state1);
    _mm_store_ps (s2, state2);

    for (int lane = 0; lane < lanes; ++lane)
        filters[lane].SetState (s1[lane], s2[lane]);
}
#else
void RunFilterGroup (TptLowPass* filters, const FilterLanes& group, int lanes, float* output, int n) noexcept
{
    for (int k = 0; k < n; ++k)
        for (int lane = 0; lane < lanes; ++lane)
            output[k] += filters[lane].Process (group.X[k][lane], group.G[k][lane], group.H[k][lane]) * group.Amp[k][lane];
}
#endif

// Every voice's filter output times its amplitude, added to output in voice order: a group's
// voices come before the next group's at every sample.
void RunFilters (TptLowPass* filters, const FilterLanes* groups, int count, float* output, int n) noexcept
{
    for (int first = 0; first < count; first += Lanes)
        RunFilterGroup (filters + first, groups[first / Lanes], std::min (Lanes, count - first), output, n);
}
} // namespace

void VoiceKernel::EvaluateWaveform (int waveform, const double* phase, const float* d, const float* b, float* out,
                                    int n) noexcept
{
    for (int start = 0; start < n; start += Run)
        Waveforms (waveform, phase + start, d + start, b + start, out + start, std::min (Run, n - start));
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

} // namespace juce
