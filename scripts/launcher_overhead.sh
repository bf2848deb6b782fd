#!/usr/bin/env bash
# The Linux launcher's own time on the real HotSpot VM, beyond the VM's
# creation: from the process's start (just before exec) to the first line
# of the application's main, less the time inside JNI_CreateJavaVM, for a
# package without files (its classes carried as class blocks, and the same
# classes as one jar, which travels through the user's cache), with
# `java -cp` on the same classes beside it. Untraced runs; the median of
# RUNS on each JDK found (17, and 25 where present).
#
# The times come from a preloaded library of this script's own, built with
# cc: it notes the monotonic clock at its start, around the library's
# dlopen and around JNI_CreateJavaVM (it hands out a timed wrapper when the
# entry is looked up). The main prints System.nanoTime(), which HotSpot
# reads from the same clock. With --stages the trace's lines are timed too
# (at each flush of standard output) and each stage's median printed, in
# microseconds since the one before.
#
#   scripts/launcher_overhead.sh [RUNS [--stages]]   (default 15; build/host must be built)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${HULL_BUILD_DIR:-$root/build}
runs=${1:-15}
stages=${2:-}
pack=$build/host/tools/pack/hullpack
work=$(mktemp -d "${TMPDIR:-/tmp}/hull-overhead.XXXXXX")
trap 'rm -rf "$work"' EXIT
export XDG_CACHE_HOME=$work/cache

cat >"$work/clock.c" <<'C'
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

static int log_fd = -1;
static void* (*real_dlsym)(void*, const char*);
static void* (*real_dlopen)(const char*, int);
static int (*real_fflush)(FILE*);
static int (*real_create)(void**, void**, void*);

static long long now_ns(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec * 1000000000LL + t.tv_nsec;
}

static void note(const char* what, const char* text, int n) {
  if (log_fd < 0) return;
  char line[512];
  int k = snprintf(line, sizeof line, "%d %lld %s %.*s\n", getpid(), now_ns(), what, n, text);
  if (k > (int)sizeof line - 1) k = sizeof line - 1, line[k - 1] = '\n';
  if (write(log_fd, line, k) < 0) {}
}

__attribute__((constructor)) static void clock_start(void) {
  real_dlsym = dlvsym(RTLD_NEXT, "dlsym", "GLIBC_2.34");
  if (!real_dlsym) real_dlsym = dlvsym(RTLD_NEXT, "dlsym", "GLIBC_2.2.5");
  real_dlopen = real_dlsym(RTLD_NEXT, "dlopen");
  real_fflush = real_dlsym(RTLD_NEXT, "fflush");
  const char* path = getenv("CLOCK_LOG");
  if (path) log_fd = open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
  note("preload", "", 0);
}

static int timed_create(void** vm, void** env, void* args) {
  note("create", "", 0);
  int r = real_create(vm, env, args);
  note("created", "", 0);
  return r;
}

void* dlsym(void* handle, const char* name) {
  void* found = real_dlsym(handle, name);
  if (found && strcmp(name, "JNI_CreateJavaVM") == 0) {
    real_create = found;
    return (void*)timed_create;
  }
  return found;
}

void* dlopen(const char* file, int mode) {
  int jvm = file && strstr(file, "libjvm.so");
  if (jvm) note("load", "", 0);
  void* h = real_dlopen(file, mode);
  if (jvm) note("loaded", "", 0);
  return h;
}

// The trace writes a line and flushes it; standard output into a pipe
// holds just that line then.
int fflush(FILE* f) {
  if (f == stdout && f->_IO_write_ptr > f->_IO_write_base && f->_IO_write_base[0] == '!')
    note("trace", f->_IO_write_base + 1, (int)(f->_IO_write_ptr - f->_IO_write_base - 1));
  return real_fflush(f);
}

