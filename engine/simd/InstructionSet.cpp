/*
 * Decides which build of the vector code runs. WidestInstructionSet asks the processor for AVX2,
 * then AVX-512, but only in the builds compiled with that code; ChosenInstructionSet then lets
 * Narrowed lower the result by the name in an environment variable.
 */
#include "InstructionSet.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace gorlan
{
InstructionSet WidestInstructionSet() noexcept
{
    auto widest = InstructionSet::Baseline;
#if GORLAN_AVX2_BUILD
    // Fills in the feature data that __builtin_cpu_supports reads.
    __builtin_cpu_init();

    if (__builtin_cpu_supports ("avx2"))
        widest = InstructionSet::Avx2;
 #if GORLAN_AVX512_BUILD
    if (widest == InstructionSet::Avx2 && __builtin_cpu_supports ("avx512f"))
        widest = InstructionSet::Avx512;
 #endif
#endif
    return widest;
}

InstructionSet ChosenInstructionSet() noexcept
{
    return Narrowed (WidestInstructionSet(), std::getenv ("GORLAN_INSTRUCTION_SET"));
}

InstructionSet Narrowed (InstructionSet widest, const char* request) noexcept
{
    if (request == nullptr)
        return widest;

    // Names must match exactly, case included. std::min keeps a request from going past the
    // processor: "avx512" on an AVX2-only machine gives Avx2.
    for (const auto& [name, set] : { std::pair { "baseline", InstructionSet::Baseline },
                                     std::pair { "avx2", InstructionSet::Avx2 },
                                     std::pair { "avx512", InstructionSet::Avx512 } })
        if (std::strcmp (request, name) == 0)
            return std::min (widest, set);

    return widest;
}
} // namespace gorlan
