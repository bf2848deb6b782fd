#!/usr/bin/env bash
# hullpack against a plain copy of its input: the tree of pack_bench.sh
# (256 MiB in 3585 files: one 200 MiB file, 3584 of 16 KiB split between
# extracted files and classes) packaged, and copied with `cp -r`. The two
# take turns, run after run, so that a change in the machine's load falls
# on both alike; the medians and their ratio are printed. Then each runs
# once more under `strace -c -f`, and its system calls are counted: the
# opens and stats show whether an input is opened or looked at twice.
#
#   tools/pack/pack_copy_bench.sh [RUNS] [HULLPACK]
#
# RUNS defaults to 9, HULLPACK to build/host/tools/pack/hullpack. The tree
# goes into a temporary directory under TMPDIR (or /tmp); it needs about
# 800 MiB there (the tree, its copy and the package).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
runs=${1:-9}
hullpack=${2:-$here/../../build/host/tools/pack/hullpack}
[ -x "$hullpack" ] || { echo "pack_copy_bench: no hullpack at $hullpack" >&2; exit 2; }
command -v strace >/dev/null || { echo "pack_copy_bench: needs strace" >&2; exit 2; }

work=$(mktemp -d "${TMPDIR:-/tmp}/pack_copy_bench.XXXXXX")
trap 'rm -rf "$work"' EXIT INT TERM

. "$here/bench_tree.sh"
stub=$work/hull.exe
stand_in_stub "$stub"
bench_tree "$work/in"
bench_settings "$work/app.cfg"
files=$(find "$work/in" -type f | wc -l)
bytes=$(du -sb "$work/in" | cut -f1)

pack_cmd=("$hullpack" --stub "$stub" --out "$work/App.exe" --name Bench --settings "$work/app.cfg"
  --files "$work/in/files" --classes "$work/in/classes" --main-class pkg.Caaaa)
copy_cmd=(cp -r "$work/in/files" "$work/in/classes" "$work/copy")
# What each run leaves goes before the next, outside the time.
fresh() { rm -rf "$work/App.exe" "$work/copy" && mkdir "$work/copy"; }
# Wall time of one run in microseconds.
run_us() {
  local start end
  fresh
  start=$(date +%s%N)
  "$@" >/dev/null
  end=$(date +%s%N)
  echo $(((end - start) / 1000))
}
median() { sort -n | awk '{ a[NR] = $1 } END { print (NR % 2) ? a[(NR + 1) / 2] : int((a[NR / 2] + a[NR / 2 + 1]) / 2) }'; }
ms() { awk -v us="$1" 'BEGIN { printf "%.1f ms", us / 1000 }'; }

# One untimed round first, so both start from a warm page cache.
run_us "${pack_cmd[@]}" >/dev/null
package=$(stat -c %s "$work/App.exe")
run_us "${copy_cmd[@]}" >/dev/null
for ((i = 0; i < runs; i++)); do
  run_us "${pack_cmd[@]}" >>"$work/pack.times"
  run_us "${copy_cmd[@]}" >>"$work/copy.times"
done
pack_us=$(median <"$work/pack.times")
copy_us=$(median <"$work/copy.times")
echo "input:    $((bytes / 1048576)) MiB in $files files; package $((package / 1048576)) MiB"
echo "hullpack: median $(ms "$pack_us") of $runs runs"
echo "cp -r:    median $(ms "$copy_us") of $runs runs"
awk -v p="$pack_us" -v c="$copy_us" 'BEGIN { printf "ratio:    %.2fx of cp -r\n", p / c }'

# calls NAME COMMAND...: the run's system calls, all and those that open,
# stat, read and write.
calls() {
  local name=$1
  shift
  fresh
  strace -c -f -U name,calls -o "$work/$name.strace" "$@" >/dev/null
  awk -v name="$name" '
    NF == 2 && $2 ~ /^[0-9]+$/ { n[$1] = $2 }
    END {
      stats = n["stat"] + n["lstat"] + n["fstat"] + n["newfstatat"] + n["statx"]
      printf "%-9s %d system calls: %d opens, %d stats (newfstatat %d, fstat %d, statx %d), %d reads, %d writes\n",
        name ":", n["total"], n["open"] + n["openat"], stats, n["newfstatat"], n["fstat"], n["statx"],
        n["read"] + n["pread64"], n["write"] + n["pwrite64"]
    }' "$work/$name.strace"
}
calls hullpack "${pack_cmd[@]}"
calls "cp -r" "${copy_cmd[@]}"
