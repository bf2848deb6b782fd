#!/usr/bin/env bash
# The Maven plugin end to end, offline against Debian's repository: builds
# and tests the plugin, installs it into a local repository of this run's
# own (Debian's /usr/share/maven-repo is read through a file: mirror, never
# written), packages the sample with it in the package phase, runs the
# Linux executable beside java on the same class path, checks the Windows
# ones with hullpack --inspect, and fails the build without hullpack.
#   run.sh HULLPACK JAVA
# Exit 77 (skipped) with the reason when Maven or Debian's artifacts are missing.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
hullpack=$1 java=$2
debian=/usr/share/maven-repo
skip() { echo "skipped: $*"; exit 77; }
[ -n "$(command -v mvn)" ] || skip "no mvn (Debian's maven package)"
for a in org/apache/maven/plugins/maven-plugin-plugin/3.7.1 org/apache/maven/plugin-tools/maven-plugin-annotations/3.7.1 \
  org/apache/maven/plugins/maven-install-plugin/3.1.0 org/apache/maven/plugins/maven-surefire-plugin/2.22.3 \
  org/apache/maven/maven-core/3.8.7 org/codehaus/plexus/plexus-utils/3.4.2 commons-cli/commons-cli/1.5.0 junit/junit/4.13.2; do
  [ -d "$debian/$a" ] || skip "$debian/$a is missing (Debian's maven-debian-helper, libmaven-plugin-tools-java, libmaven-install-plugin-java)"
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# Offline, with file: repositories allowed: Maven's offline mode refuses
# every remote repository, a file: one included, unless told otherwise.
mvn_offline() { mvn -o -B -s "$here/settings.xml" -Dmaven.repo.local="$work/repo" -Daether.offline.protocols=file "$@"; }
fail() { echo "FAIL: $*" >&2; exit 1; }

mkdir "$work/plugin"
(cd "$here/.." && tar --exclude=./target --exclude=./tests -cf - .) | (cd "$work/plugin" && tar -xf -)
(cd "$work/plugin" && mvn_offline install >"$work/plugin.log" 2>&1) || { cat "$work/plugin.log"; fail "the plugin did not build"; }
grep -E "Tests run: [0-9]+, Failures: 0, Errors: 0" "$work/plugin.log" | tail -1

cp -r "$here/sample" "$work/sample"
cd "$work/sample"
mvn_offline -Dhull.hullpack="$hullpack" install >"$work/sample.log" 2>&1 || { cat "$work/sample.log"; fail "the sample did not build"; }
grep -q "hullpack: wrote $work/sample/target/greeter:" "$work/sample.log" || { cat "$work/sample.log"; fail "hullpack's output is not in the build log"; }
installed=$work/repo/hull/sample/greeter/2.1
for f in greeter-2.1-linux.bin greeter-2.1-windows-x64.exe greeter-2.1-windows-x86-console.exe; do
  [ -f "$installed/$f" ] || fail "$f was not attached to the build (not installed)"
done

# The executable against java on the project's runtime class path.
dep=$work/repo/commons-cli/commons-cli/1.5.0/commons-cli-1.5.0.jar
export XDG_CACHE_HOME=$work/cache
for args in "-n Maven one 'two words'" "fail"; do
  set +e
  eval "target/greeter $args" >"$work/app.out" 2>&1; app=$?
  eval "\"$java\" -Dgreeting=hello -cp target/greeter-2.1.jar:$dep sample.Greeter $args" >"$work/java.out" 2>&1; ref=$?
  set -e
  [ "$app" -eq "$ref" ] || fail "exit $app, java $ref ($args)"
  diff "$work/java.out" "$work/app.out" || fail "the executable printed otherwise than java ($args)"
done
"$hullpack" --inspect target/greeter-windows-x64.exe >"$work/x64.txt" || { cat "$work/x64.txt"; fail "hullpack --inspect refused the x64 one"; }
grep -q '^stub: 64-bit Windows, GUI' "$work/x64.txt" || fail "the x64 target is no 64-bit GUI stub"
grep -q '^  executable name  "greeter.exe"' "$work/x64.txt" || fail "the x64 executable does not call itself greeter.exe"
"$hullpack" --inspect target/greeter-windows-x86-console.exe >"$work/x86.txt" || fail "hullpack --inspect refused the x86 one"
grep -q '^stub: 32-bit Windows, console' "$work/x86.txt" || { cat "$work/x86.txt"; fail "the x86 console target is no 32-bit console stub"; }

# hullpack's numbered error reaches the log, and fails the build with it.
if mvn_offline -Dhull.hullpack="$hullpack" -Dhull.mainClass=no.Such package >"$work/refused.log" 2>&1; then
  fail "a main class hullpack refuses did not fail the build"
fi
grep -q '^\[ERROR\] hullpack: error 10: the main class "no.Such"' "$work/refused.log" || { cat "$work/refused.log"; fail "hullpack's error is not in the log"; }
grep -q 'Hull: hullpack ended with exit 10 making' "$work/refused.log" || fail "the failure does not name hullpack's exit"

# Without hullpack the build fails with the plugin's message.
if mvn_offline -Dhull.hullpack="$work/none/hullpack" package >"$work/missing.log" 2>&1; then fail "a missing hullpack did not fail the build"; fi
grep -q "the configured hullpack $work/none/hullpack does not exist" "$work/missing.log" || { cat "$work/missing.log"; fail "no message for the configured hullpack"; }
if [ -n "$(PATH=/usr/bin:/bin command -v hullpack)" ]; then
  echo "note: a hullpack is installed in /usr/bin, so the search of PATH is not tried without one"
else
  if PATH=/usr/bin:/bin mvn_offline package >"$work/nopath.log" 2>&1; then fail "no hullpack on PATH did not fail the build"; fi
  grep -q "hullpack was not found: no <hullpack> (or -Dhull.hullpack=) is configured" "$work/nopath.log" || { cat "$work/nopath.log"; fail "no message for PATH"; }
fi
echo "the Maven plugin packages the sample offline; its executable prints what java prints"
