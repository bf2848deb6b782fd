#!/usr/bin/env bash
# Builds the payload fuzz targets with libFuzzer and the address and
# undefined-behaviour sanitizers, runs each for a bounded time and prints
# the executions and findings of each. Each target runs the hash or the
# unscrambler with every vector width against a plain byte loop, whatever
# the processor offers, and picks the width its other checks run with from
# the input.
#   scripts/fuzz.sh [seconds per target]   (default 60, or FUZZ_SECONDS)
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-${FUZZ_SECONDS:-60}}
out=${FUZZ_OUT:-$root/build/fuzz}
mkdir -p "$out"

base_sources="$root/src/base/memory.cpp $root/src/base/text.cpp $root/src/base/format.cpp $root/src/base/stored.cpp"
payload_sources="$root/src/payload/blocks.cpp $root/src/payload/records.cpp"
flags="-std=c++17 -g -O1 -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined -I$root/src"

status=0
for target in blocks records; do
  binary=$out/${target}_fuzz
  clang++ $flags "$root/src/payload/${target}_fuzz.cpp" $payload_sources $base_sources -o "$binary"
  corpus=$out/${target}_corpus
  artifacts=$out/${target}_findings/
  mkdir -p "$corpus" "$artifacts"
  log=$out/${target}.log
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
