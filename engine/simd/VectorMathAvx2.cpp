// Built with AVX2 enabled. An inline function compiled here must not stand in for the baseline
// copy of the same function elsewhere in the plug-in (the linker keeps one of them): xsimd's
// templates carry the architecture in their names, and its two plain helpers are renamed.
// The build checks that this object defines no other shared symbol.
#include "VectorMathAvx2.h"

#define __kernel_rem_pio2 gorlan_avx2_kernel_rem_pio2
#define __ieee754_rem_pio2 gorlan_avx2_ieee754_rem_pio2
#include <xsimd/xsimd.hpp>
#undef __kernel_rem_pio2
#undef __ieee754_rem_pio2

namespace gorlan::simd::avx2
{
namespace
{
using Lanes = xsimd::batch<float, xsimd::avx2>;

template <typename Function>
int Apply (Function function, const float* x, float* out, int n) noexcept
{
    int i = 0;

    for (; i + (int) Lanes::size <= n; i += (int) Lanes::size)
        function (Lanes::load_unaligned (x + i)).store_unaligned (out + i);

    return i;
}
} // namespace

int Sin (const float* x, float* out, int n) noexcept
{
    return Apply ([] (const Lanes& v) { return xsimd::sin (v); }, x, out, n);
}

int Cos (const float* x, float* out, int n) noexcept
{
    return Apply ([] (const Lanes& v) { return xsimd::cos (v); }, x, out, n);
}
} // namespace gorlan::simd::avx2
