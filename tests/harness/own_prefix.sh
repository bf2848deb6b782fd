#!/usr/bin/env bash
# Runs a command in a copy of a Wine prefix of its own, so that what the
# command registers there reaches no other test, and removes the copy after.
#
#   own_prefix.sh [--display] SOURCE_PREFIX COMMAND [ARGUMENTS...]
#
# --display runs the command under a virtual X server (xvfb-run) and keeps
# DISPLAY for Wine, so message boxes stay open until someone presses OK;
# everywhere else the tests run without a display and boxes return at once.
set -u
display=0
if [ "${1:-}" = --display ]; then display=1; shift; fi
source_prefix=$1
shift
here=$(cd "$(dirname "$0")" && pwd)
if [ ! -f "$source_prefix/system.reg" ]; then
  HULL_WINEPREFIX=$source_prefix "$here/../../cmake/wine-run.sh" --version >/dev/null 2>&1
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
