#!/usr/bin/env bash
# Start-up of packaged applications on the Linux launcher against `java`
# on the same runtime: a small application of five classes and an empty
# main on every JDK found (17, and 25 where present), Rhino, a guava
# application and Groovy (Debian's jars), and a 200 MiB jar. The two
# commands of a row take turns, run after run, so that a change in the
# machine's load falls on both alike; each row prints the medians and the
# ratio packaged / java. Packaged runs after the first take their jars from
# the user's cache; the "first run" rows empty the cache before each
# packaged run and compare it with the next one, which is what writing the
# entry costs; "Rhino, carried runtime" packages Rhino with --jlink and
# compares its starts with java -jar on the system's JDK; Ant and Maven
# run from their installation directories (--app-dir).
#
#   scripts/startup_bench.sh [RUNS [ROWS]]   (default 15, every row; ROWS is
#                                            an extended regular expression
#                                            of row names; build/host must be built)
#
# On JDK 25 the rows of start-up archives compare the second run on, with
# the ahead-of-time cache (the default there), the dynamic archive and
# neither, against java -cp, and what recording or writing it costs a first
# run against a run without. The cache is assembled after a first run by a
# detached copy of the launcher: before each packaged run the bench waits,
# untimed, until no assembly is under way.
# Installs rhino, groovy and libguava-java with apt-get when missing.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${HULL_BUILD_DIR:-$root/build}
runs=${1:-15}
rows=${2:-.}
pack=$build/host/tools/pack/hullpack
need=()
[ -f /usr/share/java/js.jar ] || need+=(rhino)
[ -d /usr/share/groovy/lib ] || need+=(groovy)
[ -f /usr/share/java/guava.jar ] || need+=(libguava-java)
if [ ${#need[@]} -gt 0 ]; then
  sudo=""; [ "$(id -u)" = 0 ] || sudo=sudo
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${need[@]}" >/dev/null
fi
work=$(mktemp -d "${TMPDIR:-/tmp}/hull-startup.XXXXXX")
trap 'rm -rf "$work"' EXIT
export XDG_CACHE_HOME=$work/cache

now_us() { echo $(( $(date +%s%N) / 1000 )); }
# Until no configuration waits in an entry and no temporary directory is
# left: the detached assemblies are done (a minute at most).
settle() {
  local i=0
  while { ls "$XDG_CACHE_HOME"/hull/archive-*/archive.aotconf || ls -d "$XDG_CACHE_HOME"/hull/.tmp-*; } >/dev/null 2>&1 &&
    [ $i -lt 600 ]; do sleep 0.1; i=$((i + 1)); done
}
median() { sort -n | awk '{ a[NR] = $1 } END { print (NR % 2) ? a[(NR + 1) / 2] : int((a[NR / 2] + a[NR / 2 + 1]) / 2) }'; }
# row NAME -- PACKAGED COMMAND -- JAVA COMMAND: both run once to warm the
# file cache (and the package's own caches), then in turns.
row() {
  local name=$1 a=() b=() i t
  echo "$name" | grep -Eq -- "$rows" || return 0
  shift 2
  while [ "$1" != -- ]; do a+=("$1"); shift; done
  shift
  b=("$@")
  : >"$work/a.times"; : >"$work/b.times"
  settle
  (cd "$work" && "${a[@]}" >"$work/a.out" 2>&1; settle; "${b[@]}" >"$work/b.out" 2>&1) || true
  local same=""
  cmp -s "$work/a.out" "$work/b.out" || same="   (their outputs differ)"
  for ((i = 0; i < runs; i++)); do
    settle
    t=$(now_us); (cd "$work" && "${a[@]}" >/dev/null 2>&1) || true; echo $(( $(now_us) - t )) >>"$work/a.times"
    settle
    t=$(now_us); (cd "$work" && "${b[@]}" >/dev/null 2>&1) || true; echo $(( $(now_us) - t )) >>"$work/b.times"
  done
  local ma mb
  ma=$(median <"$work/a.times"); mb=$(median <"$work/b.times")
  printf '%-28s packaged %7.1f ms   java %7.1f ms   %5.2fx%s\n' "$name" "$(echo "$ma / 1000" | bc -l)" \
    "$(echo "$mb / 1000" | bc -l)" "$(echo "$ma / $mb" | bc -l)" "$same"
}

mkdir -p "$work/src/small" "$work/small"
for c in A B C D; do printf 'package small; class %s { static int f(int x) { return x + 1; } }\n' "$c" >"$work/src/small/$c.java"; done
cat >"$work/src/small/Main.java" <<'JAVA'
package small;
public final class Main {
    public static void main(String[] args) { System.out.println(A.f(B.f(C.f(D.f(args.length))))); }
}
JAVA
printf 'package small; public final class Empty { public static void main(String[] a) {} }\n' >"$work/src/small/Empty.java"
javac --release 8 -nowarn -d "$work/small" "$work"/src/small/*.java
printf 'Main-Class: small.Main\n' >"$work/small.mf"
jar --create --file "$work/small.jar" --manifest "$work/small.mf" -C "$work/small" .
"$pack" --linux --out "$work/small-app" --name Small --jar "$work/small.jar" >/dev/null
"$pack" --linux --out "$work/empty-app" --name Empty --jar "$work/small.jar" --main-class small.Empty >/dev/null

for home in /usr/lib/jvm/java-17-openjdk-amd64 /usr/lib/jvm/temurin-25-jdk-amd64; do
  [ -x "$home/bin/java" ] || continue
  v=$("$home/bin/java" -XshowSettings:properties -version 2>&1 | sed -n 's/^ *java.version = \([0-9]*\).*/\1/p')
  jvm=--hull-jvm=$home/lib/server/libjvm.so
  row "small app, JDK $v" -- ./small-app "$jvm" -- "$home/bin/java" -cp small.jar small.Main
  row "Empty, JDK $v" -- ./empty-app "$jvm" -- "$home/bin/java" -cp small.jar small.Empty
done

"$pack" --linux --out "$work/rhino" --name Rhino --jar /usr/share/java/js.jar >/dev/null
row "Rhino -e" -- ./rhino -e 'print(1+1)' -- java -jar /usr/share/java/js.jar -e 'print(1+1)'
printf 'var a = [3, 1, 2].sort();\nprint(a.join(","));\n' >"$work/sort.js"
row "Rhino, a script" -- ./rhino sort.js -- java -jar /usr/share/java/js.jar sort.js
row "Rhino, first run" -- sh -c 'rm -rf "$XDG_CACHE_HOME/hull"; exec ./rhino sort.js' -- ./rhino sort.js
# Rhino with a runtime of its own (--jlink), against java -jar on the
# system's JDK: warm, and the first start, which writes the image.
if echo "Rhino, carried runtime" | grep -Eq -- "$rows"; then
  "$pack" --linux --out "$work/rhino-rt" --name Rhino --jar /usr/share/java/js.jar --jlink >/dev/null
  row "Rhino, carried runtime" -- ./rhino-rt sort.js -- java -jar /usr/share/java/js.jar sort.js
  row "Rhino, carried, first run" -- sh -c 'rm -rf "$XDG_CACHE_HOME/hull"; exec ./rhino-rt sort.js' -- \
    java -jar /usr/share/java/js.jar sort.js
  rm -rf "$XDG_CACHE_HOME/hull"; (cd "$work" && ./rhino-rt sort.js >/dev/null)
  echo "Rhino, carried runtime: package $(du -m --apparent-size "$work/rhino-rt" | cut -f1) MB, cache on disk" \
    "$(du -sm "$XDG_CACHE_HOME/hull" | cut -f1) MB; js.jar $(du -mL --apparent-size /usr/share/java/js.jar | cut -f1) MB" \
    "plus the JDK $(du -smL "$(dirname "$(dirname "$(readlink -f "$(command -v java)")")")" | cut -f1) MB"
fi

mkdir -p "$work/src/g" "$work/g"
cat >"$work/src/g/Main.java" <<'JAVA'
package g;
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
javac --release 8 -nowarn -cp /usr/share/java/guava.jar -d "$work/g" "$work/src/g/Main.java"
printf 'Main-Class: g.Main\nClass-Path: /usr/share/java/guava.jar\n' >"$work/g.mf"
jar --create --file "$work/g.jar" --manifest "$work/g.mf" -C "$work/g" .
"$pack" --linux --out "$work/guava-app" --name Guava --jar "$work/g.jar" >/dev/null
row "guava app" -- ./guava-app -- java -cp g.jar g.Main

# Groovy's jars as Debian installs them; links to packages not installed
# (recommended ones) are left out.
groovy_cp="" args=()
for j in /usr/share/groovy/lib/*.jar; do
  [ -e "$j" ] || continue
  args+=(--jar "$j"); groovy_cp+=$j:
done
"$pack" --linux --out "$work/groovy" --name Groovy --main-class groovy.ui.GroovyMain "${args[@]}" >/dev/null 2>&1
row "Groovy -e ($(( ${#args[@]} / 2 )) jars)" -- ./groovy -e 'println 1+1' -- java -cp "$groovy_cp" groovy.ui.GroovyMain -e 'println 1+1'
printf 'a\nb\n' >"$work/lines.txt"
printf 'println new File(args[0]).readLines()\n' >"$work/lines.groovy"
row "Groovy, a script" -- ./groovy lines.groovy lines.txt -- java -cp "$groovy_cp" groovy.ui.GroovyMain lines.groovy lines.txt
row "Groovy, first run" -- sh -c 'rm -rf "$XDG_CACHE_HOME/hull"; exec ./groovy lines.groovy lines.txt' -- \
  ./groovy lines.groovy lines.txt

# Applications from their installation directories (--app-dir), against
# their own java commands.
if [ -d /usr/share/ant/lib ]; then
  "$pack" --linux --out "$work/ant" --name Ant --app-dir /usr/share/ant --jar /usr/share/ant/lib/ant-launcher.jar \
    --main-class org.apache.tools.ant.launch.Launcher >/dev/null
  row "Ant -version, its directory" -- ./ant -version -- \
    java -cp /usr/share/ant/lib/ant-launcher.jar org.apache.tools.ant.launch.Launcher -version
fi
if [ -d /usr/share/maven/lib ]; then
  "$pack" --linux --out "$work/mvn" --name Maven --app-dir /usr/share/maven \
    --jar /usr/share/maven/boot/plexus-classworlds-2.x.jar --main-class org.codehaus.plexus.classworlds.launcher.Launcher \
    --set 'jvm.options=-Dclassworlds.conf=%APPDIR%/bin/m2.conf -Dmaven.home=%APPDIR% -Dmaven.multiModuleProjectDirectory=.' \
    >/dev/null
  row "Maven -v, its directory" -- ./mvn -v -- java -cp /usr/share/maven/boot/plexus-classworlds-2.x.jar \
    -Dclassworlds.conf=/usr/share/maven/bin/m2.conf -Dmaven.home=/usr/share/maven \
    -Dmaven.multiModuleProjectDirectory=. org.codehaus.plexus.classworlds.launcher.Launcher -v
fi

if [ -f /usr/share/java/jython.jar ]; then
  "$pack" --linux --out "$work/jython" --name Jython --jar /usr/share/java/jython.jar >/dev/null
  row "Jython -c" -- ./jython -c 'print 6*7' -- java -jar /usr/share/java/jython.jar -c 'print 6*7'
fi

# Start-up archives, JDK 25: every packaged run after the first maps the
# ahead-of-time cache (the default) or the dynamic archive
# (startup.archive=dynamic) that its first run left; the rows without,
# and what a first run costs (its archive removed before each packaged run,
# against a run with --hull-no-archive), beside them.
j25=/usr/lib/jvm/temurin-25-jdk-amd64
if [ -x "$j25/bin/java" ]; then
  jvm=--hull-jvm=$j25/lib/server/libjvm.so
  "$pack" --linux --out "$work/groovy-dyn" --name Groovy --main-class groovy.ui.GroovyMain --set startup.archive=dynamic \
    "${args[@]}" >/dev/null 2>&1
  "$pack" --linux --out "$work/rhino-dyn" --name Rhino --jar /usr/share/java/js.jar --set startup.archive=dynamic >/dev/null
  "$pack" --linux --out "$work/guava-app-dyn" --name Guava --jar "$work/g.jar" --set startup.archive=dynamic >/dev/null
  "$pack" --linux --out "$work/small-app-dyn" --name Small --jar "$work/small.jar" --set startup.archive=dynamic >/dev/null
  for kind in "ahead-of-time cache" dynamic "no archive"; do
    s="" no=""
    [ "$kind" = dynamic ] && s=-dyn
    [ "$kind" = "no archive" ] && no=--hull-no-archive
    row "small app, JDK 25, $kind" -- "./small-app$s" $jvm $no -- "$j25/bin/java" -cp small.jar small.Main
    row "Rhino, JDK 25, $kind" -- "./rhino$s" $jvm $no sort.js -- "$j25/bin/java" -jar /usr/share/java/js.jar sort.js
    row "guava app, JDK 25, $kind" -- "./guava-app$s" $jvm $no -- "$j25/bin/java" -cp g.jar g.Main
    row "Groovy, a script, JDK 25, $kind" -- "./groovy$s" $jvm $no lines.groovy lines.txt -- \
      "$j25/bin/java" -cp "$groovy_cp" groovy.ui.GroovyMain lines.groovy lines.txt
  done
  for s in "" -dyn; do
    kind="recording the ahead-of-time cache"
    [ "$s" = -dyn ] && kind="writing the dynamic archive"
    row "Rhino, JDK 25, first run $kind" -- \
      sh -c 'rm -rf "$XDG_CACHE_HOME"/hull/archive-*; exec "$0" "$@"' "./rhino$s" $jvm sort.js -- \
      "./rhino$s" $jvm --hull-no-archive sort.js
    row "guava app, JDK 25, first run $kind" -- \
      sh -c 'rm -rf "$XDG_CACHE_HOME"/hull/archive-*; exec "$0" "$@"' "./guava-app$s" $jvm -- \
      "./guava-app$s" $jvm --hull-no-archive
    row "Groovy, JDK 25, first run $kind" -- \
      sh -c 'rm -rf "$XDG_CACHE_HOME"/hull/archive-*; exec "$0" "$@"' "./groovy$s" $jvm lines.groovy lines.txt -- \
      "./groovy$s" $jvm --hull-no-archive lines.groovy lines.txt
  done
fi

mkdir -p "$work/big/app"
head -c $((200 * 1024 * 1024)) /dev/urandom >"$work/big/app/blob.bin"
jar --create --file "$work/big.jar" --manifest "$work/small.mf" -0 -C "$work/small" . -C "$work/big" app
"$pack" --linux --out "$work/big-app" --name Big --jar "$work/big.jar" >/dev/null
row "200 MiB jar" -- ./big-app -- java -cp big.jar small.Main
if echo "200 MiB jar" | grep -Eq -- "$rows" && [ -x /usr/bin/time ]; then
  peak() { (cd "$work" && /usr/bin/time -f %M "$@" 2>&1 >/dev/null | tail -1); }
  echo "200 MiB jar, peak resident set: packaged $(peak ./big-app) KiB, java $(peak java -cp big.jar small.Main) KiB"
fi
