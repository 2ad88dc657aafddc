# Sourced by the build scripts: configure_build DIR [CMAKE ARGUMENTS...] configures the project in
# DIR with Ninja (for a new folder) and ccache where they are installed. Needs $root.
configure_build() {
  local dir="$1"
  shift
  local args=("$@")
  if [ ! -f "$dir/CMakeCache.txt" ] && command -v ninja >/dev/null; then
    args+=(-G Ninja)
  fi
  if command -v ccache >/dev/null; then
    args+=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
    # Relative paths let clean clones and other folders share the compiler cache.
    export CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=1
  fi
  cmake -S "$root" -B "$dir" "${args[@]}"
}
