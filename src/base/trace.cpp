// The trace: its state, the counter readers, the millisecond arithmetic and
// the line itself; only the 8-bit form of a UTF-16 text is the system's.
#include "base/trace.h"

#include <cinttypes>
#include <cstdio>

#include "base/entries.h"
#include "base/text.h"

uint8_t trace_flag = 0;
int64_t trace_start = 0;

// An unbound counter reads as 0, so the entry function can take its start
// time before the start-up check has said whether the entry exists.
int64_t counter_now() {
  int64_t value = 0;
  if (system_entries.query_counter != nullptr) system_entries.query_counter(&value);
  return value;
}

int64_t counter_frequency() {
  int64_t value = 0;
  if (system_entries.query_frequency != nullptr) system_entries.query_frequency(&value);
  return value;
}

int64_t elapsed_ms(int64_t start, int64_t now, int64_t frequency) {
  uint64_t elapsed = uint64_t(now) - uint64_t(start);
  uint64_t divisor = uint64_t(frequency) / 1000;
  if (divisor == 0) divisor = 1;
  return int64_t(elapsed / divisor);
}

void trace(const char* format8, ...) {
  if (trace_flag == 0) return;
  char message[TRACE_MESSAGE_BYTES];
  va_list args;
  va_start(args, format8);
  format_into_8(message, TRACE_MESSAGE_BYTES, &trace_bytes, format8, args);
  va_end(args);
  int64_t ms = elapsed_ms(trace_start, counter_now(), counter_frequency());
  // One call per line: the run time's stream lock keeps lines from
  // different threads whole.
  printf("!%s [%" PRId64 "]\r\n", message, ms);
  fflush(stdout);
}
