#include "VectorMath.h"

#include <cmath>

#if defined(__SSE2__) || defined(_M_X64)
 #include <emmintrin.h>
 #include <sleef.h>
 #define GORLAN_VECTOR_MATH_SLEEF 1
#endif

#if GORLAN_VECTOR_MATH_AVX2
 #include "VectorMathAvx2.h"
#endif

namespace VectorMath
{
namespace
{
#if GORLAN_VECTOR_MATH_SLEEF
// Whole vectors straight from the arrays; the last partial one through a padded copy.
template <typename Lanes>
void Apply (Lanes function, const float* x, float* out, int n) noexcept
{
    int i = 0;

    for (; i + 4 <= n; i += 4)
        _mm_storeu_ps (out + i, function (_mm_loadu_ps (x + i)));

    if (i == n)
        return;

    alignas (16) float tail[4] = {};

    for (int j = i; j < n; ++j)
        tail[j - i] = x[j];

    _mm_store_ps (tail, function (_mm_load_ps (tail)));

    for (int j = i; j < n; ++j)
        out[j] = tail[j - i];
}
#else
template <typename Function>
void Apply (Function function, const float* x, float* out, int n) noexcept
{
    for (int i = 0; i < n; ++i)
        out[i] = function (x[i]);
}
#endif
} // namespace

#if GORLAN_VECTOR_MATH_AVX2
namespace
{
// Decided once, when the library loads, never on the audio thread.
const bool HasAvx2 = []
{
    __builtin_cpu_init();
    return __builtin_cpu_supports ("avx2") != 0;
}();
} // namespace

void Sin (const float* x, float* out, int n) noexcept
{
    const int done = HasAvx2 ? Avx2::Sin (x, out, n) : 0;
    Apply (Sleef_sinf4_u35, x + done, out + done, n - done);
}

void Cos (const float* x, float* out, int n) noexcept
{
    const int done = HasAvx2 ? Avx2::Cos (x, out, n) : 0;
    Apply (Sleef_cosf4_u35, x + done, out + done, n - done);
}
#elif GORLAN_VECTOR_MATH_SLEEF
void Sin (const float* x, float* out, int n) noexcept  { Apply (Sleef_sinf4_u35, x, out, n); }
void Cos (const float* x, float* out, int n) noexcept  { Apply (Sleef_cosf4_u35, x, out, n); }
#else
void Sin (const float* x, float* out, int n) noexcept  { Apply ([] (float v) { return std::sin (v); }, x, out, n); }
void Cos (const float* x, float* out, int n) noexcept  { Apply ([] (float v) { return std::cos (v); }, x, out, n); }
#endif

namespace
{
// 2π in two parts, the second what a double misses; adding the shift and taking it away
// again rounds to the nearest whole number.
constexpr double TwoPiHigh = 6.28318530717958623200;
constexpr double TwoPiLow = 2.44929359829470635445e-16;
constexpr double InverseTwoPi = 0.15915494309189533577;
constexpr double RoundingShift = 6755399441055744.0;

float ReduceOne (float x) noexcept
{
    const auto v = (double) x;
    const double k = (v * InverseTwoPi + RoundingShift) - RoundingShift;
    return (float) ((v - k * TwoPiHigh) - k * TwoPiLow);
}

#if GORLAN_VECTOR_MATH_SLEEF
__m128d ReduceTwo (__m128d v) noexcept
{
    const __m128d shift = _mm_set1_pd (RoundingShift);
    const __m128d k = _mm_sub_pd (_mm_add_pd (_mm_mul_pd (v, _mm_set1_pd (InverseTwoPi)), shift), shift);
    return _mm_sub_pd (_mm_sub_pd (v, _mm_mul_pd (k, _mm_set1_pd (TwoPiHigh))), _mm_mul_pd (k, _mm_set1_pd (TwoPiLow)));
}
#endif
} // namespace

// The same operations as ReduceOne, two lanes of double at a time where SSE2 is there.
void ReduceToOneCycle (const float* x, float* out, int n) noexcept
{
    int i = 0;

   #if GORLAN_VECTOR_MATH_SLEEF
    for (; i + 4 <= n; i += 4)
    {
        const __m128 values = _mm_loadu_ps (x + i);
        const __m128 low = _mm_cvtpd_ps (ReduceTwo (_mm_cvtps_pd (values)));
        const __m128 high = _mm_cvtpd_ps (ReduceTwo (_mm_cvtps_pd (_mm_movehl_ps (values, values))));
        _mm_storeu_ps (out + i, _mm_movelh_ps (low, high));
    }
   #endif

    for (; i < n; ++i)
        out[i] = ReduceOne (x[i]);
}

} // namespace VectorMath
