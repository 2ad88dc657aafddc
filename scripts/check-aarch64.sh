#!/usr/bin/env bash
# Gorlan on 64-bit Arm, under emulation (qemu-user-static, with Debian 12's arm64 libraries as the
# root): the engine's tests and the processor's comparison with the plain render path, cross-built
# in build-arm64 (or GORLAN_ARM64_BUILD_DIR); then the arm64 package, held to lintian and to the
# x86-64 package's layout, its plug-ins to the binary checks and their descriptions to Debian's
# validators, and its gorlan-render rendering through both arm64 plug-ins what this machine's
# build renders (tests/install/check-arm64-package.sh). Uses the x86-64 build in build (or
# GORLAN_BUILD_DIR), building what it needs of it.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${GORLAN_BUILD_DIR:-$root/build}"
dir="${GORLAN_ARM64_BUILD_DIR:-$root/build-arm64}"

GORLAN_BUILD_DIR="$build" "$root/scripts/build.sh" gorlan_installable gorlan-render gorlan_tests
GORLAN_ARM64_BUILD_DIR="$dir" "$root/scripts/build-arm64.sh" \
  gorlan_installable gorlan_engine_tests gorlan_processor_tests
sysroot="$("$root/scripts/setup-arm64.sh")"
run() { qemu-aarch64-static -L "$sysroot" "$@"; }

# in_shards TEST...: a test program split into one part per core, the parts run side by side.
in_shards() {
  local shards="${GORLAN_JOBS:-$(nproc)}" shard pid pids=() status=0
  for ((shard = 0; shard < shards; shard++)); do
    GTEST_TOTAL_SHARDS=$shards GTEST_SHARD_INDEX=$shard run "$@" --gtest_brief=1 &
    pids+=($!)
  done
  for pid in "${pids[@]}"; do wait "$pid" || status=1; done
  return $status
}

in_shards "$dir/tests/gorlan_engine_tests"
in_shards "$dir/tests/gorlan_processor_tests"
"$root/tests/install/check-arm64-package.sh" "$dir" "$build" "$sysroot"
