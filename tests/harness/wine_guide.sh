#!/usr/bin/env bash
# Runs the shell blocks of docs/wine.md as a reader would, from the top of
# a tree laid out as a clone with its build: the build tree's host and the
# stand-in runtime linked in, the scripts and docs of this one, and a Wine
# prefix of its own, copied from the snapshot so the shared one is left
# alone.
#
#   wine_guide.sh HOST_TREE WIN32_TREE PREFIX_SNAPSHOT
set -eu
root=$(cd "$(dirname "$0")/../.." && pwd)
host=$(realpath -m "$1")
win32=$(realpath -m "$2")
snapshot=$(realpath -m "$3")
work=$(mktemp -d "${TMPDIR:-/tmp}/hull-wine-guide-XXXXXX")
cleanup() {
  WINEPREFIX=$work/build/win32/wineprefix wineserver -k >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT
mkdir -p "$work/build/win32"
ln -s "$root/tests" "$work/tests"
ln -s "$root/docs" "$work/docs"
ln -s "$host" "$work/build/host"
ln -s "$win32/standin-runtime" "$work/build/win32/standin-runtime"
cp -a --reflink=auto "$snapshot" "$work/build/win32/wineprefix"
# The fenced sh blocks, in order, as one script.
awk '/^```sh$/ { on = 1; next } /^```$/ { on = 0 } on' "$root/docs/wine.md" >"$work/guide.sh"
[ -s "$work/guide.sh" ] || { echo "docs/wine.md holds no sh block" >&2; exit 1; }
out=$(cd "$work" && bash -eu guide.sh 2>&1) || { printf '%s\n' "$out"; echo "the guide's commands failed" >&2; exit 1; }
printf '%s\n' "$out"
# The package started, found the registered runtime and called the entry.
for line in '!jvm=' '!calling the entry' '!status=0 '; do
  case "$out" in *"$line"*) ;; *) echo "the guide's package printed no $line line" >&2; exit 1 ;; esac
done
# WINEPREFIX, relative as a reader may give it, is the prefix wine-run.sh
# uses: the package runs on the registered runtime, and no prefix is made
# in the user's cache (a home of the test's own here).
out=$(cd "$work" && HOME=$work/home XDG_CACHE_HOME= WINEPREFIX=build/win32/wineprefix \
      tests/harness/wine-run.sh try/App.exe --hull-trace 2>&1) || { printf '%s\n' "$out"; echo "WINEPREFIX: failed" >&2; exit 1; }
case "$out" in *'!status=0 '*) ;; *) printf '%s\n' "$out"; echo "WINEPREFIX: the package did not run" >&2; exit 1 ;; esac
[ ! -e "$work/home/.cache/hull" ] || { echo "WINEPREFIX was passed over for ~/.cache/hull/wineprefix" >&2; exit 1; }
echo "the guide's commands ran as written"
