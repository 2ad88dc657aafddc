#pragma once

#include "simd/InstructionSet.h"

GORLAN_LANES_BEGIN
// p = q − floor(q) with q = phase ÷ 2π as the plain loop takes it: 2π rounded to single precision,
// divided in double, the quotient rounded to single precision. The waveforms that reach the bass
// boost jump where p wraps, so p must be those very bits.
void CyclePositions (const double* phase, float* p, int n) noexcept;
GORLAN_LANES_END
