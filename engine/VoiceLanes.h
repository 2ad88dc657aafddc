#pragma once

#include "Spans.h"
#include "VoiceKernel.h"
#include "simd/Lanes.h"
#include "simd/Transpose.h"

GORLAN_LANES_BEGIN
// A row of voices in this build's lanes: Vectors vectors.
namespace VoiceLanes
{
constexpr int Vectors = VoicesPerRow / simd::Width;
static_assert (VoicesPerRow % simd::Width == 0, "a row of voices is whole vectors");

inline simd::Float Load (const float* row, int vector) noexcept { return simd::Load<simd::Float> (row + vector * simd::Width); }
inline void Store (float* row, int vector, const simd::Float& v) noexcept { simd::Store (row + vector * simd::Width, v); }

// A run's values of a row of voices, one row per sample.
using Rows = float[RunLength][VoicesPerRow];

// The runs of a row's voices, one after another, as rows: square blocks turned over, so the
// samples past n up to a whole vector are turned too (they exist, and nobody reads them).
inline void ToRows (const float (&runs)[VoicesPerRow][RunLength], Rows& rows, int vectors, int n) noexcept
{
    for (int k = 0; k < n; k += simd::Width)
    {
        for (int j = 0; j < vectors; ++j)
        {
            simd::Float block[simd::Width];

            for (int lane = 0; lane < simd::Width; ++lane)
                block[lane] = simd::Load<simd::Float> (runs[j * simd::Width + lane] + k);

            simd::Transpose (block);

            for (int lane = 0; lane < simd::Width; ++lane)
                Store (rows[k + lane], j, block[lane]);
        }
    }
}

// Adds the first `voices` values of every row to output, in voice order at every sample.
inline void AddRows (const Rows& rows, int voices, float* output, int n) noexcept
{
    int k = 0;

    for (; k + simd::Width <= n; k += simd::Width)
    {
        auto sum = simd::Load<simd::Float> (output + k);

        for (int j = 0; j * simd::Width < voices; ++j)
        {
            simd::Float block[simd::Width];

            for (int lane = 0; lane < simd::Width; ++lane)
                block[lane] = Load (rows[k + lane], j);

            simd::Transpose (block);

            for (int lane = 0; lane < simd::Width && j * simd::Width + lane < voices; ++lane)
                sum = sum + block[lane];
        }

        simd::Store (output + k, sum);
    }

    for (; k < n; ++k)
    {
        float sum = output[k];

        for (int v = 0; v < voices; ++v)
            sum += rows[k][v];

        output[k] = sum;
    }
}

// A vector of per-voice values, lane by lane; lanes past the last voice read value(-1).
template <typename Value>
simd::Float Gather (int vector, int voices, Value value) noexcept
{
    float lanes[simd::Width];

    for (int lane = 0; lane < simd::Width; ++lane)
    {
        const int v = vector * simd::Width + lane;
        lanes[lane] = value (v < voices ? v : -1);
    }

    return simd::Load<simd::Float> (lanes);
}

// The per-voice values of a vector, lane by lane, for the voices there are.
template <typename Take>
void Scatter (const simd::Float& values, int vector, int voices, Take take) noexcept
{
    float lanes[simd::Width];
    simd::Store (lanes, values);

    for (int lane = 0; lane < simd::Width; ++lane)
        if (vector * simd::Width + lane < voices)
            take (vector * simd::Width + lane, lanes[lane]);
}
} // namespace VoiceLanes
GORLAN_LANES_END
