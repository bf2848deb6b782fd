#!/usr/bin/env bash
# A package whose jar is large: a small main beside 200 MiB of stored
# (incompressible) resources it never reads, packaged for the native
# launcher, against `java -cp` of the same jar on the same JVM. The two
# take turns, run after run, so a change in the machine's load falls on
# both; prints the medians, their ratio, and each side's peak resident set.
# The package's first run (which puts the jar in the cache) is left out.
#
#   scripts/big_jar_bench.sh [RUNS] [MiB]      (default 15 and 200; build/host must be built)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${HULL_BUILD_DIR:-$root/build}
runs=${1:-15}
mib=${2:-200}
work=$(mktemp -d "${TMPDIR:-/tmp}/hull-big-jar.XXXXXX")
trap 'rm -rf "$work"' EXIT
export XDG_CACHE_HOME=$work/cache
mkdir -p "$work/src/big" "$work/classes/big" "$work/classes/data"
cat >"$work/src/big/Main.java" <<'JAVA'
package big;

public final class Main {
    public static void main(String[] args) {
        System.out.println("big " + Main.class.getResource("/data/part-0.bin").getPath().endsWith("part-0.bin"));
    }
}
JAVA
javac --release 8 -nowarn -d "$work/classes" "$work/src/big/Main.java"
for ((i = 0; i < mib / 8; i++)); do head -c $((8 << 20)) /dev/urandom >"$work/classes/data/part-$i.bin"; done
printf 'Main-Class: big.Main\n' >"$work/manifest.txt"
# Stored, as a jar of media or models ships.
jar --create --no-compress --file "$work/big.jar" --manifest "$work/manifest.txt" -C "$work/classes" .
"$build/host/tools/pack/hullpack" --linux --out "$work/big-app" --name Big --jar "$work/big.jar" >/dev/null
echo "jar $(stat -c %s "$work/big.jar") bytes; package $(stat -c %s "$work/big-app") bytes"
[ "$("$work/big-app")" = "$(cd "$work" && java -cp big.jar big.Main)" ] || { echo "outputs differ" >&2; exit 1; }

run_us() {
  local start end
  start=$(date +%s%N)
  (cd "$work" && "$@" >/dev/null)
  end=$(date +%s%N)
  echo $(( (end - start) / 1000 ))
}
peak_kb() { (cd "$work" && /usr/bin/time -f %M "$@" 2>&1 >/dev/null | tail -1); }
median() { sort -n | awk '{ a[NR] = $1 } END { print (NR % 2) ? a[(NR + 1) / 2] : int((a[NR / 2] + a[NR / 2 + 1]) / 2) }'; }
for i in 1 2 3; do run_us ./big-app >/dev/null; run_us java -cp big.jar big.Main >/dev/null; done
for ((i = 0; i < runs; i++)); do
  run_us ./big-app >>"$work/package.times"
  run_us java -cp big.jar big.Main >>"$work/java.times"
done
p=$(median <"$work/package.times")
j=$(median <"$work/java.times")
awk -v p="$p" -v j="$j" -v n="$runs" 'BEGIN { printf "median of %d runs each, taking turns: package %.1f ms, java -cp %.1f ms: %.2fx\n", n, p / 1000, j / 1000, p / j }'
if [ -x /usr/bin/time ]; then
  echo "peak resident set: package $(peak_kb ./big-app) KiB, java -cp $(peak_kb java -cp big.jar big.Main) KiB"
fi
