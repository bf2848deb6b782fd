#!/usr/bin/env bash
# Start time of a large application: Debian's guava.jar (about 2000
# classes) with a main that uses a small part of it, packaged for the
# native launcher three ways (the jars as one jar in the last block, the
# default; --eager-jars; its classes unpacked into --classes) against
# `java -cp` on the same JVM. The four commands take turns, run after run,
# so that a change in the machine's load falls on all of them alike; the
# medians and their ratios to `java -cp` are printed, with each package's
# size and hullpack's time.
#
#   scripts/large_app_bench.sh [RUNS]      (default 30; build/host must be built)
#
# Installs libguava-java and unzip with apt-get when missing.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${HULL_BUILD_DIR:-$root/build}
runs=${1:-30}
jar=/usr/share/java/guava.jar
need=()
[ -f "$jar" ] || need+=(libguava-java)
command -v unzip >/dev/null || need+=(unzip)
if [ ${#need[@]} -gt 0 ]; then
  sudo=""; [ "$(id -u)" = 0 ] || sudo=sudo
  $sudo apt-get install -y -qq "${need[@]}" >/dev/null
fi
work=$(mktemp -d "${TMPDIR:-/tmp}/hull-large-app.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/src/app" "$work/app" "$work/classes"
cat >"$work/src/app/Main.java" <<'JAVA'
package app;

import com.google.common.base.Joiner;
import com.google.common.base.Splitter;
import com.google.common.collect.ImmutableList;

public final class Main {
    public static void main(String[] args) {
        ImmutableList<String> words = ImmutableList.copyOf(Splitter.on(',').split("a,b,c"));
        System.out.println(Joiner.on('-').join(words) + " " + words.size());
    }
}
JAVA
javac --release 8 -nowarn -cp "$jar" -d "$work/app" "$work/src/app/Main.java"
unzip -q "$jar" -d "$work/classes"
rm -rf "$work/classes/META-INF"
cp -R "$work/app/." "$work/classes/"
classes=$(find "$work/classes" -name '*.class' | wc -l)
# The application's own jar names guava on its class path, as jars ship.
printf 'Main-Class: app.Main\nClass-Path: %s\n' "$jar" >"$work/manifest.txt"
jar --create --file "$work/app.jar" --manifest "$work/manifest.txt" -C "$work/app" .
pack() {
  local start end
  start=$(date +%s%N)
  "$build/host/tools/pack/hullpack" --stub "$build/host/hull" --out "$work/$1" --name Big "${@:2}" >/dev/null
  end=$(date +%s%N)
  echo "$1: package $(stat -c %s "$work/$1") bytes, hullpack $(( (end - start) / 1000000 )) ms"
}
echo "classes: $classes; jar $(stat -c %s "$jar") bytes"
pack lazy --jar "$work/app.jar"
pack eager --jar "$work/app.jar" --eager-jars
pack unpacked --classes "$work/classes" --main-class app.Main
for p in lazy eager unpacked; do
  [ "$("$work/$p")" = "$(java -cp "$jar:$work/app" app.Main)" ] || { echo "$p: outputs differ" >&2; exit 1; }
done
# Wall time of one run in microseconds.
run_us() {
  local start end
  start=$(date +%s%N)
  (cd "$work" && "$@" >/dev/null)
  end=$(date +%s%N)
  echo $(( (end - start) / 1000 ))
}
median() { sort -n | awk '{ a[NR] = $1 } END { print (NR % 2) ? a[(NR + 1) / 2] : int((a[NR / 2] + a[NR / 2 + 1]) / 2) }'; }
names=(lazy eager unpacked java)
for i in 1 2 3; do for p in lazy eager unpacked; do run_us "./$p" >/dev/null; done; run_us java -cp app.jar app.Main >/dev/null; done
for ((i = 0; i < runs; i++)); do
  for p in lazy eager unpacked; do run_us "./$p" >>"$work/$p.times"; done
  run_us java -cp app.jar app.Main >>"$work/java.times"
done
java_us=$(median <"$work/java.times")
echo "median wall time of $runs runs each, taking turns:"
for n in "${names[@]}"; do
  us=$(median <"$work/$n.times")
  label=$n; [ "$n" = java ] && label="java -cp app.jar"
  awk -v n="$label" -v us="$us" -v j="$java_us" 'BEGIN { printf "  %-18s %7.1f ms  %.2fx java -cp\n", n, us / 1000, us / j }'
done
