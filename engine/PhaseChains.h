#pragma once

namespace gorlan
{
// One oscillator's phase over a run: Out[k] is the phase at sample k, and the phase moves on by
// Step · PitchFactor[k] after it.
struct PhaseChain
{
    double* Phase = nullptr;
    double Step = 0;
    const double* PitchFactor = nullptr;
    double* Out = nullptr;
};

// Every chain over n samples (n ≤ RunLength), several side by side so that their additions
// overlap. Without bending every pitch factor is 1 and Step alone is added, which is the same.
void StepPhases (const PhaseChain* chains, int count, bool bends, int n) noexcept;
} // namespace gorlan
