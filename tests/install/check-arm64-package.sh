#!/usr/bin/env bash
# check-arm64-package.sh ARM64_BUILD_DIR X86_64_BUILD_DIR SYSROOT
# The arm64 package from the cross build: built, held to lintian and to the x86-64 package's
# installed layout, unpacked; its plug-ins held to the binary checks (run from the x86-64 build's
# tests, which read any ELF file) and their descriptions to Debian's validators; its gorlan-render,
# run under qemu-aarch64-static with SYSROOT as the root, renders through the arm64 VST3 and the
# arm64 LV2 the job the x86-64 build renders, and both agree with it within RENDER_BOUND.
set -euo pipefail

arm64_build="$1" x86_build="$2" sysroot="$3"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
source "$here/package-checks.sh"
run() { qemu-aarch64-static -L "$sysroot" "$@"; }

# Every oscillator of the "Tri" waveform at Pulsewidth 0 holds -0.75 whatever its start phase, as
# long as the modulation wheel rests: the demo phrase without its wheel swell renders the same
# samples on every run, so the two machines' renders can be compared sample by sample. The bound
# is argued in the README (Gorlan on 64-bit Arm).
RENDER_BOUND=1e-5
job=(--set waveform=0.3333333 --set pwidth=0)

version="$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$arm64_build/CMakeCache.txt")"
build_packages "$arm64_build" "$version"
[ "$(dpkg-deb -f "$deb" Architecture)" = arm64 ] || fail "$(basename "$deb") is not for arm64"
echo "Depends: $(dpkg-deb -f "$deb" Depends)"
lint_package
check_tarball
# The cross build leaves the Python module out (see the README).
sed 's/{arch}/aarch64/' "$here/expected-layout.txt" | grep -v '{python}' | sort >"$work/expected.list"
diff -u "$work/expected.list" "$work/deb.list" || fail "the arm64 package's layout differs from the x86-64 one's"

unpack_package "$work/root"
for binary in "$root"/usr/bin/* "$vst3"/Contents/*/Gorlan.so "$lv2"/libGorlan.so; do
  readelf -h "$binary" | grep -q 'Machine:.*AArch64' || fail "$binary is not an arm64 binary"
done
GORLAN_VST3_BUNDLE="$vst3" GORLAN_LV2_BUNDLE="$lv2" "$x86_build/tests/gorlan_tests" --gtest_brief=1 \
  --gtest_filter='PluginBinaries.*'
check_descriptions

render="$root/usr/bin/gorlan-render"
[ "$(run "$render" --version)" = "gorlan-render $version" ] || fail "the arm64 gorlan-render --version says '$(run "$render" --version)'"

"$x86_build/tools/gorlan-render" --write-demo-midi "$work/demo.mid" >/dev/null
python3 "$here/without-modwheel.py" "$work/demo.mid" "$work/job.mid"
"$x86_build/tools/gorlan-render" "$work/job.mid" "${job[@]}" -o "$work/x86_64.wav" >/dev/null
# The VST3 as the renderer finds it by itself, beside it under the same prefix (an empty home hides
# any other), and the LV2 named; side by side, as emulation is slow.
mkdir "$work/home"
start=$SECONDS
HOME="$work/home" run "$render" "$work/job.mid" "${job[@]}" -o "$work/arm64-vst3.wav" >/dev/null &
vst3_render=$!
HOME="$work/home" run "$render" "$work/job.mid" --plugin "$lv2" "${job[@]}" -o "$work/arm64-lv2.wav" >/dev/null &
lv2_render=$!
wait $vst3_render || fail "the arm64 gorlan-render cannot render through the arm64 VST3"
wait $lv2_render || fail "the arm64 gorlan-render cannot render through the arm64 LV2"
echo "arm64 renders under emulation: $((SECONDS - start)) s"
for format in vst3 lv2; do
  python3 "$here/compare-renders.py" "$work/x86_64.wav" "$work/arm64-$format.wav" "$RENDER_BOUND" \
    || fail "the arm64 $format render differs from the x86-64 one"
done
echo "arm64 package: $(basename "$deb") installs the x86-64 layout; its renderer renders the job as this machine does"
