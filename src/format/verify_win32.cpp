// The processor count on Windows, from the variable the system puts into
// every process's environment: read through the late-bound entry, it adds
// nothing to the launcher's imports. It only sizes the checks' threads, so
// a changed value costs speed, never a result.
#include "base/entries.h"
#include "base/memory.h"
#include "base/stored.h"
#include "format/format_texts.h"
#include "format/verify.h"

int32_t processor_count() {
  char* name = unscramble_text(format_texts::processor_variable.bytes);
  char digits[12] = {};
  uint32_t n = system_entries.get_environment_8(name, digits, uint32_t(sizeof(digits)));
  tracked_free(name, __LINE__);
  int32_t count = 0;
  for (uint32_t i = 0; n < sizeof(digits) && i < n && digits[i] >= '0' && digits[i] <= '9'; ++i) {
    count = count * 10 + (digits[i] - '0');
    if (count > 4096) break;
  }
  return count > 0 ? count : 1;
}
