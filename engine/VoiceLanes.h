#pragma once

#include "Spans.h"
#include "VoiceRows.h"
#include "simd/Lanes.h"

GORLAN_LANES_BEGIN
// A row of voices in this build's lanes: Vectors vectors.
namespace VoiceLanes
{
constexpr int Vectors = VoicesPerRow / simd::Width;
static_assert (VoicesPerRow % simd::Width == 0, "a row of voices is whole vectors");

inline simd::Float Load (const float* row, int vector) noexcept { return simd::Load<simd::Float> (row + vector * simd::Width); }
inline void Store (float* row, int vector, const simd::Float& v) noexcept { simd::Store (row + vector * simd::Width, v); }

// The values at sample k of a vector of voices whose runs lie one after another.
inline simd::Float AtSample (const float (&runs)[VoicesPerRow][RunLength], int k, int vector) noexcept
{
    float lanes[simd::Width];

    for (int lane = 0; lane < simd::Width; ++lane)
        lanes[lane] = runs[vector * simd::Width + lane][k];

    return simd::Load<simd::Float> (lanes);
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
