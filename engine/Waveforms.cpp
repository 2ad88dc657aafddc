#include "Waveforms.h"

#include "CyclePosition.h"
#include "Waveform.h"
#include "WaveformLaws.h"
#include "simd/OneCycleSine.h"
#include "simd/VectorMath.h"

#include <algorithm>
#include <cmath>

GORLAN_LANES_BEGIN
namespace
{
constexpr float TwoPiSingle = 6.2831855f;
constexpr double Pi = 3.14159265358979323846;

// The steep branch keeps libm's sine: this waveform feeds the bass boost, whose float filter
// turns the smallest difference in its input into audible-level rounding differences.
float SteepSaw (float p, float b) noexcept
{
    const float steepness = b - 1.0f;
    const auto centred = (float) ((double) (p - 0.5f) * Pi);
    const float angle = std::clamp (steepness * centred, -1.5707964f, 1.5707964f);
    return 0.667f * std::sin (angle) / std::min (steepness, 1.0f);
}

// law(p, shape) at each phase's cycle position, in one pass.
template <typename Law>
void AtCyclePositions (const double* phase, const float* shape, float* x, int n, Law law) noexcept
{
    simd::InLanes (n, [&] (auto lanes, int k)
    {
        using F = decltype (lanes);
        simd::Store (x + k, law (cycle::PositionsAt<F> (phase + k), simd::Load<F> (shape + k)));
    });
}

void Saw1 (const double* phase, const float* sawShape, float* x, int n) noexcept
{
    // No steep sample in the run: the restarting ramp alone, in whole vectors.
    if (simd::AllAtMost (sawShape, n, 1.0f))
    {
        AtCyclePositions (phase, sawShape, x, n, [] (auto p, auto b) { return laws::RestartingSaw (p, b); });
        return;
    }

    for (int k = 0; k < n; ++k)
    {
        const float p = cycle::PositionsAt<float> (phase + k);
        x[k] = sawShape[k] > 1.0f ? SteepSaw (p, sawShape[k]) : laws::RestartingSaw (p, sawShape[k]);
    }
}

// sin(φ + 2π·E·m), with m the sine of φ or the cosine of 2φ, the phase kept in double precision
// until the sum. Pass by pass over the run: each pass's chains are short enough to overlap.
template <bool DoubledCosine>
void SelfModulatedSine (const double* phase, const float* shape, float* x, int n) noexcept
{
    simd::InLanes (n, [&] (auto lanes, int k)
    {
        using F = decltype (lanes);
        using D = simd::DoubleOf<F>;
        const D phases = simd::LoadDoubles<F> (phase + k);
        simd::Store (x + k, simd::onecycle::Reduce (simd::ToFloat (DoubledCosine ? D (2.0) * phases : phases)));
    });

    if (DoubledCosine)
        simd::Cos (x, x, n);
    else
        simd::Sin (x, x, n);

    simd::InLanes (n, [&] (auto lanes, int k)
    {
        using F = decltype (lanes);
        const F offset = (simd::Load<F> (shape + k) - F (0.5f)) * simd::Load<F> (x + k) * F (TwoPiSingle);
        simd::Store (x + k, simd::onecycle::Reduce (simd::ToFloat (simd::LoadDoubles<F> (phase + k) + simd::ToDouble (offset))));
    });

    simd::Sin (x, x, n);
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

} // namespace

void WaveformRun (int waveform, const double* phase, const float* shape, const float* sawShape, float* x,
                  int n) noexcept
{
    switch (waveform)
    {
        case Waveform::Saw1:   Saw1 (phase, sawShape, x, n); break;
        case Waveform::Saw2:   AtCyclePositions (phase, shape, x, n, [] (auto p, auto d) { return laws::Saw2 (p, d); }); break;
        case Waveform::Square: AtCyclePositions (phase, shape, x, n, [] (auto p, auto d) { return laws::Square (p, d); }); break;
        case Waveform::Tri:    AtCyclePositions (phase, shape, x, n, [] (auto p, auto d) { return laws::Tri (p, d); }); break;
        case Waveform::Sine1:  SelfModulatedSine<false> (phase, shape, x, n); break;
        case Waveform::Sine2:  SelfModulatedSine<true> (phase, shape, x, n); break;
        default:               RoundedSquare (phase, x, n); break;
    }
}
GORLAN_LANES_END
