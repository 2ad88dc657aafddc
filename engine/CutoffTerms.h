#pragma once

#include "TptLowPass.h"

#include <cmath>
#include <limits>

namespace gorlan
{
// A cutoff's exponential and the filter's tangent exactly as JUCE's filter takes them: the sound
// after the bass boost depends on every bit.
struct CutoffTerms
{
    float Exponent = std::numeric_limits<float>::quiet_NaN();
    float Cutoff = 0, G = 0, H = 0;
};

// The terms of the last two cutoffs, so that they are worked out only when the cutoff moves;
// a sustaining filter envelope alternates between two levels.
struct RecentCutoffs
{
    CutoffTerms Terms[2];
    int Next = 0;

    const CutoffTerms& For (float exponent, float ceiling, double filterRate, const TptLowPass& filter) noexcept
    {
        for (const auto& terms : Terms)
            if (terms.Exponent == exponent)
                return terms;

        auto& terms = Terms[Next];
        Next ^= 1;
        terms.Exponent = exponent;
        terms.Cutoff = std::exp (exponent);

        if (! (terms.Cutoff < ceiling))
            terms.Cutoff = ceiling;

        terms.G = (float) std::tan (3.14159265358979323846 * (double) terms.Cutoff / filterRate);
        terms.H = filter.GainFor (terms.G);
        return terms;
    }
};
} // namespace gorlan
