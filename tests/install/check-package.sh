#!/usr/bin/env bash
# check-package.sh BUILD_DIR GORLAN_TESTS VERSION [CPACK]
# Builds the Debian package and the tarball from the built tree, holds the package to lintian,
# unpacks it into a scratch root and runs the unpacked plug-ins and renderer: the hosted and
# binary tests on the unpacked bundles, the bundles' descriptions to Debian's validators,
# `gorlan-render --version` and a short render through the VST3 it finds by itself.
set -euo pipefail

build="$1" tests="$2" version="$3" cpack="${4:-cpack}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
source "$(dirname "${BASH_SOURCE[0]}")/package-checks.sh"

build_packages "$build" "$version" "$cpack"
lint_package
check_tarball
unpack_package "$work/root"
check_descriptions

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
