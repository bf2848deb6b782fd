// The environment wrappers on Linux: the environment holds UTF-8, and the
// launcher's texts cross it converted both ways.
#include "base/entries.h"
#include "base/memory.h"
#include "base/text.h"
#include "environment/environment.h"

namespace {

// The launcher's 8-bit names, as the environment spells them.
char* variable_name(const char* name8) {
  char16_t* name16 = widen(name8);
  char* name = utf8_text(name16);
  tracked_free(name16, __LINE__);
  return name;
}

}  // namespace

// A value as long as the Windows side's buffer, or longer, counts as
// absent here too: both systems read the same settings alike.
char16_t* env_get(const char* name8) {
  char* name = variable_name(name8);
  const char* value8 = system_entries.get_environment(name);
  tracked_free(name, __LINE__);
  if (value8 == nullptr || value8[0] == 0) return nullptr;
  char16_t* value16 = utf16_text(value8);
  if (length_16(value16) < int32_t(ENV_BUFFER_UNITS)) return value16;
  tracked_free(value16, __LINE__);
  return nullptr;
}

int32_t env_set(const char* name8, const char16_t* value16) {
  char* name = variable_name(name8);
  char* value8 = value16 ? utf8_text(value16) : nullptr;
  int32_t ok = system_entries.set_environment(name, value8);
  tracked_free(name, __LINE__);
  tracked_free(value8, __LINE__);
  return ok;
}
