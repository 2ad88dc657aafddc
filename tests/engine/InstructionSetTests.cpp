// GORLAN_INSTRUCTION_SET narrows the build of the vector code, and never widens it.
#include "simd/InstructionSet.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

namespace
{
using gorlan::InstructionSet;

struct NarrowingCase
{
    InstructionSet Widest;
    // A null request means none was given; per the cases below, an empty, unknown or differently
    // spelled request such as "AVX-2" or "avx" leaves Widest as it is.
    const char* Request;
    InstructionSet Chosen;
};

class InstructionSetNarrowing : public ::testing::TestWithParam<NarrowingCase>
{
};

TEST_P (InstructionSetNarrowing, TakesTheNarrowerOfTheProcessorsAndTheRequest)
{
    EXPECT_EQ (gorlan::Narrowed (GetParam().Widest, GetParam().Request), GetParam().Chosen)
        << (GetParam().Request == nullptr ? "no request" : GetParam().Request);
}

// A request above the processor's widest set, such as "avx512" on Avx2, keeps Avx2, so a request
// only ever narrows.
INSTANTIATE_TEST_SUITE_P (
    Requests, InstructionSetNarrowing,
    ::testing::Values (NarrowingCase { InstructionSet::Avx512, nullptr, InstructionSet::Avx512 },
                       NarrowingCase { InstructionSet::Avx512, "baseline", InstructionSet::Baseline },
                       NarrowingCase { InstructionSet::Avx512, "avx2", InstructionSet::Avx2 },
                       NarrowingCase { InstructionSet::Avx2, "avx512", InstructionSet::Avx2 },
                       NarrowingCase { InstructionSet::Baseline, "avx2", InstructionSet::Baseline },
                       NarrowingCase { InstructionSet::Avx2, "", InstructionSet::Avx2 },
                       NarrowingCase { InstructionSet::Avx2, "AVX-2", InstructionSet::Avx2 },
                       NarrowingCase { InstructionSet::Avx512, "avx", InstructionSet::Avx512 }));

// Against the features the processor lists, for the builds this library has.
TEST (InstructionSetChoice, WidestIsTheWidestBuiltThatTheProcessorLists)
{
    std::ifstream cpuinfo ("/proc/cpuinfo");
    std::string line;

    // rfind from position 0 matches only at the line's start, so this stops at the first line
    // beginning with "flags".
    while (std::getline (cpuinfo, line) && line.rfind ("flags", 0) != 0)
        ;

    // A missing file, or no flags line, leaves line empty once getline fails, and the test is
    // skipped.
    if (line.empty())
        GTEST_SKIP() << "the processor lists no features here";

    // Padding both the line and the feature with spaces matches whole flags only. The lambda is
    // unused when neither build is enabled.
    [[maybe_unused]] const auto lists = [&line] (const char* feature)
    { return (line + " ").find (std::string (" ") + feature + " ") != std::string::npos; };
    auto expected = InstructionSet::Baseline;
#if GORLAN_AVX2_BUILD
    if (lists ("avx2"))
        expected = InstructionSet::Avx2;
#endif
#if GORLAN_AVX512_BUILD
    // Avx512 is expected only where avx2 is listed as well.
    if (lists ("avx2") && lists ("avx512f"))
        expected = InstructionSet::Avx512;
#endif
    EXPECT_EQ (gorlan::WidestInstructionSet(), expected);
}
} // namespace
