// Binds the late-bound entries by name before the entry function runs, so
// none of these services shows up in the import table.
#include <windows.h>

#include "base/entries.h"
#include "base/memory.h"
#include "base/stored.h"
#include "base/win32/entry_texts.h"

// Defined here rather than beside the portable wrappers: whoever uses the
// table links this file, and with it the initializer that fills the table.
SystemEntries system_entries;

namespace {

CRITICAL_SECTION exit_lock;

// Never released: the libraries stay loaded until the process ends.
HMODULE libraries[3];

enum { BASE_LIBRARY, USER_LIBRARY, ADVANCED_LIBRARY };

struct EntryName {
  const char* stored;
  int32_t library;
};

// Table order; the slot of each entry is its index.
const EntryName entry_names[SYSTEM_ENTRY_COUNT] = {
    {entry_texts::entry_get_environment_8.bytes, BASE_LIBRARY},
    {entry_texts::entry_get_environment_16.bytes, BASE_LIBRARY},
    {entry_texts::entry_set_environment_8.bytes, BASE_LIBRARY},
    {entry_texts::entry_set_environment_16.bytes, BASE_LIBRARY},
    {entry_texts::entry_query_counter.bytes, BASE_LIBRARY},
    {entry_texts::entry_query_frequency.bytes, BASE_LIBRARY},
    {entry_texts::entry_create_thread.bytes, BASE_LIBRARY},
    {entry_texts::entry_sleep.bytes, BASE_LIBRARY},
    {entry_texts::entry_tick.bytes, BASE_LIBRARY},
    {entry_texts::entry_set_dll_directory.bytes, BASE_LIBRARY},
    {entry_texts::entry_message_box.bytes, USER_LIBRARY},
    {entry_texts::entry_reg_close_key.bytes, ADVANCED_LIBRARY},
    {entry_texts::entry_reg_query_value.bytes, ADVANCED_LIBRARY},
    {entry_texts::entry_reg_open_key.bytes, ADVANCED_LIBRARY},
    {entry_texts::entry_reg_enum_key.bytes, ADVANCED_LIBRARY},
};

HMODULE load_named(const char* stored) {
  char* name = unscramble_text(stored);
  HMODULE module = LoadLibraryA(name);
  tracked_free(name, __LINE__);
  return module;
}

void* look_up(HMODULE module, const char* stored) {
  if (module == nullptr) return nullptr;
  char* name = unscramble_text(stored);
  void* entry = reinterpret_cast<void*>(GetProcAddress(module, name));
  tracked_free(name, __LINE__);
  return entry;
}

// Priority 101 puts this ahead of every other initializer, so even other
// start-up code finds the table bound.
__attribute__((constructor(101))) void start_up() {
  InitializeCriticalSection(&exit_lock);
  bind_system_entries();
}

}  // namespace

void enter_exit_lock() { EnterCriticalSection(&exit_lock); }

void** system_entry_slot(int32_t i) {
  SystemEntries& e = system_entries;
  void* slots[SYSTEM_ENTRY_COUNT] = {
      &e.get_environment_8, &e.get_environment_16, &e.set_environment_8,
      &e.set_environment_16, &e.query_counter, &e.query_frequency,
      &e.create_thread, &e.sleep, &e.tick,
      &e.set_dll_directory, &e.message_box, &e.reg_close_key,
      &e.reg_query_value_8, &e.reg_open_key_8, &e.reg_enum_key_8,
  };
  if (i < 0 || i >= SYSTEM_ENTRY_COUNT) return nullptr;
  return static_cast<void**>(slots[i]);
}

// Failures are not reported here: the entry function's check does that once.
void bind_system_entries() {
  libraries[BASE_LIBRARY] = load_named(entry_texts::library_base.bytes);
  libraries[USER_LIBRARY] = load_named(entry_texts::library_user.bytes);
  libraries[ADVANCED_LIBRARY] = load_named(entry_texts::library_advanced.bytes);
  for (int32_t i = 0; i < SYSTEM_ENTRY_COUNT; ++i) {
    const EntryName& e = entry_names[i];
    *system_entry_slot(i) = look_up(libraries[e.library], e.stored);
  }
}

// No security attributes, the default stack, no creation flags: the thread
// runs at once. Its id is not used.
Handle start_thread(ThreadRoutine routine, void* argument) {
  uint32_t thread_id = 0;
  return system_entries.create_thread(nullptr, 0, routine, argument, 0, &thread_id);
}

void set_dll_directory(const char16_t* directory16) {
  if (system_entries.set_dll_directory != nullptr) system_entries.set_dll_directory(directory16);
}
