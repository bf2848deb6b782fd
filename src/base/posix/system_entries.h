// The late-bound entries on Linux, shaped by what the launcher asks of
// them: the environment in the system's own UTF-8, a thread that simply
// runs, the clocks, the pause and the box. The C library is linked, so
// every entry is bound and none is optional.
#pragma once

#include <cstdint>

struct SystemEntries {
  // The variable's value as the environment holds it (not to be changed
  // or freed), or NULL when it is absent.
  const char*(HULL_STDCALL* get_environment)(const char* name8);
  // Sets the variable; a NULL value removes it. Nonzero on success.
  int32_t(HULL_STDCALL* set_environment)(const char* name8, const char* value8);
  int32_t(HULL_STDCALL* query_counter)(int64_t* value);
  int32_t(HULL_STDCALL* query_frequency)(int64_t* value);
  // Starts the routine with its argument at once, with the default stack;
  // NULL when no thread could be made.
  Handle(HULL_STDCALL* create_thread)(ThreadRoutine routine, void* argument);
  void(HULL_STDCALL* sleep)(uint32_t milliseconds);
  uint32_t(HULL_STDCALL* tick)();
  int32_t(HULL_STDCALL* message_box)(Handle owner, const char16_t* text, const char16_t* caption,
                                     uint32_t style);
};

constexpr int32_t SYSTEM_ENTRY_COUNT = 8;
// No entry may be missing.
constexpr int32_t OPTIONAL_ENTRY = -1;
