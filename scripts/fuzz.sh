#!/usr/bin/env bash
# Builds every fuzz target (src/**/*_fuzz.cpp over the launcher's code,
# tools/pack/*_fuzz.cpp over the packager's) with libFuzzer and the address
# and undefined-behaviour sanitizers in the tree build/fuzz (clang,
# -DHULL_FUZZ=ON), runs each for a bounded time and prints the executions
# and findings of each; fails on any finding, crash or build error. Each
# target keeps its corpus between runs in build/fuzz/corpus/NAME, and its
# findings of its last run in build/fuzz/findings/NAME.
#   scripts/fuzz.sh [seconds per target]   (default 60, or FUZZ_SECONDS)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${HULL_BUILD_DIR:-$root/build}
seconds=${1:-${FUZZ_SECONDS:-60}}
tree=$build/fuzz
jobs=${HULL_JOBS:-$(nproc)}
cmake -S "$root" -B "$tree" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DHULL_FUZZ=ON \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DHULL_WIN32_DIR="$build/win32" -DHULL_WIN64_DIR="$build/win64" >/dev/null
cmake --build "$tree" -j "$jobs" --target hull_fuzz

status=0
targets=$(cat "$tree/fuzz/targets.txt")
[ -n "$targets" ] || { echo "fuzz: no fuzz target was built" >&2; exit 1; }
for target in $targets; do
  binary=$tree/fuzz/$target
  corpus=$tree/corpus/$target
  artifacts=$tree/findings/$target/
  log=$tree/$target.log
  rm -rf "$artifacts"
  mkdir -p "$corpus" "$artifacts"
  set +e
  "$binary" -max_total_time="$seconds" -print_final_stats=1 -artifact_prefix="$artifacts" "$corpus" >"$log" 2>&1
  rc=$?
  set -e
  runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' || echo "?")
  findings=$(find "$artifacts" -type f | wc -l)
  echo "$target: $runs executions in ${seconds}s, $findings findings (exit $rc, log $log)"
  if [ "$rc" -ne 0 ] || [ "$findings" -ne 0 ]; then status=1; fi
done
exit $status
