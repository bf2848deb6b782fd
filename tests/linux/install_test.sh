#!/usr/bin/env bash
# A user's first package: install into a prefix of its own (cmake --install,
# through scripts/install.sh), then package a jar for Linux with the
# installed hullpack alone (its stubs found in PREFIX/lib/hull, not in the
# build) and run it beside java -jar.
#   install_test.sh BUILD_DIR JARS_DIR JAVA
set -eu
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$1 jars=$2 java=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
HULL_BUILD_DIR=$build "$root/scripts/install.sh" "$work/prefix" >"$work/install.log"
for f in share/man/man1/hullpack.1 share/man/man1/hullctl.1 lib/hull/hullctl.exe; do
  [ -f "$work/prefix/$f" ] || { echo "no $f in the installed tree" >&2; exit 1; }
done
cp "$jars/a.jar" "$jars/b.jar" "$work/"
cd "$work"
# No build tree to fall back on: the installed stubs alone.
env -u HULLPACK_STUBS "$work/prefix/bin/hullpack" --linux --jar a.jar --out app --name App 2>"$work/pack.err"
if grep -q warning "$work/pack.err"; then cat "$work/pack.err" >&2; exit 1; fi
"$work/prefix/bin/hullpack" --inspect app | grep -q '^stub: Linux (ELF)'
set +e
./app one "two words" >"$work/app.out" 2>&1; app=$?
"$java" -jar a.jar one "two words" >"$work/java.out" 2>&1; ref=$?
set -e
[ "$app" -eq "$ref" ] || { echo "exit $app, java -jar $ref" >&2; exit 1; }
diff "$work/java.out" "$work/app.out"
echo "installed package runs as java -jar (exit $app)"
