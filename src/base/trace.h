// The trace: timed lines on standard output, written only while the trace
// switch is on.
#pragma once

#include <cstdarg>
#include <cstdint>

#include "base/memory.h"
#include "base/stored.h"

extern uint8_t trace_flag;
extern int64_t trace_start;

int64_t counter_now();
int64_t counter_frequency();
// Milliseconds between two counter readings; a frequency below 1000 per
// second counts as one tick per millisecond.
int64_t elapsed_ms(int64_t start, int64_t now, int64_t frequency);

// "%s" takes an 8-bit text, "%S" a UTF-16 text, as the system's 8-bit
// formatter reads them.
void trace(const char* format8, ...);

// Room for one formatted trace message; the system formatter stops at 1024.
constexpr int32_t TRACE_BUFFER_BYTES = 32768;
// The platform's 8-bit formatter, into `out` of TRACE_BUFFER_BYTES.
void format_trace(char* out, const char* format8, va_list args);

// Traces a line whose format is a stored text, unscrambled only while the
// trace is on.
#define TRACE_STORED(stored, ...)              \
  do {                                         \
    if (trace_flag) {                          \
      char* format_ = unscramble_text(stored); \
      trace(format_, ##__VA_ARGS__);           \
      tracked_free(format_, __LINE__);         \
    }                                          \
  } while (0)
