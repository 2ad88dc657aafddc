#include "VoiceKernel.h"

#include "VoiceRows.h"
#include "Waveforms.h"

#include <algorithm>

namespace gorlan
{
namespace
{
using RowRenderer = void (*) (const VoiceKernel::Settings*, VoiceKernel::State*, int, float*, int,
                              WaveformFunction) noexcept;

// The widest builds this processor runs: the rows eight lanes wide with AVX2, the waveforms
// sixteen wide with AVX-512. Decided once, when the library loads, never on the audio thread; the
// compiler's check also asks whether the system saves the wide registers.
struct InstructionSets
{
    RowRenderer Rows = baseline::RenderRows;
    WaveformFunction Waveforms = baseline::EvaluateWaveforms;
};

const InstructionSets Widest = []
{
    InstructionSets sets;
#if GORLAN_AVX2_LANES
    __builtin_cpu_init();

    if (__builtin_cpu_supports ("avx2"))
    {
        sets = { avx2::RenderRows, avx2::EvaluateWaveforms };
 #if GORLAN_AVX512_WAVEFORMS
        if (__builtin_cpu_supports ("avx512f"))
            sets.Waveforms = avx512::EvaluateWaveforms;
 #endif
    }
#endif
    return sets;
}();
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
    Widest.Rows (settings, states, numVoices, output, numSamples, Widest.Waveforms);
}

bool VoiceKernel::HasWideLanes() noexcept
{
    return Widest.Rows != baseline::RenderRows;
}
} // namespace gorlan
