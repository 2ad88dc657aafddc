/*
 * Sends voice rendering to the vector build chosen once at load time and kept in Chosen. Render
 * treats one voice as RenderTogether of one. RenderTogether hands every voice to the chosen row
 * renderer together with the chosen waveform function. EvaluateWaveform cuts any length into
 * pieces of at most RunLength for that waveform function.
 */
#include "VoiceKernel.h"

#include "VoiceRows.h"

#include <algorithm>

namespace gorlan
{
namespace
{
using RowRenderer = void (*) (const VoiceKernel::Settings*, VoiceKernel::State*, int, float*, int,
                              WaveformFunction) noexcept;

// The rows eight lanes wide with AVX2, the waveforms sixteen wide with AVX-512.
struct Build
{
    RowRenderer Rows;
    WaveformFunction Waveforms;
};

Build BuildFor (InstructionSet set) noexcept
{
    switch (set)
    {
#if GORLAN_AVX512_BUILD
        case InstructionSet::Avx512: return { avx2::RenderRows, avx512::WaveformRun };
#endif
#if GORLAN_AVX2_BUILD
        case InstructionSet::Avx2: return { avx2::RenderRows, avx2::WaveformRun };
#endif
        // Any set whose build is not compiled in falls here; for instance, Avx512 without
        // GORLAN_AVX512_BUILD gets the baseline, not Avx2.
        default: return { baseline::RenderRows, baseline::WaveformRun };
    }
}

// Decided once, when the library loads, never on the audio thread.
const Build Chosen = BuildFor (ChosenInstructionSet());
} // namespace

void VoiceKernel::EvaluateWaveform (int waveform, const double* phase, const float* d, const float* b, float* out,
                                    int n) noexcept
{
    // For example, n = 150 is evaluated as pieces of 64, 64 and 22.
    for (int start = 0; start < n; start += RunLength)
        Chosen.Waveforms (waveform, phase + start, d + start, b + start, out + start, std::min (RunLength, n - start));
}

void VoiceKernel::Render (const Settings& settings, State& state, float* output, int numSamples) noexcept
{
    RenderTogether (&settings, &state, 1, output, numSamples);
}

void VoiceKernel::RenderTogether (const Settings* settings, State* states, int numVoices, float* output,
                                  int numSamples) noexcept
{
    Chosen.Rows (settings, states, numVoices, output, numSamples, Chosen.Waveforms);
}
} // namespace gorlan
