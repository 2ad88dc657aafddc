#include "Waveforms.h"

#include "CyclePosition.h"
#include "Spans.h"
#include "Waveform.h"
#include "WaveformLaws.h"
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

void SawOne (const float* p, const float* sawShape, float* x, int n) noexcept
{
    // No steep sample in the run: the restarting ramp alone, in whole vectors.
    if (simd::AllAtMost (sawShape, n, 1.0f))
    {
        simd::ForEach (p, sawShape, x, n, [] (auto a, auto b) { return laws::RestartingSaw (a, b); });
        return;
    }

    for (int k = 0; k < n; ++k)
        x[k] = sawShape[k] > 1.0f ? SteepSaw (p[k], sawShape[k]) : laws::RestartingSaw (p[k], sawShape[k]);
}

void SinOfAnyArgument (float* values, int n) noexcept
{
    simd::ReduceToOneCycle (values, values, n);
    simd::Sin (values, values, n);
}

// sin(φ + 2π·E·m), with m the sine of φ or the cosine of 2φ.
void SelfModulatedSine (const double* phase, const float* shape, bool doubledCosine, float* x, int n) noexcept
{
    for (int k = 0; k < n; ++k)
        x[k] = doubledCosine ? (float) (2.0 * phase[k]) : (float) phase[k];

    simd::ReduceToOneCycle (x, x, n);

    if (doubledCosine)
        simd::Cos (x, x, n);
    else
        simd::Sin (x, x, n);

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

template <typename Law>
void AtCyclePositions (const double* phase, const float* shape, float* x, int n, Law law) noexcept
{
    float p[RunLength];
    CyclePositions (phase, p, n);
    simd::ForEach (p, shape, x, n, law);
}
} // namespace

void EvaluateWaveforms (int waveform, const double* phase, const float* shape, const float* sawShape, float* x,
                        int n) noexcept
{
    switch (waveform)
    {
        case Saw1:
        {
            float p[RunLength];
            CyclePositions (phase, p, n);
            SawOne (p, sawShape, x, n);
            break;
        }
        case Saw2:   AtCyclePositions (phase, shape, x, n, [] (auto p, auto d) { return laws::SawTwo (p, d); }); break;
        case Square: AtCyclePositions (phase, shape, x, n, [] (auto p, auto d) { return laws::Square (p, d); }); break;
        case Tri:    AtCyclePositions (phase, shape, x, n, [] (auto p, auto d) { return laws::Triangle (p, d); }); break;
        case Sine1:  SelfModulatedSine (phase, shape, false, x, n); break;
        case Sine2:  SelfModulatedSine (phase, shape, true, x, n); break;
        default:     RoundedSquare (phase, x, n); break;
    }
}
GORLAN_LANES_END
