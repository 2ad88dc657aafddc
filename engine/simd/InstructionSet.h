#pragma once

// The engine's vector code is built once for the baseline instruction set and, on x86-64, again
// for AVX2 (rows and waveforms) and AVX-512 (waveforms), picked at run time (engine/CMakeLists.txt
// holds the list). Each build lives in a namespace of its own, opened by these macros, so that none
// of our inline functions compiled for a wider set shares its name with the baseline copy (for the
// C++ library's and xsimd's, see engine/CMakeLists.txt). Elsewhere the names read as plain
// gorlan:: ones.
#ifndef GORLAN_LANES
 #define GORLAN_LANES baseline
#endif

#define GORLAN_LANES_BEGIN \
    namespace gorlan       \
    {                      \
    inline namespace GORLAN_LANES \
    {
#define GORLAN_LANES_END \
    }                    \
    }

// The build being compiled, told from the others, so that its namespace is inline wherever it
// opens.
#define GORLAN_BUILD_baseline 1
#define GORLAN_BUILD_avx2 2
#define GORLAN_BUILD_avx512 3
#define GORLAN_BUILD_OF(set) GORLAN_BUILD_OF_NAME (set)
#define GORLAN_BUILD_OF_NAME(set) GORLAN_BUILD_##set

#if GORLAN_BUILD_OF (GORLAN_LANES) == GORLAN_BUILD_baseline
 #define GORLAN_INLINE_baseline inline
#else
 #define GORLAN_INLINE_baseline
#endif
#if GORLAN_BUILD_OF (GORLAN_LANES) == GORLAN_BUILD_avx2
 #define GORLAN_INLINE_avx2 inline
#else
 #define GORLAN_INLINE_avx2
#endif
#if GORLAN_BUILD_OF (GORLAN_LANES) == GORLAN_BUILD_avx512
 #define GORLAN_INLINE_avx512 inline
#else
 #define GORLAN_INLINE_avx512
#endif
#if ! GORLAN_BUILD_OF (GORLAN_LANES)
 #error "GORLAN_LANES names no build: baseline, avx2 or avx512"
#endif

// A declaration in every build that has the rows of voices, or the waveforms, for the kernel to
// pick from.
#define GORLAN_IN_ROW_BUILDS(...) \
    namespace gorlan \
    { \
    GORLAN_INLINE_baseline namespace baseline { __VA_ARGS__ } \
    GORLAN_INLINE_avx2 namespace avx2 { __VA_ARGS__ } \
    }
#define GORLAN_IN_WAVEFORM_BUILDS(...) \
    GORLAN_IN_ROW_BUILDS (__VA_ARGS__) \
    namespace gorlan \
    { \
    GORLAN_INLINE_avx512 namespace avx512 { __VA_ARGS__ } \
    }

namespace gorlan
{
// The builds of the vector code, narrowest first.
enum class InstructionSet
{
    Baseline,
    Avx2,
    Avx512
};

// The widest build this library has and this processor runs (with the system saving its registers).
InstructionSet WidestInstructionSet() noexcept;

// The widest build, narrowed to the one GORLAN_INSTRUCTION_SET names ("baseline", "avx2" or
// "avx512") where that is narrower: for chasing a fault, and for the tests. Reads the environment:
// ask once, when the library loads.
InstructionSet ChosenInstructionSet() noexcept;

// widest narrowed to the build request names; an unknown name, or none, leaves it.
InstructionSet Narrowed (InstructionSet widest, const char* request) noexcept;
} // namespace gorlan
