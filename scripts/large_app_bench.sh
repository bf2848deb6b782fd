#!/usr/bin/env bash
# Start time of a large application: Debian's guava.jar (about 2000
# classes) with a main that uses a small part of it, packaged for the
# native launcher (its classes unpacked into --classes, as packages carry
# them today) against `java -cp` on the same JVM, side by side with
# hyperfine. Also the packaged size against the jar and hullpack's time.
#
#   scripts/large_app_bench.sh [RUNS]      (default 30; build/host must be built)
#
# Installs libguava-java, unzip and hyperfine with apt-get when missing.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${HULL_BUILD_DIR:-$root/build}
runs=${1:-30}
jar=/usr/share/java/guava.jar
need=()
[ -f "$jar" ] || need+=(libguava-java)
command -v unzip >/dev/null || need+=(unzip)
command -v hyperfine >/dev/null || need+=(hyperfine)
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
start=$(date +%s%N)
"$build/host/tools/pack/hullpack" --stub "$build/host/hull" --out "$work/big" --name Big \
  --classes "$work/classes" --main-class app.Main >/dev/null
end=$(date +%s%N)
echo "classes: $classes; jar $(stat -c %s "$jar") bytes, package $(stat -c %s "$work/big") bytes;" \
  "hullpack $(( (end - start) / 1000000 )) ms"
[ "$("$work/big")" = "$(java -cp "$jar:$work/app" app.Main)" ] || { echo "outputs differ" >&2; exit 1; }
(cd "$work" && hyperfine -N --warmup 3 --runs "$runs" ./big "java -cp $jar:app app.Main")
