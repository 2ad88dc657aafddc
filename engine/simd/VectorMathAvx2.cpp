// Built with AVX2 enabled. An inline function compiled here must not stand in for the baseline
// copy of the same function elsewhere in the plug-in (the linker keeps one of them): this file
// instantiates templates only for AVX2 batches, whose names carry the architecture. The build
// checks that this object defines no other shared symbol.
#include "VectorMathAvx2.h"

#include "OneCycleSine.h"

#include <xsimd/xsimd.hpp>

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
    return Apply ([] (const Lanes& v) { return onecycle::Sin (v); }, x, out, n);
}

int Cos (const float* x, float* out, int n) noexcept
{
    return Apply ([] (const Lanes& v) { return onecycle::Cos (v); }, x, out, n);
}
} // namespace gorlan::simd::avx2
