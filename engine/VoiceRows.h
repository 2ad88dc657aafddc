#pragma once

#include "VoiceKernel.h"
#include "simd/InstructionSet.h"

namespace gorlan
{
// The voices the kernel renders together, side by side: voice v in lane v of a row.
constexpr int VoicesPerRow = VoiceKernel::MaxTogether;

// One oscillator's waveform over a run, as EvaluateWaveforms works it: the kernel hands the rows
// the widest build of it the processor runs.
using WaveformFunction = void (*) (int waveform, const double* phase, const float* d, const float* b, float* out,
                                   int n) noexcept;
} // namespace gorlan

GORLAN_LANES_BEGIN
// VoiceKernel::RenderTogether in this build's lanes.
void RenderRows (const VoiceKernel::Settings* settings, VoiceKernel::State* states, int numVoices, float* output,
                 int numSamples, WaveformFunction waveforms) noexcept;
GORLAN_LANES_END

// The other builds, for the baseline to pick from at run time.
#if GORLAN_AVX2_LANES
namespace gorlan::avx2
{
void RenderRows (const VoiceKernel::Settings* settings, VoiceKernel::State* states, int numVoices, float* output,
                 int numSamples, WaveformFunction waveforms) noexcept;
void EvaluateWaveforms (int waveform, const double* phase, const float* d, const float* b, float* out, int n) noexcept;
} // namespace gorlan::avx2
#endif

#if GORLAN_AVX512_WAVEFORMS
namespace gorlan::avx512
{
void EvaluateWaveforms (int waveform, const double* phase, const float* d, const float* b, float* out, int n) noexcept;
} // namespace gorlan::avx512
#endif
