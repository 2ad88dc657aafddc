#!/usr/bin/env bash
# The arm64 build: scripts/build-arm64.sh TARGET... cross-builds the named targets for 64-bit Arm
# with Debian's aarch64 compiler against Debian 12's arm64 libraries (scripts/setup-arm64.sh), in
# build-arm64 (or GORLAN_ARM64_BUILD_DIR). JUCE's helpers that load the built plug-in to write its
# descriptions run under qemu-aarch64-static. Benchmarks are left out: nothing runs them there.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
dir="${GORLAN_ARM64_BUILD_DIR:-$root/build-arm64}"
[ $# -gt 0 ] || { echo "usage: $0 TARGET..." >&2; exit 2; }

"$root/scripts/setup.sh" >/dev/null
sysroot="$("$root/scripts/setup-arm64.sh")"
source "$root/scripts/configure.sh"

# The cross compiler searches only its own include tree; xsimd is header-only and the same for
# every processor, so it is handed over through a folder of its own.
mkdir -p "$dir/include"
ln -sfn /usr/include/xsimd "$dir/include/xsimd"

args=(-DCMAKE_TOOLCHAIN_FILE="$root/cmake/aarch64-linux-gnu.cmake" -DGORLAN_ARM64_SYSROOT="$sysroot"
      -DCMAKE_BUILD_TYPE=Release -DGORLAN_BUILD_BENCHMARKS=OFF -DXSIMD_INCLUDE_DIR="$dir/include")
configure_build "$dir" "${args[@]}" >/dev/null
cmake --build "$dir" --parallel "${GORLAN_JOBS:-$(nproc)}" --target "$@"
