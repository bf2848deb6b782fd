#!/usr/bin/env bash
# Registers the stand-in JVM library as the current Java runtime 1.8 in a
# Wine prefix, under the classic runtime key in the 32-bit view, as a Java
# runtime installer for Windows would:
#
#   register_standin.sh PREFIX RUNTIME_LIBRARY
#
# RUNTIME_LIBRARY is the Linux path of <runtime>/bin/client/jvm.dll.
set -eu
prefix=$(realpath -m "$1")
library=$2
here=$(cd "$(dirname "$0")" && pwd)
key='HKLM\SOFTWARE\JavaSoft\Java Runtime Environment'
windows_library="Z:$(printf '%s' "$library" | tr / '\\')"
# Quiet when it works; what Wine said when it does not.
run() {
  local out
  out=$(HULL_WINEPREFIX=$prefix "$here/../../cmake/wine-run.sh" "$@" 2>&1) || { printf '%s\n' "$out" >&2; return 1; }
}
run reg add "$key" /v CurrentVersion /t REG_SZ /d 1.8 /f /reg:32
run reg add "$key\\1.8" /v RuntimeLib /t REG_SZ /d "$windows_library" /f /reg:32
