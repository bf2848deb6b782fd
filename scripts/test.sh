#!/usr/bin/env bash
# Sets up, builds and runs every test: host unit tests and the packager's
# tests, the unit tests under Wine (32-bit and 64-bit), the end-to-end tests
# (under Wine for both stubs, and the
# native Linux launcher against the machine's own JVM, label `linux`), and
# the host tests once more built with AddressSanitizer and
# UndefinedBehaviorSanitizer.
# The trees sit under build/, or under HULL_BUILD_DIR when it is set.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${HULL_BUILD_DIR:-$root/build}
export HULL_BUILD_DIR=$build
"$root/scripts/setup.sh"
"$root/scripts/build.sh"
jobs=$(nproc)
# The host code and its tests once more with AddressSanitizer and
# UndefinedBehaviorSanitizer. Unoptimised: it builds in a third of the time
# and keeps every memory access for the sanitizers to check.
cmake -S "$root" -B "$build/asan" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DHULL_SANITIZE=ON \
  -DHULL_WIN32_DIR="$build/win32" -DHULL_WIN64_DIR="$build/win64" >/dev/null
cmake --build "$build/asan" -j "$jobs"
# Make each cross tree's Wine prefix once, before tests start in parallel.
for tree in win32 win64; do
  HULL_WINEPREFIX="$build/$tree/wineprefix" "$root/cmake/wine-run.sh" --version >/dev/null 2>&1 || true
done
status=0
(cd "$build/win32" && ctest --output-on-failure -j "$jobs") || status=1
(cd "$build/win64" && ctest --output-on-failure -j "$jobs") || status=1
(cd "$build/host" && ctest --output-on-failure -j "$jobs") || status=1
# The end-to-end tests run hull.exe under Wine, which no sanitizer sees.
# Leaks are not counted: the launcher keeps its texts for the life of the
# process, and the unit tests do not free what the code hands back.
(cd "$build/asan" && ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --output-on-failure -j "$jobs" -LE e2e) || status=1
exit $status
