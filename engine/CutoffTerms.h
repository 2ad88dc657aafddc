#pragma once

#include "TptLowPass.h"
#include "VoiceRow.h"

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

// What one voice's cutoff is made of over a stretch, and where its terms are kept.
struct CutoffVoice
{
    float Cutoff = 0, EnvelopeDepth = 0, Ceiling = 0;
    double FilterRate = 1;
    RecentCutoffs* Recent = nullptr;
    const TptLowPass* Filter = nullptr;
    float* LastCutoff = nullptr;
};

// One voice's terms over a run, sample by sample through its RecentCutoffs, for a voice whose
// cutoff moved past its last two; v is its lane.
void WorkOutOneByOne (const CutoffVoice& voice, const Rows& exponent, int v, Rows& g, Rows& h, int n) noexcept;

// The last cutoff of a run whose cutoffs were all one of the last two.
void KeepLastPicked (const CutoffVoice& voice, float lastExponent) noexcept;
} // namespace gorlan
