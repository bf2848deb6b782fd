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

// Formatted by the launcher's own formatter ("%s" a UTF-16 text, "%S" an
// 8-bit one) into 8-bit text, cut to TRACE_MESSAGE_BYTES - 1 bytes.
void trace(const char* format8, ...);

// The cut the system's 8-bit formatter made on Windows, kept on every system.
constexpr int32_t TRACE_MESSAGE_BYTES = 1024;
// A UTF-16 text's `n` units as the trace writes them, at most `room` bytes;
// returns how many. The system's 8-bit form: UTF-8 on Linux, the ANSI code
// page on Windows.
int32_t trace_bytes(const char16_t* s16, int32_t n, char* out, int32_t room);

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
