#!/usr/bin/env bash
# Builds everything and runs the whole test suite; checks the engine's wider instruction-set
# builds from the other compilers and build types (scripts/check-lane-builds.sh); then runs the
# same suite under AddressSanitizer and UndefinedBehaviorSanitizer, the concurrency test under
# ThreadSanitizer and the fuzzers, and the engine's tests on its scalar path, and Gorlan
# cross-built for 64-bit Arm: its tests under emulation and its package (scripts/check-aarch64.sh).
# GORLAN_SKIP_SANITIZERS=1 runs the plain suite only.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build_dir="${GORLAN_BUILD_DIR:-$root/build}"

GORLAN_BUILD_DIR="$build_dir" "$root/scripts/build.sh"
ctest --test-dir "$build_dir" --output-on-failure -j "${GORLAN_JOBS:-$(nproc)}"
"$root/scripts/check-lane-builds.sh"
"$root/scripts/check-scalar.sh"
"$root/scripts/check-aarch64.sh"

if [ "${GORLAN_SKIP_SANITIZERS:-0}" != 1 ]; then
  "$root/scripts/check-sanitizers.sh"
fi
