#!/usr/bin/env bash
# The Debian package of Hull, in one command: builds the three trees, then
# cpack makes build/host/deb/hull_<version>_amd64.deb (hullpack and hullctl
# in /usr/bin, the launchers in /usr/lib/hull, the man pages).
#   scripts/deb.sh        (HULL_BUILD_DIR picks the build directory)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${HULL_BUILD_DIR:-$root/build}
HULL_BUILD_DIR=$build "$root/scripts/build.sh"
cmake --build "$build/host" --target deb
ls "$build"/host/deb/hull_*_amd64.deb
