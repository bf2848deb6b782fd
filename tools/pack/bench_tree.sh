# The packager benchmarks' input, sourced by pack_bench.sh and
# pack_copy_bench.sh (which set `here` to this directory): 256 MiB in
# 3585 files, one of 200 MiB and 3584 of 16 KiB split between extracted
# files and classes, its settings, and a stand-in stub.
. "$here/../../scripts/class_header.sh"

# stand_in_stub FILE: the build constants marker and nothing else to run.
stand_in_stub() {
  { printf 'MZ'; head -c 3998 /dev/zero; printf '~HULL~CONSTANTS~'; head -c 272 /dev/zero; head -c 3001 /dev/zero; } >"$1"
}

# bench_tree DIR: DIR/files and DIR/classes, whose main class is pkg.Caaaa.
bench_tree() {
  mkdir -p "$1/files/small" "$1/classes/pkg"
  head -c 200M /dev/urandom >"$1/files/big.bin"
  head -c 28M /dev/urandom | (cd "$1/files/small" && split -b 16k -a 4 - part)
  # Each class a class header and random bytes: hullpack reads the header.
  head -c 28M /dev/urandom | (cd "$1/classes/pkg" && split -b 16k -a 4 - C)
  for f in "$1"/classes/pkg/C*; do
    header=class_header
    # The main class needs its main method, which hullpack checks.
    [ "${f##*/}" = Caaaa ] && header=main_class_header
    { $header "pkg/${f##*/}"; cat "$f"; } >"$f.class" && rm "$f"
  done
}

# bench_settings FILE: the settings the package is made with.
bench_settings() { printf 'heap.mb=512\njava.min=1.8\n' >"$1"; }
