#!/usr/bin/env bash
# The native Linux launcher's own times around the real HotSpot VM, from its
# trace (in whole milliseconds since its start), for the demo packaged with
# the built-in Java side (build/host must be built):
#   - to the last line before the JVM library is loaded: the launcher's own
#     work before JNI_CreateJavaVM;
#   - to the line after JNI_CreateJavaVM has returned;
#   - to the entry call: from the creation's return to the entry the
#     launcher defines the packaged classes and builds the entry's array.
#
#   scripts/native_entry_time.sh [RUNS]     (default 5 runs; prints medians)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${HULL_BUILD_DIR:-$root/build}
runs=${1:-5}
jvm=$(dirname "$(dirname "$(readlink -f "$(command -v java)")")")/lib/server/libjvm.so
work=$(mktemp -d "${TMPDIR:-/tmp}/hull-native-time.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/cache"
"$build/host/tools/pack/hullpack" --stub "$build/host/hull" --out "$work/app" --name Timing \
  --classes "$build/host/tests/linux/demo-classes" --main-class demo.Main >"$work/pack.txt"

median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
at() { printf '%s\n' "$1" | sed -n "s/^!$2 \\[\\([0-9]*\\)\\].*/\\1/p" | head -1; }
before=() created=() entry=() between=()
for _ in $(seq "$runs"); do
  out=$(cd "$work" && XDG_CACHE_HOME=$work/cache ./app --hull-trace --hull-jvm="$jvm")
  b=$(at "$out" 'java.bin.dir=.*') c=$(at "$out" 'java vm created') e=$(at "$out" 'calling the entry')
  [ -n "$b" ] && [ -n "$c" ] && [ -n "$e" ] || { printf '%s\n' "$out" >&2; exit 1; }
  before+=("$b") created+=("$c") entry+=("$e") between+=("$((e - c))")
done
show() { printf '%-34s %4s ms (median of %s: %s)\n' "$1" "$(printf '%s\n' "${@:2}" | median)" "$runs" "${*:2}"; }
show "start to the library load" "${before[@]}"
show "start to the VM's creation returned" "${created[@]}"
show "start to the entry call" "${entry[@]}"
show "the creation's return to the entry" "${between[@]}"
