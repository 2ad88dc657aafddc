#!/usr/bin/env bash
# Installs Gorlan for the current user, where hosts and the desktop look without root:
#   ~/.vst3/Gorlan.vst3, ~/.lv2/Gorlan.lv2, ~/.local/bin/{gorlan,gorlan-render}, the desktop
#   entry, icon, man pages and documentation under ~/.local/share, and the Python module where
#   Debian's python3 looks for a user's modules (~/.local/lib/python3.X/site-packages/gorlan).
# Usage: scripts/install.sh --user              build (as scripts/demo.sh does) and install
#        scripts/install.sh --user --uninstall  remove exactly what the last install put there
# A system-wide install is CMake's own: sudo cmake --install build (see the README).
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${GORLAN_BUILD_DIR:-$root/build}"
data="${XDG_DATA_HOME:-$HOME/.local/share}"
manifest="$data/gorlan/installed-files"

usage() { sed -n '2,8p' "$0" | sed 's/^# \{0,1\}//' >&2; exit 2; }
[ "${1:-}" = --user ] || usage
shift

uninstall() {
  [ -f "$manifest" ] || { echo "Nothing to remove: no $manifest" >&2; exit 1; }
  xargs -d '\n' rm -f -- <"$manifest"
  rm -rf "$HOME/.vst3/Gorlan.vst3" "$HOME/.lv2/Gorlan.lv2"
  rm -rf "$(/usr/bin/python3 -c 'import site; print(site.getusersitepackages())')/gorlan"
  rm -f "$manifest"
  rmdir "$data/gorlan" "$data/doc/gorlan" 2>/dev/null || true
  echo "Removed Gorlan from $HOME"
}

# The Python module, when the build made it, into the user's site folder; sets python_site.
install_python_module() {
  python_site=""
  local module=("$stage"/lib/python3.*/dist-packages/gorlan)
  [ -d "${module[0]}" ] || return 0
  python_site="$(/usr/bin/python3 -c 'import site; print(site.getusersitepackages())')"
  mkdir -p "$python_site"
  rm -rf "$python_site/gorlan"
  cp -r "${module[0]}" "$python_site/"
}

# The tree `cmake --install` makes, staged, then each part moved to the user's folder for it.
install_user() {
  GORLAN_BUILD_DIR="$build" "$root/scripts/build.sh" gorlan_installable
  local stage
  stage="$(mktemp -d)"
  # Expanded now: the folder's name is gone with this function by the time the script exits.
  trap "rm -rf '$stage' '$stage.manifest'" EXIT
  # The build's install_manifest.txt belongs to a system-wide install's uninstall: kept as it was.
  [ -f "$build/install_manifest.txt" ] && cp -p "$build/install_manifest.txt" "$stage.manifest"
  cmake --install "$build" --prefix "$stage" --strip >/dev/null
  rm -f "$build/install_manifest.txt"
  [ -f "$stage.manifest" ] && mv "$stage.manifest" "$build/install_manifest.txt"
  mkdir -p "$HOME/.vst3" "$HOME/.lv2" "$HOME/.local/bin" "$data/gorlan"
  rm -rf "$HOME/.vst3/Gorlan.vst3" "$HOME/.lv2/Gorlan.lv2"
  cp -r "$stage"/lib/vst3/Gorlan.vst3 "$HOME/.vst3/"
  cp -r "$stage"/lib/lv2/Gorlan.lv2 "$HOME/.lv2/"
  cp "$stage"/bin/* "$HOME/.local/bin/"
  cp -r "$stage"/share/. "$data/"
  install_python_module
  { (cd "$stage/bin" && find . -type f | sed "s|^\.|$HOME/.local/bin|")
    (cd "$stage/share" && find . -type f | sed "s|^\.|$data|")
    [ -z "$python_site" ] || find "$python_site/gorlan" -type f; } >"$manifest"
  echo "Installed for $(id -un): $HOME/.vst3/Gorlan.vst3, $HOME/.lv2/Gorlan.lv2, $HOME/.local/bin/gorlan and gorlan-render"
  echo "Remove with: $0 --user --uninstall"
}

case "${1:-}" in
  "") install_user ;;
  --uninstall) uninstall ;;
  *) usage ;;
esac
