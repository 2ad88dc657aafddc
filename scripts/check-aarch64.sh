#!/usr/bin/env bash
# The engine on 64-bit Arm: cross-built with Debian's aarch64 compiler into build-aarch64 (or
# GORLAN_AARCH64_BUILD_DIR), its NEON lanes held to the same plain laws and bounds as on x86-64,
# run under qemu-user-static. The engine alone: its tests need no JUCE (see the README).
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
dir="${GORLAN_AARCH64_BUILD_DIR:-$root/build-aarch64}"

"$root/scripts/setup.sh" >/dev/null
source "$root/scripts/configure.sh"

# The cross compiler searches only its own include tree; xsimd is header-only and the same for
# every processor, so it is handed over through a folder of its own.
mkdir -p "$dir/include"
ln -sfn /usr/include/xsimd "$dir/include/xsimd"

args=(-DCMAKE_TOOLCHAIN_FILE="$root/cmake/aarch64-linux-gnu.cmake" -DCMAKE_BUILD_TYPE=Release
      -DGORLAN_ENGINE_ONLY=ON -DXSIMD_INCLUDE_DIR="$dir/include")
configure_build "$dir" "${args[@]}" >/dev/null
cmake --build "$dir" --parallel "${GORLAN_JOBS:-$(nproc)}" --target gorlan_engine_tests
ctest --test-dir "$dir" --output-on-failure -j "${GORLAN_JOBS:-$(nproc)}"
