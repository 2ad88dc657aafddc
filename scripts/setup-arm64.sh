#!/usr/bin/env bash
# Fetches Debian 12's arm64 libraries that the plug-ins, the Standalone and gorlan-render build
# against into .cache/arm64-sysroot, and prints its path. The packages come from bookworm, so the
# arm64 build asks for no newer C library than Debian 12 has; the same folder is the root that
# qemu-aarch64-static runs the arm64 programs in. Through private apt lists and state under
# .cache/arm64-apt, as scripts/setup.sh fetches JUCE: the machine's apt and dpkg setup stay as they
# are (no foreign architecture is added). Idempotent; a failed fetch leaves no half-made sysroot.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cache="$root/.cache"
sysroot="$cache/arm64-sysroot"
apt_dir="$cache/arm64-apt"
source "$root/scripts/debian-archive.sh"

# Libraries with their headers, and the C and C++ runtimes the programs run on under emulation.
# X11 and JACK only for their headers: the framework opens them at run time.
packages=(libc6 libgcc-s1 libstdc++6
  libasound2 libasound2-dev libjack-jackd2-dev
  libfreetype6 libfreetype-dev libbrotli1 libbrotli-dev libpng16-16 libpng-dev zlib1g zlib1g-dev
  libfontconfig1 libfontconfig-dev libexpat1 libexpat1-dev libuuid1 uuid-dev
  libjpeg62-turbo libjpeg62-turbo-dev libjpeg-dev
  x11proto-dev libx11-dev libxext-dev libxrender-dev libxrandr-dev libxinerama-dev libxcursor-dev
  libxcomposite-dev libxfixes-dev)

# What a sysroot holds, and how it is laid out: a change makes the next run fetch it anew.
contents="with a multiarch dpkg database: ${packages[*]}"
stamp="$sysroot/.contents"
if [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$contents" ]; then
  echo "$sysroot"
  exit 0
fi

opts=(-o "Dir::Etc::sourcelist=$apt_dir/sources.list" -o "Dir::Etc::sourceparts=-"
      -o "Dir::State=$apt_dir/state" -o "Dir::State::Lists=$apt_dir/lists"
      -o "Dir::State::status=$apt_dir/status" -o "Dir::Cache=$apt_dir/cache"
      -o "APT::Architecture=arm64" -o "APT::Architectures=arm64" -o "APT::Sandbox::User=root")
rm -rf "$apt_dir"
mkdir -p "$apt_dir/lists/partial" "$apt_dir/state" "$apt_dir/cache/archives/partial" "$apt_dir/debs"
touch "$apt_dir/status"
echo "deb [arch=arm64] $(debian_archive_uri) bookworm main" >"$apt_dir/sources.list"
apt-get "${opts[@]}" update -qq
(cd "$apt_dir/debs" && apt-get "${opts[@]}" download -qq "${packages[@]}")

new="$sysroot.new"
rm -rf "$new"
mkdir -p "$new"
# A dpkg database of the sysroot's own (var/lib/dpkg), its file lists under the sysroot's path: what
# dpkg-shlibdeps reads to name the arm64 package's dependencies.
admin="$new/var/lib/dpkg"
mkdir -p "$admin/info"
echo 1 >"$admin/info/format"
for deb in "$apt_dir"/debs/*.deb; do
  dpkg-deb -x "$deb" "$new"
  name="$(dpkg-deb -f "$deb" Package)"
  [ "$(dpkg-deb -f "$deb" Multi-Arch)" = same ] && name="$name:arm64"
  dpkg-deb -e "$deb" "$apt_dir/control"
  for file in shlibs symbols; do
    [ -f "$apt_dir/control/$file" ] && cp "$apt_dir/control/$file" "$admin/info/$name.$file"
  done
  rm -rf "$apt_dir/control"
  dpkg-deb -c "$deb" | awk -v root="$sysroot" '$6 != "./" { sub(/^\./, "", $6); sub(/\/$/, "", $6); print root $6 }' \
    >"$admin/info/$name.list"
  { dpkg-deb -f "$deb" Package Version Architecture Multi-Arch Source Maintainer Description; echo "Status: install ok installed"; echo; } \
    >>"$admin/status"
done
# Links that name an absolute path inside the arm64 system point into the sysroot instead.
find "$new" -type l -lname '/*' -print0 | while IFS= read -r -d '' link; do
  ln -sfn "$(realpath -s -m --relative-to="$(dirname "$link")" "$new$(readlink "$link")")" "$link"
done
[ -e "$new/lib/ld-linux-aarch64.so.1" ] && [ -f "$new/usr/include/png.h" ] \
  || { echo "The arm64 sysroot is incomplete: $new" >&2; exit 1; }
echo "$contents" >"$new/.contents"
rm -rf "$sysroot" "$apt_dir/debs"
mv "$new" "$sysroot"
echo "$sysroot"
