// The trace formatter on Linux. The C library has no formatter that reads
// "%S" as UTF-16, so this one does the few conversions the trace formats
// use by hand; a UTF-16 argument is written as UTF-8.

#include <cinttypes>
#include <cstdarg>
#include <cstdio>

#include "base/memory.h"
#include "base/text.h"
#include "base/trace.h"

namespace {

// The same cut as the system formatter's on Windows.
constexpr int32_t TRACE_MESSAGE_BYTES = 1024;
static_assert(TRACE_MESSAGE_BYTES <= TRACE_BUFFER_BYTES, "message room");

struct Output {
  char* at;
  char* end;
};

void put(Output& out, char c) {
  if (out.at < out.end) *out.at++ = c;
}

void put_text(Output& out, const char* s) {
  for (; s != nullptr && *s != 0; ++s) put(out, *s);
}

void put_number(Output& out, uint32_t value, uint32_t base, bool negative) {
  char digits[16];
  int32_t n = 0;
  do {
    digits[n++] = "0123456789abcdef"[value % base];
    value /= base;
  } while (value != 0);
  if (negative) put(out, '-');
  while (n > 0) put(out, digits[--n]);
}

}  // namespace

void format_trace(char* buffer, const char* format8, va_list args) {
  Output out{buffer, buffer + TRACE_MESSAGE_BYTES - 1};
  for (const char* f = format8; *f != 0; ++f) {
    if (*f != '%' || f[1] == 0) {
      put(out, *f);
      continue;
    }
    char c = *++f;
    if (c == 's') {
      put_text(out, va_arg(args, const char*));
    } else if (c == 'S') {
      char* s8 = utf8_text(va_arg(args, const char16_t*));
      put_text(out, s8);
      tracked_free(s8, __LINE__);
    } else if (c == 'd' || c == 'i') {
      int32_t v = va_arg(args, int32_t);
      put_number(out, v < 0 ? 0u - uint32_t(v) : uint32_t(v), 10, v < 0);
    } else if (c == 'u') {
      put_number(out, va_arg(args, uint32_t), 10, false);
    } else if (c == 'x') {
      put_number(out, va_arg(args, uint32_t), 16, false);
    } else if (c == 'c') {
      put(out, char(va_arg(args, int)));
    } else {
      put(out, c);
    }
  }
  *out.at = 0;
}
