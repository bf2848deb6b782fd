#!/bin/sh
# Packages 256 MiB of input (one 200 MiB file, 3584 small files of 16 KiB
# split between extracted files and classes) and prints hullpack's wall
# time and peak memory. Memory should stay at a few MiB: inputs are
# streamed in chunks, never held whole.
#
#   tools/pack/pack_bench.sh [HULLPACK] [STUB]
#
# HULLPACK defaults to build/host/tools/pack/hullpack; without STUB a
# small stand-in stub with the build constants marker is generated.
set -eu

here=$(cd "$(dirname "$0")" && pwd)
hullpack=${1:-$here/../../build/host/tools/pack/hullpack}
stub=${2:-}
[ -x "$hullpack" ] || { echo "pack_bench: no hullpack at $hullpack" >&2; exit 2; }
[ -x /usr/bin/time ] || { echo "pack_bench: needs /usr/bin/time (GNU time)" >&2; exit 2; }

work=$(mktemp -d "${TMPDIR:-/tmp}/pack_bench.XXXXXX")
trap 'rm -rf "$work"' EXIT INT TERM

. "$here/bench_tree.sh"
if [ -z "$stub" ]; then
  stub=$work/hull.exe
  stand_in_stub "$stub"
fi
bench_tree "$work"
bench_settings "$work/app.cfg"
input=$(du -sb "$work/files" "$work/classes" | awk '{ s += $1 } END { print s }')

measure() {
  /usr/bin/time -v "$@" >"$work/out.txt" 2>"$work/time.txt" || {
    cat "$work/out.txt" "$work/time.txt" >&2
    exit 1
  }
  wall=$(sed -n 's/.*Elapsed (wall clock) time (h:mm:ss or m:ss): //p' "$work/time.txt")
  rss=$(sed -n 's/.*Maximum resident set size (kbytes): //p' "$work/time.txt")
}

measure "$hullpack" --stub "$stub" --out "$work/App.exe" --name "Bench" \
  --settings "$work/app.cfg" --files "$work/files" --classes "$work/classes" --main-class pkg.Caaaa
echo "input:   $((input / 1048576)) MiB in $(find "$work/files" "$work/classes" -type f | wc -l) files"
echo "output:  $(($(stat -c %s "$work/App.exe") / 1048576)) MiB"
echo "package: wall $wall, peak memory $((rss / 1024)) MiB ($rss KiB)"

measure "$hullpack" --inspect "$work/App.exe"
echo "inspect: wall $wall, peak memory $((rss / 1024)) MiB ($rss KiB)"
