#!/usr/bin/env bash
# Pins the stand-in's export names as a real jvm.dll of its bitness exports
# them: JNI_CreateJavaVM and JNI_GetDefaultJavaVMInitArgs undecorated, the stack dump with its stdcall
# decoration on 32 bits and plain on 64.
#
#   exports_test.sh OBJDUMP DLL 32|64
set -euo pipefail
objdump=$1 dll=$2 bits=$3
names=$("$objdump" -p "$dll" | sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' | sed -n 's/^\s*\[ *[0-9]*\] //p')
case $bits in
  32) expected=$'JNI_CreateJavaVM\nJNI_GetDefaultJavaVMInitArgs\n_JVM_DumpAllStacks@8' ;;
  64) expected=$'JNI_CreateJavaVM\nJNI_GetDefaultJavaVMInitArgs\nJVM_DumpAllStacks' ;;
  *) echo "bitness $bits is neither 32 nor 64" >&2; exit 2 ;;
esac
if [ "$names" != "$expected" ]; then
  printf 'exports of %s:\n%s\nexpected:\n%s\n' "$dll" "$names" "$expected" >&2
  exit 1
fi
