#!/usr/bin/env bash
# Runs a cross-built GoogleTest program under Wine and passes only when the
# run reached its end with every test passed.
#
#   wine-gtest.sh PROGRAM.exe [ARGUMENTS...]
#
# Wine's exit code alone cannot be trusted: once the program has started a
# thread, a crash goes through Wine's debugger and the process ends with
# exit code 0. The program's printed summary is no proof either, as buffered
# output is lost on a crash. So the program writes GoogleTest's XML result,
# which it does only after its last test, into a fresh directory; the run
# passes when the exit code is 0 and that record is complete, counts at
# least one test that ran, and no failure.
set -u
here=$(cd "$(dirname "$0")" && pwd)
say() { echo "wine-gtest: $*"; }

dir=$(mktemp -d "${TMPDIR:-/tmp}/hull-gtest.XXXXXX") || exit 1
trap 'rm -rf "$dir"' EXIT
record=$dir/result.xml
# A Unix path means nothing to the Windows program; hand it Wine's name.
win_record=$("$here/wine-run.sh" winepath -w "$record" 2>/dev/null | tr -d '\r')
if [ -z "$win_record" ]; then
  say "FAIL: Wine cannot name the result file $record"
  exit 1
fi

"$here/wine-run.sh" "$@" "--gtest_output=xml:$win_record"
code=$?

fail=0
if [ "$code" -ne 0 ]; then
  say "FAIL: the program ended with exit code $code"
  fail=1
fi
# The closing tag is written last: without it the run stopped part way.
if [ ! -f "$record" ] || ! tr -d '\r' <"$record" | grep -q '^</testsuites>$'; then
  say "FAIL: no complete result record: the run did not reach its end (a crash, an abort or an early exit)"
  exit 1
fi
summary=$(tr -d '\r' <"$record" | grep -m1 '^<testsuites ')
attribute() { sed -n "s/.* $1=\"\([0-9]*\)\".*/\1/p" <<<"$summary"; }
failures=$(attribute failures)
errors=$(attribute errors)
ran=$(grep -c 'status="run"' "$record")
if [ "${failures:-x}" != 0 ] || [ "${errors:-x}" != 0 ] || grep -q '<failure' "$record"; then
  say "FAIL: the record counts ${failures:-?} failed tests and ${errors:-?} errors"
  fail=1
fi
if [ "$ran" -eq 0 ]; then
  say "FAIL: no test ran"
  fail=1
fi
[ "$fail" -eq 0 ] && say "$ran tests ran, none failed"
exit "$fail"
