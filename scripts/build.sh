#!/usr/bin/env bash
# Builds the cross tree (hull.exe and its tests for Wine) and the host tree
# (hullpack, host unit tests, end-to-end tests) side by side under build/.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
jobs=$(nproc)
cmake -S "$root" -B "$root/build/win32" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-i686.cmake" >/dev/null
cmake --build "$root/build/win32" -j "$jobs"
cmake -S "$root" -B "$root/build/host" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DHULL_WIN32_DIR="$root/build/win32" >/dev/null
cmake --build "$root/build/host" -j "$jobs"
