#include "VoiceShapes.h"

#include "Spans.h"
#include "Waveform.h"

#include <algorithm>
#include <cmath>

namespace gorlan
{
bool ShapesStandStill (const VoiceKernel::Settings& settings, const VoiceKernel::State& state) noexcept
{
    const auto& pulseWidth = *state.PulseWidth;
    const auto& sawShape = *state.SawShape;
    return settings.ModDepth == 0.0 && pulseWidth.Current == pulseWidth.Target && sawShape.Current == sawShape.Target;
}

void StepVibratoPhases (double* const* phases, const double* advances, int count, int n) noexcept
{
    constexpr int MaxVoices = VoiceKernel::MaxTogether;
    double phase[MaxVoices];

    for (int v = 0; v < count; ++v)
        phase[v] = *phases[v];

    // The phase still moves, unless by nothing (it is never -0, the one value + 0 changes).
    for (int k = 0; k < n; ++k)
        for (int v = 0; v < count; ++v)
            phase[v] += advances[v];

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
    // Stepped in copies: through the pointers every step would wait on its own store.
    auto stepped = pulseWidth, steppedSaw = sawShape;
    const double advance = settings.VibratoAdvance, depth = settings.ModDepth;

    for (int k = 0; k < n; ++k)
    {
        vibratoPhase += advance;
        const float a = stepped.Advance();
        sawShapes[k] = steppedSaw.Advance();
        const double vibrato = depth * std::abs (vibratoPhase - std::floor (vibratoPhase + 0.5));
        shape[k] = (float) (vibrato + (double) a);
        pitchFactor[k] = bendsPitch ? 1.0 + 0.1 * vibrato : 1.0;
    }

    pulseWidth = stepped;
    sawShape = steppedSaw;
    *state.VibratoPhase = vibratoPhase;
    return bendsPitch;
}
} // namespace gorlan
