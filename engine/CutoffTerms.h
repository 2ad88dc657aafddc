#pragma once

#include "TptLowPass.h"

namespace gorlan
{
// A cutoff and the filter coefficients it gives, one voice at a time.
struct CutoffTerms
{
    float Cutoff = 0;
    TptLowPassCoefficients<float> Step {};
};

// The terms of the cutoff e^exponent, held below ceiling, for a filter at filterRate with
// 1 / resonance r2, by the law the lanes use (CutoffLaws.h).
CutoffTerms CutoffTermsOf (float exponent, float ceiling, double filterRate, float r2) noexcept;
} // namespace gorlan
