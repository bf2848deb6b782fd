#!/usr/bin/env bash
# Sets up, builds both trees and runs every test: host unit tests and the
# packager's tests, the unit tests under Wine, and the end-to-end tests.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
"$root/scripts/build.sh"
jobs=$(nproc)
# Make the Wine prefix once, before tests start in parallel.
HULL_WINEPREFIX="$root/build/win32/wineprefix" "$root/cmake/wine-run.sh" --version >/dev/null 2>&1 || true
status=0
(cd "$root/build/win32" && ctest --output-on-failure -j "$jobs") || status=1
(cd "$root/build/host" && ctest --output-on-failure -j "$jobs") || status=1
exit $status
