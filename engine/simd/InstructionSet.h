#pragma once

// The engine's vector code is built once for the baseline instruction set and, on x86-64, again
// for AVX2 (and its waveforms for AVX-512), picked at run time. Each build lives in a namespace of
// its own, opened by these macros, so that an inline function compiled for a wider set can never
// stand in for the baseline copy at link time. Elsewhere the names read as plain gorlan:: ones.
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
