/*
 * Steps many oscillator phase accumulators over one run. The chains are split into blocks of at
 * most eight, and each block's chains are advanced interleaved, so that their independent
 * additions overlap. StepPhases picks a template width of 1, 4 or 8 and whether the per-sample
 * pitch factors scale the step. StepTogether copies each chain's phase into locals and writes the
 * phase held before each step into Out. It then stores the final phase back through Phase.
 */
#include "PhaseChains.h"

#include "Spans.h"
#include "simd/Lanes.h"

#include <algorithm>

namespace gorlan
{
namespace
{
constexpr int MostTogether = 8;

// Together chains side by side; the last block's unused places step nothing into a spare row.
template <int Together, bool Bends>
void StepTogether (const PhaseChain* chains, int count, int n) noexcept
{
    double spare[RunLength];
    double phase[Together], step[Together];
    const double* pitch[Together];
    double* out[Together];

    for (int j = 0; j < Together; ++j)
    {
        const bool used = j < count;
        phase[j] = used ? *chains[j].Phase : 0.0;
        step[j] = used ? chains[j].Step : 0.0;
        // Unused places borrow chain 0's pitch pointer so that the Bends path reads valid memory;
        // with their step at 0, they add only zeros.
        pitch[j] = chains[used ? j : 0].PitchFactor;
        // Padding writes go to spare, which holds RunLength values, so n must not exceed
        // RunLength.
        out[j] = used ? chains[j].Out : spare;
    }

    const auto stepAt = [&] (int j, int k) { return Bends ? step[j] * pitch[j][k] : step[j]; };
    int k = 0;

    // Two samples a step, written with one store: the stores, not the additions, are what limit.
    for (; k + 2 <= n; k += 2)
    {
        for (int j = 0; j < Together; ++j)
        {
            const double next = phase[j] + stepAt (j, k);
            simd::StorePair (out[j] + k, phase[j], next);
            phase[j] = next + stepAt (j, k + 1);
        }
    }

    // An odd n leaves one sample, stepped singly.
    for (; k < n; ++k)
    {
        for (int j = 0; j < Together; ++j)
        {
            out[j][k] = phase[j];
            phase[j] += stepAt (j, k);
        }
    }

    for (int j = 0; j < count; ++j)
        *chains[j].Phase = phase[j];
}
} // namespace

void StepPhases (const PhaseChain* chains, int count, bool bends, int n) noexcept
{
    for (int first = 0; first < count; first += MostTogether)
    {
        // For example, count 11 gives a block of 8 and then a block of 3, which runs the width-4
        // instance with one spare place.
        const int together = std::min (MostTogether, count - first);
        const auto* block = chains + first;

        if (together == 1)
            bends ? StepTogether<1, true> (block, together, n) : StepTogether<1, false> (block, together, n);
        else if (together <= 4)
            bends ? StepTogether<4, true> (block, together, n) : StepTogether<4, false> (block, together, n);
        else
            bends ? StepTogether<8, true> (block, together, n) : StepTogether<8, false> (block, together, n);
    }
}
} // namespace gorlan
