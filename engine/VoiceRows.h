#pragma once

#include "VoiceKernel.h"
#include "simd/InstructionSet.h"

namespace gorlan
{
// The voices the kernel renders together, side by side: voice v in lane v of a row.
constexpr int VoicesPerRow = VoiceKernel::MaxTogether;
} // namespace gorlan

GORLAN_LANES_BEGIN
// VoiceKernel::RenderTogether in this build's lanes.
void RenderRows (const VoiceKernel::Settings* settings, VoiceKernel::State* states, int numVoices, float* output,
                 int numSamples) noexcept;
GORLAN_LANES_END

#if GORLAN_AVX2_LANES
// The same built for AVX2, for the baseline to pick at run time.
namespace gorlan::avx2
{
void RenderRows (const VoiceKernel::Settings* settings, VoiceKernel::State* states, int numVoices, float* output,
                 int numSamples) noexcept;
} // namespace gorlan::avx2
#endif
