// The engine's waveforms against the plain laws, written out one sample at a time.
#include "PlainWaveforms.h"
#include "VoiceKernel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

// The laws that reach the bass boost must give the plain laws' very bits: cycle positions,
// jumps and all, over phases from the first cycle to hours of a held note.
TEST (VoiceKernelWaveforms, BoostedLawsMatchThePlainLawsToTheBit)
{
    constexpr int Count = 200003;
    std::mt19937 random (5);
    std::uniform_real_distribution<double> unit (0.0, 1.0);
    std::vector<double> phases (Count);
    std::vector<float> shapes (Count), sawShapes (Count), fast (Count);

    for (int i = 0; i < Count; ++i)
    {
        // Every third phase sits on a float rounding boundary of its cycle count, where a quotient
        // off by a double ulp would round to the other float.
        const auto cycles = (float) (1.0e6 * unit (random));
        const double boundary = (double) cycles + 0.5 * (double) (std::nextafter (cycles, 2.0e6f) - cycles);
        phases[(size_t) i] = i % 3 == 0 ? boundary * 6.2831854820251465 : std::pow (10.0, 7.0 * unit (random)) - 1.0;
        shapes[(size_t) i] = (float) unit (random) * 1.4f - 0.2f;
        sawShapes[(size_t) i] = 0.03f + (float) unit (random) * (i % 2 == 0 ? 0.97f : 33.0f);
    }

    for (const int waveform : { 0, 1, 2, 3, 6, 9 })
    {
        gorlan::VoiceKernel::EvaluateWaveform (waveform, phases.data(), shapes.data(), sawShapes.data(), fast.data(), Count);
        int differing = 0;

        for (int i = 0; i < Count; ++i)
        {
            const float plain = PlainWaveform (waveform, phases[(size_t) i], shapes[(size_t) i],
                                                               sawShapes[(size_t) i]);
            differing += std::memcmp (&plain, &fast[(size_t) i], sizeof (float)) != 0 ? 1 : 0;
        }

        EXPECT_EQ (differing, 0) << "waveform " << waveform;
    }
}
