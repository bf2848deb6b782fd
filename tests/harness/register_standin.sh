#!/usr/bin/env bash
# Registers the stand-in JVM library as the current Java runtime 1.8 in a
# Wine prefix, under the classic runtime key in the registry view of its
# bitness (32 unless given), as a Java runtime installer for Windows would:
#
#   register_standin.sh [--snapshot DIR] PREFIX RUNTIME_LIBRARY [32|64]
#
# RUNTIME_LIBRARY is the Linux path of <runtime>/bin/client/jvm.dll; both
# paths may be relative to the current directory, and are registered
# absolute. With
# --snapshot, the prefix is then copied to DIR (snapshot_prefix.sh), the
# copy the tests with a prefix of their own start from.
set -eu
snapshot=
if [ "${1:-}" = --snapshot ]; then snapshot=$2; shift 2; fi
prefix=$(realpath -m "$1")
library=$(realpath -m -- "$2")
view=/reg:${3:-32}
here=$(cd "$(dirname "$0")" && pwd)
key='HKLM\SOFTWARE\JavaSoft\Java Runtime Environment'
windows_library="Z:$(printf '%s' "$library" | tr / '\\')"
# Quiet when it works; what Wine said when it does not.
run() {
  local out
  out=$(HULL_WINEPREFIX=$prefix "$here/wine-run.sh" "$@" 2>&1) || { printf '%s\n' "$out" >&2; return 1; }
}
run reg add "$key" /v CurrentVersion /t REG_SZ /d 1.8 /f "$view"
run reg add "$key\\1.8" /v RuntimeLib /t REG_SZ /d "$windows_library" /f "$view"
# The registry reaches the prefix's files only when its wineserver saves it,
# at the latest when it ends: wait for that, so that a copy of the prefix
# made after this holds the runtime too.
WINEPREFIX=$prefix wineserver -w
if [ -n "$snapshot" ]; then "$here/snapshot_prefix.sh" "$prefix" "$snapshot"; fi
