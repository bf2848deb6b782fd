#!/usr/bin/env bash
# Runs a command in a copy of a Wine prefix of its own, so that what the
# command registers there reaches no other test, and removes the copy after.
#
#   own_prefix.sh [--display] SNAPSHOT COMMAND [ARGUMENTS...]
#
# SNAPSHOT is a copy of the build's prefix that nothing writes while tests
# run (snapshot_prefix.sh, made by a ctest fixture): the live prefix changes
# under a copy as other tests make and remove their run directories.
#
# --display runs the command under a virtual X server (xvfb-run) and keeps
# DISPLAY for Wine, so message boxes stay open until someone presses OK;
# everywhere else the tests run without a display and boxes return at once.
set -u
display=0
if [ "${1:-}" = --display ]; then display=1; shift; fi
source_prefix=$1
shift
if [ ! -f "$source_prefix/system.reg" ]; then
  echo "own_prefix: no prefix at $source_prefix: the fixture that makes the snapshot has not run" >&2
  exit 1
fi
dir=$(mktemp -d "${TMPDIR:-/tmp}/hull-prefix.XXXXXX") || exit 1
export HULL_WINEPREFIX=$dir/prefix
cleanup() {
  WINEPREFIX=$HULL_WINEPREFIX wineserver -k >/dev/null 2>&1
  rm -rf "$dir"
}
trap cleanup EXIT
cp -a --reflink=auto "$source_prefix" "$HULL_WINEPREFIX" || exit 1
if [ "$display" = 1 ]; then
  export HULL_KEEP_DISPLAY=1
  xvfb-run -a "$@"
else
  "$@"
fi
