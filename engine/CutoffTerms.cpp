#include "CutoffTerms.h"

namespace gorlan
{
void WorkOutOneByOne (const CutoffVoice& voice, const Rows& exponent, int v, Rows& g, Rows& h, int n) noexcept
{
    for (int k = 0; k < n; ++k)
    {
        const auto& terms = voice.Recent->For (exponent[k][v], voice.Ceiling, voice.FilterRate, *voice.Filter);
        g[k][v] = terms.G;
        h[k][v] = terms.H;
        *voice.LastCutoff = terms.Cutoff;
    }
}

void KeepLastPicked (const CutoffVoice& voice, float lastExponent) noexcept
{
    const auto& terms = voice.Recent->Terms;
    *voice.LastCutoff = lastExponent == terms[0].Exponent ? terms[0].Cutoff : terms[1].Cutoff;
}
} // namespace gorlan
