#!/usr/bin/env bash
# Passes when a command fails and its output gives the expected reason, so a
# test that expects a refusal cannot pass on some unrelated breakage.
#
#   expect_refusal.sh REASON_REGEX COMMAND [ARGUMENTS...]
set -u
reason=$1
shift
out=$("$@" 2>&1)
code=$?
printf '%s\n' "$out"
if [ "$code" -eq 0 ]; then
  echo "expect_refusal: the command passed, a refusal was expected"
  exit 1
fi
if ! grep -Eq -- "$reason" <<<"$out"; then
  echo "expect_refusal: the command failed, but not with the reason /$reason/"
  exit 1
fi
echo "expect_refusal: refused as expected (exit code $code)"
