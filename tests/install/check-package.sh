#!/usr/bin/env bash
# check-package.sh BUILD_DIR GORLAN_TESTS VERSION [CPACK]
# Builds the Debian package and the tarball from the built tree, holds the package to lintian,
# unpacks it into a scratch root and runs the unpacked plug-ins and renderer: the hosted and
# binary tests on the unpacked bundles, `gorlan-render --version` and a short render through the
# VST3 it finds by itself.
set -euo pipefail

build="$1" tests="$2" version="$3" cpack="${4:-cpack}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fail() { echo "FAILED: $*" >&2; exit 1; }

start=$SECONDS
"$cpack" --config "$build/CPackConfig.cmake" -B "$work/packages" >"$work/cpack.log" 2>&1 \
  || { cat "$work/cpack.log" >&2; fail "cpack"; }
deb="$(echo "$work"/packages/gorlan_"$version"-*.deb)"
tarball="$(echo "$work"/packages/gorlan-"$version"-*.tar.gz)"
[ -f "$deb" ] && [ -f "$tarball" ] || fail "no package or tarball in $(ls "$work/packages")"
echo "packages built in $((SECONDS - start)) s: $(basename "$deb") $(stat -c %s "$deb") bytes," \
     "$(basename "$tarball") $(stat -c %s "$tarball") bytes"

# Errors fail; warnings are listed in the README.
lintian --fail-on error --tag-display-limit 0 "$deb" | tee "$work/lintian.log" || fail "lintian reports errors"

# The tarball holds the package's tree, relative to /usr, under one top folder.
dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { print $6 }' | sed 's|^\./usr/||' | sort >"$work/deb.list"
tar -tzf "$tarball" | grep -v '/$' | cut -d/ -f2- | sort >"$work/tar.list"
diff -u "$work/deb.list" "$work/tar.list" || fail "the tarball's files differ from the package's"

root="$work/root"
dpkg-deb -x "$deb" "$root"
vst3="$root/usr/lib/vst3/Gorlan.vst3" lv2="$root/usr/lib/lv2/Gorlan.lv2"
for module in "$vst3"/Contents/*/Gorlan.so "$lv2"/libGorlan.so; do
  readelf -S "$module" | grep -q '\.symtab' && fail "$module is not stripped"
done

GORLAN_VST3_BUNDLE="$vst3" GORLAN_LV2_BUNDLE="$lv2" "$tests" --gtest_brief=1 \
  --gtest_filter='Bundles/HostedPlugin.*:HostedLv2.*:PluginBinaries.*'

render="$root/usr/bin/gorlan-render"
[ "$("$render" --version)" = "gorlan-render $version" ] || fail "gorlan-render --version says '$("$render" --version)'"
# An empty home: the only VST3 it can find is the unpacked one beside it.
mkdir "$work/home"
HOME="$work/home" "$render" --max-tail 1 -o "$work/short.wav" || fail "the unpacked gorlan-render cannot render"
[ "$(head -c 4 "$work/short.wav")" = RIFF ] && [ "$(stat -c %s "$work/short.wav")" -gt 100000 ] \
  || fail "the short render wrote no WAV"
echo "unpacked package: plug-ins hosted, gorlan-render $version rendered $(stat -c %s "$work/short.wav") bytes"
