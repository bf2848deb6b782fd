#!/usr/bin/env bash
# Pins the stand-in's export names: JNI_CreateJavaVM undecorated, the stack
# dump with its stdcall decoration, as a real 32-bit jvm.dll exports them.
set -euo pipefail
objdump=$1 dll=$2
names=$("$objdump" -p "$dll" | sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' | sed -n 's/^\s*\[ *[0-9]*\] //p')
expected=$'JNI_CreateJavaVM\n_JVM_DumpAllStacks@8'
if [ "$names" != "$expected" ]; then
  printf 'exports of %s:\n%s\nexpected:\n%s\n' "$dll" "$names" "$expected" >&2
  exit 1
fi
