#!/usr/bin/env bash
# Runs a Windows program under Wine with the build tree's own prefix.
# HULL_WINEPREFIX overrides the prefix; without it the prefix sits beside
# the build tree's CMakeCache.txt, found from the current directory upwards,
# and outside any build tree in the user's cache directory.
set -u
if [ -z "${HULL_WINEPREFIX:-}" ]; then
  d=$PWD
  while [ "$d" != / ] && [ ! -f "$d/CMakeCache.txt" ]; do d=$(dirname "$d"); done
  if [ "$d" = / ]; then
    HULL_WINEPREFIX=${XDG_CACHE_HOME:-$HOME/.cache}/hull/wineprefix
  else
    HULL_WINEPREFIX=$d/wineprefix
  fi
fi
export WINEPREFIX=$HULL_WINEPREFIX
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
  [ -f "$WINEPREFIX/system.reg" ] || { wineboot -i >/dev/null 2>&1; wineserver -w; }
  flock -u 9
fi
exec wine "$@"
