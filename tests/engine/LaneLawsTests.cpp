// The laws written once over lanes give, in a vector, the bits they give one value at a time:
// NaN, infinities, signed zeros, subnormals and the points where a law changes branch included.
#include "TptLowPass.h"
#include "VoiceEnvelope.h"
#include "WaveformLaws.h"
#include "simd/Lanes.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <vector>

namespace
{
using gorlan::simd::Float;
// Lanes is the vector width in floats; when it is 1 the vector and one-value paths are the same,
// so every test below skips rather than compare a path with itself.
constexpr int Lanes = gorlan::simd::Width;

using Law = std::function<void (const float*, const float*, float*, int, bool)>;

// Runs a law over a and b, either through whole vectors or one value at a time.
template <typename LawOfLanes>
Law Through (LawOfLanes law)
{
    // The returned law reads n values from each of a and b and writes n results to out, taking the
    // vector path when vectors is true; law is captured by value, so it outlives the call to
    // Through.
    return [law] (const float* a, const float* b, float* out, int n, bool vectors)
    {
        if (vectors)
            gorlan::simd::InLanes (n, [&] (auto lanes, int k)
            {
                using F = decltype (lanes);
                // The body is generic: F is the type of whatever lane value InLanes passes, so
                // Load reads that many floats from offset k of each input and Store writes the
                // law's vector result back at the same offset.
                gorlan::simd::Store (out + k, law (gorlan::simd::Load<F> (a + k), gorlan::simd::Load<F> (b + k)));
            });
        else
            for (int k = 0; k < n; ++k)
                out[k] = law (a[k], b[k]);
    };
}

// One parameter of the suite: Name labels failures and test names, Apply runs the law either way,
// and Values is the set every pair of inputs is drawn from.
struct LawCase
{
    const char* Name;
    Law Apply;
    std::vector<float> Values;
};

const float Nan = std::numeric_limits<float>::quiet_NaN();
const float Infinity = std::numeric_limits<float>::infinity();

// Values sit at the edges a law may branch on: both zeros, subnormals (1e-40), 0.5 with its
// neighbours on either side, the largest float below 1, and NaN and both infinities.
const std::vector<float> AnyValues = { 0.0f, -0.0f, 1e-40f, -1e-40f, 0.25f, 0.4999999f, 0.5f, 0.5000001f,
                                       0.99999994f, 1.0f, -0.5f, -1.0f, 1.5f, 3.0f, 1e30f, Nan, Infinity, -Infinity };

// Truncation's edges: the int range, and past 2^23, where every float is whole.
const std::vector<float> TruncatedValues = { 2147483520.0f, 2147483648.0f, -2147483648.0f, -2147483904.0f,
                                             8388607.5f, -8388607.5f, 2.5f, -2.5f, -0.5f, 0.99999994f,
                                             1e-40f, -0.0f, Nan, Infinity, -Infinity };

// Every pair of values, each pair in every position of a vector.
void PairsOf (const std::vector<float>& values, std::vector<float>& a, std::vector<float>& b)
{
    // Appends, never clears: for k values a and b each gain k·k·Lanes entries, so 18 values on a
    // 4-lane build give 1296. Each pair is repeated Lanes times in a row, and that run covers
    // every residue modulo Lanes.
    for (const float x : values)
        for (const float y : values)
            for (int lane = 0; lane < Lanes; ++lane)
            {
                a.push_back (x);
                b.push_back (y);
            }
}

class LaneLaws : public ::testing::TestWithParam<LawCase>
{
};

// Results are compared by their bits with memcmp, not with ==, so a NaN must match a NaN bit for
// bit and -0 is told apart from +0.
TEST_P (LaneLaws, GiveInVectorsTheBitsTheyGiveOneValueAtATime)
{
    if (Lanes == 1)
        GTEST_SKIP() << "a scalar build has no vector lanes";

    std::vector<float> a, b;
    PairsOf (GetParam().Values, a, b);
    const int n = (int) a.size();
    // The outputs are sized before the laws run, because Apply writes through raw pointers and
    // never grows them.
    std::vector<float> inVectors ((size_t) n), oneByOne ((size_t) n);

    GetParam().Apply (a.data(), b.data(), inVectors.data(), n, true);
    GetParam().Apply (a.data(), b.data(), oneByOne.data(), n, false);

    for (int k = 0; k < n; ++k)
        EXPECT_EQ (std::memcmp (&inVectors[(size_t) k], &oneByOne[(size_t) k], sizeof (float)), 0)
            << GetParam().Name << " (" << a[(size_t) k] << ", " << b[(size_t) k] << "): " << inVectors[(size_t) k]
            << " against " << oneByOne[(size_t) k];
}

// Test names are the first three letters of Name followed by the index: "Saw2" and "Saw1 ramp"
// both start with "Saw", so the index keeps the names apart, e.g. "Saw0" and "Saw3".
INSTANTIATE_TEST_SUITE_P (
    Waveforms, LaneLaws,
    ::testing::Values (
        LawCase { "Saw2", Through ([] (auto p, auto d) { return gorlan::laws::Saw2 (p, d); }), AnyValues },
        LawCase { "Square", Through ([] (auto p, auto d) { return gorlan::laws::Square (p, d); }), AnyValues },
        LawCase { "Tri", Through ([] (auto p, auto d) { return gorlan::laws::Tri (p, d); }), AnyValues },
        LawCase { "Saw1 ramp", Through ([] (auto p, auto b) { return gorlan::laws::RestartingSaw (p, b); }), AnyValues },
        LawCase { "Truncate", Through ([] (auto x, auto) { return gorlan::simd::Truncate (x); }), TruncatedValues },
        LawCase { "Precisions", Through ([] (auto a, auto b)
                  { return gorlan::simd::ToFloat (gorlan::simd::ToDouble (a) * gorlan::simd::ToDouble (b)); }),
                  AnyValues }),
    [] (const auto& testInfo) { return std::string (testInfo.param.Name).substr (0, 3) + std::to_string (testInfo.index); });

// Filters side by side in a vector's lanes against the same filters stepped one at a time.
TEST (LaneLaws, FilterRecursionInLanesMatchesEachFilterOnItsOwn)
{
    if (Lanes == 1)
        GTEST_SKIP() << "a scalar build has no vector lanes";

    // A fixed seed makes every run draw the same inputs, tangents and dampings.
    std::mt19937 random (3);
    std::uniform_real_distribution<float> input (-1.0f, 1.0f), tangent (0.001f, 3.0f), damping (0.1f, 14.0f);
    // s1 and s2 hold each lane's state for the one-at-a-time filters, while laneS1 and laneS2 are
    // zeros used only to start the vector state at the same zeros.
    float r2[Lanes], s1[Lanes] = {}, s2[Lanes] = {}, laneS1[Lanes] = {}, laneS2[Lanes] = {};

    // Each lane gets its own r2, the reciprocal of a damping in (0.1, 14), which puts it between
    // about 0.071 and 10.
    for (auto& r : r2)
        r = 1.0f / damping (random);

    Float state1 = gorlan::simd::Load<Float> (laneS1), state2 = gorlan::simd::Load<Float> (laneS2);
    int differing = 0;

    for (int k = 0; k < 20000; ++k)
    {
        float x[Lanes], g[Lanes], h[Lanes], alone[Lanes], together[Lanes];

        for (int lane = 0; lane < Lanes; ++lane)
        {
            x[lane] = input (random);
            g[lane] = tangent (random);
            // h is found the same way in every lane, 1/(1 + r2·g + g²), so both paths are given
            // identical coefficients and differ only in how the step runs.
            h[lane] = 1.0f / (1.0f + r2[lane] * g[lane] + g[lane] * g[lane]);
            alone[lane] = gorlan::TptLowPassStep (x[lane], gorlan::TptLowPassCoefficientsOf (g[lane], h[lane], r2[lane]),
                                                  s1[lane], s2[lane]);
        }

        const auto coefficients = gorlan::TptLowPassCoefficientsOf (gorlan::simd::Load<Float> (g), gorlan::simd::Load<Float> (h),
                                                                    gorlan::simd::Load<Float> (r2));
        gorlan::simd::Store (together, gorlan::TptLowPassStep (gorlan::simd::Load<Float> (x), coefficients, state1, state2));
        // Counts the steps where any lane's output differs in its bits; the state carries through
        // all 20000 steps, so a difference at any step shows up here.
        differing += std::memcmp (alone, together, sizeof (alone)) != 0 ? 1 : 0;
    }

    EXPECT_EQ (differing, 0);
}

// Envelopes side by side in a vector's lanes against the same envelopes stepped one at a time:
// attacks that reach their target or a floor, decays to the end, a NaN level.
TEST (LaneLaws, EnvelopeStepInLanesMatchesEachEnvelopeOnItsOwn)
{
    if (Lanes == 1)
        GTEST_SKIP() << "a scalar build has no vector lanes";

    // A fixed seed keeps the envelopes the same from run to run.
    std::mt19937 random (11);
    std::uniform_real_distribution<float> unit (0.0f, 1.0f);
    int differing = 0;

    for (int trial = 0; trial < 100; ++trial)
    {
        gorlan::VoiceEnvelope alone[Lanes];
        float level[Lanes], attack[Lanes], sustain[Lanes], step[Lanes], decay[Lanes], stage[Lanes], active[Lanes];

        for (int lane = 0; lane < Lanes; ++lane)
        {
            auto& e = alone[lane];
            // The pattern mixes the cases: lanes 4, 9 and 14 start inactive, even lanes have their
            // gate open, every third trial starts in stage 1, trial 7 puts NaN in lane 1's level,
            // and lanes divisible by 3 have a sustain target of zero.
            e.Active = lane % 5 != 4;
            e.Gate = lane % 2 == 0;
            e.Stage = (std::uint8_t) (trial % 3 == 0 ? 1 : 0);
            e.Level = trial == 7 && lane == 1 ? Nan : unit (random);
            e.Targets[0] = unit (random);
            e.Targets[1] = lane % 3 == 0 ? 0.0f : 0.5f * unit (random);
            e.AttackStep = 0.001f + 0.2f * unit (random);
            e.DecayFactors[0] = 0.9f + 0.1f * unit (random);
            e.DecayFactors[1] = 0.5f + 0.5f * unit (random);
            level[lane] = e.Level;
            attack[lane] = e.Targets[0];
            sustain[lane] = e.Targets[1];
            step[lane] = e.AttackStep;
            // The vector step gets one decay factor per lane: the one the lane's Gate selects,
            // index 0 when the gate is open and 1 when it is closed.
            decay[lane] = e.DecayFactors[e.Gate ? 0 : 1];
            stage[lane] = e.Stage;
            active[lane] = e.Active ? 1.0f : 0.0f;
        }

        using gorlan::simd::Load;
        Float lanes = Load<Float> (level);
        // Stage and Active become lane masks; the vector step is handed them with the level, and
        // its result is compared with Advance on the same envelope.
        auto secondStage = Load<Float> (stage) != Float (0.0f);
        auto isActive = Load<Float> (active) != Float (0.0f);

        for (int k = 0; k < 300; ++k)
        {
            float together[Lanes], stages[Lanes], actives[Lanes];
            gorlan::simd::Store (together, gorlan::EnvelopeStep (lanes, secondStage, isActive, Load<Float> (attack),
                                                                 Load<Float> (sustain), Load<Float> (step),
                                                                 Load<Float> (decay)));
            // The masks are turned back into 1 and 0 after every step, so a lane whose stage or
            // activity the vector step changes differently from Advance is counted.
            gorlan::simd::Store (stages, gorlan::simd::Select (secondStage, Float (1.0f), Float (0.0f)));
            gorlan::simd::Store (actives, gorlan::simd::Select (isActive, Float (1.0f), Float (0.0f)));

            for (int lane = 0; lane < Lanes; ++lane)
            {
                const float expected = alone[lane].Advance();
                // The level is compared by its bits, so the NaN lane must come out as the same
                // NaN; stage and activity are compared as numbers.
                differing += std::memcmp (&expected, &together[lane], sizeof (float)) != 0
                             || (float) alone[lane].Stage != stages[lane]
                             || (alone[lane].Active ? 1.0f : 0.0f) != actives[lane];
            }
        }
    }

    EXPECT_EQ (differing, 0);
}
} // namespace
