/*
 * Runs the lanes' cutoff law on plain floats for one voice, deriving the rate's terms first.
 */
#include "CutoffTerms.h"

#include "CutoffLaws.h"

namespace gorlan
{
CutoffTerms CutoffTermsOf (float exponent, float ceiling, double filterRate, float r2) noexcept
{
    CutoffTerms terms;
    cutoff::TermsOf (exponent, ceiling, cutoff::FilterRateOf (filterRate), r2, terms.Cutoff, terms.Step);
    return terms;
}
} // namespace gorlan
