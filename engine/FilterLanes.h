#pragma once

#include "Spans.h"
#include "TptLowPass.h"
#include "simd/Lanes.h"

#include <algorithm>

namespace gorlan
{
// A group of voices' runs made ready for their filters, one voice to a lane: input, g, h and the
// amplitude level per sample.
struct FilterLanes
{
    static constexpr int Lanes = simd::Width;

    alignas (16) float X[RunLength][Lanes];
    alignas (16) float G[RunLength][Lanes];
    alignas (16) float H[RunLength][Lanes];
    alignas (16) float Amp[RunLength][Lanes];

    void ClearLane (int lane, int n) noexcept
    {
        for (int k = 0; k < n; ++k)
            X[k][lane] = G[k][lane] = H[k][lane] = Amp[k][lane] = 0;
    }

    // The group's filters side by side, each lane the update of TptLowPass::Process; every voice's
    // output times its amplitude is added to output in lane order. Unused lanes run on zeros.
    void Run (TptLowPass* filters, int lanes, float* output, int n) const noexcept
    {
        using F = simd::Float;
        float s1[Lanes] = {}, s2[Lanes] = {}, r2[Lanes] = {}, y[Lanes];

        for (int lane = 0; lane < lanes; ++lane)
        {
            filters[lane].GetState (s1[lane], s2[lane]);
            r2[lane] = filters[lane].GetR2();
        }

        F state1 = simd::Load<F> (s1), state2 = simd::Load<F> (s2);
        const F r = simd::Load<F> (r2);

        for (int k = 0; k < n; ++k)
        {
            const F lowPass = TptLowPassStep (simd::Load<F> (X[k]), simd::Load<F> (G[k]), simd::Load<F> (H[k]), r,
                                              state1, state2);
            simd::Store (y, lowPass * simd::Load<F> (Amp[k]));

            for (int lane = 0; lane < lanes; ++lane)
                output[k] += y[lane];
        }

        simd::Store (s1, state1);
        simd::Store (s2, state2);

        for (int lane = 0; lane < lanes; ++lane)
            filters[lane].SetState (s1[lane], s2[lane]);
    }
};
} // namespace gorlan
