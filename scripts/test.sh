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
jobs=${HULL_JOBS:-$(nproc)}
# The host code and its tests once more with AddressSanitizer and
# UndefinedBehaviorSanitizer. Unoptimised: it builds in a third of the time
# and keeps every memory access for the sanitizers to check.
cmake -S "$root" -B "$build/asan" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DHULL_SANITIZE=ON \
  -DHULL_WIN32_DIR="$build/win32" -DHULL_WIN64_DIR="$build/win64" >/dev/null
cmake --build "$build/asan" -j "$jobs"
# Make each cross tree's Wine prefix once, before tests start in parallel.
for tree in win32 win64; do
  HULL_WINEPREFIX="$build/$tree/wineprefix" "$root/tests/harness/wine-run.sh" --version >/dev/null 2>&1 || true
done

# Each suite's own closing line and failed tests, collected for the summary
# at the end, where an earlier suite's failure cannot scroll away.
summary=()
passed=0
failed=0
skipped=0
# count NAME TOTAL FAILED [SKIPPED]: a skipped test is counted apart, never
# as passed.
count() {
  local skip=${4:-0}
  passed=$((passed + $2 - $3 - skip))
  failed=$((failed + $3))
  skipped=$((skipped + skip))
  summary+=("$(printf '%-6s %s passed, %s failed, %s skipped' "$1" "$(($2 - $3 - skip))" "$3" "$skip")")
}
# suite NAME TREE [CTEST ARGUMENTS...]
suite() {
  local name=$1 tree=$2 log=$2/Testing/test-sh.log rc line total bad skip
  shift 2
  mkdir -p "$tree/Testing"
  set +e
  (cd "$tree" && ctest --output-on-failure -j "$jobs" "$@") 2>&1 | tee "$log"
  rc=${PIPESTATUS[0]}
  set -e
  line=$(grep -ao 'tests passed, [0-9]* tests\? failed out of [0-9]*' "$log" | tail -1 || true)
  total=$(sed -n 's/.* out of \([0-9]*\)$/\1/p' <<<"$line")
  bad=$(sed -n 's/.*, \([0-9]*\) tests\? failed.*/\1/p' <<<"$line")
  if [ -z "$total" ]; then total=1 bad=1; fi
  if [ "$rc" -ne 0 ] && [ "$bad" -eq 0 ]; then bad=1; fi
  # ctest counts a skipped test among the passed and lists it apart.
  skip=$(sed -n '/The following tests did not run:/,/^$/p' "$log" | grep -c '(Skipped)$' || true)
  count "$name" "$total" "$bad" "$skip"
  if [ "$bad" -gt 0 ]; then
    summary+=("       failed: $(sed -n '/The following tests FAILED:/,$ s/^[[:space:]]*[0-9]* - \(.*\) (.*)$/\1/p' "$log" | tr '\n' ' ')")
  fi
}
# A short run of every fuzz target, so that none of them stops building.
fuzz_suite() {
  local log=$build/fuzz-smoke.log rc total names
  set +e
  "$root/scripts/fuzz.sh" "${HULL_FUZZ_SECONDS:-5}" 2>&1 | tee "$log"
  rc=${PIPESTATUS[0]}
  set -e
  total=$(grep -c ' executions in ' "$log" || true)
  names=$(grep ' executions in ' "$log" | grep -v ' 0 findings (exit 0,' | cut -d: -f1 | tr '\n' ' ' || true)
  local bad=$(wc -w <<<"$names")
  if [ "$rc" -ne 0 ] && [ "$bad" -eq 0 ]; then total=$((total + 1)) bad=1 names="the fuzz build"; fi
  count fuzz "$total" "$bad"
  if [ "$bad" -gt 0 ]; then summary+=("       failed: $names"); fi
}

suite win32 "$build/win32"
suite win64 "$build/win64"
suite host "$build/host"
# The end-to-end tests run hull.exe under Wine, which no sanitizer sees.
# Leaks are not counted: the launcher keeps its texts for the life of the
# process, and the unit tests do not free what the code hands back.
ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=print_stacktrace=1 suite asan "$build/asan" -LE e2e
fuzz_suite

echo
echo "summary:"
printf '  %s\n' "${summary[@]}"
echo "$passed passed, $failed failed, $skipped skipped"
[ "$failed" -eq 0 ]
