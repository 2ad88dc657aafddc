#pragma once

#include "CutoffTerms.h"
#include "VoiceLanes.h"

GORLAN_LANES_BEGIN
// A vector of voices' cutoffs: a settled or sustaining filter envelope only ever reaches a
// voice's last two cutoffs, whose terms are picked in lanes without branches.
struct CutoffLanes
{
    using F = simd::Float;
    using Mask = decltype (F() < F());

    F Cutoff, Depth, FirstExponent, SecondExponent, FirstG, SecondG, FirstH, SecondH;

    void Load (const CutoffVoice* voices, int count, int vector) noexcept
    {
        const auto take = [&] (auto field)
        { return VoiceLanes::Gather (vector, count, [&] (int v) { return v < 0 ? 0.0f : field (voices[v]); }); };
        Cutoff = take ([] (const CutoffVoice& voice) { return voice.Cutoff; });
        Depth = take ([] (const CutoffVoice& voice) { return voice.EnvelopeDepth; });
        FirstExponent = take ([] (const CutoffVoice& voice) { return voice.Recent->Terms[0].Exponent; });
        SecondExponent = take ([] (const CutoffVoice& voice) { return voice.Recent->Terms[1].Exponent; });
        FirstG = take ([] (const CutoffVoice& voice) { return voice.Recent->Terms[0].G; });
        SecondG = take ([] (const CutoffVoice& voice) { return voice.Recent->Terms[1].G; });
        FirstH = take ([] (const CutoffVoice& voice) { return voice.Recent->Terms[0].H; });
        SecondH = take ([] (const CutoffVoice& voice) { return voice.Recent->Terms[1].H; });
    }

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

GORLAN_LANES_END
