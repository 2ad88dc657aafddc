#pragma once

#include "CutoffLaws.h"
#include "VoiceLanes.h"

#include <limits>

GORLAN_LANES_BEGIN
// What a voice's cutoff is made of over a stretch.
struct CutoffVoice
{
    float Cutoff = 0, EnvelopeDepth = 0, Ceiling = 0, R2 = 0;
    double FilterRate = 1;
};

// A vector of voices' filter cutoffs and their terms. A moving cutoff's terms are worked out at
// every sample; a settled or sustaining filter envelope only ever reaches a voice's last two
// cutoffs, whose terms are kept and picked without branches.
class CutoffLanes
{
public:
    using F = simd::Float;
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
        const auto rate = [&] (auto field)
        { return take ([&] (const CutoffVoice& voice) { return field (cutoff::FilterRateOf (voice.FilterRate)); }, 1.0f); };
        Rate.Half = rate ([] (const cutoff::FilterRate<float>& r) { return r.Half; });
        Rate.Quarter = rate ([] (const cutoff::FilterRate<float>& r) { return r.Quarter; });
        Rate.PiOver = rate ([] (const cutoff::FilterRate<float>& r) { return r.PiOver; });

        // No exponent equals NaN: the first sample works its terms out.
        Recent.Exponent = Older.Exponent = F (std::numeric_limits<float>::quiet_NaN());
    }

    F ExponentAt (const F& filterLevel) const noexcept
    {
        return (Cutoff + Depth * filterLevel) * F (6.907755f) + F (2.9957323f);
    }

    using Coefficients = TptLowPassCoefficients<F>;

    // The filter's coefficients for the cutoff e^exponent in every lane.
    Coefficients TermsAt (const F& exponent) noexcept
    {
        const Mask isRecent = exponent == Recent.Exponent;
        const Mask isOlder = exponent == Older.Exponent;

        if (__builtin_expect (simd::AllOf (isRecent || isOlder), 1))
            return { simd::Select (isRecent, Recent.Step.K2, Older.Step.K2),
                     simd::Select (isRecent, Recent.Step.C2, Older.Step.C2),
                     simd::Select (isRecent, Recent.Step.M2, Older.Step.M2) };

        Terms fresh;
        fresh.Exponent = exponent;
        cutoff::TermsOf (exponent, Ceiling, Rate, R2, fresh.Cutoff, fresh.Step);
        Older = Older.Where (isRecent, Recent);
        Recent = fresh;
        return fresh.Step;
    }

    // The same in two steps, for runs where the cutoff moves at every sample: the cutoff, then
    // the coefficients, which Remember keeps as the latest for the next TermsAt and CutoffFor.
    F CutoffAt (const F& exponent) const noexcept { return cutoff::HeldBelow (cutoff::Exp (exponent), Ceiling); }

    Coefficients CoefficientsAt (const F& cutoff) const noexcept { return cutoff::CoefficientsOf (cutoff, Rate, R2); }

    // One voice's share of the law, for working its samples several to a vector.
    struct VoiceLaw
    {
        float Ceiling, R2;
        cutoff::FilterRate<float> Rate;
    };

    VoiceLaw LawOfLane (int lane) const noexcept
    {
        const auto at = [lane] (const F& v) { float lanes[simd::Width]; simd::Store (lanes, v); return lanes[lane]; };
        return { at (Ceiling), at (R2), { at (Rate.Half), at (Rate.Quarter), at (Rate.PiOver) } };
    }

    void Remember (const F& exponent, const F& cutoff, const Coefficients& step) noexcept
    {
        Older = Recent;
        Recent = { exponent, cutoff, step };
    }

    // Each voice's cutoff for the exponent last asked for, which is always one of the last two (a
    // NaN one, never equal to any, the one just worked out).
    F CutoffFor (const F& lastExponent) const noexcept
    {
        const Mask onlyOlder = lastExponent == Older.Exponent && ! (lastExponent == Recent.Exponent);
        return simd::Select (onlyOlder, Older.Cutoff, Recent.Cutoff);
    }

private:
    struct Terms
    {
        F Exponent = F (0.0f), Cutoff = F (0.0f);
        Coefficients Step { F (0.0f), F (0.0f), F (0.0f) };

        // These terms where keep is set, other's elsewhere.
        Terms Where (const Mask& keep, const Terms& other) const noexcept
        {
            const auto pick = [&] (const F& mine, const F& theirs) { return simd::Select (keep, mine, theirs); };
            return { pick (Exponent, other.Exponent), pick (Cutoff, other.Cutoff),
                     { pick (Step.K2, other.Step.K2), pick (Step.C2, other.Step.C2), pick (Step.M2, other.Step.M2) } };
        }
    };

    F Cutoff, Depth, Ceiling, R2;
    cutoff::FilterRate<F> Rate;
    Terms Recent, Older;
};
GORLAN_LANES_END
