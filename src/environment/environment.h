// The process environment: two wrappers over the environment entries, and
// the steps that shape the environment before the VM is loaded.
#pragma once

#include <cstdint>

// Buffer of the read entry, in units (bytes in the 8-bit form).
constexpr uint32_t ENV_BUFFER_UNITS = 0x4000;

// The variable's value, or NULL when it is absent, empty or does not fit
// in ENV_BUFFER_UNITS - 1 units.
char16_t* env_get(const char* name8);
// Sets the variable; a NULL value removes it. Nonzero on success.
int32_t env_set(const char* name8, const char16_t* value16);
