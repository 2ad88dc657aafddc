#!/usr/bin/env bash
# The engine's scalar path: the build a processor without vector lanes gets (-DGORLAN_SIMD=OFF),
# held to the same reference and bounds as the vector path. Builds in build-scalar (or
# GORLAN_SCALAR_BUILD_DIR) without plug-ins, tools or benchmarks, and runs the engine's own tests
# and the processor tests that compare it with the plain render path.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
dir="${GORLAN_SCALAR_BUILD_DIR:-$root/build-scalar}"
processor_tests='*EngineEquivalence*:*TptLowPass*:*HalfBandDecimator*:*OutputStage*'

"$root/scripts/setup.sh" >/dev/null
source "$root/scripts/configure.sh"

args=(-DCMAKE_BUILD_TYPE=Release -DGORLAN_SIMD=OFF -DGORLAN_BUILD_PLUGIN=OFF -DGORLAN_BUILD_TOOLS=OFF
      -DGORLAN_BUILD_BENCHMARKS=OFF)
configure_build "$dir" "${args[@]}" >/dev/null
cmake --build "$dir" --parallel "${GORLAN_JOBS:-$(nproc)}" --target gorlan_engine_tests gorlan_tests
"$dir/tests/gorlan_engine_tests" --gtest_brief=1
"$dir/tests/gorlan_tests" --gtest_brief=1 --gtest_filter="$processor_tests"
