#!/usr/bin/env bash
# Builds the two cross trees (win32: hull.exe, hullc.exe and their tests for
# Wine; win64: hull64.exe, hullc64.exe and theirs) and the host tree
# (hullpack, host unit tests, end-to-end tests) side by side under build/,
# or under HULL_BUILD_DIR when it is set.
#
#   scripts/build.sh [--demo]   (--demo: only what scripts/demo.sh runs: the
#                               stubs, the stand-in runtime, exitcode.exe,
#                               the Linux launcher and hullpack, no tests)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
win_targets=() host_targets=()
if [ "${1:-}" = --demo ]; then
  win_targets=(--target hull hull_console exitcode standin_jvm)
  host_targets=(--target hull hullpack)
fi
build=${HULL_BUILD_DIR:-$root/build}
jobs=${HULL_JOBS:-$(nproc)}
cmake -S "$root" -B "$build/win32" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-i686.cmake" >/dev/null
cmake --build "$build/win32" -j "$jobs" "${win_targets[@]}"
cmake -S "$root" -B "$build/win64" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-x86_64.cmake" >/dev/null
cmake --build "$build/win64" -j "$jobs" "${win_targets[@]}"
cmake -S "$root" -B "$build/host" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DHULL_WIN32_DIR="$build/win32" -DHULL_WIN64_DIR="$build/win64" >/dev/null
cmake --build "$build/host" -j "$jobs" "${host_targets[@]}"
