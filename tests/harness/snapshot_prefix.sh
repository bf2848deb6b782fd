#!/usr/bin/env bash
# Copies a Wine prefix to SNAPSHOT once nothing runs in it, for
# own_prefix.sh to copy from: the tests that share the prefix create and
# delete run directories inside it, so a copy of the live prefix can fail
# part way. The ctest fixture that calls this runs before every test that
# uses the snapshot, and nothing writes the snapshot after.
#
#   snapshot_prefix.sh PREFIX SNAPSHOT
set -eu
prefix=$(realpath -m "$1")
snapshot=$(realpath -m "$2")
here=$(cd "$(dirname "$0")" && pwd)
if [ ! -f "$prefix/system.reg" ]; then
  HULL_WINEPREFIX=$prefix "$here/wine-run.sh" --version >/dev/null 2>&1 || true
fi
# The registry reaches the prefix's files when its wineserver ends.
WINEPREFIX=$prefix wineserver -w
mkdir -p "$(dirname "$snapshot")"
fresh=$(mktemp -d "$snapshot.new.XXXXXX")
cp -a --reflink=auto "$prefix/." "$fresh/"
rm -rf "$snapshot"
mv "$fresh" "$snapshot"
