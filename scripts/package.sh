#!/usr/bin/env bash
# Builds what gets installed and packs it: a Debian package (gorlan_<version>-1_<arch>.deb) and a
# .tar.gz of the same tree, stripped, into build/packages (or GORLAN_BUILD_DIR/packages), each
# held to lintian before it lands there. The version is the one in CMakeLists.txt's project().
# Usage: scripts/package.sh [amd64] [arm64]
#   amd64  this machine's build (the default when no architecture is named)
#   arm64  the 64-bit Arm build, cross-built in build-arm64 (or GORLAN_ARM64_BUILD_DIR)
# A failed build, cpack or lintian run stops the script and leaves build/packages as it was.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${GORLAN_BUILD_DIR:-$root/build}"
arm64_build="${GORLAN_ARM64_BUILD_DIR:-$root/build-arm64}"
packages="$build/packages"

usage() { sed -n '5,7p' "$0" | sed 's/^# \{0,1\}//' >&2; exit 2; }
architectures=("$@")
[ ${#architectures[@]} -gt 0 ] || architectures=(amd64)
for architecture in "${architectures[@]}"; do
  [[ "$architecture" =~ ^(amd64|arm64)$ ]] || usage
done

# pack BUILD_DIR: cpack into a scratch folder, lintian, then the files into $packages.
pack() {
  local stage
  stage="$(mktemp -d)"
  trap 'rm -rf "$stage"' RETURN
  (cd "$1" && cpack --config CPackConfig.cmake -B "$stage" >/dev/null)
  lintian --fail-on error "$stage"/gorlan_*.deb
  mkdir -p "$packages"
  mv "$stage"/gorlan_*.deb "$stage"/gorlan-*.tar.gz "$packages/"
}

for architecture in "${architectures[@]}"; do
  case "$architecture" in
    amd64)
      GORLAN_BUILD_DIR="$build" "$root/scripts/build.sh" gorlan_installable
      pack "$build" ;;
    arm64)
      GORLAN_ARM64_BUILD_DIR="$arm64_build" "$root/scripts/build-arm64.sh" gorlan_installable
      pack "$arm64_build" ;;
  esac
done
echo
echo "Packages in $packages:"
ls -1 "$packages"/*.deb "$packages"/*.tar.gz
