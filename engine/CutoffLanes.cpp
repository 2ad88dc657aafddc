/*
 * Fills CutoffLanes' vectors from an array of CutoffVoice through VoiceLanes::Gather, giving 0 to
 * any lane whose voice index is negative. The free functions work out one voice's terms sample by
 * sample into row arrays, or pick the cutoff from its two most recent terms.
 */
#include "CutoffLanes.h"

namespace gorlan
{
void CutoffLanes::Load (const CutoffVoice* voices, int count, int vector) noexcept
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

// For each of n samples, looks up the terms for lane v's exponent in row k and stores G and H in
// column v. Each pass overwrites LastCutoff, so it ends at sample n − 1's cutoff. With n ≤ 0
// nothing is written.
void WorkOutOneByOne (const CutoffVoice& voice, const VoiceLanes::Rows& exponent, int v, VoiceLanes::Rows& g,
                      VoiceLanes::Rows& h, int n) noexcept
{
    for (int k = 0; k < n; ++k)
    {
        const auto& terms = voice.Recent->For (exponent[k][v], voice.Ceiling, voice.FilterRate, *voice.Filter);
        g[k][v] = terms.G;
        h[k][v] = terms.H;
        *voice.LastCutoff = terms.Cutoff;
    }
}

// Any exponent that differs from the first term's, NaN included, takes the second term's cutoff.
void KeepLastPicked (const CutoffVoice& voice, float lastExponent) noexcept
{
    const auto& terms = voice.Recent->Terms;
    *voice.LastCutoff = lastExponent == terms[0].Exponent ? terms[0].Cutoff : terms[1].Cutoff;
}
} // namespace gorlan
