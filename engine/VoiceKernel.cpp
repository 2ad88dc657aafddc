#include "VoiceKernel.h"

#include "VoiceRows.h"
#include "Waveforms.h"

#include <algorithm>

namespace gorlan
{
namespace
{
#if GORLAN_AVX2_LANES
// Decided once, when the library loads, never on the audio thread. The compiler's check also asks
// whether the system saves the wide registers.
const bool HasAvx2 = []
{
    __builtin_cpu_init();
    return __builtin_cpu_supports ("avx2") != 0;
}();
#endif
} // namespace

void VoiceKernel::EvaluateWaveform (int waveform, const double* phase, const float* d, const float* b, float* out,
                                    int n) noexcept
{
    for (int start = 0; start < n; start += RunLength)
        EvaluateWaveforms (waveform, phase + start, d + start, b + start, out + start, std::min (RunLength, n - start));
}

void VoiceKernel::Render (const Settings& settings, State& state, float* output, int numSamples) noexcept
{
    RenderTogether (&settings, &state, 1, output, numSamples);
}

void VoiceKernel::RenderTogether (const Settings* settings, State* states, int numVoices, float* output,
                                  int numSamples) noexcept
{
#if GORLAN_AVX2_LANES
    if (HasAvx2)
    {
        avx2::RenderRows (settings, states, numVoices, output, numSamples);
        return;
    }
#endif

    baseline::RenderRows (settings, states, numVoices, output, numSamples);
}

bool VoiceKernel::HasWideLanes() noexcept
{
#if GORLAN_AVX2_LANES
    return HasAvx2;
#else
    return false;
#endif
}
} // namespace gorlan
