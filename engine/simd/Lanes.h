#pragma once

#include "InstructionSet.h"

// The lanes the engine's laws are written over. Each law is a template over a lane type:
// Float (and Doubles, its double-precision companion) for whole vectors, float (and double) for the
// scalar path and for the samples after the last whole vector. Both spellings take the same
// IEEE operations in the same order, so a law gives the same bits in every lane width.
//
// Vectors come from xsimd at the instruction set the file is built for: SSE2 on x86-64 and NEON
// on aarch64 as the baseline, AVX2 and AVX-512 for the other builds of the vector code
// (InstructionSet.h). The conversions and comparisons xsimd does not spell alike everywhere are
// written here per instruction set.
// Built with GORLAN_SIMD=0 (or on a processor xsimd does not know) the lanes are plain float and
// double, one wide.

#include <cstdint>
#include <cstring>

#if GORLAN_SIMD
 #include <xsimd/xsimd.hpp>
#elif defined(__SSE2__) || defined(_M_X64)
 #include <emmintrin.h>
#elif defined(__aarch64__) || defined(_M_ARM64)
 #include <arm_neon.h>
#endif

GORLAN_LANES_BEGIN
namespace simd
{
// What a lane type is made of: its double-precision companion, how many samples it holds, and
// how it is read from memory.
template <typename F>
struct Lane
{
    using Doubles = double;
    static constexpr int Width = 1;
    static float Load (const float* source) noexcept       { return *source; }
    static double LoadDoubles (const double* source) noexcept { return *source; }
};

#if GORLAN_SIMD && (XSIMD_WITH_SSE2 || XSIMD_WITH_NEON64)
 #define GORLAN_SIMD_VECTORS 1

using Float = xsimd::batch<float>;
using Double = xsimd::batch<double>;
static_assert (Float::size == 2 * Double::size, "a float vector widens into two double vectors");

// A float vector's values in double precision, low half and high half.
struct Doubles
{
    Double Low, High;

    Doubles (Double low, Double high) noexcept : Low (low), High (high) {}
    Doubles (double value) noexcept : Low (value), High (value) {}

    friend Doubles operator+ (const Doubles& a, const Doubles& b) noexcept { return { a.Low + b.Low, a.High + b.High }; }
    friend Doubles operator- (const Doubles& a, const Doubles& b) noexcept { return { a.Low - b.Low, a.High - b.High }; }
    friend Doubles operator* (const Doubles& a, const Doubles& b) noexcept { return { a.Low * b.Low, a.High * b.High }; }
};

template <>
struct Lane<Float>
{
    using Doubles = simd::Doubles;
    static constexpr int Width = (int) Float::size;
    static Float Load (const float* source) noexcept { return Float::load_unaligned (source); }

