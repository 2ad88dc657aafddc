#!/usr/bin/env bash
# Installs what the build needs and fetches JUCE 8.0.6 from Debian's source package.
# Idempotent: does nothing that is already done. Never changes the machine's apt setup.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cache="$root/.cache"
juce_version="8.0.6+ds-2"
juce_dir="$cache/juce-8.0.6+ds"
source "$root/scripts/debian-archive.sh"

packages=(build-essential cmake ninja-build pkg-config dpkg-dev ccache
  libasound2-dev libjack-jackd2-dev libfreetype-dev libfontconfig1-dev
  libx11-dev libxcomposite-dev libxcursor-dev libxext-dev libxinerama-dev
  libxrandr-dev libxrender-dev libpng-dev libjpeg-dev zlib1g-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  # the engine's vector lanes (header-only); synthv1 and mda's JX10 are the benchmark's peer instruments
  libxsimd-dev synthv1-lv2 mda-lv2
  xvfb xauth x11-apps imagemagick
  # Ardour's headless Lua session tool plays the built LV2 in the test suite
  ardour
  # clang with its sanitizer and libFuzzer runtimes; llvm brings llvm-symbolizer for readable reports
  clang libclang-rt-dev llvm
  # Gorlan cross-built for 64-bit Arm and run under emulation (scripts/setup-arm64.sh fetches the
  # arm64 libraries); Python compares its renders with this machine's
  g++-aarch64-linux-gnu qemu-user-static python3
  # the package test holds the built Debian package to Debian's checker, the LV2 bundle's Turtle
  # files to lv2_validate (which runs sordi's sord_validate) and the AppStream file to appstreamcli
  lintian lv2-dev sordi appstream
  # the Python module (pybind11 binds the renderer, numpy carries its audio), its tests, and Dask's
  # distributed scheduler for renders spread over many machines
  python3-dev pybind11-dev python3-numpy python3-pytest python3-distributed)

missing_packages() {
  local p
  for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || echo "$p"
  done
}

install_packages() {
  local missing
  missing=$(missing_packages)
  [ -z "$missing" ] && return 0
  if [ "$(id -u)" -ne 0 ]; then
    echo "Missing packages; run: sudo apt-get install -y $(echo $missing)" >&2
    exit 1
  fi
  apt-get update -qq
  # shellcheck disable=SC2086
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends $missing
}

fetch_juce() {
  [ -f "$juce_dir/CMakeLists.txt" ] && return 0
  mkdir -p "$cache/lists/partial"
  echo "deb-src $(debian_archive_uri) trixie main" > "$cache/juce.list"
  local opts=(-o "Dir::Etc::sourcelist=$cache/juce.list" -o "Dir::Etc::sourceparts=-"
              -o "Dir::State::Lists=$cache/lists")
  apt-get "${opts[@]}" update -qq
  (cd "$cache" && apt-get "${opts[@]}" source -qq "juce=$juce_version")
  [ -f "$juce_dir/CMakeLists.txt" ] || { echo "JUCE source did not unpack into $juce_dir" >&2; exit 1; }
}

install_packages
fetch_juce
echo "$juce_dir"
