#include "VoiceShapes.h"

#include "Spans.h"
#include "Waveform.h"

#include <algorithm>
#include <cmath>

namespace gorlan
{
namespace
{
// A shared smoother's values over n samples, stepped in a copy: through the pointer every step
// would wait on its own store.
void StepSmoother (SmoothedParameter& smoother, float* values, int n) noexcept
{
    if (smoother.Current == smoother.Target)
    {
        std::fill (values, values + n, smoother.Current);
        return;
    }

    auto stepped = smoother;

    for (int k = 0; k < n; ++k)
        values[k] = stepped.Advance();

    smoother = stepped;
}
} // namespace

bool ShapesStandStill (const VoiceKernel::Settings& settings, const VoiceKernel::State& state) noexcept
{
    const auto& pulseWidth = *state.PulseWidth;
    const auto& sawShape = *state.SawShape;
    return settings.ModDepth == 0.0 && pulseWidth.Current == pulseWidth.Target && sawShape.Current == sawShape.Target;
}

void StepVibratoPhases (double* const* phases, const double* advances, int count, int n) noexcept
{
    double phase[VoicesPerRow] = {}, advance[VoicesPerRow] = {};
    bool moving = false;

    for (int v = 0; v < count; ++v)
    {
        phase[v] = *phases[v];
        advance[v] = advances[v];
        moving = moving || advance[v] != 0.0;
    }

    if (! moving)
        return;

    // The phase still moves, unless by nothing (it is never -0, the one value + 0 changes). A whole
    // row at every step, so the compiler keeps the phases in vector registers.
    for (int k = 0; k < n; ++k)
        for (int v = 0; v < VoicesPerRow; ++v)
            phase[v] += advance[v];

    for (int v = 0; v < count; ++v)
        *phases[v] = phase[v];
}

bool StepShapes (const VoiceKernel::Settings& settings, VoiceKernel::State& state, float* shape, float* sawShapes,
                 double* pitchFactor, bool& constant, int n) noexcept
{
    const bool bendsPitch = settings.Waveform == Saw1;
    double vibratoPhase = *state.VibratoPhase;
    auto& pulseWidth = *state.PulseWidth;
    auto& sawShape = *state.SawShape;

    if (ShapesStandStill (settings, state))
    {
        // The phase still moves, unless by nothing (it is never -0, the one value + 0 changes).
        if (settings.VibratoAdvance != 0.0)
            for (int k = 0; k < n; ++k)
                vibratoPhase += settings.VibratoAdvance;

        *state.VibratoPhase = vibratoPhase;

        if (! constant)
        {
            std::fill (shape, shape + RunLength, pulseWidth.Current);
            std::fill (sawShapes, sawShapes + RunLength, sawShape.Current);
            std::fill (pitchFactor, pitchFactor + RunLength, 1.0);
            constant = true;
        }

        return false;
    }

    constant = false;
    double phases[RunLength];
    float pulseWidths[RunLength];

    // The serial parts first, then the vibrato of every sample, which depends on nothing before it.
    for (int k = 0; k < n; ++k)
    {
        vibratoPhase += settings.VibratoAdvance;
        phases[k] = vibratoPhase;
    }

    *state.VibratoPhase = vibratoPhase;
    StepSmoother (pulseWidth, pulseWidths, n);
    StepSmoother (sawShape, sawShapes, n);

    // The phase only grows from 0: there the floor is the truncation, which vectorises.
    const bool truncationIsFloor = n > 0 && phases[0] >= 0.0 && phases[n - 1] < 1.0e9;
    const double depth = settings.ModDepth;

    for (int k = 0; k < n; ++k)
    {
        const double nearest = truncationIsFloor ? (double) (int) (phases[k] + 0.5) : std::floor (phases[k] + 0.5);
        const double vibrato = depth * std::abs (phases[k] - nearest);
        shape[k] = (float) (vibrato + (double) pulseWidths[k]);
        pitchFactor[k] = bendsPitch ? 1.0 + 0.1 * vibrato : 1.0;
    }

    return bendsPitch;
}
} // namespace gorlan
