#pragma once

#include "VoiceKernel.h"

namespace gorlan
{
// Shape values and pitch factors of one voice's run; true where a pitch factor may differ from 1.
// Without modulation depth the vibrato is exactly 0, the shape value is the pulse width itself
// and no pitch moves: the values of a whole run are written once for the stretch.
bool StepShapes (const VoiceKernel::Settings& settings, VoiceKernel::State& state, float* shape, float* sawShapes,
                 double* pitchFactor, bool& constant, int n) noexcept;

// Whether StepShapes would only move the voice's vibrato phase over the run.
bool ShapesStandStill (const VoiceKernel::Settings& settings, const VoiceKernel::State& state) noexcept;

// The vibrato phases of several voices over a run, each exactly as StepShapes steps it, side by
// side so that their additions overlap.
void StepVibratoPhases (double* const* phases, const double* advances, int count, int n) noexcept;
} // namespace gorlan
