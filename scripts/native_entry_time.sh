#!/usr/bin/env bash
# The native Linux launcher's own times around the real HotSpot VM, for a
# package of the Linux tests' Java side (build/host must be built):
#   - from its start to the last trace line before the library is loaded
#     (the launcher's own work before JNI_CreateJavaVM), and to the entry
#     call, both from its trace;
#   - under gdb, when it is installed: how long JNI_CreateJavaVM takes, and
#     the launcher's time from its return to the entry's call (the packaged
#     classes, the Java side's classes, the entry's array). gdb's two stops
#     add a little to the second figure.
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
printf 'class.path=%s\n' "$build/host/tests/linux/fixture-classes" >"$work/settings.txt"
"$build/host/tools/pack/hullpack" --stub "$build/host/hull" --out "$work/app" --name Timing \
  --settings "$work/settings.txt" --classes "$build/host/tests/linux/packaged-classes" >"$work/pack.txt"

median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
before=() entry=()
for _ in $(seq "$runs"); do
  out=$(cd "$work" && XDG_CACHE_HOME=$work/cache ./app --hull-trace --hull-jvm="$jvm" null)
  before+=("$(printf '%s\n' "$out" | sed -n 's/^!java.bin.dir=.* \[\([0-9]*\)\].*/\1/p')")
  entry+=("$(printf '%s\n' "$out" | sed -n 's/^!calling the entry \[\([0-9]*\)\].*/\1/p')")
done
printf 'start to the library load  %4s ms (median of %s: %s)\n' "$(printf '%s\n' "${before[@]}" | median)" "$runs" "${before[*]}"
printf 'start to the entry call    %4s ms (median of %s: %s)\n' "$(printf '%s\n' "${entry[@]}" | median)" "$runs" "${entry[*]}"

command -v gdb >/dev/null || { echo "no gdb: no figures around JNI_CreateJavaVM"; exit 0; }
cat >"$work/times.gdb" <<'GDB'
set pagination off
set breakpoint pending on
handle SIGSEGV SIGBUS SIGILL SIGFPE SIGQUIT SIGUSR2 nostop noprint pass
python
import time
marks = {}
class Returned(gdb.FinishBreakpoint):
    def stop(self):
        marks['returned'] = time.monotonic()
        return False
class Create(gdb.Breakpoint):
    def stop(self):
        if 'create' not in marks:
            marks['create'] = time.monotonic()
            Returned(gdb.newest_frame(), internal=True)
        return False
class Entry(gdb.Breakpoint):
    def stop(self):
        marks.setdefault('entry', time.monotonic())
        return False
Create('JNI_CreateJavaVM')
Entry('jni_CallStaticObjectMethodV')
end
run
python
print("times %.2f %.2f" % ((marks['returned'] - marks['create']) * 1000, (marks['entry'] - marks['returned']) * 1000))
end
GDB
create=() after=()
for _ in $(seq "$runs"); do
  line=$(cd "$work" && XDG_CACHE_HOME=$work/cache gdb -q -batch -x "$work/times.gdb" \
    --args ./app --hull-jvm="$jvm" null 2>&1 | sed -n 's/^times //p')
  create+=("${line% *}")
  after+=("${line#* }")
done
printf 'JNI_CreateJavaVM           %6s ms (median of %s: %s)\n' "$(printf '%s\n' "${create[@]}" | median)" "$runs" "${create[*]}"
printf 'its return to the entry    %6s ms (median of %s: %s)\n' "$(printf '%s\n' "${after[@]}" | median)" "$runs" "${after[*]}"
