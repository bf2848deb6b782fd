// A UTF-16 text in the trace on Linux: UTF-8, the encoding of the system's
// names, with the bytes that came in as no UTF-8 given back as they were.
#include "base/memory.h"
#include "base/text.h"
#include "base/trace.h"

int32_t trace_bytes(const char16_t* s16, int32_t n, char* out, int32_t room) {
  char* s8 = static_cast<char*>(tracked_alloc(3 * n + 1));
  int32_t k = units_to_utf8(s16, n, s8, Utf8Policy::PASS_THROUGH);
  if (k > room) k = room;
  copy_bytes(out, s8, k);
  tracked_free(s8, __LINE__);
  return k;
}
