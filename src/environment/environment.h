// The process environment: two wrappers over the environment entries, and
// the steps that shape the environment before the VM is loaded.
#pragma once

#include <cstdint>

// A value of this many units or more reads as absent: the buffer of
// Windows' read entry (bytes in its 8-bit form), and the same limit, in
// UTF-16 units, on Linux.
constexpr uint32_t ENV_BUFFER_UNITS = 0x4000;

// The variable's value, or NULL when it is absent, empty or does not fit
// in ENV_BUFFER_UNITS - 1 units.
char16_t* env_get(const char* name8);
// Sets the variable; a NULL value removes it. Nonzero on success.
int32_t env_set(const char* name8, const char16_t* value16);
// The same for a stored name.
char16_t* env_get_stored(const char* stored_name8);
int32_t env_set_stored(const char* stored_name8, const char16_t* value16);

// `text16` with every occurrence of a stored token replaced by the value
// (NULL counts as empty); `text16` is freed when a new text replaces it.
char16_t* expand_stored(char16_t* text16, const char* stored_token8, const char16_t* value16);

// The removed variables, in the order they are removed.
constexpr int32_t REMOVED_VARIABLE_COUNT = 7;
extern const char* const removed_variables[REMOVED_VARIABLE_COUNT];

// What the environment steps hand on to VM creation and the hooks.
struct PreparedEnvironment {
  char16_t* class_path_option;  // NULL when its step did not run
  char16_t* library_path_option;
  bool abort_quiet;
};

// The environment steps of the launch, each under its own condition: the
// steps marked "if no error" run only while `*error` is NULL; a search path
// that cannot be set puts the path message there. `settings8` may be NULL.
// The places of what a package carries in the user's cache: NULL for what
// it does not carry.
struct CarriedDirs {
  const char16_t* jar_dir;  // %JARDIR%, in the class path
  const char16_t* app_dir;  // %APPDIR%, in the class path and the library path
};
void prepare_environment(const char* settings8, const char16_t* resource_dir16, const char16_t* exe_dir16,
                         const char16_t* module_path16, CarriedDirs carried, char16_t** error,
                         PreparedEnvironment* out);
