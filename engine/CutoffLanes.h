#pragma once

#include "CutoffTerms.h"
#include "VoiceLanes.h"

namespace gorlan
{
// What one voice's cutoff is made of over a stretch, and where its terms are kept.
struct CutoffVoice
{
    float Cutoff = 0, EnvelopeDepth = 0, Ceiling = 0;
    double FilterRate = 1;
    RecentCutoffs* Recent = nullptr;
    const TptLowPass* Filter = nullptr;
    float* LastCutoff = nullptr;
};

// A vector of voices' cutoffs: a settled or sustaining filter envelope only ever reaches a
// voice's last two cutoffs, whose terms are picked in lanes without branches.
struct CutoffLanes
{
    using F = simd::Float;
    using Mask = decltype (F() < F());

    F Cutoff, Depth, FirstExponent, SecondExponent, FirstG, SecondG, FirstH, SecondH;

    void Load (const CutoffVoice* voices, int count, int vector) noexcept;

    F ExponentAt (const F& filterLevel) const noexcept
    {
        return (Cutoff + Depth * filterLevel) * F (6.907755f) + F (2.9957323f);
    }

    // The terms of the cutoff e^exponent; false in the lanes where it is not one of the last two.
    Mask Pick (const F& exponent, F& g, F& h) const noexcept
    {
        const Mask isFirst = exponent == FirstExponent;
        g = simd::Select (isFirst, FirstG, SecondG);
        h = simd::Select (isFirst, FirstH, SecondH);
        return isFirst || exponent == SecondExponent;
    }
};

// One voice's terms over a run, sample by sample through its RecentCutoffs, for a voice whose
// cutoff moved elsewhere; v is its lane.
void WorkOutOneByOne (const CutoffVoice& voice, const VoiceLanes::Rows& exponent, int v, VoiceLanes::Rows& g,
                      VoiceLanes::Rows& h, int n) noexcept;

// The last cutoff of a run whose cutoffs were all picked.
void KeepLastPicked (const CutoffVoice& voice, float lastExponent) noexcept;
} // namespace gorlan
