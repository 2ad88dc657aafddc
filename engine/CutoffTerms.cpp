#include "CutoffTerms.h"

#include "CutoffLaws.h"

#include <cmath>

namespace gorlan
{
CutoffTerms CutoffTermsOf (float exponent, float ceiling, double filterRate, float r2) noexcept
{
    CutoffTerms terms;
    terms.Cutoff = cutoff::HeldBelow (std::exp (exponent), ceiling);
    terms.G = (float) std::tan (cutoff::TangentArgument (terms.Cutoff, filterRate));
    terms.H = cutoff::FilterGain (terms.G, r2);
    return terms;
}
} // namespace gorlan
