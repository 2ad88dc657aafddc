#pragma once

#include "TptLowPass.h"
#include "VoiceLanes.h"

GORLAN_LANES_BEGIN
// The voices' filters side by side, one to a lane, each lane the update of TptLowPass::Process.
// Lanes past the last voice run on zeros.
struct FilterLanes
{
    using F = simd::Float;

    F S1[VoiceLanes::Vectors], S2[VoiceLanes::Vectors], R2[VoiceLanes::Vectors];

    void Load (TptLowPass* const* filters, int voices) noexcept
    {
        for (int j = 0; j < VoiceLanes::Vectors; ++j)
        {
            const auto take = [&] (auto field) { return VoiceLanes::Gather (j, voices, [&] (int v) { return v < 0 ? 0.0f : field (*filters[v]); }); };
            S1[j] = take ([] (const TptLowPass& f) { float s1, s2; f.GetState (s1, s2); return s1; });
            S2[j] = take ([] (const TptLowPass& f) { float s1, s2; f.GetState (s1, s2); return s2; });
            R2[j] = take ([] (const TptLowPass& f) { return f.GetR2(); });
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

    // y = low-pass(x) · amp, sample by sample, for the first vectors of voices; y may be x.
    void Run (const Rows& x, const Rows& g, const Rows& h,
              const Rows& amp, Rows& y, int vectors, int n) noexcept
    {
        if (vectors == 1)
            RunVectors<1> (x, g, h, amp, y, n);
        else
            RunVectors<VoiceLanes::Vectors> (x, g, h, amp, y, n);
    }

private:
    // The states in locals, so that they stay in registers through the recursion.
    template <int Vectors>
    void RunVectors (const Rows& x, const Rows& g, const Rows& h,
                     const Rows& amp, Rows& y, int n) noexcept
    {
        F s1[Vectors], s2[Vectors], r2[Vectors];

        for (int j = 0; j < Vectors; ++j)
        {
            s1[j] = S1[j];
            s2[j] = S2[j];
            r2[j] = R2[j];
        }

        for (int k = 0; k < n; ++k)
        {
            for (int j = 0; j < Vectors; ++j)
            {
                const F lowPass = TptLowPassStep (VoiceLanes::Load (x[k], j), VoiceLanes::Load (g[k], j),
                                                  VoiceLanes::Load (h[k], j), r2[j], s1[j], s2[j]);
                VoiceLanes::Store (y[k], j, lowPass * VoiceLanes::Load (amp[k], j));
            }
        }

        for (int j = 0; j < Vectors; ++j)
        {
            S1[j] = s1[j];
            S2[j] = s2[j];
        }
    }
};
GORLAN_LANES_END
