#pragma once

#include "simd/InstructionSet.h"

namespace gorlan
{
// One oscillator's values by the waveform laws at n phases (n ≤ RunLength), with shape value d
// and saw shape b per sample; waveforms past Sine2 play the rounded square.
using WaveformFunction = void (*) (int waveform, const double* phase, const float* d, const float* b, float* out,
                                   int n) noexcept;
} // namespace gorlan

// A WaveformFunction in each build's lanes.
GORLAN_IN_WAVEFORM_BUILDS (
    void WaveformRun (int waveform, const double* phase, const float* d, const float* b, float* out, int n) noexcept;)
