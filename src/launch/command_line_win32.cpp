// Reads the process's own command line and applies the merged error stream.
#include <fcntl.h>
#include <io.h>
#include <stdio.h>
#include <windows.h>

#include "base/entries.h"
#include "base/memory.h"
#include "base/stored.h"
#include "base/trace.h"
#include "launch/command_line.h"
#include "launch/launch.h"
#include "launch/launch_texts.h"

void merge_error_stream() {
  SetStdHandle(STD_ERROR_HANDLE, GetStdHandle(STD_OUTPUT_HANDLE));
  int out = _fileno(stdout);
  int err = _fileno(stderr);
  if (err < 0 && out == 1) {
    TRACE_STORED(launch_texts::trace_no_stderr.bytes);
    err = 2;
  }
  if (out > 0 && err > 0) _dup2(out, err);
}

void run_command_line() {
  sleep_ms(0);
  // Every argument the command line holds (32767 units at most); the
  // tokens live for the run, as the launch's arguments point into them.
  int32_t n = 0;
  char16_t** tokens = tokenize_all(reinterpret_cast<const char16_t*>(GetCommandLineW()), &n);
  char16_t** first;
  int32_t argc = take_switches(n, tokens, &first);
  if (merged_error_stream_flag) merge_error_stream();
  launch(argc, first);
}
