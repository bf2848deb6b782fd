// Writes trace lines with the system's 8-bit formatter, so "%S" narrows a
// UTF-16 argument the way the trace formats expect.
#include <windows.h>

#include <cstdarg>
#include <cstdio>

#include "base/trace.h"

namespace {

// The formatter never writes more than 1024 bytes; the rest is headroom.
constexpr int TRACE_BUFFER_BYTES = 32768;

}  // namespace

void trace(const char* format8, ...) {
  if (trace_flag == 0) return;
  char message[TRACE_BUFFER_BYTES];
  va_list args;
  va_start(args, format8);
  wvsprintfA(message, format8, args);
  va_end(args);
  int64_t ms = elapsed_ms(trace_start, counter_now(), counter_frequency());
  // One call per line: the run time's stream lock keeps lines from
  // different threads whole.
  // msvcrt reads %I64d as a 64-bit value; the compiler's format check takes
  // the I for a flag, so it is told to look away here.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat"
  printf("!%s [%I64d]\r\n", message, ms);
#pragma GCC diagnostic pop
  fflush(stdout);
}
