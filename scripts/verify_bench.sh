#!/usr/bin/env bash
# Verification and unscrambling against a plain read of the same bytes
# (hull_bench), in rounds; prints the median of each ratio over the rounds.
# Both sides of a ratio come from the same run, seconds apart, as the
# machine may be shared. Given an older build's hull_bench too, the rounds
# run the two in turn and the threaded stage is also set against the older
# build's single-thread scan.
#   scripts/verify_bench.sh [rounds] [hull_bench] [older hull_bench]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${HULL_BUILD_DIR:-$root/build}
rounds=${1:-5}
bench=${2:-$build/host/hull_bench}
older=${3:-}
[ -x "$bench" ] || { echo "no $bench: cmake --build $build/host --target hull_bench" >&2; exit 1; }
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# name real_time, one line per benchmark
run() {
  "$1" --benchmark_filter='ScanAndVerify|CollectChain|PlainRead|Unscramble$|UnscramblePayload|CopyPayload|XorInPlace' \
    --benchmark_format=csv 2>/dev/null | awk -F, '$1 ~ /BM_/ {gsub(/"/, "", $1); print $1, $3}'
}

for r in $(seq "$rounds"); do
  run "$bench" >"$tmp/new.$r"
  if [ -n "$older" ]; then run "$older" >"$tmp/old.$r"; fi
done

median() { sort -g | awk '{v[NR] = $1} END {print v[int((NR + 1) / 2)]}'; }

# The median over the rounds of time(b in file B) / time(a in file A);
# a fifth argument multiplies the time of a (a benchmark on N threads
# reports its time per thread's pass, a Nth of the time of the whole).
ratio() {
  for r in $(seq "$rounds"); do
    awk -v a="$2" -v b="$4" -v f="${5:-1}" 'FILENAME == ARGV[1] && $1 == a {x = $2 * f} FILENAME == ARGV[2] && $1 == b {y = $2}
      END {if (x && y) printf "%.3f\n", y / x}' "$tmp/$1.$r" "$tmp/$3.$r"
  done | median
}

echo "speed against a plain read of the same buffer (median of $rounds rounds; 1 = as fast):"
echo "  scan + verify, one thread:       $(ratio new BM_ScanAndVerify new BM_PlainRead)"
echo "  the stage, 1 thread:             $(ratio new BM_CollectChain/1/real_time new BM_PlainRead)"
echo "  the stage, 4 threads:            $(ratio new BM_CollectChain/4/real_time new BM_PlainRead)"
echo "  a plain read on 4 threads:       $(ratio new BM_PlainReadShared/real_time/threads:4 new BM_PlainRead 4)"
echo "  unscramble, with its state:      $(ratio new BM_Unscramble new BM_PlainReadPayload)"
echo "  the launcher's unscrambled copy: $(ratio new BM_UnscramblePayload new BM_PlainReadPayload)"
echo "  a plain copy of the same:        $(ratio new BM_CopyPayload new BM_PlainReadPayload)"
echo "  an in-place XOR, the ceiling:    $(ratio new BM_XorInPlacePayload new BM_PlainReadPayload)"
if [ -n "$older" ]; then
  echo "the older build, the same rounds:"
  echo "  scan + verify, one thread:       $(ratio old BM_ScanAndVerify old BM_PlainRead)"
  echo "  unscramble, with its state:      $(ratio old BM_Unscramble old BM_PlainReadPayload)"
  echo "stage time against the older build's scan (1 = as long):"
  echo "  4 threads:                       $(ratio old BM_ScanAndVerify new BM_CollectChain/4/real_time)"
  echo "  1 thread:                        $(ratio old BM_ScanAndVerify new BM_CollectChain/1/real_time)"
fi
