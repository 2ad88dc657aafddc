# Sourced by the package tests: the steps every architecture's package goes through. Needs $work,
# a scratch folder of the caller's.
fail() { echo "FAILED: $*" >&2; exit 1; }

# build_packages BUILD_DIR VERSION [CPACK]: the Debian package and the tarball from the built
# tree, into $work/packages; sets deb and tarball.
build_packages() {
  local build="$1" version="$2" cpack="${3:-cpack}" start=$SECONDS
  "$cpack" --config "$build/CPackConfig.cmake" -B "$work/packages" >"$work/cpack.log" 2>&1 \
    || { cat "$work/cpack.log" >&2; fail "cpack"; }
  deb="$(echo "$work"/packages/gorlan_"$version"-*.deb)"
  tarball="$(echo "$work"/packages/gorlan-"$version"-*.tar.gz)"
  [ -f "$deb" ] && [ -f "$tarball" ] || fail "no package or tarball in $(ls "$work/packages")"
  echo "packages built in $((SECONDS - start)) s: $(basename "$deb") $(stat -c %s "$deb") bytes," \
       "$(basename "$tarball") $(stat -c %s "$tarball") bytes"
}

# Errors fail; warnings are listed in the README.
lint_package() {
  lintian --fail-on error --tag-display-limit 0 "$deb" | tee "$work/lintian.log" || fail "lintian reports errors"
}

# The tarball holds the package's tree, relative to /usr, under one top folder.
check_tarball() {
  dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { print $6 }' | sed 's|^\./usr/||' | sort >"$work/deb.list"
  tar -tzf "$tarball" | grep -v '/$' | cut -d/ -f2- | sort >"$work/tar.list"
  diff -u "$work/deb.list" "$work/tar.list" || fail "the tarball's files differ from the package's"
}

# unpack_package ROOT: the package's tree under ROOT, its plug-in modules stripped; sets vst3, lv2.
unpack_package() {
  root="$1"
  dpkg-deb -x "$deb" "$root"
  vst3="$root/usr/lib/vst3/Gorlan.vst3" lv2="$root/usr/lib/lv2/Gorlan.lv2"
  local module
  for module in "$vst3"/Contents/*/Gorlan.so "$lv2"/libGorlan.so; do
    readelf -S "$module" | grep -q '\.symtab' && fail "$module is not stripped"
  done
  return 0
}

# What hosts and software centres read: the LV2 bundle's Turtle files to Debian's lv2_validate,
# the Standalone's AppStream description to appstreamcli.
check_descriptions() {
  lv2_validate "$lv2"/*.ttl >"$work/lv2_validate.log" 2>&1 || { cat "$work/lv2_validate.log" >&2; fail "lv2_validate"; }
  grep -q "^Found 0 errors" "$work/lv2_validate.log" || { cat "$work/lv2_validate.log" >&2; fail "lv2_validate finds errors"; }
  appstreamcli validate --no-net "$root"/usr/share/metainfo/*.metainfo.xml || fail "appstreamcli validate"
  echo "descriptions: lv2_validate $(grep '^Found' "$work/lv2_validate.log"); AppStream metainfo valid"
}
