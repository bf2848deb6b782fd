#!/usr/bin/env bash
# The Debian package of the host tree: made by cpack into a directory of
# this run's own, unpacked into a temporary root (dpkg -x, nothing is
# installed on the machine), and used from there alone to package a jar,
# which runs as java -jar runs it; its man pages list every option of
# hullpack --help, and man renders them without a warning.
#   deb_test.sh HOST_BUILD_DIR JARS_DIR JAVA
set -euo pipefail
host=$1 jars=$2 java=$3
[ -n "$(command -v dpkg-deb)" ] || { echo "skipped: no dpkg-deb"; exit 77; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
version=$("$host/tools/pack/hullpack" --version | sed -n '1s/^hullpack //p')
cpack -G DEB --config "$host/CPackConfig.cmake" -B "$work/pkg" >"$work/cpack.log" 2>&1 || { cat "$work/cpack.log"; exit 1; }
deb=$work/pkg/hull_${version}_amd64.deb
[ -f "$deb" ] || { ls "$work/pkg" >&2; echo "FAIL: no $deb" >&2; exit 1; }
[ "$(dpkg-deb -f "$deb" Package Version Architecture | tr '\n' ' ')" = "Package: hull Version: $version Architecture: amd64 " ] ||
  { dpkg-deb -f "$deb" >&2; echo "FAIL: the package's fields" >&2; exit 1; }
dpkg-deb -f "$deb" Depends | grep -q libzip || { echo "FAIL: hullpack's libraries are not among the dependencies" >&2; exit 1; }
dpkg -x "$deb" "$work/root"
for f in bin/hullpack bin/hullctl lib/hull/hull lib/hull/hull.exe lib/hull/hullc.exe lib/hull/hull64.exe \
  lib/hull/hullc64.exe lib/hull/hullctl.exe share/man/man1/hullpack.1 share/man/man1/hullctl.1; do
  [ -f "$work/root/usr/$f" ] || { echo "FAIL: the package has no /usr/$f" >&2; exit 1; }
done

# The man pages say what --help says: the same options, rendered cleanly.
man=$work/root/usr/share/man/man1
options() { grep -oE '^ *--[a-z0-9-]+' | tr -d ' ' | sort -u; }
"$work/root/usr/bin/hullpack" --help | options >"$work/help.options"
MANWIDTH=100 man -l "$man/hullpack.1" 2>"$work/man.err" | options >"$work/man.options"
[ -s "$work/help.options" ] && diff "$work/help.options" "$work/man.options"
MANWIDTH=100 man -l "$man/hullctl.1" 2>>"$work/man.err" | grep -q 'dump RUNNAME FILE'
[ ! -s "$work/man.err" ] || { cat "$work/man.err" >&2; echo "FAIL: man warned" >&2; exit 1; }

cp "$jars/a.jar" "$jars/b.jar" "$work/"
cd "$work"
env -u HULLPACK_STUBS "$work/root/usr/bin/hullpack" --linux --jar a.jar --out app --name App 2>"$work/pack.err"
if grep -q warning "$work/pack.err"; then cat "$work/pack.err" >&2; exit 1; fi
env -u HULLPACK_STUBS "$work/root/usr/bin/hullpack" --x64 --jar a.jar --out App.exe --name App 2>>"$work/pack.err"
"$work/root/usr/bin/hullpack" --inspect App.exe | grep -q '^stub: 64-bit Windows, GUI'
# The stubs came from the unpacked root, not from a build tree.
env -u HULLPACK_STUBS "$work/root/usr/bin/hullpack" --version | grep -q "^  hull (Linux, ELF x86-64), --linux: $work/root/usr/lib/hull/hull$" ||
  { "$work/root/usr/bin/hullpack" --version >&2; echo "FAIL: the default stubs are not the package's" >&2; exit 1; }
export XDG_CACHE_HOME=$work/cache
set +e
./app one "two words" >"$work/app.out" 2>&1; app=$?
"$java" -jar a.jar one "two words" >"$work/java.out" 2>&1; ref=$?
set -e
[ "$app" -eq "$ref" ] || { echo "exit $app, java -jar $ref" >&2; exit 1; }
diff "$work/java.out" "$work/app.out"
echo "the package from $(basename "$deb") runs as java -jar (exit $app)"
