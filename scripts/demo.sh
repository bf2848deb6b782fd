#!/usr/bin/env bash
# The main job: set up, build the stub and the packager, package the demo
# application and run it under Wine, showing its trace and exit code.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
"$root/scripts/build.sh"
out="$root/build/demo"
rm -rf "$out" && mkdir -p "$out/classes"
classes=()
if command -v javac >/dev/null; then
  javac --release 8 -nowarn -d "$out/classes" $(find "$root/demo/src" -name '*.java')
  classes=(--classes "$out/classes" --main-class demo.Main)
else
  echo "javac not found: packaging the demo without its classes"
fi
cp -R "$root/demo/resources/." "$out/classes/"
"$root/build/host/tools/pack/hullpack" --stub "$root/build/win32/hull.exe" --out "$out/Demo.exe" \
  --name "Hull Demo" --settings "$root/demo/settings.txt" "${classes[@]}" \
  --files "$root/demo/files"
"$root/build/host/tools/pack/hullpack" --inspect "$out/Demo.exe"
# No Windows Java runtime runs here: the demo's runtime is the stand-in JVM
# library of the tests, registered as a runtime installer would.
"$root/tests/harness/register_standin.sh" "$root/build/win32/wineprefix" \
  "$root/build/win32/standin-runtime/bin/client/jvm.dll"
echo "--- running Demo.exe under Wine (its runtime: the stand-in JVM library)"
set +e
(cd "$out" && HULL_WINEPREFIX="$root/build/win32/wineprefix" "$root/cmake/wine-run.sh" \
  "$root/build/win32/exitcode.exe" Demo.exe --hull-trace hello "from Hull")
