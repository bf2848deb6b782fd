// The late-bound entries on Windows: the system's own services with their
// own argument lists, bound by name in this order, which is also the order
// the start-up check walks.
#pragma once

#include <cstdint>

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
// The DLL search directory entry (0-based): older systems lack it, and the
// library load works without it.
constexpr int32_t OPTIONAL_ENTRY = 9;
