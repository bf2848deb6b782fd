// The environment wrappers on Windows: the UTF-16 entries where the system
// has them, the 8-bit ones (the system's code page) where it has not.
#include "base/entries.h"
#include "base/memory.h"
#include "base/syscalls.h"
#include "base/text.h"
#include "environment/environment.h"

char16_t* env_get(const char* name8) {
  if (wide_mode()) {
    char16_t buffer[ENV_BUFFER_UNITS];
    char16_t* name16 = widen(name8);
    uint32_t n = system_entries.get_environment_16(name16, buffer, ENV_BUFFER_UNITS);
    tracked_free(name16, __LINE__);
    return n >= 1 && n < ENV_BUFFER_UNITS ? copy_text(buffer) : nullptr;
  }
  char buffer[ENV_BUFFER_UNITS];
  uint32_t n = system_entries.get_environment_8(name8, buffer, ENV_BUFFER_UNITS);
  return n >= 1 && n < ENV_BUFFER_UNITS ? widen(buffer) : nullptr;
}

int32_t env_set(const char* name8, const char16_t* value16) {
  if (wide_mode()) {
    char16_t* name16 = widen(name8);
    int32_t ok = system_entries.set_environment_16(name16, value16);
    tracked_free(name16, __LINE__);
    return ok;
  }
  char* value8 = value16 ? narrow(value16) : nullptr;
  int32_t ok = system_entries.set_environment_8(name8, value8);
  tracked_free(value8, __LINE__);
  return ok;
}
