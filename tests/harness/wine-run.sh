#!/usr/bin/env bash
# Runs a Windows program under Wine with the build tree's own prefix.
# HULL_WINEPREFIX, else WINEPREFIX, names the prefix (relative to the
# current directory: Wine itself takes only an absolute one); without
# either the prefix sits beside the build tree's CMakeCache.txt, found from
# the current directory upwards, and outside any build tree in the user's
# cache directory, which is said when it is made.
set -u
made_note=
if [ -z "${HULL_WINEPREFIX:-}" ]; then
  if [ -n "${WINEPREFIX:-}" ]; then
    HULL_WINEPREFIX=$WINEPREFIX
  else
    d=$PWD
    while [ "$d" != / ] && [ ! -f "$d/CMakeCache.txt" ]; do d=$(dirname "$d"); done
    if [ "$d" = / ]; then
      HULL_WINEPREFIX=${XDG_CACHE_HOME:-$HOME/.cache}/hull/wineprefix
      made_note=1
    else
      HULL_WINEPREFIX=$d/wineprefix
    fi
  fi
fi
export WINEPREFIX=$(realpath -m -- "$HULL_WINEPREFIX")
export WINEDEBUG=-all
export WINEDLLOVERRIDES="${HULL_WINEDLLOVERRIDES:-mscoree,mshtml=}"
# Without a display a message box returns at once; HULL_KEEP_DISPLAY keeps
# the caller's, for the tests that read and press real boxes.
[ -n "${HULL_KEEP_DISPLAY:-}" ] || export DISPLAY=
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  mkdir -p "$WINEPREFIX"
  # Two callers may race to create the prefix; the lock makes one wait.
  exec 9>"$WINEPREFIX.lock"
  flock 9
  if [ ! -f "$WINEPREFIX/system.reg" ]; then
    [ -z "$made_note" ] || echo "wine-run.sh: making the Wine prefix $WINEPREFIX (no HULL_WINEPREFIX or WINEPREFIX given, no build tree here)" >&2
    wineboot -i >/dev/null 2>&1
    wineserver -w
  fi
  flock -u 9
fi
# Given a Unix path to a 64-bit program, the `wine` command (the 32-bit
# loader) hands it to Wine's start.exe, which starts it through
# ShellExecuteEx, and under load that sometimes fails with "Internal
# error": such a program goes to the 64-bit loader itself. The machine
# field follows the signature at the offset that 0x3C holds.
if [ -f "${1:-}" ]; then
  pe=$(od -An -tu4 -j60 -N4 "$1" 2>/dev/null | tr -d ' ')
  machine=$([ -n "$pe" ] && od -An -tx2 -j$((pe + 4)) -N2 "$1" 2>/dev/null | tr -d ' ')
  if [ "$machine" = 8664 ]; then
    for loader in "$(command -v wine64)" /usr/lib/wine/wine64; do
      if [ -n "$loader" ] && [ -x "$loader" ]; then exec "$loader" "$@"; fi
    done
  fi
fi
exec wine "$@"
