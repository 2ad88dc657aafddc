#pragma once

#include "CutoffLaws.h"
#include "CutoffTerms.h"
#include "VoiceLanes.h"
#include "simd/LibraryLanes.h"

#include <limits>

GORLAN_LANES_BEGIN
// What a voice's cutoff is made of over a stretch.
struct CutoffVoice
{
    float Cutoff = 0, EnvelopeDepth = 0, Ceiling = 0, R2 = 0;
    double FilterRate = 1;
};

// A vector of voices' filter cutoffs and their terms. A settled or sustaining filter envelope
// only ever reaches a voice's last two cutoffs, whose terms are kept and picked without
// branches; a new cutoff's terms are worked out in lanes and replace the older of the two.
class CutoffLanes
{
public:
    using F = simd::Float;
    using W = simd::WideOf<F>;
    using Mask = decltype (F() < F());

    // Lanes past the last voice get a cutoff whose terms are plain numbers.
    void Load (const CutoffVoice* voices, int count, int vector) noexcept
    {
        const auto take = [&] (auto field, float unused)
        { return VoiceLanes::Gather (vector, count, [&] (int v) { return v < 0 ? unused : field (voices[v]); }); };
        Cutoff = take ([] (const CutoffVoice& voice) { return voice.Cutoff; }, 0.0f);
        Depth = take ([] (const CutoffVoice& voice) { return voice.EnvelopeDepth; }, 0.0f);
        Ceiling = take ([] (const CutoffVoice& voice) { return voice.Ceiling; }, 1.0f);
        R2 = take ([] (const CutoffVoice& voice) { return voice.R2; }, 1.0f);

        double rates[simd::Width];
        for (int lane = 0; lane < simd::Width; ++lane)
        {
            const int v = vector * simd::Width + lane;
            rates[lane] = v < count ? voices[v].FilterRate : 4.0;
        }
        FilterRate = simd::LoadWide<F> (rates);

        FirstExponent = SecondExponent = F (std::numeric_limits<float>::quiet_NaN());
        FirstCutoff = SecondCutoff = FirstG = SecondG = FirstH = SecondH = F (0.0f);
        ReplaceSecond = F (0.0f) != F (0.0f);
    }

    F ExponentAt (const F& filterLevel) const noexcept
    {
        return (Cutoff + Depth * filterLevel) * F (6.907755f) + F (2.9957323f);
    }

    // g and h of the cutoff e^exponent in every lane.
    void TermsAt (const F& exponent, F& g, F& h) noexcept
    {
        const Mask isFirst = exponent == FirstExponent;
        const Mask known = isFirst || exponent == SecondExponent;
        g = simd::Select (isFirst, FirstG, SecondG);
        h = simd::Select (isFirst, FirstH, SecondH);

        // Rare within a run: the registers are saved around the call only on this path.
        if (__builtin_expect (! simd::AllOf (known), 0))
            Replace (exponent, ! known, g, h);
    }

    // Each voice's cutoff for the exponent last asked for, which is always one of the last two.
    F CutoffFor (const F& lastExponent) const noexcept
    {
        return simd::Select (lastExponent == FirstExponent, FirstCutoff, SecondCutoff);
    }

private:
    F Cutoff, Depth, Ceiling, R2;
    W FilterRate { 1.0 };
    F FirstExponent, SecondExponent, FirstCutoff, SecondCutoff, FirstG, SecondG, FirstH, SecondH;
    Mask ReplaceSecond;

    // Out of line: rare in a run, and inline it would crowd the filters' registers.
    __attribute__ ((noinline)) void Replace (const F& exponent, const Mask& fresh, F& g, F& h) noexcept
    {
        F cutoff, newG, newH;
        WorkOut (exponent, cutoff, newG, newH);
        g = simd::Select (fresh, newG, g);
        h = simd::Select (fresh, newH, h);

        const Mask intoSecond = fresh && ReplaceSecond;
        const Mask intoFirst = fresh && ! ReplaceSecond;
        SecondExponent = simd::Select (intoSecond, exponent, SecondExponent);
        SecondCutoff = simd::Select (intoSecond, cutoff, SecondCutoff);
        SecondG = simd::Select (intoSecond, newG, SecondG);
        SecondH = simd::Select (intoSecond, newH, SecondH);
        FirstExponent = simd::Select (intoFirst, exponent, FirstExponent);
        FirstCutoff = simd::Select (intoFirst, cutoff, FirstCutoff);
        FirstG = simd::Select (intoFirst, newG, FirstG);
        FirstH = simd::Select (intoFirst, newH, FirstH);
        ReplaceSecond = intoFirst || (ReplaceSecond && ! fresh);
    }

    void WorkOut (const F& exponent, F& cutoff, F& g, F& h) const noexcept
    {
#if GORLAN_SIMD_VECTORS
        Mask exact, tangentExact;
        cutoff = cutoff::HeldBelow (simd::LibraryLanes::Exp (exponent, exact), Ceiling);
        g = simd::LibraryLanes::Tan (cutoff::TangentArgument (cutoff, FilterRate), tangentExact);
        h = cutoff::FilterGain (g, R2);

        if (! simd::AllOf (exact && tangentExact))
            AskTheLibrary (exponent, exact && tangentExact, cutoff, g, h);
#else
        const auto terms = CutoffTermsOf (exponent, Ceiling, FilterRate, R2);
        cutoff = terms.Cutoff;
        g = terms.G;
        h = terms.H;
#endif
    }

#if GORLAN_SIMD_VECTORS
    void AskTheLibrary (const F& exponent, const Mask& matched, F& cutoff, F& g, F& h) const noexcept
    {
        float e[simd::Width], ceiling[simd::Width], r2[simd::Width], ok[simd::Width];
        float c[simd::Width], newG[simd::Width], newH[simd::Width];
        double rate[simd::Width];
        simd::Store (e, exponent);
        simd::Store (ceiling, Ceiling);
        simd::Store (r2, R2);
        simd::Store (ok, simd::Select (matched, F (1.0f), F (0.0f)));
        simd::Store (c, cutoff);
        simd::Store (newG, g);
        simd::Store (newH, h);
        simd::StoreWide (rate, FilterRate);

        for (int lane = 0; lane < simd::Width; ++lane)
        {
            if (ok[lane] == 0.0f)
            {
                const auto terms = CutoffTermsOf (e[lane], ceiling[lane], rate[lane], r2[lane]);
                c[lane] = terms.Cutoff;
                newG[lane] = terms.G;
                newH[lane] = terms.H;
            }
        }

        cutoff = simd::Load<F> (c);
        g = simd::Load<F> (newG);
        h = simd::Load<F> (newH);
    }
#endif
};
GORLAN_LANES_END