// clock LOG COMMAND...: notes the time just before exec.
int main(int argc, char** argv) {
  (void)argc;
  log_fd = open(argv[1], O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
  note("exec", "", 0);
  execvp(argv[2], argv + 2);
  return 127;
}
C
cc -O2 -shared -fPIC -o "$work/clock.so" "$work/clock.c" -ldl
cc -O2 -o "$work/clock" "$work/clock.c" -ldl

mkdir -p "$work/src/t" "$work/classes"
cat >"$work/src/t/Main.java" <<'JAVA'
package t;
public final class Main {
    public static void main(String[] args) {
        long at = System.nanoTime();
        System.out.println("main " + at);
    }
}
JAVA
javac --release 8 -nowarn -d "$work/classes" "$work/src/t/Main.java"
jar --create --file "$work/t.jar" -C "$work/classes" .
"$pack" --linux --out "$work/classes-app" --name Timing --classes "$work/classes" --main-class t.Main >/dev/null
"$pack" --linux --out "$work/jar-app" --name Timing --jar "$work/t.jar" --main-class t.Main >/dev/null

median() { sort -n | awk '{ a[NR] = $1 } END { print (NR % 2) ? a[(NR + 1) / 2] : int((a[NR / 2] + a[NR / 2 + 1]) / 2) }'; }
# One run: its phases in microseconds on a line, "total load create after"
# (after = the time past the creation's return to main), from its log.
one_run() {
  local log=$work/log out
  : >"$log"
  out=$(cd "$work" && CLOCK_LOG=$log LD_PRELOAD=$work/clock.so "$work/clock" "$log" "$@" 2>&1) || true
  local main_ns
  main_ns=$(printf '%s\n' "$out" | sed -n 's/^main \([0-9]*\)$/\1/p' | head -1)
  [ -n "$main_ns" ] || { printf 'no main line from %s:\n%s\n' "$*" "$out" >&2; exit 1; }
  awk -v main="$main_ns" '
    $3 == "exec" && !exec { pid = $1; exec = $2 }
    $1 == pid && $3 == "load" && !load { load = $2 }
    $1 == pid && $3 == "loaded" && !loaded { loaded = $2 }
    $1 == pid && $3 == "create" && !create { create = $2 }
    $1 == pid && $3 == "created" && !created { created = $2 }
    END { printf "%d %d %d %d %d %d\n", (main - exec) / 1000, (load - exec) / 1000, (loaded - load) / 1000,
          (created - create) / 1000, (create - loaded) / 1000, (main - created) / 1000 }' "$log"
}

# row NAME COMMAND...: medians of the phases over RUNS (after one warm-up).
row() {
  local name=$1 i
  shift
  one_run "$@" >/dev/null
  : >"$work/phases"
  for ((i = 0; i < runs; i++)); do one_run "$@" >>"$work/phases"; done
  local col=() k
  for k in 1 2 3 4 5 6; do col+=("$(cut -d' ' -f$k "$work/phases" | median)"); done
  # Own time: all but the library's load and the creation.
  local own
  own=$(awk '{ print $1 - $3 - $4 }' "$work/phases" | median)
  ms() { printf '%7.2f' "$(echo "$1 / 1000" | bc -l)"; }
  printf '  %-18s %s %s %s %s %s %s %s\n' "$name" "$(ms "$own")" "$(ms "${col[1]}")" "$(ms "${col[4]}")" \
    "$(ms "${col[5]}")" "$(ms "${col[2]}")" "$(ms "${col[3]}")" "$(ms "${col[0]}")"
}

# The trace's lines of RUNS traced runs: each line's median time since the
# line before, in microseconds, named by its text without digits.
stage_table() {
  local log=$work/log i
  : >"$work/stages"
  for ((i = 0; i <= runs; i++)); do
    : >"$log"
    (cd "$work" && CLOCK_LOG=$log LD_PRELOAD=$work/clock.so "$work/clock" "$log" "$@" --hull-trace >/dev/null 2>&1) || true
    [ "$i" = 0 ] && continue
    awk '$3 == "exec" && !pid { pid = $1; last = $2; next } pid && $1 == pid {
           text = $0; sub(/^[0-9]+ [0-9]+ /, "", text); gsub(/[0-9]+/, "#", text); sub(/\r$/, "", text)
           if ($3 == "trace") sub(/ \[#\]$/, "", text)
           printf "%d\t%d\t%s\n", ++k, ($2 - last) / 1000, substr(text, 1, 90); last = $2 }' "$log" >>"$work/stages"
  done
  sort -t "$(printf '\t')" -k1,1n -k3,3 -k2,2n "$work/stages" | awk -F'\t' '
    function flush() { if (n) printf "%6d us  %s\n", v[int((n + 1) / 2)], text; n = 0 }
    $1 "\t" $3 != key { flush(); key = $1 "\t" $3; text = $3 }
    { v[++n] = $2 } END { flush() }'
}

for home in /usr/lib/jvm/java-17-openjdk-amd64 /usr/lib/jvm/temurin-25-jdk-amd64; do
  [ -x "$home/bin/java" ] || continue
  v=$("$home/bin/java" -XshowSettings:properties -version 2>&1 | sed -n 's/^ *java.version = \([0-9]*\).*/\1/p')
  jvm=--hull-jvm=$home/lib/server/libjvm.so
  echo "JDK $v, median of $runs runs, ms: own = total - load - create"
  printf '  %-18s %7s %7s %7s %7s %7s %7s %7s\n' "" own "to load" options "to main" load create total
  row "classes package" ./classes-app "$jvm"
  row "jar package" ./jar-app "$jvm"
  row "java -cp classes" "$home/bin/java" -cp classes t.Main
  row "java -cp jar" "$home/bin/java" -cp t.jar t.Main
  if [ "$stages" = --stages ]; then
    echo "  stages of the classes package, traced:"
    stage_table ./classes-app "$jvm"
  fi
done
