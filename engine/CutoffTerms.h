#pragma once

namespace gorlan
{
// A cutoff's exponential and the filter's tangent exactly as JUCE's filter takes them: the sound
// after the bass boost depends on every bit.
struct CutoffTerms
{
    float Cutoff = 0, G = 0, H = 0;
};

// The terms of the cutoff e^exponent, held below ceiling, for a filter at filterRate with
// 1 / resonance r2: the C library's float e^x and double tangent (see CutoffLaws.h).
CutoffTerms CutoffTermsOf (float exponent, float ceiling, double filterRate, float r2) noexcept;
} // namespace gorlan
