/*
 * Turns a square block of Width vectors over in place. Each instruction set has its own shuffle
 * sequence, and the AVX-512 build refuses to compile it.
 */
#pragma once

#include "Lanes.h"

// rows[i] lane l becomes rows[l] lane i: a square block of Width vectors turned over, for the
// rows of voices, one voice to a lane.
GORLAN_LANES_BEGIN
namespace simd
{
#if XSIMD_WITH_AVX512F
 #error "a row of voices is eight lanes: the AVX-512 build holds the waveforms alone"
#elif XSIMD_WITH_AVX2
inline void Transpose (Float* rows) noexcept
{
    __m256 t[8], u[8];

    // Interleaves row pairs within each 128-bit half: t[0] is r0[0] r1[0] r0[1] r1[1] | r0[4]
    // r1[4] r0[5] r1[5].
    for (int i = 0; i < 8; i += 2)
    {
        t[i] = _mm256_unpacklo_ps (rows[i], rows[i + 1]);
        t[i + 1] = _mm256_unpackhi_ps (rows[i], rows[i + 1]);
    }

    // Joins 64-bit pairs across the row pairs: u[0] is r0[0] r1[0] r2[0] r3[0] | r0[4] r1[4] r2[4]
    // r3[4].
    for (int i = 0; i < 8; i += 4)
    {
        u[i] = _mm256_shuffle_ps (t[i], t[i + 2], _MM_SHUFFLE (1, 0, 1, 0));
        u[i + 1] = _mm256_shuffle_ps (t[i], t[i + 2], _MM_SHUFFLE (3, 2, 3, 2));
        u[i + 2] = _mm256_shuffle_ps (t[i + 1], t[i + 3], _MM_SHUFFLE (1, 0, 1, 0));
        u[i + 3] = _mm256_shuffle_ps (t[i + 1], t[i + 3], _MM_SHUFFLE (3, 2, 3, 2));
    }

    // Low halves (0x20) give column i, and high halves (0x31) give column i + 4.
    for (int i = 0; i < 4; ++i)
    {
        rows[i] = Float (_mm256_permute2f128_ps (u[i], u[i + 4], 0x20));
        rows[i + 4] = Float (_mm256_permute2f128_ps (u[i], u[i + 4], 0x31));
    }
}
#elif XSIMD_WITH_SSE2
inline void Transpose (Float* rows) noexcept
{
    __m128 r0 = rows[0], r1 = rows[1], r2 = rows[2], r3 = rows[3];
    _MM_TRANSPOSE4_PS (r0, r1, r2, r3);
    rows[0] = Float (r0);
    rows[1] = Float (r1);
    rows[2] = Float (r2);
    rows[3] = Float (r3);
}
#elif GORLAN_SIMD_VECTORS
inline void Transpose (Float* rows) noexcept
{
    // vtrnq swaps 2×2 blocks: a.val[0] is r0[0] r1[0] r0[2] r1[2]. Low halves give columns 0 and
    // 1, high halves columns 2 and 3.
    const float32x4x2_t a = vtrnq_f32 (rows[0], rows[1]), b = vtrnq_f32 (rows[2], rows[3]);
    rows[0] = Float (vcombine_f32 (vget_low_f32 (a.val[0]), vget_low_f32 (b.val[0])));
    rows[1] = Float (vcombine_f32 (vget_low_f32 (a.val[1]), vget_low_f32 (b.val[1])));
    rows[2] = Float (vcombine_f32 (vget_high_f32 (a.val[0]), vget_high_f32 (b.val[0])));
    rows[3] = Float (vcombine_f32 (vget_high_f32 (a.val[1]), vget_high_f32 (b.val[1])));
}
#else
inline void Transpose (float*) noexcept {}
#endif
} // namespace simd
GORLAN_LANES_END
