// Built with AVX2 enabled. It includes nothing with inline code that other files share, so no
// AVX2 instruction can end up in code that runs on a processor without it.
#include "VectorMathAvx2.h"

#include <immintrin.h>
#include <sleef.h>

namespace VectorMath::Avx2
{
namespace
{
template <typename Lanes>
int Apply (Lanes function, const float* x, float* out, int n) noexcept
{
    int i = 0;

    for (; i + 8 <= n; i += 8)
        _mm256_storeu_ps (out + i, function (_mm256_loadu_ps (x + i)));

    return i;
}
} // namespace

int Sin (const float* x, float* out, int n) noexcept { return Apply (Sleef_sinf8_u35, x, out, n); }
int Cos (const float* x, float* out, int n) noexcept { return Apply (Sleef_cosf8_u35, x, out, n); }

} // namespace VectorMath::Avx2
