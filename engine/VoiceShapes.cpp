#include "VoiceShapes.h"

#include "Spans.h"
#include "Waveform.h"

#include <algorithm>
#include <cmath>

namespace gorlan
{
bool StepShapes (const VoiceKernel::Settings& settings, VoiceKernel::State& state, float* shape, float* sawShapes,
                 double* pitchFactor, bool& constant, int n) noexcept
{
    const bool bendsPitch = settings.Waveform == Saw1;
    double vibratoPhase = *state.VibratoPhase;
    auto& pulseWidth = *state.PulseWidth;
    auto& sawShape = *state.SawShape;
    const bool settled = pulseWidth.Current == pulseWidth.Target && sawShape.Current == sawShape.Target;

    if (settings.ModDepth == 0.0 && settled)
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

    for (int k = 0; k < n; ++k)
    {
        vibratoPhase += settings.VibratoAdvance;
        const float a = pulseWidth.Advance();
        sawShapes[k] = sawShape.Advance();
        const double vibrato = settings.ModDepth * std::abs (vibratoPhase - std::floor (vibratoPhase + 0.5));
        shape[k] = (float) (vibrato + (double) a);
        pitchFactor[k] = bendsPitch ? 1.0 + 0.1 * vibrato : 1.0;
    }

    *state.VibratoPhase = vibratoPhase;
    return bendsPitch;
}
} // namespace gorlan
