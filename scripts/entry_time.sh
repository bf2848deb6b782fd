#!/usr/bin/env bash
# The launcher's own time from its start to the Java entry call, from its
# trace, for packages carrying 10 MiB: as 1000 classes, as 1000 resources,
# as one file to extract. The runtime is the stand-in JVM library, which
# does no work of its own, so the times are the launcher's.
#
#   scripts/entry_time.sh [RUNS]     (default 5 runs each; prints the median)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${HULL_BUILD_DIR:-$root/build}
runs=${1:-5}
pack=$build/host/tools/pack/hullpack
prefix=$build/win32/wineprefix
"$root/tests/harness/register_standin.sh" "$prefix" "$build/win32/standin-runtime/bin/client/jvm.dll"
work=$(mktemp -d "${TMPDIR:-/tmp}/hull-entry-time.XXXXXX")
trap 'rm -rf "$work"' EXIT

. "$root/scripts/class_header.sh"
mkdir -p "$work/classes/big" "$work/resources/big" "$work/files"
for i in $(seq 1000); do
  { class_header "big/C$i"; head -c 10450 /dev/urandom; } >"$work/classes/big/C$i.class"
  head -c 10485 /dev/urandom >"$work/resources/big/R$i.bin"
done
class_header Main >"$work/resources/Main.class"
head -c 10485760 /dev/urandom >"$work/files/big.bin"
"$pack" --stub "$build/win32/hull.exe" --out "$work/classes.exe" --name Timing --classes "$work/classes" \
  --main-class big.C1
"$pack" --stub "$build/win32/hull.exe" --out "$work/resources.exe" --name Timing --classes "$work/resources" \
  --main-class Main
"$pack" --stub "$build/win32/hull.exe" --out "$work/file.exe" --name Timing --files "$work/files"
"$pack" --stub "$build/win32/hull.exe" --out "$work/empty.exe" --name Timing

median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
for kind in empty classes resources file; do
  times=()
  for _ in $(seq "$runs"); do
    out=$(cd "$work" && HULL_WINEPREFIX=$prefix "$root/tests/harness/wine-run.sh" "$build/win32/exitcode.exe" \
      "$kind.exe" --hull-trace 2>&1)
    t=$(printf '%s\n' "$out" | sed -n 's/^!calling the entry \[\([0-9]*\)\].*/\1/p')
    [ -n "$t" ] || { printf '%s\n' "$out" >&2; exit 1; }
    times+=("$t")
  done
  printf '%-10s %5s ms to the entry call (median of %s: %s)\n' "$kind" \
    "$(printf '%s\n' "${times[@]}" | median)" "$runs" "${times[*]}"
done
