// The filter's cutoff terms worked out in lanes against the C library's, bit for bit: the sound
// after the bass boost depends on every bit of them.
#include "CutoffLanes.h"

#include <gtest/gtest.h>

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

#if GORLAN_SIMD_VECTORS
// Over the exponents a voice can reach and well past them: where the lanes say they match, they
// must; and they must say so nearly everywhere, or the lanes are no faster than the library.
TEST (LibraryLanes, ExpMatchesExpfWhereItSaysSo)
{
    auto exponents = FloatsBetween (1e-8f, 30.0f, 97);
    const auto negative = FloatsBetween (-1e-8f, -30.0f, 97);
    exponents.insert (exponents.end(), negative.begin(), negative.end());
    exponents.resize (exponents.size() / Width * Width);

    size_t matchedCount = 0, wrong = 0;
    for (size_t i = 0; i < exponents.size(); i += Width)
    {
        gorlan::simd::LibraryLanes::Mask matched;
        float result[Width], ok[Width];
        gorlan::simd::Store (result, gorlan::simd::LibraryLanes::Exp (Float::load_unaligned (&exponents[i]), matched));
        gorlan::simd::Store (ok, gorlan::simd::Select (matched, Float (1.0f), Float (0.0f)));

        for (int lane = 0; lane < Width; ++lane)
        {
            if (ok[lane] == 0.0f)
                continue;
            ++matchedCount;
            wrong += result[lane] != std::exp (exponents[i + (size_t) lane]) ? 1 : 0;
        }
    }

    EXPECT_EQ (wrong, 0u);
    EXPECT_GT ((double) matchedCount, 0.9 * (double) exponents.size());

    // Past the lanes' range, and what no lane can take, goes to the library.
    const float beyond[] = { 100.0f, -100.0f, std::numeric_limits<float>::quiet_NaN(),
                             std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity() };
    for (const float x : beyond)
    {
        gorlan::simd::LibraryLanes::Mask matched;
        gorlan::simd::LibraryLanes::Exp (Float (x), matched);
        EXPECT_FALSE (gorlan::simd::AllOf (matched)) << x;
    }
}

// The tangents of every cutoff from 1 Hz to half the rate, and of arguments past π/2, which the
// lanes must leave to the library.
TEST (LibraryLanes, TanMatchesTheLibraryWhereItSaysSo)
{
    auto cutoffs = FloatsBetween (1.0f, 192000.0f, 31);
    cutoffs.push_back (240000.0f);
    cutoffs.push_back (383999.0f);
    cutoffs.resize ((cutoffs.size() + Width - 1) / Width * Width, 192000.0f);
    const double rate = 384000.0;

    size_t matchedCount = 0, wrong = 0;
    for (size_t i = 0; i < cutoffs.size(); i += Width)
    {
        const auto argument = gorlan::cutoff::TangentArgument (Float::load_unaligned (&cutoffs[i]),
                                                               gorlan::simd::Wide (rate));
        gorlan::simd::LibraryLanes::Mask matched;
        float result[Width], ok[Width];
        gorlan::simd::Store (result, gorlan::simd::LibraryLanes::Tan (argument, matched));
        gorlan::simd::Store (ok, gorlan::simd::Select (matched, Float (1.0f), Float (0.0f)));

        for (int lane = 0; lane < Width; ++lane)
        {
            const double x = gorlan::cutoff::TangentArgument (cutoffs[i + (size_t) lane], rate);
            if (x > 1.5707963267948966)
            {
                EXPECT_EQ (ok[lane], 0.0f) << cutoffs[i + (size_t) lane];
            }
            if (ok[lane] == 0.0f)
                continue;
            ++matchedCount;
            wrong += result[lane] != (float) std::tan (x) ? 1 : 0;
        }
    }

    EXPECT_EQ (wrong, 0u);
    EXPECT_GT ((double) matchedCount, 0.9 * (double) cutoffs.size());
}
#endif

// A row of voices whose filter envelopes sweep, settle and alternate, with ceilings that clip and
// a NaN level: every g and h as CutoffTermsOf gives them, and the latest cutoff too.
TEST (CutoffLanes, TermsAreTheLibrarysAsTheCutoffMoves)
{
    constexpr int Voices = gorlan::VoicesPerRow;
    gorlan::CutoffVoice voices[Voices];
    for (int v = 0; v < Voices; ++v)
        voices[v] = { 0.1f * (float) v, 0.9f - 0.2f * (float) v, v == 3 ? 500.0f : 180000.0f, 0.5f + (float) v,
                      384000.0 };

    gorlan::CutoffLanes lanes[gorlan::VoiceLanes::Vectors];
    for (int j = 0; j < gorlan::VoiceLanes::Vectors; ++j)
        lanes[j].Load (voices, Voices, j);

    int wrong = 0;
    for (int k = 0; k < 20000; ++k)
    {
        float level[Voices];
        for (int v = 0; v < Voices; ++v)
        {
            const float sweep = (float) k / 20000.0f;
            level[v] = k > 15000 ? ((k + v) % 2 == 0 ? 0.3f : 0.3f * 0.999f) : sweep * (float) (v % 3);
        }
        if (k == 12345)
            level[5] = std::numeric_limits<float>::quiet_NaN();

        for (int j = 0; j < gorlan::VoiceLanes::Vectors; ++j)
        {
            Float g, h;
            const Float exponent = lanes[j].ExponentAt (gorlan::VoiceLanes::Load (level, j));
            lanes[j].TermsAt (exponent, g, h);

            float e[Width], gs[Width], hs[Width], latest[Width];
            gorlan::simd::Store (e, exponent);
            gorlan::simd::Store (gs, g);
            gorlan::simd::Store (hs, h);
            gorlan::simd::Store (latest, lanes[j].CutoffFor (exponent));

            for (int lane = 0; lane < Width; ++lane)
            {
                const auto& voice = voices[j * Width + lane];
                const auto expected = gorlan::CutoffTermsOf (e[lane], voice.Ceiling, voice.FilterRate, voice.R2);
                wrong += std::memcmp (&expected.G, &gs[lane], sizeof (float)) != 0
                         || std::memcmp (&expected.H, &hs[lane], sizeof (float)) != 0
                         || std::memcmp (&expected.Cutoff, &latest[lane], sizeof (float)) != 0;
            }
        }
    }

    EXPECT_EQ (wrong, 0);
}
} // namespace
