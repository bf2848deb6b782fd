#!/usr/bin/env bash
# The Gradle example of docs/build-tools.md, offline with Debian's Gradle:
# its Exec task packages the jar and its dependency, and the executable
# prints what java prints on the same class path.
#   run.sh HULLPACK JAVA
# Exit 77 (skipped) with the reason where Gradle or the dependency is missing.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
hullpack=$1 java=$2
dep=/usr/share/maven-repo/commons-cli/commons-cli/1.5.0/commons-cli-1.5.0.jar
[ -n "$(command -v gradle)" ] || { echo "skipped: no gradle (Debian's gradle package)"; exit 77; }
[ -f "$dep" ] || { echo "skipped: no $dep (Debian's libcommons-cli-java)"; exit 77; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp -r "$here/../example" "$work/example"
cd "$work/example"
# No daemon: nothing of this run outlives it.
gradle --offline --no-daemon -q -g "$work/gradle-home" -Phullpack="$hullpack" assemble >"$work/gradle.log" 2>&1 ||
  { cat "$work/gradle.log"; echo "FAIL: gradle assemble" >&2; exit 1; }
export XDG_CACHE_HOME=$work/cache
build/hull/hello -n Gradle one >"$work/app.out" 2>&1
"$java" -cp "build/libs/hello.jar:$dep" example.Hello -n Gradle one >"$work/java.out" 2>&1
diff "$work/java.out" "$work/app.out"
echo "the Gradle example's executable prints what java prints"
