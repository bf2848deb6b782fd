// Late-bound system entries: operating-system services looked up by name
// at start-up. Portable code calls them through `system_entries`; tests
// bind their own fakes into the same table.
#pragma once

#include <cstdint>

#include "base/platform.h"

typedef uint32_t(HULL_STDCALL* ThreadRoutine)(void* argument);

struct SystemEntries {
  uint32_t(HULL_STDCALL* get_environment_8)(const char* name, char* buffer, uint32_t capacity);
  uint32_t(HULL_STDCALL* get_environment_16)(const char16_t* name, char16_t* buffer,
                                             uint32_t capacity);
  int32_t(HULL_STDCALL* set_environment_8)(const char* name, const char* value);
  int32_t(HULL_STDCALL* set_environment_16)(const char16_t* name, const char16_t* value);
  int32_t(HULL_STDCALL* query_counter)(int64_t* value);
  int32_t(HULL_STDCALL* query_frequency)(int64_t* value);
  Handle(HULL_STDCALL* create_thread)(void* security, uintptr_t stack_size, ThreadRoutine routine,
                                      void* argument, uint32_t flags, uint32_t* thread_id);
  void(HULL_STDCALL* sleep)(uint32_t milliseconds);
  uint32_t(HULL_STDCALL* tick)();
  int32_t(HULL_STDCALL* set_dll_directory)(const char16_t* directory);
  int32_t(HULL_STDCALL* message_box)(Handle owner, const char16_t* text, const char16_t* caption,
                                     uint32_t style);
  int32_t(HULL_STDCALL* reg_close_key)(Handle key);
  int32_t(HULL_STDCALL* reg_query_value_8)(Handle key, const char* name, uint32_t* reserved,
                                           uint32_t* type, uint8_t* data, uint32_t* size);
  int32_t(HULL_STDCALL* reg_open_key_8)(Handle root, const char* path, uint32_t options,
                                        uint32_t access, Handle* key);
  int32_t(HULL_STDCALL* reg_enum_key_8)(Handle key, uint32_t index, char* name, uint32_t* size,
                                        uint32_t* reserved, char* class_name, uint32_t* class_size,
                                        void* last_write);
};

constexpr int32_t SYSTEM_ENTRY_COUNT = 15;
// The one entry the start-up check does not require (0-based).
constexpr int32_t OPTIONAL_ENTRY = 9;

extern SystemEntries system_entries;

// The kept texts, unscrambled once at start-up, in table order.
enum KeptText {
  KEPT_LOADER_CLASS,
  KEPT_ARGUMENT_CLASS,
  KEPT_REGISTRY_CLASS,
  KEPT_ENTRY_METHOD,
  KEPT_LOADER_METHOD,
  KEPT_REGISTRY_CONSTRUCTOR,
  KEPT_REGISTRY_METHOD,
  KEPT_TEXT_COUNT
};
extern char* kept_texts[KEPT_TEXT_COUNT];

// Exit code when a required entry is missing.
constexpr int32_t MISSING_ENTRY_EXIT = 999;

// The exit lock, created by the first start-up initializer; entered by the
// exit procedure and never left.
void enter_exit_lock();

// The i-th entry of the table as a plain pointer slot, in table order.
void** system_entry_slot(int32_t i);
void bind_system_entries();
void unscramble_kept_texts();
bool check_system_entries();
void require_system_entries();

void sleep_ms(uint32_t milliseconds);
uint32_t tick_ms();
Handle start_thread(ThreadRoutine routine, void* argument = nullptr);
void set_dll_directory(const char16_t* directory16);

// Copies the two name fields of the build constants, each cut to its 66
// units and ended by a NUL. The start-up initializer calls it before any
// other thread exists; tests call it again after changing the fields.
void copy_build_names();
// The copied names: process-wide texts, never freed.
const char16_t* display_name();
const char16_t* built_in_exe_name();
int32_t show_message(Handle owner, const char16_t* text16, uint32_t style);
