// The filter's cutoff terms: their law against exact values and the C library's, and worked out in
// lanes against the same law one voice at a time, bit for bit.
#include "CutoffLanes.h"
#include "CutoffTerms.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

namespace
{
using gorlan::simd::Float;
constexpr int Width = gorlan::simd::Width;

float FloatFromBits (std::uint32_t bits)
{
    float x;
    std::memcpy (&x, &bits, sizeof x);
    return x;
}

// Every n-th float from `from` up to `to` (both positive or both negative, by bit pattern).
std::vector<float> FloatsBetween (float from, float to, std::uint32_t every)
{
    std::uint32_t a, b;
    std::memcpy (&a, &from, sizeof a);
    std::memcpy (&b, &to, sizeof b);
    if (a > b)
        std::swap (a, b);

    std::vector<float> values;
    for (std::uint32_t bits = a; bits <= b && bits >= a; bits += every)
        values.push_back (FloatFromBits (bits));
    return values;
}

// Units in the last place of a float near x.
double Ulp (double x)
{
    const auto f = (float) std::abs (x);
    return (double) std::nextafter (f, std::numeric_limits<float>::infinity()) - (double) f;
}

// Over the exponents a voice can reach and well past them, against the exact value.
TEST (CutoffLaw, ExpIsWithinTwoUlp)
{
    auto exponents = FloatsBetween (1e-8f, 87.0f, 97);
    const auto negative = FloatsBetween (-1e-8f, -87.0f, 97);
    exponents.insert (exponents.end(), negative.begin(), negative.end());
    double worst = 0;

    for (const float x : exponents)
    {
        const double exact = std::exp ((double) x);
        worst = std::max (worst, std::abs ((double) gorlan::cutoff::Exp (x) - exact) / Ulp (exact));
    }

    EXPECT_LE (worst, 2.0);

    // What no voice reaches, NaN among it, stays finite and large, so the ceiling holds it.
    for (const float x : { 100.0f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity() })
        EXPECT_FLOAT_EQ (gorlan::cutoff::Exp (x), std::exp (88.0f)) << x;

    EXPECT_FLOAT_EQ (gorlan::cutoff::Exp (-std::numeric_limits<float>::infinity()), std::exp (-87.0f));
}

// Every cutoff from 1 Hz to just below half the rate, at the rates a voice's filter runs, against
// the coefficients worked out exactly from the same cutoff: within 10 ulp (the tangent's argument
// rounded twice, its series, the division and the products), the steep end near half the rate
// included; about 1e-6 of each coefficient.
TEST (CutoffLaw, CoefficientsAreWithinAFewUlpOfTheExactOnes)
{
    for (const double rate : { 384000.0, 352800.0, 768000.0, 64000.0 })
        for (const float r2 : { 2.0f, 0.7071f, 0.1f })
        {
            const auto terms = gorlan::cutoff::FilterRateOf (rate);
            auto cutoffs = FloatsBetween (1.0f, 0.49f * (float) rate, 97);
            cutoffs.push_back (terms.Quarter);
            cutoffs.push_back (std::nextafter (terms.Quarter, terms.Half));
            double worst = 0;

            for (const float cutoff : cutoffs)
            {
                const double g = std::tan (3.14159265358979323846 * (double) cutoff / rate);
                const double k2 = 2.0 * g / (1.0 + r2 * g + g * g);
                const auto step = gorlan::cutoff::CoefficientsOf (cutoff, terms, r2);

                for (const auto& [actual, exact] : { std::pair { step.K2, k2 }, std::pair { step.C2, k2 * (g + r2) },
                                                     std::pair { step.M2, k2 * g } })
                    worst = std::max (worst, std::abs ((double) actual - exact) / Ulp (exact));
            }

            EXPECT_LE (worst, 10.0) << rate << " Hz, r2 " << r2;
        }
}

// A row of voices whose filter envelopes sweep, settle and alternate, with ceilings that clip and
// a NaN level: the filter coefficients as CutoffTermsOf gives them, and the latest cutoff.
TEST (CutoffLanes, TermsAreTheScalarLawsAsTheCutoffMoves)
{
    gorlan::CutoffVoice voices[gorlan::VoicesPerRow];
    for (int v = 0; v < gorlan::VoicesPerRow; ++v)
        voices[v] = { 0.1f * (float) v, 0.9f - 0.2f * (float) v, v == 3 ? 500.0f : 180000.0f, 0.5f + (float) v,
                      384000.0 };

    gorlan::CutoffLanes lanes[gorlan::VoiceLanes::Vectors];
    for (int j = 0; j < gorlan::VoiceLanes::Vectors; ++j)
        lanes[j].Load (voices, gorlan::VoicesPerRow, j);

    int wrong = 0;
    for (int k = 0; k < 20000; ++k)
    {
        float level[gorlan::VoicesPerRow];
        for (int v = 0; v < gorlan::VoicesPerRow; ++v)
        {
            const float sweep = (float) k / 20000.0f;
            level[v] = k > 15000 ? ((k + v) % 2 == 0 ? 0.3f : 0.3f * 0.999f) : sweep * (float) (v % 3);
        }
        if (k == 12345)
            level[5] = std::numeric_limits<float>::quiet_NaN();

        for (int j = 0; j < gorlan::VoiceLanes::Vectors; ++j)
        {
            const Float exponent = lanes[j].ExponentAt (gorlan::VoiceLanes::Load (level, j));
            const auto step = lanes[j].TermsAt (exponent);

            float e[Width], k2[Width], c2[Width], m2[Width], latest[Width];
            gorlan::simd::Store (e, exponent);
            gorlan::simd::Store (k2, step.K2);
            gorlan::simd::Store (c2, step.C2);
            gorlan::simd::Store (m2, step.M2);
            gorlan::simd::Store (latest, lanes[j].CutoffFor (exponent));

            for (int lane = 0; lane < Width; ++lane)
            {
                const auto& voice = voices[j * Width + lane];
                const auto expected = gorlan::CutoffTermsOf (e[lane], voice.Ceiling, voice.FilterRate, voice.R2);
                wrong += std::memcmp (&expected.Step.K2, &k2[lane], sizeof (float)) != 0
                         || std::memcmp (&expected.Step.C2, &c2[lane], sizeof (float)) != 0
                         || std::memcmp (&expected.Step.M2, &m2[lane], sizeof (float)) != 0
                         || std::memcmp (&expected.Cutoff, &latest[lane], sizeof (float)) != 0;
            }
        }
    }

    EXPECT_EQ (wrong, 0);
}
} // namespace
