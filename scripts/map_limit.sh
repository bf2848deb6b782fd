#!/usr/bin/env bash
# Finds, by bisection, the largest package the 32-bit stub still maps whole
# under Wine, with its large-address-aware bit cleared and set, each run
# twice and once more with a few MiB of extracted files in the package.
# Both ways of starting it are measured: from a Windows process (exitcode.exe,
# as the end-to-end tests and the demo do) and straight from the shell
# (`wine App.exe`), which leaves Wine less room. Exit code 0 counts as
# mapped, anything else as refused (82: the mapping failed; from the shell
# the code is cut to 8 bits). Builds nothing; slow (each probe writes and
# runs a package of up to 2 GiB), so not part of the test suite.
#
#   scripts/map_limit.sh HULLPACK STUB [EXITCODE_EXE]
#
# EXITCODE_EXE defaults to exitcode.exe beside STUB; HULL_WINEPREFIX
# defaults to the wineprefix beside EXITCODE_EXE. MAP_LIMIT_STEP_MIB sets
# the precision (default 1 MiB of data); MAP_LIMIT_STARTS picks the ways of
# starting (default "windows shell").
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
[ $# -ge 2 ] || { sed -n '2,17p' "$0" >&2; exit 2; }
hullpack=$(realpath "$1")
stub=$(realpath "$2")
exitcode=$(realpath "${3:-$(dirname "$stub")/exitcode.exe}")
for f in "$hullpack" "$stub" "$exitcode"; do
  [ -f "$f" ] || { echo "map_limit: no file $f" >&2; exit 2; }
done
export HULL_WINEPREFIX=${HULL_WINEPREFIX:-$(dirname "$exitcode")/wineprefix}
step=$((${MAP_LIMIT_STEP_MIB:-1} * 1048576))

work=$(mktemp -d "${TMPDIR:-/tmp}/map_limit.XXXXXX")
trap 'rm -rf "$work"' EXIT INT TERM

# The PE header's offset stands at 0x3C; the machine field follows its
# 4-byte signature, the flags (large-address-aware: bit 0x0020) come 18
# bytes later.
pe=$(od -An -tu4 -j60 -N4 "$stub" | tr -d ' ')
flags=$(od -An -tu2 -j$((pe + 22)) -N2 "$stub" | tr -d ' ')
put_u16() {
  printf "$(printf '\\%03o\\%03o' $(($2 & 255)) $(($2 >> 8)))" |
    dd of="$1" bs=1 seek="$3" conv=notrunc status=none
}
# hullpack holds packages of a 32-bit stub to its own limit, the figure
# this measures; the copies to package from therefore say x86-64, and each
# package gets its i386 machine back before it runs. Nothing checks the
# header's bytes.
for variant in plain aware; do
  cp "$stub" "$work/$variant.exe"
  put_u16 "$work/$variant.exe" 0x8664 $((pe + 4))
done
put_u16 "$work/plain.exe" $((flags & ~0x20)) $((pe + 22))
put_u16 "$work/aware.exe" $((flags | 0x20)) $((pe + 22))
echo "stub: $stub, large-address-aware: $(((flags & 0x20) != 0 ? 1 : 0))"

# Extracted files for the loaded runs: their records are copied to the heap
# after the mapping exists.
mkdir "$work/files"
for i in 1 2 3; do head -c 2M /dev/urandom >"$work/files/part$i.bin"; done
mkdir "$work/run"

# Packages `data` bytes with the given stub and options, runs it; sets
# `code` to its exit code and `size` to the package's bytes.
probe() {
  local exe=$1 data=$2
  shift 2
  truncate -s "$data" "$work/data.bin"
  if ! "$hullpack" --stub "$exe" --out "$work/run/App.exe" --name Limit --data "$work/data.bin" "$@" \
    >/dev/null 2>"$work/pack.txt"; then
    cat "$work/pack.txt" >&2
    exit 1
  fi
  rm -f "$work/data.bin"
  put_u16 "$work/run/App.exe" 0x014C $((pe + 4))
  size=$(stat -c %s "$work/run/App.exe")
  if [ "$start" = windows ]; then
    code=$(cd "$work/run" && "$root/tests/harness/wine-run.sh" "$exitcode" App.exe --hull-quiet 2>&1 >/dev/null |
      sed -n 's/^exit code=//p' | tr -d '\r')
  else
    code=0
    (cd "$work/run" && "$root/tests/harness/wine-run.sh" App.exe --hull-quiet >/dev/null 2>&1) || code=$?
  fi
  rm -f "$work/run/App.exe"
}

mib() { awk -v b="$1" 'BEGIN { printf "%.1f MiB", b / 1048576 }'; }

# Bisects the data size in steps; the size fields' 2 GiB, less room for
# the files, cap the top.
measure() {
  local label=$1 exe=$2
  shift 2
  local lo=0 hi=$(((2048 - 16) * 1048576 / step)) mid pass_size=0 fail_size=0 fail_code=
  probe "$exe" 0 "$@"
  [ "$code" = 0 ] || { echo "$label: even the smallest package ends with $code"; return; }
  pass_size=$size
  probe "$exe" $((hi * step)) "$@"
  if [ "$code" = 0 ]; then
    echo "$label: maps $size bytes ($(mib "$size")), the largest tried"
    return
  fi
  fail_size=$size fail_code=$code
  while [ $((hi - lo)) -gt 1 ]; do
    mid=$(((lo + hi) / 2))
    probe "$exe" $((mid * step)) "$@"
    if [ "$code" = 0 ]; then
      lo=$mid pass_size=$size
    else
      hi=$mid fail_size=$size fail_code=$code
    fi
  done
  echo "$label: largest mapped $pass_size bytes ($(mib "$pass_size")), refused $fail_size bytes (exit $fail_code)"
}

for start in ${MAP_LIMIT_STARTS:-windows shell}; do
  for variant in plain aware; do
    measure "$variant, from $start, run 1" "$work/$variant.exe"
    measure "$variant, from $start, run 2" "$work/$variant.exe"
    measure "$variant, from $start, with 6 MiB of files" "$work/$variant.exe" --files "$work/files"
  done
done
