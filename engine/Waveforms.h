#pragma once

#include "simd/InstructionSet.h"

GORLAN_LANES_BEGIN
// One oscillator's values by the waveform laws at n phases (n ≤ RunLength), with shape value d
// and saw shape b per sample; waveforms past Sine2 play the rounded square.
void EvaluateWaveforms (int waveform, const double* phase, const float* d, const float* b, float* out, int n) noexcept;
GORLAN_LANES_END
