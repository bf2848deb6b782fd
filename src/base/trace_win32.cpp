// A UTF-16 text in the trace on Windows: the ANSI code page with its best
// fits, as the system's 8-bit formatter wrote one.
#include <windows.h>

#include "base/memory.h"
#include "base/trace.h"

int32_t trace_bytes(const char16_t* s16, int32_t n, char* out, int32_t room) {
  const wchar_t* w = reinterpret_cast<const wchar_t*>(s16);
  int32_t k = n > 0 ? WideCharToMultiByte(CP_ACP, 0, w, n, nullptr, 0, nullptr, nullptr) : 0;
  if (k <= 0) return 0;
  char* s8 = static_cast<char*>(tracked_alloc(k + 1));
  WideCharToMultiByte(CP_ACP, 0, w, n, s8, k, nullptr, nullptr);
  if (k > room) k = room;
  copy_bytes(out, s8, k);
  tracked_free(s8, __LINE__);
  return k;
}
