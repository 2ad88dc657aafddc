#!/usr/bin/env bash
# check-python-package.sh BUILD_DIR VERSION CPACK PYTHON_TESTS
# The Python module as the Debian package installs it: the package built and unpacked into a
# scratch root, its Python tests run on the unpacked module with Debian's python3, held to the
# unpacked gorlan-render and hosting the unpacked VST3 (found beside the module, an empty home
# hiding any other) and LV2. The plug-ins gain no dependency from it: Python, numpy and Dask are
# only suggested.
set -euo pipefail

build="$1" version="$2" cpack="$3" tests="$4"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
source "$(dirname "${BASH_SOURCE[0]}")/package-checks.sh"

build_packages "$build" "$version" "$cpack"
depends="$(dpkg-deb -f "$deb" Depends)"
[[ "$depends" != *python* && "$depends" != *numpy* ]] || fail "the package depends on Python: $depends"
[[ "$(dpkg-deb -f "$deb" Suggests)" == *python3-numpy* ]] || fail "the package does not suggest python3-numpy"
unpack_package "$work/root"

packages="$root/usr/lib/python3/dist-packages"
mkdir "$work/home"
export HOME="$work/home" PYTHONPATH="$packages" PYTHONDONTWRITEBYTECODE=1
found="$(cd "$work" && /usr/bin/python3 -c 'import gorlan; print(gorlan.default_plugin())')"
[ "$found" = "$vst3" ] || fail "the unpacked module hosts '$found', not the unpacked VST3"
GORLAN_RENDER="$root/usr/bin/gorlan-render" GORLAN_LV2_BUNDLE="$lv2" \
  /usr/bin/python3 -m pytest -q -p no:cacheprovider "$tests/test_renderer.py"
echo "unpacked package: the Python module renders as the unpacked gorlan-render does"
