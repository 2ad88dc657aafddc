#pragma once

#include "TptLowPass.h"
#include "VoiceLanes.h"

GORLAN_LANES_BEGIN
// The states of the voices' filters side by side, one to a lane, for TptLowPassStep over the
// lanes. Lanes past the last voice run on zeros.
struct FilterLanes
{
    using F = simd::Float;

    F S1[VoiceLanes::Vectors], S2[VoiceLanes::Vectors];

    void Load (TptLowPass* const* filters, int voices) noexcept
    {
        for (int j = 0; j < VoiceLanes::Vectors; ++j)
        {
            const auto take = [&] (auto field) { return VoiceLanes::Gather (j, voices, [&] (int v) { return v < 0 ? 0.0f : field (*filters[v]); }); };
            S1[j] = take ([] (const TptLowPass& f) { float s1, s2; f.GetState (s1, s2); return s1; });
            S2[j] = take ([] (const TptLowPass& f) { float s1, s2; f.GetState (s1, s2); return s2; });
        }
    }

    void Save (TptLowPass* const* filters, int voices) const noexcept
    {
        float s1[VoicesPerRow], s2[VoicesPerRow];

        for (int j = 0; j < VoiceLanes::Vectors; ++j)
        {
            VoiceLanes::Store (s1, j, S1[j]);
            VoiceLanes::Store (s2, j, S2[j]);
        }

        for (int v = 0; v < voices; ++v)
            filters[v]->SetState (s1[v], s2[v]);
    }
};
GORLAN_LANES_END
