#!/usr/bin/env bash
# The main job: set up, build the launchers and the packager, package the
# demo application twice and run it twice: natively on Linux, where the
# launcher hosts the machine's HotSpot VM in its own process, and as
# hull.exe under Wine, where the runtime is the stand-in JVM library of the
# tests (no Windows JVM runs here), and once more as the 64-bit console
# stub under Wine. Each run shows what the application printed and its
# exit code.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${HULL_BUILD_DIR:-$root/build}
export HULL_BUILD_DIR=$build
"$root/scripts/setup.sh"
"$root/scripts/build.sh" --demo
pack=$build/host/tools/pack/hullpack
out=$build/demo
rm -rf "$out" && mkdir -p "$out/classes"
javac --release 8 -nowarn -d "$out/classes" $(find "$root/demo/src" -name '*.java')
cp -R "$root/demo/resources/." "$out/classes/"
common=(--name "Hull Demo" --settings "$root/demo/settings.txt" --classes "$out/classes"
  --main-class demo.Main --files "$root/demo/files")
"$pack" --stub "$build/host/hull" --out "$out/demo" "${common[@]}"
"$pack" --stub "$build/win32/hull.exe" --out "$out/Demo.exe" "${common[@]}"
"$pack" --inspect "$out/demo"

args=(hello "from Hull" "Grüße")
set +e
echo
echo "--- demo on Linux, HotSpot in-process: ./demo ${args[*]}"
echo "    (the demo ends with System.exit(args.length): its exit code is its number of arguments)"
(cd "$out" && ./demo "${args[@]}")
echo "exit code=$?"
echo
echo "--- the same classes under java -cp, for comparison"
(cd "$out" && java -cp classes demo.Main "${args[@]}")
echo "exit code=$?"
set -e

# The stand-in answers the launcher as a JVM library does, but runs no Java
# code: the trace shows the launch up to the entry call and back.
"$root/tests/harness/register_standin.sh" "$build/win32/wineprefix" \
  "$build/win32/standin-runtime/bin/client/jvm.dll"
echo
echo "--- Demo.exe under Wine, runtime: the stand-in JVM library (trace on)"
echo "    (the stand-in runs no Java code, so the application prints nothing here: the trace shows"
echo "    the launch up to the entry call and back, and the exit code is the stand-in's 0)"
set +e
(cd "$out" && HULL_WINEPREFIX="$build/win32/wineprefix" "$root/tests/harness/wine-run.sh" \
  "$build/win32/exitcode.exe" Demo.exe --hull-trace "${args[@]}")

# The 64-bit console stub, picked by hullpack itself, on the 64-bit
# stand-in: its output goes through a pipe and its exit code to the shell.
"$pack" --x64 --console --out "$out/Demo64.exe" "${common[@]}" >/dev/null
"$root/tests/harness/register_standin.sh" "$build/win64/wineprefix" \
  "$build/win64/standin-runtime/bin/client/jvm.dll" 64
echo
echo "--- Demo64.exe (hullc64.exe) under Wine, through a pipe"
(cd "$out" && HULL_WINEPREFIX="$build/win64/wineprefix" "$root/tests/harness/wine-run.sh" \
  Demo64.exe --hull-trace "${args[@]}" | grep -E "jvm=|calling the entry|status="
  echo "exit code=${PIPESTATUS[0]}")
