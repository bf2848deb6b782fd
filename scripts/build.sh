#!/usr/bin/env bash
# Builds the cross tree (hull.exe and its tests for Wine) and the host tree
# (hullpack, host unit tests, end-to-end tests) side by side under build/,
# or under HULL_BUILD_DIR when it is set.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${HULL_BUILD_DIR:-$root/build}
jobs=$(nproc)
cmake -S "$root" -B "$build/win32" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-i686.cmake" >/dev/null
cmake --build "$build/win32" -j "$jobs"
cmake -S "$root" -B "$build/host" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DHULL_WIN32_DIR="$build/win32" >/dev/null
cmake --build "$build/host" -j "$jobs"
