#!/usr/bin/env bash
# Puts the built tools where a user runs them and where hullpack finds its
# stubs, as cmake --install does: PREFIX/bin/hullpack and hullctl, the
# launchers in PREFIX/lib/hull (hull, hull.exe, hullc.exe, hull64.exe,
# hullc64.exe, and hullctl.exe for Windows), the man pages in
# PREFIX/share/man/man1. Builds first when a tree is missing.
#   scripts/install.sh PREFIX        (for example ~/.local or /usr/local)
set -euo pipefail
[ $# -eq 1 ] || { echo "usage: scripts/install.sh PREFIX" >&2; exit 2; }
root=$(cd "$(dirname "$0")/.." && pwd)
build=${HULL_BUILD_DIR:-$root/build}
prefix=$1
built=("$build/host/tools/pack/hullpack" "$build/host/hullctl" "$build/host/hull" "$build/host/man/hullpack.1"
  "$build/win32/hull.exe" "$build/win32/hullc.exe" "$build/win64/hull64.exe" "$build/win64/hullc64.exe")
for f in "${built[@]}"; do
  [ -f "$f" ] || { HULL_BUILD_DIR=$build "$root/scripts/build.sh"; break; }
done
cmake --install "$build/host" --prefix "$prefix" >/dev/null
echo "installed hullpack and hullctl in $prefix/bin, the launchers in $prefix/lib/hull, the man pages in $prefix/share/man/man1"
"$prefix/bin/hullpack" --version | sed -n '/^stubs:/,/^default stubs from:/p'
