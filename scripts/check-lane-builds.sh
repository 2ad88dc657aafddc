#!/usr/bin/env bash
# The wider instruction-set builds of the engine's vector code share nothing with the baseline
# (EngineBuild.* in tests/) in the builds the main one is not: GCC Debug, Clang Debug and Clang
# Release. Only those objects are built, engine alone, in build-lanes-COMPILER-TYPE (under
# GORLAN_BUILD_ROOT, default the repository).
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build_root="${GORLAN_BUILD_ROOT:-$root}"

"$root/scripts/setup.sh" >/dev/null
source "$root/scripts/configure.sh"

for build in gcc:Debug clang:Debug clang:Release; do
  compiler="${build%%:*}" type="${build##*:}"
  case "$compiler" in
    gcc) compilers=(-DCMAKE_C_COMPILER=gcc -DCMAKE_CXX_COMPILER=g++) ;;
    clang) compilers=(-DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++) ;;
  esac
  dir="$build_root/build-lanes-$compiler-${type,,}"
  configure_build "$dir" "${compilers[@]}" -DCMAKE_BUILD_TYPE="$type" -DGORLAN_ENGINE_ONLY=ON >/dev/null
  cmake --build "$dir" --parallel "${GORLAN_JOBS:-$(nproc)}" --target gorlan_engine_avx2 gorlan_engine_avx512
  ctest --test-dir "$dir" --output-on-failure -R '^EngineBuild\.'
done
