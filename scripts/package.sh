#!/usr/bin/env bash
# Builds what gets installed and packs it: a Debian package (gorlan_<version>-1_<arch>.deb) and
# a .tar.gz of the same tree, stripped, in build/packages (or GORLAN_BUILD_DIR/packages), then
# runs lintian on the package. The version is the one in CMakeLists.txt's project().
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${GORLAN_BUILD_DIR:-$root/build}"

GORLAN_BUILD_DIR="$build" "$root/scripts/build.sh" gorlan_installable
(cd "$build" && cpack --config CPackConfig.cmake)
lintian --fail-on error "$build"/packages/gorlan_*.deb
echo
echo "Packages in $build/packages:"
ls -1 "$build"/packages/*.deb "$build"/packages/*.tar.gz
