#!/usr/bin/env bash
# Set-up, configure and build: scripts/build.sh [TARGET...] (everything when none is named).
# GORLAN_BUILD_DIR picks the build folder (default: build); Ninja and ccache are used when present.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build_dir="${GORLAN_BUILD_DIR:-$root/build}"

"$root/scripts/setup.sh" >/dev/null
source "$root/scripts/configure.sh"

targets=()
[ $# -gt 0 ] && targets=(--target "$@")

configure_build "$build_dir" -DCMAKE_BUILD_TYPE=Release
cmake --build "$build_dir" --parallel "${GORLAN_JOBS:-$(nproc)}" "${targets[@]}"