    static Doubles LoadDoubles (const double* source) noexcept
    {
        return { Double::load_unaligned (source), Double::load_unaligned (source + Double::size) };
    }
};

inline void Store (float* target, const Float& v) noexcept { v.store_unaligned (target); }

inline void StoreDoubles (double* target, const Doubles& v) noexcept
{
    v.Low.store_unaligned (target);
    v.High.store_unaligned (target + Double::size);
}

inline Float Select (const xsimd::batch_bool<float>& condition, const Float& whenTrue, const Float& whenFalse) noexcept
{
    return xsimd::select (condition, whenTrue, whenFalse);
}

inline bool AllOf (const xsimd::batch_bool<float>& condition) noexcept { return xsimd::all (condition); }

// !(a <= b) in one comparison, true where either is NaN.
inline xsimd::batch_bool<float> NotAtMost (const Float& a, const Float& b) noexcept
{
 #if XSIMD_WITH_AVX512F
    return xsimd::batch_bool<float> (_mm512_cmp_ps_mask (a, b, _CMP_NLE_UQ));
 #elif XSIMD_WITH_AVX
    return xsimd::batch_bool<float> (_mm256_cmp_ps (a, b, _CMP_NLE_UQ));
 #elif XSIMD_WITH_SSE2
    return xsimd::batch_bool<float> (_mm_cmpnle_ps (a, b));
 #else
    return xsimd::batch_bool<float> (vmvnq_u32 (vcleq_f32 (a, b)));
 #endif
}

// IEEE division. Use it, not /: xsimd 8 divides floats on 64-bit Arm by a reciprocal estimate,
// which can miss the quotient by an ulp.
inline Float Divide (const Float& a, const Float& b) noexcept
{
 #if XSIMD_WITH_NEON64
    return Float (vdivq_f32 (a, b));
 #else
    return a / b;
 #endif
}

inline Doubles Divide (const Doubles& a, const Doubles& b) noexcept { return { a.Low / b.Low, a.High / b.High }; }

// Toward zero for |x| < 2^31; beyond, and for NaN, what the processor's conversion gives (the
// lowest int on x86-64; on Arm the nearest, NaN 0). The scalar Truncate is the same.
inline Float Truncate (const Float& x) noexcept { return xsimd::to_float (xsimd::to_int (x)); }

// 2^n for whole numbers n from −126 to 127, built from its bits.
inline Float PowerOfTwo (const Float& n) noexcept
{
    using Int = xsimd::batch<int32_t>;
    return xsimd::bitwise_cast<Float> ((xsimd::to_int (n) + Int (127)) << 23);
}

// Conversions between the precisions, rounding to nearest as a scalar cast does.
 #if XSIMD_WITH_AVX512F
inline Doubles ToDouble (const Float& x) noexcept
{
    const __m512d v = _mm512_castps_pd (x);
    return { Double (_mm512_cvtps_pd (_mm512_castps512_ps256 (x))),
             Double (_mm512_cvtps_pd (_mm256_castpd_ps (_mm512_extractf64x4_pd (v, 1)))) };
}

inline Float ToFloat (const Doubles& x) noexcept
{
    const __m512d low = _mm512_castps_pd (_mm512_castps256_ps512 (_mm512_cvtpd_ps (x.Low)));
    return Float (_mm512_castpd_ps (_mm512_insertf64x4 (low, _mm256_castps_pd (_mm512_cvtpd_ps (x.High)), 1)));
}
 #elif XSIMD_WITH_AVX2
inline Doubles ToDouble (const Float& x) noexcept
{
    const __m256 v = x;
    return { Double (_mm256_cvtps_pd (_mm256_castps256_ps128 (v))), Double (_mm256_cvtps_pd (_mm256_extractf128_ps (v, 1))) };
}

inline Float ToFloat (const Doubles& x) noexcept
{
    return Float (_mm256_set_m128 (_mm256_cvtpd_ps (x.High), _mm256_cvtpd_ps (x.Low)));
}
 #elif XSIMD_WITH_SSE2
inline Doubles ToDouble (const Float& x) noexcept
{
    const __m128 v = x;
    return { Double (_mm_cvtps_pd (v)), Double (_mm_cvtps_pd (_mm_movehl_ps (v, v))) };
}

inline Float ToFloat (const Doubles& x) noexcept
{
    return Float (_mm_movelh_ps (_mm_cvtpd_ps (x.Low), _mm_cvtpd_ps (x.High)));
}
 #else
inline Doubles ToDouble (const Float& x) noexcept
{
    const float32x4_t v = x;
    return { Double (vcvt_f64_f32 (vget_low_f32 (v))), Double (vcvt_high_f64_f32 (v)) };
}

inline Float ToFloat (const Doubles& x) noexcept
{
    return Float (vcvt_high_f32_f64 (vcvt_f32_f64 (x.Low), x.High));
}
 #endif

#else
 #define GORLAN_SIMD_VECTORS 0
using Float = float;
#endif

// The widest lanes this build has.
constexpr int Width = Lane<Float>::Width;

template <typename F>
using DoubleOf = typename Lane<F>::Doubles;

template <typename F>
F Load (const float* source) noexcept { return Lane<F>::Load (source); }

template <typename F>
DoubleOf<F> LoadDoubles (const double* source) noexcept { return Lane<F>::LoadDoubles (source); }

// The same operations for one value at a time.
inline void Store (float* target, float v) noexcept     { *target = v; }
inline float Select (bool condition, float whenTrue, float whenFalse) noexcept { return condition ? whenTrue : whenFalse; }
inline bool AllOf (bool condition) noexcept             { return condition; }
inline bool NotAtMost (float a, float b) noexcept       { return ! (a <= b); }
inline float Divide (float a, float b) noexcept         { return a / b; }
inline double Divide (double a, double b) noexcept      { return a / b; }

// The lanes' Truncate for one value, by the same conversion.
inline float Truncate (float x) noexcept
{
#if defined(__SSE2__) || defined(_M_X64)
    return (float) _mm_cvtt_ss2si (_mm_set_ss (x));
#elif defined(__aarch64__) || defined(_M_ARM64)
    return (float) vcvts_s32_f32 (x);
#else
    if (! (x == x))
        return 0.0f;
    return x >= 2147483648.0f ? 2147483647.0f : x < -2147483648.0f ? -2147483648.0f : (float) (int) x;
#endif
}

inline float PowerOfTwo (float n) noexcept
{
    const auto bits = (uint32_t) ((int) n + 127) << 23;
    float value;
    std::memcpy (&value, &bits, sizeof (value));
    return value;
}
inline double ToDouble (float x) noexcept                  { return (double) x; }
inline float ToFloat (double x) noexcept                 { return (float) x; }

// Two doubles to consecutive places, with one store where the build has vectors.
inline void StorePair (double* target, double first, double second) noexcept
{
#if GORLAN_SIMD_VECTORS && XSIMD_WITH_SSE2
    _mm_storeu_pd (target, _mm_set_pd (second, first));
#elif GORLAN_SIMD_VECTORS
    vst1q_f64 (target, vcombine_f64 (vdup_n_f64 (first), vdup_n_f64 (second)));
#else
    target[0] = first;
    target[1] = second;
#endif
}

// x rounded to the nearest whole number, ties to even, for |x| < 2^22: adding 1.5 · 2^23 leaves no
// fraction bits.
template <typename F>
F RoundToWhole (F x) noexcept
{
    return (x + F (12582912.0f)) - F (12582912.0f);
}

// std::min and std::max, NaN and all: the first argument unless the second is strictly past it.
// (Instruction sets disagree on what their own min and max give for NaN.)
template <typename F>
F Min (F a, F b) noexcept { return Select (b < a, b, a); }

template <typename F>
F Max (F a, F b) noexcept { return Select (a < b, b, a); }

// Whether every one of n values is at most limit; NaN is not.
inline bool AllAtMost (const float* x, int n, float limit) noexcept
{
    int k = 0;
    bool all = true;

    for (; k + Width <= n; k += Width)
        all = all && AllOf (Load<Float> (x + k) <= Float (limit));

    for (; k < n; ++k)
        all = all && x[k] <= limit;

    return all;
}

// step(lanes, k) for the samples at k, whole vectors first (lanes a Float), then the rest one at a
// time (lanes a float). Both go through the same law, so the result does not depend on where a
// sample falls.
template <typename Step>
void InLanes (int n, Step step) noexcept
{
    int k = 0;

    for (; k + Width <= n; k += Width)
        step (Float(), k);

    for (; k < n; ++k)
        step (0.0f, k);
}
} // namespace simd
GORLAN_LANES_END
